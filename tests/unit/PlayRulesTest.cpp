// The rules of a level being played (game state 2), driven with scripted input and clock through
// the whole game on the null backends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/Emitter.h"
#include "game/Geometry.h"
#include "game/Planet.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"

namespace {

// A level of one outline, far from its two stars, and nothing that fills it.
const std::vector<std::string> kQuietLevel = {"Planet\n-30 170 100 10",
                                              "PStarSky\n0 150 100\n20 160 100"};

const D3DXVECTOR3 kFirstStar = {0, 150, 100};
const D3DXVECTOR3 kEmptySpace = {30, 175, 100};

class PlayRules : public ::testing::Test {
 protected:
  void EnterQuietLevel(int index = 0) {
    game.EnterCustomLevel(index, kQuietLevel);
    game.Frame();
  }
  // After the given time in the level, the outline holds 50 and a removal opens the window.
  void OpenActionWindowAfter(int seconds) {
    game.Frames(seconds * 60);
    planet()->fillCount = 50;
    game.MoveCursorTo(kFirstStar);
    game.RightDown();
    game.Frame();
  }
  Planet* planet() const { return gGame->planets.at(0); }
  std::list<Particle>& stars() const { return gGame->levelStars->particles; }

  GameHarness game;
};

TEST_F(PlayRules, AllLitWinsButCompletesOnlyOnceTheLastBurstHasDied) {
  EnterQuietLevel();
  EXPECT_FALSE(gGame->levelWon);
  planet()->fillCount = 501;
  game.Frame();
  ASSERT_TRUE(planet()->lit);
  EXPECT_TRUE(gGame->levelWon);
  ASSERT_EQ(gTransientEffects.size(), 1u);

  // The burst lives 1.4 s: the level waits for it, then completes in the frame that deletes it.
  int frames = 1;
  while (gGameState == 2 && frames < 200) {
    EXPECT_FALSE(gTransientEffects.empty());
    game.Frame();
    ++frames;
  }
  EXPECT_EQ(gGameState, 10);
  EXPECT_NEAR(frames, 1.4 * 60, 2);
  EXPECT_TRUE(gLevelRecords[0].done);
  // The win is kept for the flight back out of the level's star.
  EXPECT_TRUE(gGame->levelWon);
}

TEST_F(PlayRules, APlanetThatGoesDarkBeforeTheBurstDiesTakesTheWinBack) {
  EnterQuietLevel();
  planet()->fillCount = 501;
  game.Frame();
  ASSERT_TRUE(gGame->levelWon);
  // Half a second of its 8 lit seconds left, and the burst lives 1.4 s.
  planet()->finishTime -= 7.5f;
  game.Frames(40);
  EXPECT_FALSE(planet()->lit);
  EXPECT_FALSE(gGame->levelWon);
  game.Frames(120);
  EXPECT_TRUE(gTransientEffects.empty());
  EXPECT_EQ(gGameState, 2);
  EXPECT_FALSE(gLevelRecords[0].done);
}

TEST_F(PlayRules, ALevelWithoutPlanetsIsWonAndCompletesInItsFirstFrame) {
  game.EnterCustomLevel(0, {"PStarSky\n0 150 100"});
  game.Frame();
  EXPECT_EQ(gGameState, 10);
  EXPECT_TRUE(gLevelRecords[0].done);
}

TEST_F(PlayRules, BurstsThatDieInTheSameFrameAreAllDeletedInIt) {
  EnterQuietLevel();
  for (int i = 0; i < 3; ++i) gTransientEffects.push_back(new PFireworks({0, 150, 100}, 30));
  game.Frames(84);
  EXPECT_EQ(gTransientEffects.size(), 3u);
  game.RunUntil([] { return gTransientEffects.size() != 3; }, 10);
  EXPECT_TRUE(gTransientEffects.empty());
}

TEST_F(PlayRules, ARightClickOnAStarRemovesItPlaysItsSoundAndEarnsACharge) {
  EnterQuietLevel();
  game.MarkSounds();
  game.MoveCursorTo(kFirstStar);
  game.RightDown();
  game.Frame();
  ASSERT_EQ(stars().size(), 1u);
  EXPECT_EQ(stars().front().position, D3DXVECTOR3(20, 160, 100));
  EXPECT_EQ(game.Plays("StarHit4.aif"), 1);
  EXPECT_EQ(gGame->gunCharges, 1);
  EXPECT_EQ(gGame->pickedStar, nullptr);
  EXPECT_TRUE(gActionWindowArmed);
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor_static1.cur");

  // Held, the button removes nothing more; a click on empty space changes nothing.
  game.Frame();
  game.RightUp();
  game.MoveCursorTo(kEmptySpace);
  game.RightDown();
  game.Frame();
  EXPECT_EQ(stars().size(), 1u);
  EXPECT_EQ(gGame->gunCharges, 1);
  EXPECT_EQ(game.Plays("StarHit4.aif"), 1);
}

TEST_F(PlayRules, TheCursorShowsTheChargesUpToTen) {
  EnterQuietLevel();
  gGame->gunCharges = 10;
  game.Frame();
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor_static10.cur");
  gGame->gunCharges = 11;
  game.Frame();
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor_static10.cur");
  gGame->gunCharges = 0;
  game.Frame();
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor.ani");
}

TEST_F(PlayRules, ADraggedStarFollowsTheMouseIsIgnoredByTheStreamAndLandsWhereItIsDropped) {
  // A stream that runs through the star's reach from its first frame.
  game.EnterCustomLevel(
      0, {"Emitter\n-40 150 100 200", "Planet\n-30 185 100 5", "PStarSky\n-30 120 100"});
  const D3DXVECTOR3 start = {-30, 120, 100};
  const D3DXVECTOR3 overStream = {-25, 151, 100};
  game.Frame();
  game.MarkSounds();
  game.MoveCursorTo(start);
  game.LeftDown();
  game.Frame();
  EXPECT_TRUE(gDragging);
  EXPECT_TRUE(game.IsPlaying("twinkle.mp3"));
  for (int i = 1; i <= 10; ++i) {
    game.MoveCursorTo(start + (overStream - start) * (i / 10.0f));
    game.Frame();
  }
  Particle& star = stars().front();
  EXPECT_TRUE(star.dragged);
  EXPECT_NEAR(star.position.x, overStream.x, 0.5);
  EXPECT_NEAR(star.position.y, overStream.y, 0.5);
  EXPECT_FLOAT_EQ(star.position.z, 100);

  auto capturedByStar = [&star] {
    int captured = 0;
    for (const Particle& p : gGame->emitters.at(0)->stream->particles) {
      if (Vec3NearlyEqual(p.target.centre, star.sphere.centre)) ++captured;
    }
    return captured;
  };
  // Held over the stream for a second, the star captures nothing.
  game.Frames(60);
  EXPECT_EQ(capturedByStar(), 0);

  const D3DXVECTOR3 drop = {-20, 146, 100};
  game.MoveCursorTo(drop);
  game.Frame();
  game.LeftUp();
  game.Frame();
  EXPECT_FALSE(gDragging);
  EXPECT_FALSE(star.dragged);
  EXPECT_NEAR(star.position.x, drop.x, 0.5);
  EXPECT_NEAR(star.position.y, drop.y, 0.5);
  EXPECT_FLOAT_EQ(star.position.z, 100);
  EXPECT_EQ(game.Stops("twinkle.mp3"), 1);
  EXPECT_FALSE(game.IsPlaying("twinkle.mp3"));
  // Dropped, it pulls the stream again.
  game.Frames(30);
  EXPECT_GT(capturedByStar(), 0);
}

TEST_F(PlayRules, TheLeftButtonFiresOnlyOnEmptySpaceAndOnlyWithACharge) {
  EnterQuietLevel();
  game.MarkSounds();
  game.ClickWorld(kEmptySpace);
  EXPECT_TRUE(gGun->particles.empty());
  EXPECT_EQ(game.Plays("StarHit3.aif"), 0);

  gGame->gunCharges = 2;
  game.ClickWorld(kFirstStar);
  EXPECT_TRUE(gGun->particles.empty());
  EXPECT_EQ(gGame->gunCharges, 2);

  game.MoveCursorTo(kEmptySpace);
  game.LeftDown();
  game.Frame();
  EXPECT_EQ(gGun->particles.size(), 1u);
  EXPECT_EQ(gGame->gunCharges, 1);
  EXPECT_EQ(game.Plays("StarHit3.aif"), 1);
  EXPECT_FALSE(gDragging);
  // The shot bursts on the play plane under the cursor and leaves a star there.
  game.LeftUp();
  ASSERT_TRUE(game.RunUntil([this] { return stars().size() == 3; }, 120));
  EXPECT_NEAR(stars().back().position.x, kEmptySpace.x, 1);
  EXPECT_NEAR(stars().back().position.y, kEmptySpace.y, 1);
}

// The action window is measured from the first Game::Update of the run (the first frame here)
// and from each closing, never from its opening.
TEST_F(PlayRules, AnActionWindowOpenedSoonStaysOpenTenSecondsFromTheStampAndEmptiesIdlePlanets) {
  EnterQuietLevel();
  const float stamp = gActionWindowStart;
  OpenActionWindowAfter(2);
  EXPECT_TRUE(gActionWindowArmed);
  EXPECT_EQ(planet()->fillCount, 0);
  EXPECT_EQ(gActionWindowStart, stamp);

  game.RunUntil([] { return !gActionWindowArmed; }, 20 * 60);
  EXPECT_NEAR(NowSeconds() - stamp, 10, 0.05);
  EXPECT_FLOAT_EQ(gActionWindowStart, NowSeconds());
  planet()->fillCount = 50;
  game.Frame();
  EXPECT_EQ(planet()->fillCount, 50);
}

TEST_F(PlayRules, AnActionWindowOpenedLateClosesAtOnceHavingDoneNothing) {
  EnterQuietLevel();
  OpenActionWindowAfter(12);
  EXPECT_FALSE(gActionWindowArmed);
  EXPECT_EQ(planet()->fillCount, 50);
  EXPECT_FLOAT_EQ(gActionWindowStart, NowSeconds());
}

TEST_F(PlayRules, AnOutlineThatIsBeingFilledKeepsItsCountInTheActionWindow) {
  game.EnterCustomLevel(0,
                        {"Emitter\n0 147 100 20", "Planet\n0 150 100 10", "PStarSky\n0 120 100"});
  // Every particle starts inside the outline: all twenty land in every frame.
  game.Frames(3);
  ASSERT_TRUE(planet()->IsBeingFilled());
  const int before = planet()->fillCount;
  ASSERT_GT(before, 0);
  game.ClickWorld({0, 120, 100});
  EXPECT_TRUE(gActionWindowArmed);
  EXPECT_GE(planet()->fillCount, before);
}

struct PanCase {
  int key;
  int axis;  // 0 x, 1 y
  float bound;
};

class PanningStops : public PlayRules, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanningStops, AtTheBoundOfTheLevelPlayBox) {
  EnterQuietLevel();
  const PanCase& pan = GetParam();
  game.KeyDown(pan.key);
  game.Frames(3 * 60);
  const D3DXVECTOR3& position = gDirect3DObj->camera->position;
  EXPECT_FLOAT_EQ(pan.axis == 0 ? position.x : position.y, pan.bound);
  EXPECT_FLOAT_EQ(position.z, 0);
  game.KeyUp(pan.key);
}

INSTANTIATE_TEST_SUITE_P(Keys, PanningStops,
                         ::testing::Values(PanCase{'A', 0, 0}, PanCase{VK_LEFT, 0, 0},
                                           PanCase{'D', 0, 80}, PanCase{VK_RIGHT, 0, 80},
                                           PanCase{'W', 1, 180}, PanCase{VK_UP, 1, 180},
                                           PanCase{'S', 1, 50}, PanCase{VK_DOWN, 1, 50}));

TEST_F(PlayRules, PanningMovesNinetyFiveUnitsASecondAndKeysAddUp) {
  EnterQuietLevel();
  game.KeyDown('D');
  game.KeyDown('S');
  game.Frames(30);
  EXPECT_NEAR(gDirect3DObj->camera->position.x, 95 * 0.5, 0.01);
  EXPECT_NEAR(gDirect3DObj->camera->position.y, 150 - 95 * 0.5, 0.01);
  game.KeyUp('D');
  game.KeyUp('S');
}

TEST_F(PlayRules, LevelsNineFifteenAndSeventeenOpenWithASlideOnce) {
  EnterQuietLevel(9);
  Camera* camera = gDirect3DObj->camera;
  EXPECT_NEAR(camera->position.x, 50 - 14.615385 / 60, 1e-3);
  game.Frames(59);
  EXPECT_NEAR(camera->position.x, 50 - 14.615385, 1e-3);
  EXPECT_FALSE(gIntroSlideDone);
  ASSERT_TRUE(game.RunUntil([] { return gIntroSlideDone; }, 5 * 60));
  EXPECT_EQ(camera->position, D3DXVECTOR3(0, 150, 0));

  // Level 15 straight after level 9 finds the slide done: the camera stays where it starts.
  EnterQuietLevel(15);
  game.Frames(60);
  EXPECT_EQ(camera->position, D3DXVECTOR3(50, 150, 0));

  // Any other level in between starts the slide afresh.
  EnterQuietLevel(8);
  EXPECT_FALSE(gIntroSlideDone);
  EnterQuietLevel(17);
  game.Frames(60);
  EXPECT_NEAR(camera->position.x, 50 - 14.615385 * 61 / 60, 1e-3);
}

TEST_F(PlayRules, TheSlideTakesAboutThreeAndAHalfSeconds) {
  EnterQuietLevel(15);
  int frames = 1;
  while (!gIntroSlideDone && frames < 600) {
    game.Frame();
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0, 50 / 14.615385, 2.0 / 60);
}

TEST_F(PlayRules, TheFullScreenKeySwitchesTheWindowModeOncePerPress) {
  EnterQuietLevel();
  const BOOL windowed = gDirect3DObj->presentParams.Windowed;
  game.KeyDown('F');
  game.Frame();
  EXPECT_TRUE(gFullscreenRequest);
  game.Frames(3);
  EXPECT_FALSE(gFullscreenRequest);
  EXPECT_NE(gDirect3DObj->presentParams.Windowed, windowed);
  game.KeyUp('F');
}

TEST_F(PlayRules, TheTutorialTextNeverStaysOnScreenDuringPlay) {
  EnterQuietLevel();
  Direct3DObj::AddText(gTutorialText, 80, 520, 145, 200, 255);
  game.Frame();
  for (const TextMessage& line : gDirect3DObj->textList) EXPECT_FALSE(line == gTutorialText);
}

class QuitFromAnyState : public ::testing::TestWithParam<int> {};

TEST_P(QuitFromAnyState, HoldingQSetsTheQuitState) {
  GameHarness game;
  const int state = GetParam();
  if (state == 2) game.EnterCustomLevel(0, kQuietLevel);
  if (state == 10 || state == 3) game.ShowLevelSelect();
  gGameState = state;
  game.KeyDown('Q');
  game.Frame();
  EXPECT_EQ(gGameState, 4);
}

INSTANTIATE_TEST_SUITE_P(States, QuitFromAnyState, ::testing::Values(0, 1, 2, 3, 6, 10));

}  // namespace
