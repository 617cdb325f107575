// "Emitter": x y z n. A particle stream of n particles starting at (x, y, z).
#pragma once

#include "engine/GameFactory.h"

class PStream;

class Emitter : public SystemComponent {
 public:
  ~Emitter() override;
  // Appends this emitter to Game::emitters.
  void Initialize() override;
  void Serialize(std::istream& in) override;

  PStream* stream = nullptr;
};
