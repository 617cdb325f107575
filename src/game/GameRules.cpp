// Game::Update: the common start that runs in every game state, then the rules of the screen.

#include "game/GameRules.h"

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/Geometry.h"

bool gDragging = false;
bool gActionWindowArmed = false;
float gActionWindowStart = 0;
bool gIntroSlideDone = false;
float gTutorialShownTime = 0;
bool gTutorialShown = false;
bool gZooming = false;
bool gFlyingBack = false;
bool gReturnChordPlayed = false;
bool gSecondThemeActive = false;
bool gRulesStarted = false;

namespace {
constexpr int kKeyQuit = 'Q';
}  // namespace

void Game::Update() {
  // Both stamps start from the same clock reading. Left at 0, they would make the first waiting
  // times look long expired.
  if (!gRulesStarted) {
    gRulesStarted = true;
    gActionWindowStart = NowSeconds();
    gTutorialShownTime = gActionWindowStart;
  }
  GameWindow::UpdateCursor();
  // Tested before the state is dispatched: the quit state matches neither branch below, so no
  // rules run in that frame.
  if (gInput->keys[kKeyQuit]) gGameState = kStateQuit;

  // The other states, the pause menu among them, run no rules, so a paused level stands still.
  if (gGameState == kStatePlaying) {
    PlayLevelFrame();
  } else if (gGameState == kStateLevelSelect) {
    LevelSelectFrame();
  }
}
