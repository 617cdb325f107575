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

inline void ForgetSystems() {
  gGameWindow = nullptr;
  gGameFactory = nullptr;
  gDirect3DObj = nullptr;
  gInput = nullptr;
  gGame = nullptr;
  gAudio = nullptr;
}

// The engine's shut-down and the engine itself, so that the next test starts as a new process
// would; whatever the shut-down leaves behind, the leak checker reports.
inline void ShutDownSystems() {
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
