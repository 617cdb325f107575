// The pause system: Escape moves between play (or the level select) and the pause menu.
#pragma once

#include "engine/MasterSystem.h"

class Gamestate : public MasterSystem {
 public:
  Gamestate();
  void Update() override;
};
