// The first levels won in-process: drags of their stars in world coordinates, made through the
// game harness on the null backends, win them; left as they load, they are not won. (The recorded
// solutions of every level, replayed as mouse input by the level tool, are LevelSolutionsTest.)

#include <gtest/gtest.h>

#include <vector>

#include "GameHarness.h"
#include "game/particles/PStarSky.h"

namespace {

// A drag of a level star from where it stands to a point of the play plane.
struct Move {
  D3DXVECTOR3 from;
  D3DXVECTOR3 to;
};

struct Solution {
  int level;
  std::vector<Move> moves;
};

// The solutions, level by level.
const std::vector<Solution> kSolutions = {
    // One star bends the stream up into the outline.
    {0, {{{25, 128, 100}, {-8, 157, 100}}}},
    // Three stars relay the stream across to an outline it cannot reach alone.
    {1,
     {{{-30, 121, 100}, {-25, 150, 100}},
      {{-12, 117, 100}, {0, 150, 100}},
      {{6, 122, 100}, {18, 150, 100}}}},
};

constexpr int kWinFrames = 60 * 60;

class LevelSolution : public ::testing::TestWithParam<Solution> {};

TEST_P(LevelSolution, TheRecordedMovesWinTheLevel) {
  const Solution& solution = GetParam();
  GameHarness game;
  game.EnterLevel(solution.level);
  game.Frames(10);
  for (const Move& move : solution.moves) game.DragWorld(move.from, move.to);
  ASSERT_TRUE(game.RunUntil([] { return gGameState == 10; }, kWinFrames))
      << "level " << solution.level << " not won in " << kWinFrames / 60 << " s";
  EXPECT_TRUE(gLevelRecords[static_cast<size_t>(solution.level)].done);
}

TEST_P(LevelSolution, LeftAsItLoadsTheLevelIsNotWon) {
  const Solution& solution = GetParam();
  GameHarness game;
  game.EnterLevel(solution.level);
  game.Frames(kWinFrames);
  EXPECT_EQ(gGameState, 2);
  EXPECT_FALSE(gGame->levelWon);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSolution, ::testing::ValuesIn(kSolutions),
                         [](const ::testing::TestParamInfo<Solution>& info) {
                           return "Level" + std::to_string(info.param.level);
                         });

}  // namespace
