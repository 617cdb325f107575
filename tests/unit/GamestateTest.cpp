// The pause system: Escape in a level or on the level select pauses, lowering the music, and
// Escape in the pause menu resumes the screen it came from.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GameHarness.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace {

TEST(Gamestate, TheConstructorStartsTheSplashWithThePauseImageAndTheFade) {
  GameHarness game;
  EXPECT_EQ(gGameState, 0);
  ASSERT_NE(gPauseSurface, nullptr);
  D3DSURFACE_DESC desc = {};
  gPauseSurface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 800u);
  EXPECT_EQ(desc.Height, 600u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  // Filled from the image: not a black surface.
  const std::vector<uint8_t>* pixels = RecordingDevice()->Contents(gPauseSurface);
  ASSERT_NE(pixels, nullptr);
  EXPECT_NE(std::count(pixels->begin(), pixels->end(), 0), static_cast<long>(pixels->size()));
  const FadeColour& fade = gDirect3DObj->fadeColour;
  EXPECT_EQ(fade.red, 255);
  EXPECT_EQ(fade.green, 255);
  EXPECT_EQ(fade.blue, 255);
  EXPECT_EQ(fade.alpha, 255);
  EXPECT_FLOAT_EQ(gDirect3DObj->splashDelay, 2.0f);
}

class Pause : public ::testing::Test {
 protected:
  void EnterLevel() {
    game.EnterCustomLevel(0, {"Planet\n-30 170 100 10", "PStarSky\n0 150 100"});
    game.Frame();
  }

  GameHarness game;
};

TEST_F(Pause, EscapeInALevelPausesLoweringTheMusicAndEscapeAgainResumes) {
  EnterLevel();
  ASSERT_TRUE(game.IsPlaying("SpaceThemeLong.mp3"));
  ASSERT_TRUE(game.IsPlaying("theChords.wav"));
  game.MarkSounds();
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 3);
  EXPECT_FLOAT_EQ(game.LastVolume("theChords.wav"), 0);
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceThemeLong.mp3"), 0.2f);
  // The second theme is not playing yet: setting its volume changes nothing.
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceTheme2.mp3"), -1);

  game.MarkSounds();
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 2);
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceThemeLong.mp3"), 1.0f);
  // The chord layer stays silent until the planets mix it again.
  EXPECT_FLOAT_EQ(game.LastVolume("theChords.wav"), -1);
}

TEST_F(Pause, BothThemesArePausedAndResumedOnceTheSecondPlays) {
  EnterLevel();
  gGame->currentLevel = 7;
  gGameState = 10;
  gGame->CompleteLevel();
  game.Frame();
  ASSERT_TRUE(game.IsPlaying("SpaceTheme2.mp3"));
  game.MarkSounds();
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 3);
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceTheme2.mp3"), 0.2f);
  game.MarkSounds();
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 10);
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceTheme2.mp3"), 1.0f);
}

TEST_F(Pause, TheLevelSelectPausesAndResumesToTheLevelSelect) {
  game.ShowLevelSelect();
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 3);
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 10);
}

TEST_F(Pause, HoldingEscapePausesOnce) {
  EnterLevel();
  game.KeyDown(VK_ESCAPE);
  game.Frames(30);
  EXPECT_EQ(gGameState, 3);
  game.KeyUp(VK_ESCAPE);
  game.Frame();
  EXPECT_EQ(gGameState, 3);
}

TEST_F(Pause, WhilePausedTheLevelStandsStill) {
  game.ShowLevelSelect();
  game.ClickWorld(gLevelRecords[0].position);
  ASSERT_TRUE(gZooming);
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 3);
  const D3DXVECTOR3 camera = gDirect3DObj->camera->position;
  game.Frames(60);
  EXPECT_EQ(gDirect3DObj->camera->position, camera);
  EXPECT_TRUE(gZooming);
}

class EscapeElsewhere : public Pause, public ::testing::WithParamInterface<int> {};

TEST_P(EscapeElsewhere, ChangesNothingHere) {
  // From the main menu on (the splash has its own Escape, which skips it).
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 1);
  gGameState = GetParam();
  game.MarkSounds();
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, GetParam());
  EXPECT_FLOAT_EQ(game.LastVolume("SpaceThemeLong.mp3"), -1);
}

INSTANTIATE_TEST_SUITE_P(States, EscapeElsewhere, ::testing::Values(1, 6));

TEST_F(Pause, LeavingThroughTheControlsScreenKeepsTheRememberedState) {
  EnterLevel();
  game.TapKey(VK_ESCAPE);
  ASSERT_EQ(gGameState, 3);
  // Controls, then back: the pause menu again, and Escape resumes the level.
  game.ClickClient(252, 416);
  game.Frame();
  ASSERT_EQ(gGameState, 6);
  game.ClickClient(714, 581);
  game.Frame();
  ASSERT_EQ(gGameState, 3);
  EXPECT_EQ(gRememberedState, 2);
  game.TapKey(VK_ESCAPE);
  EXPECT_EQ(gGameState, 2);
}

TEST_F(Pause, TheDestructorReleasesThePauseImage) {
  RecordingDeviceControl* device = RecordingDevice();
  IDirect3DSurface9* harnessImage = gPauseSurface;
  gPauseSurface = nullptr;  // kept for the harness: a constructor releases what the slot holds
  const int before = device->LiveResources(D3DPOOL_DEFAULT);
  auto* other = new Gamestate;
  EXPECT_EQ(device->LiveResources(D3DPOOL_DEFAULT), before + 1);
  delete other;
  EXPECT_EQ(device->LiveResources(D3DPOOL_DEFAULT), before);
  EXPECT_EQ(gPauseSurface, nullptr);
  gPauseSurface = harnessImage;
}

}  // namespace
