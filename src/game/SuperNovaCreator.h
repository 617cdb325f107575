// "SuperNova": x y z n. A swirl of n sparks about (x, y, z).
#pragma once

#include "engine/GameFactory.h"

class SuperNova;

class SuperNovaCreator : public SystemComponent {
 public:
  ~SuperNovaCreator() override;
  // Init with "Textures\glow.png", then appends the supernova to Game::superNovas.
  void Initialize() override;
  void Serialize(std::istream& in) override;

  SuperNova* superNova = nullptr;
};
