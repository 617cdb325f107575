// The game's levels, one row per level-select star index: every fact that differs from level to
// level is in this table, and nowhere else.
#pragma once

// One level. The pair levels are two stars that share one level file and unlock together; the
// first of each pair carries pairStart.
struct LevelInfo {
  const char* file;  // the level file, a Windows path relative to the content folder
  int value;         // Game::levelValue: the stream fill mark the level uses
  bool introSlide;   // the level opens with the camera sliding from x = 50 to x = 0
  bool pairStart;    // this star and the next are shown together, in cream, while neither is done
  bool tutorial;     // the level select shows the pair tutorial text while this level is next
  // A small sideways correction of the flights into and out of the level: the flight back adds it
  // in its first frame, the zoom subtracts it in every frame.
  float nudgeX, nudgeY;
};

// The last level's index: the level select has one more star than this.
constexpr int kLastLevelIndex = 17;

// The row of a level index, or nullptr outside 0 to kLastLevelIndex.
const LevelInfo* LevelAt(int index);
