// The renderer's frame and its screens on the null backends: the splash and its fade, the menus'
// buttons with their hover, actions and sounds, the controls and credits screens, and a frame
// with a lost device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "NullSystems.h"
#include "engine/Audio.h"
#include "game/Game.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/sound/silent/SilentSound.h"
#include "render/Direct3DObj.h"

namespace {

// The vertex the sprite batch draws with.
struct SpriteVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

struct Extent {
  float minX, minY, maxX, maxY;
};

Extent ExtentOf(const RecordedCall& draw) {
  const auto* vertices = reinterpret_cast<const SpriteVertex*>(draw.vertices.data());
  size_t count = draw.vertices.size() / sizeof(SpriteVertex);
  Extent e = {1e9f, 1e9f, -1e9f, -1e9f};
  for (size_t i = 0; i < count; ++i) {
    e.minX = std::min(e.minX, vertices[i].x);
    e.minY = std::min(e.minY, vertices[i].y);
    e.maxX = std::max(e.maxX, vertices[i].x);
    e.maxY = std::max(e.maxY, vertices[i].y);
  }
  return e;
}

D3DCOLOR FirstColourOf(const RecordedCall& draw) {
  return reinterpret_cast<const SpriteVertex*>(draw.vertices.data())->colour;
}

std::vector<std::string> PlayedSounds() {
  std::vector<std::string> names;
  for (const SilentSoundEvent& event : SilentSoundLog().events)
    if (event.kind == SilentSoundEvent::Play) names.push_back(event.name);
  return names;
}

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    systems = std::make_unique<NullSystems>();
    RunStartupSoundSequence();
    gEngine->elapsedSeconds = 0;
    gDirect3DObj->splashStart = 0;
    device = RecordingDevice();
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override { systems.reset(); }

  // One renderer frame; the keys given are pressed in it (down now, up in the snapshot) and
  // released before the next frame.
  void Frame(std::initializer_list<int> pressed = {}) {
    std::memcpy(gInput->prevKeys, gInput->keys, sizeof gInput->keys);
    for (int key : pressed) gInput->keys[key] = 1;
    gDirect3DObj->Update();
    for (int key : pressed) gInput->keys[key] = 0;
  }
  void EndSplash() { Frame({VK_ESCAPE}); }
  void MoveMouse(float x, float y) {
    gInput->mouseX = x;
    gInput->mouseY = y;
  }
  void ClickAt(float x, float y) {
    MoveMouse(x, y);
    Frame({VK_LBUTTON});
  }
  // The sprite draws of the last frame, in order.
  std::vector<const RecordedCall*> SpriteDraws() const {
    return device->Calls(RecordedKind::DrawUP);
  }

  std::unique_ptr<NullSystems> systems;
  RecordingDeviceControl* device = nullptr;
};

TEST_F(ScreensTest, SplashStaysTwoSecondsThenFadesOver127FramesAndTheMenuFollows) {
  gEngine->elapsedSeconds = 1.99f;
  Frame();
  EXPECT_EQ(gGameState, 0);
  EXPECT_EQ(gDirect3DObj->fadeColour.red, 255);

  gEngine->elapsedSeconds = 2.0f;
  for (int frame = 1; frame <= 126; ++frame) {
    Frame();
    ASSERT_EQ(gGameState, 0) << "frame " << frame;
    ASSERT_EQ(gDirect3DObj->fadeColour.red, 255 - 2 * frame);
    ASSERT_EQ(gDirect3DObj->fadeColour.alpha, 255);
  }
  device->ClearLog();
  Frame();  // the 127th fading frame ends the splash
  EXPECT_EQ(gGameState, 1);
  const FadeColour white = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(&gDirect3DObj->fadeColour, &white, sizeof white), 0);
  EXPECT_EQ(gDirect3DObj->splashTexture, nullptr);
  EXPECT_EQ(gDirect3DObj->buttons.size(), 6u);
  ASSERT_NE(gMenuBackground, nullptr);
  ASSERT_EQ(SpriteDraws().size(), 1u);
  EXPECT_EQ(FirstColourOf(*SpriteDraws()[0]), 0xFF010101u);  // drawn at its darkest

  device->ClearLog();
  Frame();
  auto copies = device->Calls(RecordedKind::StretchRect);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->source, gMenuBackground);
}

TEST_F(ScreensTest, EscapeOnTheFirstFrameDrawsTheSplashOnceUntinted) {
  device->ClearLog();
  Frame({VK_ESCAPE});
  EXPECT_EQ(gGameState, 1);
  ASSERT_EQ(SpriteDraws().size(), 1u);
  EXPECT_EQ(FirstColourOf(*SpriteDraws()[0]), 0xFFFFFFFFu);
  auto clears = device->Calls(RecordedKind::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0]->colour, 0xFFFFFFFFu);
}

TEST_F(ScreensTest, TheMouseOverAButtonIncludesItsEdges) {
  MenuButton button;
  button.x = 40;
  button.y = 400;
  button.width = 128;
  button.height = 32;
  struct Case {
    float x, y;
    bool over;
  } cases[] = {
      {40, 400, true},       {168, 432, true},      {104, 416, true},      {39.99f, 416, false},
      {168.01f, 416, false}, {104, 399.99f, false}, {104, 432.01f, false},
  };
  for (const Case& c : cases) {
    MoveMouse(c.x, c.y);
    EXPECT_EQ(button.IsMouseOver(), c.over) << c.x << ", " << c.y;
  }
}

TEST_F(ScreensTest, AHoveredButtonIsDrawnAQuarterLargerAboutItsCentre) {
  EndSplash();
  MoveMouse(104, 416);  // over the start button at (40, 400)
  device->ClearLog();
  Frame();
  auto draws = SpriteDraws();
  ASSERT_EQ(draws.size(), 5u);  // the to-main-menu button is not on the main menu
  Extent start = ExtentOf(*draws[0]);
  // (24, 396) to (184, 436), shifted by half a pixel onto pixel centres.
  EXPECT_FLOAT_EQ(start.minX, 23.5f);
  EXPECT_FLOAT_EQ(start.minY, 395.5f);
  EXPECT_FLOAT_EQ(start.maxX, 183.5f);
  EXPECT_FLOAT_EQ(start.maxY, 435.5f);
  Extent controls = ExtentOf(*draws[1]);
  EXPECT_FLOAT_EQ(controls.minX, 187.5f);
  EXPECT_FLOAT_EQ(controls.maxX, 315.5f);
}

struct MainMenuCase {
  const char* button;
  float x, y;
  int state;
  const char* sound;  // empty: none
  bool fullscreenRequest;
};

TEST_F(ScreensTest, EachMainMenuButtonHasItsActionAndSound) {
  const MainMenuCase cases[] = {
      {"start", 104, 416, 10, "chord3.aiff", false},
      {"controls", 252, 416, 6, "StarDropSlide.mp3", false},
      {"quit", 400, 416, 4, "", false},
      {"credits", 548, 416, 6, "StarDropFlam.mp3", false},
      {"full screen", 696, 416, 1, "StarHit2Sharp.aif", true},
  };
  for (const MainMenuCase& c : cases) {
    SCOPED_TRACE(c.button);
    TearDown();
    SetUp();
    EndSplash();
    gEngine->elapsedSeconds = 5;
    size_t soundsBefore = PlayedSounds().size();
    ClickAt(c.x, c.y);
    EXPECT_EQ(gGameState, c.state);
    EXPECT_EQ(gFullscreenRequest, c.fullscreenRequest);
    gFullscreenRequest = false;
    auto sounds = PlayedSounds();
    if (*c.sound == '\0') {
      EXPECT_EQ(sounds.size(), soundsBefore);
    } else {
      ASSERT_EQ(sounds.size(), soundsBefore + 1);
      EXPECT_EQ(sounds.back(), c.sound);
    }
  }
}

TEST_F(ScreensTest, StartLoadsTheLevelSelectAfterTheSceneAndBeforeThePresent) {
  EndSplash();
  gEngine->elapsedSeconds = 7;
  device->ClearLog();
  ClickAt(104, 416);
  EXPECT_EQ(gGameState, 10);
  EXPECT_EQ(gEngine->elapsedSeconds, 0);
  ASSERT_NE(gGame->levelStars, nullptr);

  const auto& log = device->Log();
  auto at = [&](RecordedKind kind) {
    return std::find_if(log.begin(), log.end(),
                        [&](const RecordedCall& c) { return c.kind == kind; });
  };
  auto endScene = at(RecordedKind::EndScene);
  auto present = at(RecordedKind::Present);
  ASSERT_NE(endScene, log.end());
  ASSERT_NE(present, log.end());
  // The level select's buffers are made between the end of the scene and the present.
  bool createdBetween = std::any_of(
      endScene, present, [](const RecordedCall& c) { return c.kind == RecordedKind::Create; });
  EXPECT_TRUE(createdBetween);
  EXPECT_TRUE(std::none_of(log.begin(), endScene,
                           [](const RecordedCall& c) { return c.kind == RecordedKind::Create; }));
}

struct ScreenCase {
  const char* name;
  int fromState;
  float x, y;  // the button that opens the screen
  float backX, backY;
};

TEST_F(ScreensTest, TheBackButtonStandsWhereItsScreenAndMenuPutIt) {
  const ScreenCase cases[] = {
      {"controls from the main menu", 1, 252, 416, 650, 565},
      {"credits from the main menu", 1, 548, 416, 150, 558},
      {"controls from the pause menu", 3, 252, 416, 650, 565},
      {"credits from the pause menu", 3, 548, 416, 100, 558},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    EndSplash();
    gGameState = c.fromState;
    ClickAt(c.x, c.y);
    ASSERT_EQ(gGameState, 6);
    EXPECT_EQ(gPreviousState, c.fromState);
    ASSERT_NE(gScreenSurface, nullptr);
    ASSERT_EQ(gDirect3DObj->buttons.size(), 1u);
    const MenuButton& back = gDirect3DObj->buttons.front();
    EXPECT_EQ(back.file, "Models\\back.png");
    EXPECT_EQ(back.x, c.backX);
    EXPECT_EQ(back.y, c.backY);

    // The screen shows its image under the back button; back returns to the menu it came from.
    device->ClearLog();
    ClickAt(c.backX + 64, c.backY + 16);
    EXPECT_EQ(gGameState, c.fromState);
    EXPECT_EQ(gScreenSurface, nullptr);
    EXPECT_EQ(gDirect3DObj->buttons.size(), 6u);
  }
}

TEST_F(ScreensTest, ThePauseMenuSkipsTheStartButtonAndPlaysNoSound) {
  EndSplash();
  gGameState = 3;
  MoveMouse(0, 0);
  device->ClearLog();
  Frame();
  EXPECT_EQ(SpriteDraws().size(), 5u);
  auto copies = device->Calls(RecordedKind::StretchRect);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->source, gPauseSurface);

  size_t soundsBefore = PlayedSounds().size();
  ClickAt(696, 416);  // full screen
  EXPECT_TRUE(gFullscreenRequest);
  gFullscreenRequest = false;
  ClickAt(84, 416);  // where start and to-main-menu overlap: to the main menu
  EXPECT_EQ(gGameState, 1);
  ASSERT_NE(gGame->levelStars, nullptr);  // the level select is loaded behind the menu
  EXPECT_EQ(PlayedSounds().size(), soundsBefore);
}

TEST_F(ScreensTest, HoldingTheButtonOverAButtonActsOnce) {
  EndSplash();
  MoveMouse(696, 416);
  Frame({VK_LBUTTON});
  EXPECT_TRUE(gFullscreenRequest);
  gFullscreenRequest = false;
  gInput->keys[VK_LBUTTON] = 1;  // still held in the next frames
  Frame();
  Frame();
  EXPECT_FALSE(gFullscreenRequest);
}

TEST_F(ScreensTest, AFrameWithALostDeviceDrawsAndPresentsNothing) {
  EndSplash();
  device->ForceDeviceLoss(1);
  device->ClearLog();
  ClickAt(400, 416);  // quit, if the menu ran
  EXPECT_EQ(gGameState, 1);
  EXPECT_TRUE(device->Calls(RecordedKind::BeginScene).empty());
  EXPECT_TRUE(device->Calls(RecordedKind::Present).empty());

  // The next frame resets the device and still draws nothing; the one after draws again.
  Frame();
  EXPECT_EQ(device->SuccessfulResets(), 1);
  EXPECT_TRUE(device->Calls(RecordedKind::Present).empty());
  Frame();
  EXPECT_EQ(device->Calls(RecordedKind::Present).size(), 1u);
}

}  // namespace
