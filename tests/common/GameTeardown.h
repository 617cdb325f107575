// Destroys for tests and benchmarks parts of the game made without the engine, as the engine's
// shut-down destroys them: a test ends long before the process does, and whatever it leaves
// behind either hides a real leak or reaches the next test in the same process (a registry drawn
// on a destroyed device, a font counted twice). The destructors free what the game made; nothing
// is freed here that the game's own shut-down leaves behind.
#pragma once

#include "LevelSelectRun.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/GameRules.h"
#include "game/Gamestate.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStream.h"
#include "game/particles/PSystem.h"
#include "render/Direct3DObj.h"

// Every run-wide value of the game as at process start-up: the one-way flags and counters of the
// simulation, the level-select registries and records, the play rules', the level-select rules'
// and the pause system's flags and time stamps, and a pending window-mode switch.
inline void ResetRunWideValues() {
  gFillMark = 0;
  gMixMusicCountdown = 20;
  gBlackHoleReverseLock = false;
  gBlackHoleReverseTime = 0;
  ReopenLevelSelectReading();
  gDragging = false;
  gActionWindowArmed = false;
  gActionWindowStart = 0;
  gIntroSlideDone = false;
  gTutorialShownTime = 0;
  gTutorialShown = false;
  gZooming = false;
  gFlyingBack = false;
  gReturnChordPlayed = false;
  gSecondThemeActive = false;
  gRulesStarted = false;
  gRememberedState = 0;
  gRememberedStateTaken = false;
  gFullscreenRequest = false;
}

// Any of the parts may be null. The Game goes first (it unloads its level and frees the
// level-select registries), then the factory, the renderer with the camera that the engine's
// shut-down frees, and last the level select's light streams, which the engine's shut-down
// deletes after the systems.
inline void DestroyGameParts(Game* game, GameFactory* factory, Direct3DObj* renderer) {
  delete game;
  if (gGame == game) gGame = nullptr;
  delete factory;
  if (gGameFactory == factory) gGameFactory = nullptr;
  if (renderer != nullptr) {
    delete renderer->camera;
    delete renderer;
  }
  for (PSystem* stream : gLevelSelectStreams) delete stream;
  gLevelSelectStreams.clear();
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

// The engine's shut-down and the engine itself, so that the next test starts as a new process
// would; whatever the shut-down leaves behind, the leak checker reports.
inline void ShutDownSystems() {
  gEngine->Shutdown();
  delete gEngine;
  gEngine = nullptr;
  ForgetSystems();
}
