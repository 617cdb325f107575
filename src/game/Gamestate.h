// The pause system: Escape in a level or on the level select enters the pause menu and lowers
// the music; Escape in the pause menu returns to the screen it came from and restores it.
#pragma once

#include "engine/MasterSystem.h"

class Gamestate : public MasterSystem {
 public:
  // Sets the splash state, loads the pause image and the splash's fade colour and delay; needs
  // the renderer's device.
  Gamestate();
  ~Gamestate() override;
  void Update() override;
};

// The state the pause menu returns to: the state of the first Gamestate::Update, then of the
// last frame spent in a level or on the level select. Only tests clear gRememberedStateTaken.
extern int gRememberedState;
extern bool gRememberedStateTaken;
