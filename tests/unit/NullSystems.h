// The game's seven systems on the null backends, made as the entry point makes them and shut
// down as the engine does; the global system pointers are cleared afterwards so that no later
// test reaches a destroyed system.
#pragma once

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "game/particles/PStarSky.h"
#include "platform/Backends.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

inline void ForgetSystems() {
  gGameWindow = nullptr;
  gGameFactory = nullptr;
  gDirect3DObj = nullptr;
  gInput = nullptr;
  gGame = nullptr;
  gAudio = nullptr;
}

// The engine's shut-down, then what would only end with the process in the game (the engine
// itself, the level-select registries that the Game constructor makes), so that the next test
// starts as a new process would.
inline void ShutDownSystems() {
  PStarSky* registry = gLevelSelectStars;
  LineList* lines = gLevelSelectLines;
  gEngine->Shutdown();
  delete registry;
  if (lines) lines->Clear();
  delete lines;
  gLevelSelectStars = nullptr;
  gLevelSelectLines = nullptr;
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
  ~NullSystems() {
    // The game leaves its last level to the end of the process; tests free it, so that what the
    // leak checker reports is a real leak.
    if (gGame != nullptr) gGame->UnloadLevel();
    ShutDownSystems();
  }
};
