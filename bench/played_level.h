// The game on the real backends (SDL's offscreen video driver, the OpenGL device) playing a level
// as a player reaches it, for the benchmarks that time whole frames of the game.
#pragma once

#include "../tests/common/OffscreenEngine.h"
#include "engine/GameStates.h"

// The one game of the benchmark's process.
inline OffscreenEngine& PlayedGame() {
  static OffscreenEngine game;
  return game;
}

// One frame as Engine::Frame runs it, on a fixed step of 1/60 s and without the wait at its end;
// the device is waited for after the renderer (see OffscreenEngine::Frame).
inline void RunGameFrame() {
  PlayedGame().Frame();
}

// The game as the entry point makes it, then the level as the level select's zoom loads it, run
// for 6 s so that its streams, black holes and warps have all their particles. False when there
// is no OpenGL device or the level ended early.
inline bool StartPlayedLevel(int level) {
  constexpr int kWarmUpFrames = 360;
  if (!PlayedGame().Start()) return false;
  PlayedGame().ShowLevelSelect();
  PlayedGame().Frame();
  PlayedGame().PlayLevel(level);
  PlayedGame().Frames(kWarmUpFrames);
  return gGameState == kStatePlaying;
}
