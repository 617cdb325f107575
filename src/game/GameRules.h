// The per-frame rules of Game::Update: the common start of every state, the level-play frame
// (game state 2) and the level-select frame (game state 10), with the flags and time stamps they
// keep between frames. Game::Update is the only caller of the two frames.
#pragma once

#include "platform/d3d9/d3dx9.h"

// Play rules (all false or 0 at start).
// A level star is being dragged with the left button.
extern bool gDragging;
// The action window is open: a removal or the start of a drag opened it.
extern bool gActionWindowArmed;
// What the action window is measured against (seconds): the first Game::Update of the run, then
// every closing of the window; never its opening.
extern float gActionWindowStart;
// The intro slide of the current level (9, 15 or 17) has ended.
extern bool gIntroSlideDone;
// When the level-select tutorial text was last shown (seconds).
extern float gTutorialShownTime;

// Level-select rules (all false at start).
// The tutorial text has been shown during this stay at level 4.
extern bool gTutorialShown;
// The camera is flying into the clicked level star.
extern bool gZooming;
// The flight back out of the won level's star has started.
extern bool gFlyingBack;
// "chord4.aiff" has been played for this flight back.
extern bool gReturnChordPlayed;
// The music has switched to the second theme (level 7 was completed).
extern bool gSecondThemeActive;

// Set by the first Game::Update of the run, which takes the first time stamps.
extern bool gRulesStarted;

// The level-select home of the camera, where the flight back ends and the zoom starts.
inline const D3DXVECTOR3 kLevelSelectHome = {0, 50, 0};

// The rules of one frame after the common start.
void PlayLevelFrame();
void LevelSelectFrame();
