// Frees for tests and benchmarks what the game keeps to the end of the process: a test ends long
// before the process does, and whatever it leaves behind either hides a real leak or reaches the
// next test in the same process (a registry drawn on a destroyed device, a font counted twice).
#pragma once

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/particles/PStarSky.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"
#include "render/Menus.h"
#include "render/PipelineSupport.h"

// The last level, the level-select registries and streams, and the renderer's device resources,
// its buttons and its splash image. The systems themselves stay, ready to be destroyed.
inline void FreeWhatTheGameKeeps() {
  if (gGame != nullptr) gGame->UnloadLevel();
  for (PSystem* stream : gLevelSelectStreams) delete stream;
  gLevelSelectStreams.clear();
  delete gLevelSelectStars;
  gLevelSelectStars = nullptr;
  if (gLevelSelectLines != nullptr) gLevelSelectLines->Clear();
  delete gLevelSelectLines;
  gLevelSelectLines = nullptr;
  if (gDirect3DObj != nullptr) {
    gDirect3DObj->ReleaseDeviceResources();
    ClearButtons();
    ReleaseSlot(gDirect3DObj->splashTexture);
  }
}

// For parts of the game made without the engine (any of them may be null): all of the above,
// then the Game, the factory, and the renderer with the camera that the engine's shut-down frees.
inline void DestroyGameParts(Game* game, GameFactory* factory, Direct3DObj* renderer) {
  FreeWhatTheGameKeeps();
  delete game;
  if (gGame == game) gGame = nullptr;
  delete factory;
  if (gGameFactory == factory) gGameFactory = nullptr;
  if (renderer != nullptr) {
    delete renderer->camera;
    delete renderer;
  }
}

// Clears the global system pointers once the engine has destroyed the systems, so that nothing
// later reaches a destroyed system.
inline void ForgetSystems() {
  gGameWindow = nullptr;
  gGameFactory = nullptr;
  gDirect3DObj = nullptr;
  gInput = nullptr;
  gGame = nullptr;
  gAudio = nullptr;
}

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
