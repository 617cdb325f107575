// The level select (game state 10): what the progress shows, completion, the two camera flights
// and the tutorial text, on the null backends with scripted input and clock.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameHarness.h"
#include "game/Geometry.h"
#include "game/particles/PRandEffects.h"
#include "game/particles/PStarSky.h"

namespace {

const D3DCOLOR kGrey = D3DCOLOR_XRGB(70, 70, 70);
const D3DCOLOR kDone = D3DCOLOR_XRGB(81, 168, 255);
const D3DCOLOR kPair = D3DCOLOR_XRGB(255, 255, 179);

class LevelSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    game.ShowLevelSelect();
    ASSERT_EQ(gGameState, 10);
    ASSERT_EQ(gLevelRecords.size(), 18u);
    ASSERT_GE(gLevelSelectLines->records.size(), 19u);
  }

  // N on the level select completes Game::currentLevel.
  void CompleteWithN() { game.TapKey('N'); }
  void CompleteLevelsUpTo(int last) {
    for (int i = 0; i < 18 && gGame->levelsCompleted <= last; ++i) CompleteWithN();
    ASSERT_GT(gGame->levelsCompleted, last);
  }

  // (colour, position) of each overlay star, in order.
  static std::vector<std::pair<D3DCOLOR, D3DXVECTOR3>> Shown() {
    std::vector<std::pair<D3DCOLOR, D3DXVECTOR3>> shown;
    for (const Particle& star : gGame->levelStars->particles) {
      shown.emplace_back(star.colour, star.position);
    }
    return shown;
  }

  // The registry's segment index of each drawn line, in order.
  static std::vector<int> DrawnSegments() {
    std::vector<int> drawn;
    for (const LineRecord* line : gGame->lineList->records) drawn.push_back(SegmentOf(*line));
    return drawn;
  }

  static int SegmentOf(const LineRecord& line) {
    const auto& segments = gLevelSelectLines->records;
    for (size_t i = 0; i < segments.size(); ++i) {
      if (segments[i]->point1 == line.point1 && segments[i]->point2 == line.point2) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The segment of each light stream made since the index, in order.
  static std::vector<int> StreamsSince(size_t first) {
    std::vector<int> segments;
    for (size_t i = first; i < gLevelSelectStreams.size(); ++i) {
      auto* stream = dynamic_cast<PRandEffects*>(gLevelSelectStreams[i]);
      segments.push_back(SegmentOf({0, stream->origin, stream->target}));
    }
    return segments;
  }

  static bool TutorialShown() {
    for (const TextMessage& line : gDirect3DObj->textList) {
      if (line == gTutorialText) return true;
    }
    return false;
  }

  GameHarness game;
};

TEST_F(LevelSelect, AFreshRunShowsOnlyStarZeroInGreyAndNoLines) {
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, kGrey);
  EXPECT_EQ(shown[0].second, gLevelRecords[0].position);
  EXPECT_TRUE(gGame->lineList->records.empty());
  EXPECT_EQ(gGame->currentLevel, 0);
}

TEST_F(LevelSelect, AfterLevelsZeroToThreeThePairIsNextAndSegmentsZeroToFourAreDrawn) {
  CompleteLevelsUpTo(3);
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(shown[i].first, i < 4 ? kDone : kPair) << "star " << i;
    EXPECT_EQ(shown[i].second, gLevelRecords[i].position) << "star " << i;
  }
  EXPECT_EQ(DrawnSegments(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(gGame->currentLevel, 4);
}

TEST_F(LevelSelect, TheTutorialTextShowsForTenSecondsWhileThePairIsNext) {
  CompleteLevelsUpTo(3);
  EXPECT_TRUE(TutorialShown());
  const float shownAt = gTutorialShownTime;
  game.RunUntil([] { return NowSeconds() - gTutorialShownTime > 9.9f; });
  EXPECT_TRUE(TutorialShown());
  game.RunUntil([] { return !TutorialShown(); });
  EXPECT_GT(NowSeconds() - shownAt, 10);
  EXPECT_LT(NowSeconds() - shownAt, 10.05);
  // It stays away for the rest of this stay, and shows again after a stay at another level.
  game.Frames(60);
  EXPECT_FALSE(TutorialShown());
  gGame->currentLevel = 3;
  game.Frame();
  gGame->currentLevel = 4;
  game.Frame();
  EXPECT_TRUE(TutorialShown());
}

TEST_F(LevelSelect, TheTutorialTextStaysAwayWhileAnotherLevelIsNext) {
  Direct3DObj::AddText(gTutorialText, 80, 520, 145, 200, 255);
  game.Frame();
  EXPECT_FALSE(TutorialShown());
  EXPECT_FALSE(gTutorialShown);
}

// One row of the completion table: the level completed (Game::currentLevel on entry) and what
// the completion changes.
struct CompletionRow {
  int level;
  std::set<int> recordsDone;
  int completedGrowth;
  int stepsGrowth;
  std::vector<int> streams;
  int currentAfter;
};

const std::vector<CompletionRow> kCompletionTable = {
    {0, {0}, 1, 1, {0}, 1},         {1, {1}, 1, 1, {1}, 2},     {2, {2}, 1, 1, {2}, 3},
    {3, {3}, 1, 1, {4, 3}, 4},      {4, {4, 5}, 2, 1, {5}, 6},  {6, {6}, 1, 1, {7, 8}, 7},
    {7, {7}, 1, 1, {}, 8},          {8, {8}, 1, 1, {9}, 9},     {9, {9}, 1, 1, {11, 10}, 10},
    {10, {10, 11}, 2, 1, {12}, 12}, {12, {12}, 1, 1, {13}, 13}, {13, {13}, 1, 1, {14}, 14},
    {14, {14}, 1, 1, {15}, 15},     {15, {15}, 1, 1, {16}, 16}, {16, {16}, 1, 1, {17}, 16},
    {17, {17}, 1, 1, {}, 16},
};

TEST_F(LevelSelect, CompletingTheLevelsInOrderFollowsTheCompletionTable) {
  for (const CompletionRow& row : kCompletionTable) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    // After level 16 the current level stays at 16; level 17 is reached by its star.
    gGame->currentLevel = row.level;
    std::vector<bool> doneBefore;
    for (const LevelRecord& record : gLevelRecords) doneBefore.push_back(record.done);
    const int completed = gGame->levelsCompleted;
    const int steps = gGame->stepsUnlocked;
    const size_t streams = gLevelSelectStreams.size();
    game.MarkSounds();

    CompleteWithN();

    std::set<int> madeDone;
    for (size_t i = 0; i < gLevelRecords.size(); ++i) {
      if (gLevelRecords[i].done && !doneBefore[i]) madeDone.insert(static_cast<int>(i));
    }
    EXPECT_EQ(madeDone, row.recordsDone);
    EXPECT_EQ(gGame->levelsCompleted - completed, row.completedGrowth);
    EXPECT_EQ(gGame->stepsUnlocked - steps, row.stepsGrowth);
    EXPECT_EQ(StreamsSince(streams), row.streams);
    EXPECT_EQ(gGame->currentLevel, row.currentAfter);
    EXPECT_EQ(gGameState, 10);
    // The music switches to the second theme with level 7, once.
    EXPECT_EQ(game.Stops("SpaceThemeLong.mp3"), row.level == 7 ? 1 : 0);
    EXPECT_EQ(game.Plays("SpaceTheme2.mp3"), row.level == 7 ? 1 : 0);
  }
  // Every star shown done, and every segment of the table's steps drawn.
  for (const auto& [colour, position] : Shown()) EXPECT_EQ(colour, kDone);
  EXPECT_EQ(Shown().size(), 18u);
  std::vector<int> all;
  for (int i = 0; i <= 18; ++i) all.push_back(i);
  EXPECT_EQ(DrawnSegments(), all);
}

TEST_F(LevelSelect, EitherStarOfAPairCompletesBoth) {
  CompleteLevelsUpTo(3);
  gGame->currentLevel = 5;
  CompleteWithN();
  EXPECT_TRUE(gLevelRecords[4].done);
  EXPECT_TRUE(gLevelRecords[5].done);
  EXPECT_EQ(gGame->levelsCompleted, 6);
  EXPECT_EQ(gGame->stepsUnlocked, 5);
  EXPECT_EQ(gGame->currentLevel, 6);
  EXPECT_EQ(StreamsSince(gLevelSelectStreams.size() - 1), std::vector<int>{5});
}

TEST_F(LevelSelect, ALevelAlreadyDoneOnlyAdvancesTheCurrentLevel) {
  CompleteLevelsUpTo(7);
  const int completed = gGame->levelsCompleted;
  const int steps = gGame->stepsUnlocked;
  const size_t streams = gLevelSelectStreams.size();
  game.MarkSounds();
  gGame->currentLevel = 7;
  CompleteWithN();
  EXPECT_EQ(gGame->levelsCompleted, completed);
  EXPECT_EQ(gGame->stepsUnlocked, steps);
  EXPECT_EQ(gLevelSelectStreams.size(), streams);
  EXPECT_EQ(gGame->currentLevel, 8);
  EXPECT_EQ(game.Plays("SpaceTheme2.mp3"), 0);
  EXPECT_EQ(game.Stops("SpaceThemeLong.mp3"), 0);
}

TEST_F(LevelSelect, OnlyTheShownStarsCanBeClicked) {
  game.ClickWorld(gLevelRecords[1].position);
  EXPECT_FALSE(gZooming);
  EXPECT_EQ(gGame->pickedStar, nullptr);

  game.MarkSounds();
  game.ClickWorld(gLevelRecords[0].position);
  EXPECT_TRUE(gZooming);
  EXPECT_EQ(game.Plays("StarHit5.aif"), 1);
  EXPECT_EQ(gGame->currentLevel, 0);
}

TEST_F(LevelSelect, TheZoomFliesIntoTheStarAndLoadsItsLevelPastIt) {
  CompleteLevelsUpTo(7);
  const D3DXVECTOR3 star = gLevelRecords[8].position;
  game.ClickWorld(star);
  ASSERT_TRUE(gZooming);
  ASSERT_EQ(gGame->currentLevel, 8);
  // From level 8 on there is no nudge: each step is exactly dt x 114.000004529953 toward the
  // star.
  Camera* camera = gDirect3DObj->camera;
  const D3DXVECTOR3 before = camera->position;
  game.Frame();
  D3DXVECTOR3 step = camera->position - before;
  D3DXVECTOR3 toward = star - kLevelSelectHome;
  D3DXVec3Normalize(&toward, &toward);
  EXPECT_NEAR(D3DXVec3Length(&step), 114.000004529953 / 60, 1e-4);
  EXPECT_NEAR(D3DXVec3Dot(&step, &toward) / D3DXVec3Length(&step), 1, 1e-5);

  float lastZ = camera->position.z;
  while (gGameState == 10 && gZooming) {
    lastZ = camera->position.z;
    game.Frame();
  }
  EXPECT_GE(lastZ, 170);
  EXPECT_EQ(gGameState, 2);
  EXPECT_FALSE(gZooming);
  EXPECT_EQ(camera->position, D3DXVECTOR3(0, 150, 0));
  EXPECT_EQ(gGame->levelValue, 80);
}

TEST_F(LevelSelect, TheZoomOfTheFirstLevelsIsNudgedSideways) {
  game.ClickWorld(gLevelRecords[0].position);
  Camera* camera = gDirect3DObj->camera;
  const D3DXVECTOR3 before = camera->position;
  game.Frame();
  D3DXVECTOR3 direction = gLevelRecords[0].position - kLevelSelectHome;
  D3DXVec3Normalize(&direction, &direction);
  direction.x -= 0.07f;
  const D3DXVECTOR3 expected = before + direction * static_cast<float>(114.000004529953 / 60);
  EXPECT_NEAR(camera->position.x, expected.x, 1e-4);
  EXPECT_NEAR(camera->position.y, expected.y, 1e-4);
  EXPECT_NEAR(camera->position.z, expected.z, 1e-4);
}

// A won level: an empty one completes in its first frame, and the flight back starts.
class FlightBack : public LevelSelect {
 protected:
  void WinLevel(int index) {
    game.EnterCustomLevel(index, {"PStarSky\n0 150 100"});
    game.MarkSounds();
    game.Frame();
    ASSERT_EQ(gGameState, 10);
    ASSERT_TRUE(gGame->levelWon);
  }
};

TEST_F(FlightBack, StartsAtTheWonStarAndEndsAtHome) {
  WinLevel(0);
  Camera* camera = gDirect3DObj->camera;
  game.Frame();
  EXPECT_TRUE(gFlyingBack);
  EXPECT_EQ(game.Plays("chord4.aiff"), 1);
  D3DXVECTOR3 direction = kLevelSelectHome - gLevelRecords[0].position;
  D3DXVec3Normalize(&direction, &direction);
  // The nudge of the current level, which the completion has already moved on to level 1.
  direction.x += 0.01f;
  direction.y -= 0.02f;
  const D3DXVECTOR3 expected =
      gLevelRecords[0].position + direction * static_cast<float>(95.0 / 60);
  EXPECT_NEAR(camera->position.x, expected.x, 1e-4);
  EXPECT_NEAR(camera->position.y, expected.y, 1e-4);
  EXPECT_NEAR(camera->position.z, expected.z, 1e-4);

  ASSERT_TRUE(game.RunUntil([] { return !gGame->levelWon; }, 300));
  EXPECT_EQ(camera->position, kLevelSelectHome);
  EXPECT_FALSE(gFlyingBack);
  EXPECT_FALSE(gReturnChordPlayed);
  EXPECT_EQ(game.Plays("chord4.aiff"), 1);
  // Back home, the player can choose the next level.
  game.ClickWorld(gLevelRecords[1].position);
  EXPECT_TRUE(gZooming);
  EXPECT_EQ(gGame->currentLevel, 1);
}

TEST_F(FlightBack, AReplayChangesNoProgressAndStartsAtThatLevelsStar) {
  CompleteLevelsUpTo(2);
  const int completed = gGame->levelsCompleted;
  WinLevel(1);
  EXPECT_EQ(gGame->levelsCompleted, completed);
  EXPECT_EQ(gGame->currentLevel, 2);
  game.Frame();
  EXPECT_LT(gDirect3DObj->camera->position.z, gLevelRecords[1].position.z);
  EXPECT_GT(gDirect3DObj->camera->position.z, gLevelRecords[1].position.z - 2);
  EXPECT_NEAR(gDirect3DObj->camera->position.y, gLevelRecords[1].position.y, 2);
}

TEST_F(FlightBack, AfterLevelSixteenOrSeventeenItStartsAtStarFifteen) {
  for (int level : {16, 17}) {
    SCOPED_TRACE("level " + std::to_string(level));
    CompleteLevelsUpTo(15);
    gGame->currentLevel = level;
    WinLevel(level);
    EXPECT_EQ(gGame->currentLevel, 16);
    game.Frame();
    EXPECT_NEAR(gDirect3DObj->camera->position.x, gLevelRecords[15].position.x, 2);
    EXPECT_NEAR(gDirect3DObj->camera->position.y, gLevelRecords[15].position.y, 2);
    game.RunUntil([] { return !gGame->levelWon; }, 300);
  }
}

TEST_F(FlightBack, FromAStarAtOrBehindTheCameraItEndsInItsFirstFrame) {
  gLevelRecords[0].position = {10, 60, -5};
  WinLevel(0);
  game.Frame();
  EXPECT_FALSE(gGame->levelWon);
  EXPECT_EQ(gDirect3DObj->camera->position, kLevelSelectHome);
}

// Mended: N during the zoom would reload the level select and take away the star the camera
// flies to; it is ignored until the level is loaded.
TEST_F(LevelSelect, NIsIgnoredWhileTheCameraZoomsIntoALevel) {
  game.ClickWorld(gLevelRecords[0].position);
  ASSERT_TRUE(gZooming);
  CompleteWithN();
  EXPECT_FALSE(gLevelRecords[0].done);
  EXPECT_EQ(gGame->levelsCompleted, 0);
  EXPECT_TRUE(gZooming);
  EXPECT_NE(gGame->pickedStar, nullptr);
  ASSERT_TRUE(game.RunUntil([] { return gGameState == 2; }, 600));
  EXPECT_EQ(gGame->currentLevel, 0);
}

// Mended: a level won and left through the pause menu before its bursts died comes back to the
// level select still won, with the won level as the current one. For level 0 there is no record
// before it to fly back from: the flight ends at once, at home.
TEST_F(LevelSelect, AWinLeftThroughThePauseMenuAtLevelZeroFliesNowhere) {
  game.EnterCustomLevel(0, {"Planet\n-30 170 100 10", "PStarSky\n0 150 100"});
  game.Frame();
  gGame->planets[0]->fillCount = 501;
  game.Frame();
  ASSERT_TRUE(gGame->levelWon);
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 3);
  game.ClickClient(GameHarness::kToMainMenuButtonX, GameHarness::kToMainMenuButtonY);
  game.Frame();
  ASSERT_EQ(gGameState, 1);
  // The start button's frame is already the first level-select frame.
  game.MarkSounds();
  game.ShowLevelSelect();
  ASSERT_EQ(gGameState, 10);
  EXPECT_EQ(gGame->currentLevel, 0);
  EXPECT_FALSE(gGame->levelWon);
  EXPECT_FALSE(gFlyingBack);
  EXPECT_EQ(gDirect3DObj->camera->position, kLevelSelectHome);
  EXPECT_EQ(game.Plays("chord4.aiff"), 0);
  EXPECT_FALSE(gLevelRecords[0].done);
}

// Mended: the pause menu's way back to the main menu reloads the level select, which clears the
// star the zoom flies to; back on the level select the zoom ends where the reload put the camera.
TEST_F(LevelSelect, AZoomWhoseStarWasReloadedAwayEndsAtHome) {
  game.ClickWorld(gLevelRecords[0].position);
  ASSERT_TRUE(gZooming);
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 3);
  game.ClickClient(GameHarness::kToMainMenuButtonX, GameHarness::kToMainMenuButtonY);
  game.Frame();
  ASSERT_EQ(gGameState, 1);
  game.ShowLevelSelect();
  ASSERT_EQ(gGameState, 10);
  game.Frame();
  EXPECT_FALSE(gZooming);
  EXPECT_EQ(gDirect3DObj->camera->position, kLevelSelectHome);
  // The star can be chosen again.
  game.ClickWorld(gLevelRecords[0].position);
  EXPECT_TRUE(gZooming);
}

// Mended: a level-select file with fewer stars or segments than the levels need shows what it
// has, and completing levels past its end neither reads nor writes past its records.
TEST(ShortLevelSelect, ShowsWhatItHas) {
  GameHarness game;
  game.ShowCustomLevelSelect({"PStarSky\n-20 80 100\n0 90 100\n20 80 100",
                              "LineSystem\n-20 80 100 0 90 100\n0 90 100 20 80 100"});
  ASSERT_EQ(gLevelRecords.size(), 3u);
  ASSERT_EQ(gLevelSelectLines->records.size(), 2u);
  for (int i = 0; i < 6; ++i) game.TapKey('N');
  EXPECT_EQ(gGameState, 10);
  EXPECT_EQ(gGame->levelStars->particles.size(), 3u);
  for (const Particle& star : gGame->levelStars->particles) EXPECT_EQ(star.colour, kDone);
  EXPECT_EQ(gGame->lineList->records.size(), 2u);
  EXPECT_EQ(gLevelSelectStreams.size(), 2u);
  EXPECT_EQ(gGame->currentLevel, 7);
}

TEST(LevelSelectContent, EveryStarAndLineIsInViewAndEveryLineCarriesALightStream) {
  GameHarness game;
  game.ShowLevelSelect();
  ASSERT_EQ(gLevelRecords.size(), 18u);
  ASSERT_EQ(gLevelSelectLines->records.size(), 19u);
  // Seen from home, with a margin of 40 pixels (the tutorial text's line kept clear).
  for (size_t i = 0; i < gLevelRecords.size(); ++i) {
    const POINT p = GameHarness::ClientPointOf(gLevelRecords[i].position);
    EXPECT_GE(p.x, 40) << "star " << i;
    EXPECT_LE(p.x, 760) << "star " << i;
    EXPECT_GE(p.y, 40) << "star " << i;
    EXPECT_LE(p.y, 500) << "star " << i;
    EXPECT_FLOAT_EQ(gLevelRecords[i].position.z, 100) << "star " << i;
  }
  // A light stream ends only past its target in both x and y: a line must not be level or
  // upright, and both its ends are level stars.
  for (size_t i = 0; i < gLevelSelectLines->records.size(); ++i) {
    const LineRecord& line = *gLevelSelectLines->records[i];
    PRandEffects stream(line.point1, line.point2);
    EXPECT_NE(stream.quadrant, PRandEffects::kNoQuadrant) << "segment " << i;
    int ends = 0;
    for (const LevelRecord& record : gLevelRecords) {
      ends += record.position == line.point1 || record.position == line.point2;
    }
    EXPECT_EQ(ends, 2) << "segment " << i;
  }
}

// The pairs stand side by side, and each step's segments lead on from a star already shown.
TEST(LevelSelectContent, ThePairsStandSideBySideAndTheLinesLeadFromLevelToLevel) {
  GameHarness game;
  game.ShowLevelSelect();
  for (int first : {4, 10}) {
    const POINT a = GameHarness::ClientPointOf(gLevelRecords[first].position);
    const POINT b = GameHarness::ClientPointOf(gLevelRecords[first + 1].position);
    EXPECT_LT(std::abs(a.y - b.y), 20) << "pair " << first;
    EXPECT_GT(std::abs(a.x - b.x), 60) << "pair " << first;
  }
  // The path of light streams: segment n leads from a star of level n or below to one above.
  auto levelOf = [](const D3DXVECTOR3& point) {
    for (size_t i = 0; i < gLevelRecords.size(); ++i) {
      if (gLevelRecords[i].position == point) return static_cast<int>(i);
    }
    return -1;
  };
  for (size_t i = 0; i < gLevelSelectLines->records.size(); ++i) {
    const LineRecord& line = *gLevelSelectLines->records[i];
    EXPECT_LT(levelOf(line.point1), levelOf(line.point2)) << "segment " << i;
  }
}

}  // namespace
