// The engine: owns the systems, runs the fixed-rate frame loop and keeps the elapsed-time clock.
#pragma once

#include <list>

#include "engine/MasterSystem.h"

// The game state, one of the values named in engine/GameStates.h.
extern int gGameState;

class Engine {
 public:
  Engine();

  // Preparation before the first frame, then frames until the game state is kStateQuit.
  void Run();
  // Run's steps: the preparation before the first frame, and one frame (clock, every system's
  // Update in list order, then the wait to the end of 1/60 s).
  void Prepare();
  void Frame();
  // Refreshes elapsedSeconds in game states 0 and 2 only.
  void UpdateClock();
  // Frees the camera, destroys the systems in list order, then the effects left in the lists.
  void Shutdown();

  double startSeconds = 0;
  double frameStartMs = 0;
  double dt = 0;
  double targetFrameSeconds = 1.0 / 60.0;
  float elapsedSeconds = 0;
  std::list<MasterSystem*> systems;
};

extern Engine* gEngine;
