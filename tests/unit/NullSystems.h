// The game's seven systems on the null backends, made as the entry point makes them and shut
// down as the engine does; the global system pointers are cleared afterwards so that no later
// test reaches a destroyed system.
#pragma once

#include "../common/GameTeardown.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "platform/Backends.h"
#include "render/Direct3DObj.h"

// What the game leaves to the end of the process freed, then the engine's shut-down and the
// engine itself, so that the next test starts as a new process would and what the leak checker
// reports is a real leak.
inline void ShutDownSystems() {
  FreeWhatTheGameKeeps();
  gEngine->Shutdown();
  delete gEngine;
  gEngine = nullptr;
  ForgetSystems();
}

class NullSystems {
 public:
  NullSystems() {
    UseNullBackends();
    ForgetSystems();
    CreateSystems();
  }
  ~NullSystems() { ShutDownSystems(); }

  NullSystems(const NullSystems&) = delete;
  NullSystems& operator=(const NullSystems&) = delete;
};
