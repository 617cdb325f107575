/*
 * Keeps the constant table of levels and looks rows up by index, which is also a star's place in
 * the level-select registry, so rows must stay in the order of those stars. Rows 4 and 5, and 10
 * and 11, share a file, and Game::CompleteLevel spells out these indices itself, so moving a row
 * needs a matching change there. A surplus row does not compile, but a missing one becomes a
 * zeroed row with a null file.
 */
#include "game/Levels.h"

namespace {
// clang-format off
constexpr LevelInfo kLevels[kLastLevelIndex + 1] = {
    // file                       value  slide  pair   tutorial nudge
    {"Levels\\easy1_level.txt",   100,   false, false, false,   0.07f, 0},
    {"Levels\\easy2_level.txt",   80,    false, false, false,   0.01f, -0.02f},
    {"Levels\\normal2_level.txt", 80,    false, false, false,   0.07f, 0.01f},
    {"Levels\\normal1_level.txt", 80,    false, false, false,   0.07f, 0},
    {"Levels\\normal5_level.txt", 400,   false, true,  true,    0.09f, 0},
    {"Levels\\normal5_level.txt", 400,   false, false, false,   0.1f,  -0.01f},
    {"Levels\\normal3_level.txt", 120,   false, false, false,   0.09f, -0.005f},
    {"Levels\\hard1_level.txt",   80,    false, false, false,   0.05f, 0},
    {"Levels\\hard2_level.txt",   80,    false, false, false,   0,     0},
    {"Levels\\hard3_level.txt",   80,    true,  false, false,   0,     0},
    {"Levels\\normal6_level.txt", 80,    false, true,  false,   0,     0},
    {"Levels\\normal6_level.txt", 80,    false, false, false,   0,     0},
    {"Levels\\hard7_level.txt",   80,    false, false, false,   0,     0},
    {"Levels\\hard5_level.txt",   80,    false, false, false,   0,     0},
    {"Levels\\hard4_level.txt",   80,    false, false, false,   0,     0},
    {"Levels\\hard6_level.txt",   80,    true,  false, false,   0,     0},
    {"Levels\\hard8_level.txt",   80,    false, false, false,   0,     0},
    {"Levels\\easy4_level.txt",   80,    true,  false, false,   0,     0},
};
// clang-format on
}  // namespace

const LevelInfo* LevelAt(int index) {
  // FindLevelIndex gives -1 for a star it cannot match, so negative indices can arrive here.
  if (index < 0 || index > kLastLevelIndex) return nullptr;
  return &kLevels[index];
}
