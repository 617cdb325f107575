// Frees for tests and benchmarks what the game keeps to the end of the process: a test ends long
// before the process does, and whatever it leaves behind either hides a real leak or reaches the
// next test in the same process (a registry drawn on a destroyed device, a font counted twice).
#pragma once

#include "engine/GameFactory.h"
#include "game/Game.h"
#include "game/GameRules.h"
#include "game/Gamestate.h"
#include "game/LineCreator.h"
#include "game/Planet.h"
#include "game/Star.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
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

// Every run-wide value of the game as at process start-up: the one-way flags and counters of the
// simulation, the level-select registries and records, the play rules', the level-select rules'
// and the pause system's flags and time stamps, and a pending window-mode switch.
inline void ResetRunWideValues() {
  gFillMark = 0;
  gMixMusicCountdown = 20;
  gBlackHoleReverseLock = false;
  gBlackHoleReverseTime = 0;
  gLevelSelectStarsAdded = false;
  gLevelSelectStarsRegistered = false;
  gLevelSelectLinesRegistered = false;
  gLevelSelectLineBufferMade = false;
  gLevelRecordsBuilt = false;
  gLevelRecords.clear();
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
