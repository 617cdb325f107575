// The game on the real backends (SDL's offscreen video driver, the OpenGL device) playing a level
// as a player reaches it, for the benchmarks that time whole frames of the game.
#pragma once

#include <cstdlib>
#include <functional>

#include "engine/Engine.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "platform/Backends.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "render/Direct3DObj.h"

// One frame as Engine::Frame runs it, on a fixed step of 1/60 s and without the wait at its end.
// The device is waited for after the renderer, so that the renderer's time is the drawing's, not
// the time of issuing the calls; afterSystem, when given, runs after each system's Update.
inline void RunGameFrame(const std::function<void(MasterSystem*)>& afterSystem = {}) {
  gEngine->dt = 1.0 / 60;
  gEngine->frameStartMs = timeGetTime();
  gEngine->UpdateClock();
  for (MasterSystem* system : gEngine->systems) {
    system->Update();
    if (system == gDirect3DObj && gDirect3DObj->device != nullptr)
      FinishDevice(gDirect3DObj->device);
    if (afterSystem) afterSystem(system);
  }
}

// The game as the entry point makes it, then the level as the level select's zoom loads it, run
// for 6 s so that its streams, black holes and warps have all their particles. False when there
// is no OpenGL device or the level ended early.
inline bool StartPlayedLevel(int level) {
  constexpr int kWarmUpFrames = 360;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  UseRealBackends();
  CreateSystems();
  if (gDirect3DObj->device == nullptr) return false;
  gEngine->Prepare();
  gGameState = 10;
  gGame->UnloadLevel();
  gGame->ReadLevelFile(kLevelSelectFile);
  gGame->PostLoadLevel();
  RunGameFrame();
  gGameState = 2;
  gGame->currentLevel = level;
  gGame->LoadLevel(level);
  for (int i = 0; i < kWarmUpFrames; ++i) RunGameFrame();
  return gGameState == 2;
}
