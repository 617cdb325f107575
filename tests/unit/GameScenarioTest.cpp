// Whole runs of the game on the null backends: from the level select into a level and back.

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "game/particles/PStarSky.h"

namespace {

// Plays one unbroken run in which each step relies on the state left by the one before. A click on
// level 0's star starts the zoom, whose end loads the level. Dragging the level's one star to a
// chosen point leads to the win, and the flight back ends on a level select with two stars.
TEST(GameScenario, FromTheLevelSelectIntoLevelZeroWinItFlyBackAndFindLevelOneUnlocked) {
  GameHarness game;
  game.ShowLevelSelect();
  game.Frame();
  ASSERT_EQ(gGame->levelStars->particles.size(), 1u);

  game.ClickWorld(gLevelRecords[0].position);
  EXPECT_TRUE(gZooming);
  ASSERT_TRUE(game.RunUntil([] { return gGameState == 2; }, 600));
  EXPECT_EQ(gGame->currentLevel, 0);
  ASSERT_EQ(gGame->planets.size(), 1u);
  ASSERT_EQ(gGame->levelStars->particles.size(), 1u);

  game.Frames(30);
  D3DXVECTOR3 star = gGame->levelStars->particles.front().position;
  game.DragWorld(star, {-8, 157, 100});
  EXPECT_NEAR(gGame->levelStars->particles.front().position.x, -8, 1.0);
  EXPECT_NEAR(gGame->levelStars->particles.front().position.y, 157, 1.0);

  ASSERT_TRUE(game.RunUntil([] { return gGameState == 10; }, 60 * 60));
  EXPECT_TRUE(gLevelRecords[0].done);
  EXPECT_EQ(gGame->currentLevel, 1);
  EXPECT_TRUE(gGame->levelWon);
  // State 10 arrives while levelWon is still set, so the flight needs its own wait before the
  // camera can be compared with its home position.
  ASSERT_TRUE(game.RunUntil([] { return !gGame->levelWon; }, 600));
  EXPECT_EQ(gDirect3DObj->camera->position, kLevelSelectHome);
  ASSERT_EQ(gGame->levelStars->particles.size(), 2u);
  EXPECT_EQ(gGame->levelStars->particles.back().position, gLevelRecords[1].position);
}

}  // namespace
