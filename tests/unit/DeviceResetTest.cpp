// A device lost on every screen and in every transition of the game, on the recording device, as
// a player walks through them: the loss recovers, and so does another one two screens later, and
// no default-pool resource outlives the release lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/Star.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace {

// Client points at the centres of the menus' buttons.
constexpr POINT kStart = {104, 416};
constexpr POINT kToMainMenu = {84, 416};
constexpr POINT kControls = {252, 416};
constexpr POINT kCredits = {548, 416};
// The back buttons: of the controls screen (either menu), of the credits screen opened from the
// main menu and from the pause menu.
constexpr POINT kControlsBack = {714, 581};
constexpr POINT kMainCreditsBack = {214, 574};
constexpr POINT kPauseCreditsBack = {164, 574};

constexpr const char* kTwoStarLevel = "..\\tests\\data\\levels\\two_stars.txt";
// Where level 0's star wins the level (its recorded solution).
const D3DXVECTOR3 kLevelZeroWin = {-8, 157, 100};

void Click(GameHarness& game, POINT at) {
  game.ClickClient(at.x, at.y);
  game.Frame();
}

// One screen or transition of the walk: how the player gets there from the step before, and the
// game state it shows.
struct Step {
  const char* name;
  void (*go)(GameHarness&);
  int state;
};

const Step kWalk[] = {
    {"Splash", [](GameHarness& g) { g.Frames(10); }, 0},
    {"MainMenuBeforeStart", [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 1},
    {"CreditsFromMainMenu", [](GameHarness& g) { Click(g, kCredits); }, 6},
    {"LevelSelect",
     [](GameHarness& g) {
       Click(g, kMainCreditsBack);
       Click(g, kStart);
     },
     10},
    {"PauseFromLevelSelect", [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 3},
    {"ControlsFromPauseMenu", [](GameHarness& g) { Click(g, kControls); }, 6},
    {"CreditsFromPauseMenu",
     [](GameHarness& g) {
       Click(g, kControlsBack);
       Click(g, kCredits);
     },
     6},
    {"ZoomIntoLevel",
     [](GameHarness& g) {
       Click(g, kPauseCreditsBack);
       g.TapKey(VK_ESCAPE);
       g.ClickWorld(gLevelRecords[0].position);
       g.Frames(10);
     },
     10},
    {"Level", [](GameHarness& g) { g.RunUntil([] { return gGameState == 2; }, 600); }, 2},
    {"PauseFromLevel", [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 3},
    {"FlightBack",
     [](GameHarness& g) {
       g.TapKey(VK_ESCAPE);
       g.Frames(30);
       g.DragWorld(gGame->levelStars->particles.front().position, kLevelZeroWin);
       g.RunUntil([] { return gGameState == 10; });
       g.Frames(10);
     },
     10},
    {"AfterCompletingLevel", [](GameHarness& g) { g.RunUntil([] { return !gGame->levelWon; }); },
     10},
    {"TwoStarLevel",
     [](GameHarness& g) {
       g.EnterLevelFile(1, kTwoStarLevel);
       g.Frames(10);
     },
     2},
    {"PauseFromTwoStarLevel", [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 3},
    {"MainMenuFromPauseMenu", [](GameHarness& g) { Click(g, kToMainMenu); }, 1},
    {"ControlsFromMainMenu", [](GameHarness& g) { Click(g, kControls); }, 6},
    {"LevelSelectAgain",
     [](GameHarness& g) {
       Click(g, kControlsBack);
       Click(g, kStart);
     },
     10},
};
constexpr size_t kWalkSteps = sizeof kWalk / sizeof kWalk[0];
// Each case goes on through this many screens after its loss, then loses the device again.
constexpr size_t kScreensBetweenLosses = 2;

// A loss that can be reset at the second device check; then the frame after the reset draws.
void LoseDevice(GameHarness& game, RecordingDeviceControl* device) {
  const int resets = device->SuccessfulResets();
  device->ForceDeviceLoss(1);
  game.Frames(2);
  EXPECT_EQ(device->SuccessfulResets(), resets + 1) << "the device was not reset";
  device->ClearLog();
  game.Frame();
  EXPECT_EQ(device->Calls(RecordedKind::Present).size(), 1u) << "no frame after the reset";
}

class DeviceLossOnEveryScreen : public ::testing::TestWithParam<size_t> {};

TEST_P(DeviceLossOnEveryScreen, RecoversAndAgainTwoScreensLater) {
  GameHarness game;
  RecordingDeviceControl* device = RecordingDevice();
  const size_t lossAt = GetParam();
  const size_t lastStep = std::min(lossAt + kScreensBetweenLosses, kWalkSteps - 1);
  for (size_t i = 0; i <= lastStep; ++i) {
    SCOPED_TRACE(kWalk[i].name);
    kWalk[i].go(game);
    ASSERT_EQ(gGameState, kWalk[i].state);
    if (i == lossAt || i == lastStep) LoseDevice(game, device);
    ASSERT_EQ(device->ResetCalls(), device->SuccessfulResets()) << "a Reset was refused";
  }
  EXPECT_EQ(device->SuccessfulResets(), lastStep == lossAt ? 1 : 2);

  // Nothing made since the last reset escapes the release lists either.
  gDirect3DObj->ReleaseDeviceResources();
  EXPECT_EQ(device->LiveResources(D3DPOOL_DEFAULT), 0);
  ASSERT_EQ(gDirect3DObj->device->Reset(&gDirect3DObj->presentParams), D3D_OK);
  gDirect3DObj->RestoreDeviceResources();
}

INSTANTIATE_TEST_SUITE_P(Walk, DeviceLossOnEveryScreen, ::testing::Range<size_t>(0, kWalkSteps),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(kWalk[info.param].name);
                         });

// In a level of two star objects the last one's stars are the level's, as ever; the first one's
// set takes part in the release and the restore all the same.
TEST(DeviceLoss, EveryStarSetOfALevelIsReleasedAndMadeAgain) {
  GameHarness game;
  game.EnterLevelFile(1, kTwoStarLevel);
  game.Frame();
  std::vector<PStarSky*> skies;
  for (GameObject* object : gGame->objects)
    for (const auto& [keyword, component] : object->components)
      if (auto* star = dynamic_cast<Star*>(component)) skies.push_back(star->sky);
  ASSERT_EQ(skies.size(), 2u);
  EXPECT_EQ(gGame->levelStars, skies[1]);
  EXPECT_EQ(skies[0]->particles.size(), 3u);
  EXPECT_EQ(skies[1]->particles.size(), 2u);

  gDirect3DObj->ReleaseDeviceResources();
  EXPECT_EQ(skies[0]->vertexBuffer, nullptr);
  EXPECT_EQ(gDirect3DObj->device->Reset(&gDirect3DObj->presentParams), D3D_OK);
  gDirect3DObj->RestoreDeviceResources();
  for (PStarSky* sky : skies) {
    ASSERT_NE(sky->vertexBuffer, nullptr);
    EXPECT_EQ(RecordingDevice()->Contents(sky->vertexBuffer)->size(), sky->vbSize * 24u);
  }
  EXPECT_EQ(gGame->levelStars, skies[1]);
}

}  // namespace
