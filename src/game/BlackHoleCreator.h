// "PBlackHole": x y z radialSpeed lifetime radius moving [direction range travelSpeed]. The last
// three follow only when moving is non-zero; direction 0 -x, 1 +x, 2 +y, 3 -y (others: 0).
#pragma once

#include "engine/GameFactory.h"

class PBlackHole;

class BlackHoleCreator : public SystemComponent {
 public:
  ~BlackHoleCreator() override;
  // Init with "Textures\glow.png", then appends the hole to Game::blackHoles.
  void Initialize() override;
  void Serialize(std::istream& in) override;

  PBlackHole* blackHole = nullptr;
};
