// The whole game on the real OpenGL device (SDL's offscreen driver), stepped by the game harness:
// a device lost on the splash, in the main menu before the level select was first loaded and in
// a level of two star objects, and again on the screen after. Every reset succeeds and the frame
// after it draws the whole picture (left in the backend tests' output folder).
#include <gtest/gtest.h>

#include <string>

#include "../common/OffscreenGame.h"
#include "../unit/GameHarness.h"
#include "GLTestDevice.h"
#include "platform/d3d9/gl/OpenGLDevice.h"

namespace {

constexpr const char* kTwoStarLevel = "..\\tests\\data\\levels\\two_stars.txt";
constexpr D3DCOLOR kMarker = 0xFFFF00FF;

struct ResetCase {
  const char* name;
  void (*reach)(GameHarness&);  // to the screen of the first loss
  void (*next)(GameHarness&);   // on to the screen of the second
  int nextState;
};

const ResetCase kCases[] = {
    {"Splash", [](GameHarness& g) { g.Frames(3); }, [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 1},
    {"MainMenuBeforeTheLevelSelect", [](GameHarness& g) { g.TapKey(VK_ESCAPE); },
     [](GameHarness& g) {
       g.ClickClient(GameHarness::kStartButtonX, GameHarness::kStartButtonY);
       g.Frames(2);
     },
     10},
    {"TwoStarLevel",
     [](GameHarness& g) {
       g.EnterLevelFile(1, kTwoStarLevel);
       g.Frames(3);
     },
     [](GameHarness& g) { g.TapKey(VK_ESCAPE); }, 3},
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.name;
}

class GameReset : public ::testing::TestWithParam<ResetCase>, protected OffscreenGame {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenOffscreenWindow("game reset")) << Failure();
    game_ = std::make_unique<GameHarness>(12345, window_);
    ASSERT_NE(gDirect3DObj->device, nullptr);
  }
  void TearDown() override {
    game_.reset();
    StopOffscreenGame();
  }

  // A loss that can be reset at the second device check: the game must have reset the device
  // and made its resources again.
  void LoseDevice() {
    IDirect3DDevice9* device = gDirect3DObj->device;
    ForceDeviceLoss(device, 1);
    game_->Frames(2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK) << "the device was not reset";
    EXPECT_FALSE(gDirect3DObj->resourcesReleased);
  }

  // One frame over a back buffer filled with the marker colour: what the frame drew.
  gltest::Image NextFrame() {
    IDirect3DDevice9* device = gDirect3DObj->device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kMarker, 1.0f, 0);
    game_->Frame();
    gltest::Ref<IDirect3DSurface9> back;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
    return gltest::Read(back.get());
  }

  std::unique_ptr<GameHarness> game_;
};

TEST_P(GameReset, RecoversAndAgainOnTheNextScreenAndDraws) {
  const ResetCase& c = GetParam();
  c.reach(*game_);
  LoseDevice();
  c.next(*game_);
  ASSERT_EQ(gGameState, c.nextState);
  LoseDevice();

  gltest::Image frame = NextFrame();
  frame.Save(std::string("reset_") + c.name);
  // Nothing of the marker is left, and something is lit (the level select is mostly black sky).
  int marked = 0, lit = 0;
  for (UINT y = 0; y < frame.height; ++y)
    for (UINT x = 0; x < frame.width; ++x) {
      gltest::Rgba p = frame.At(x, y);
      marked += p.r > 0.98f && p.g < 0.02f && p.b > 0.98f ? 1 : 0;
      lit += p.r + p.g + p.b > 1.0f ? 1 : 0;
    }
  EXPECT_EQ(marked, 0) << "the frame after the reset left the picture undrawn";
  EXPECT_GT(lit, 100) << "a dark picture";
}

INSTANTIATE_TEST_SUITE_P(Screens, GameReset, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
