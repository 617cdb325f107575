// The values of the game state (gGameState, declared in engine/Engine.h): one integer that selects
// both what the renderer draws and which rules run.
#pragma once

constexpr int kStateSplash = 0;
constexpr int kStateMainMenu = 1;
// A level is played.
constexpr int kStatePlaying = 2;
constexpr int kStatePauseMenu = 3;
// The frame loop ends.
constexpr int kStateQuit = 4;
// The controls or the credits screen.
constexpr int kStateScreen = 6;
constexpr int kStateLevelSelect = 10;
