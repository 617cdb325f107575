// The OpenGL device on a real X server (Xvfb, started by the test): full-screen and windowed
// creation, the switch between them through Reset, what Present shows on the screen, and the
// loss of the device when a full-screen window loses the focus.
#include <cstdio>
#include <string>

#include "GLTestDevice.h"

namespace gltest {
namespace {

class WindowModeTest : public DeviceFixture {
 protected:
  void SetUp() override {}
  void OpenOnX(BOOL windowed) { Open(/*x11=*/true, windowed); }

  void Settle() {
    for (int i = 0; i < 20; ++i) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
  }

  // The whole X screen as the server shows it.
  Image Screenshot(const std::string& name) {
    Image image;
    std::string path = (OutputDirectory() / (name + ".ppm")).string();
    std::string command = "xwd -root -silent | convert xwd:- " + path;
    // A busy machine now and then fails a capture; one more try settles it.
    bool captured = false;
    for (int attempt = 0; attempt < 3 && !captured; ++attempt)
      captured = std::system(command.c_str()) == 0;
    if (!captured) {
      ADD_FAILURE() << "cannot capture the screen: " << command;
      return image;
    }
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return image;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    image.width = static_cast<UINT>(rgba->w);
    image.height = static_cast<UINT>(rgba->h);
    image.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
      for (int x = 0; x < rgba->w; ++x)
        for (int c = 0; c < 4; ++c)
          image.rgba[(static_cast<size_t>(y) * rgba->w + x) * 4 + c] =
              static_cast<uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + c] / 255.0f;
    SDL_FreeSurface(rgba);
    image.Save(name);
    return image;
  }

  void ShowColour(D3DCOLOR colour) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Settle();
  }
};

// Desktop full-screen: a borderless window over the whole display.
bool IsFullscreen(SDL_Window* window) {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) && x == bounds.x && y == bounds.y &&
         w == bounds.w && h == bounds.h;
}

TEST_F(WindowModeTest, FullScreenAndWindowedAndTheSwitchBetweenThem) {
  // Where the window ends up is the window manager's and the window backend's business; the
  // device sets the mode and keeps drawing and presenting through every switch.
  OpenOnX(FALSE);
  if (IsSkipped()) return;
  Settle();
  EXPECT_TRUE(IsFullscreen(window_));
  ShowColour(0xFFFF0000);
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), {1, 0, 0, 1}));
  struct Step {
    BOOL windowed;
    D3DCOLOR colour;
  } steps[] = {{TRUE, 0xFF00FF00}, {FALSE, 0xFF0000FF}, {TRUE, 0xFFFFFFFF}};
  for (const Step& step : steps) {
    params_.Windowed = step.windowed;
    ASSERT_EQ(device_->Reset(&params_), D3D_OK);
    Settle();
    EXPECT_EQ(IsFullscreen(window_), !step.windowed);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    ShowColour(step.colour);
    Rgba want{((step.colour >> 16) & 0xFF) / 255.0f, ((step.colour >> 8) & 0xFF) / 255.0f,
              (step.colour & 0xFF) / 255.0f, 1.0f};
    EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), want));
  }
}

TEST_F(WindowModeTest, PresentScalesAndLetterboxesIntoTheWindow) {
  OpenOnX(TRUE);
  if (IsSkipped()) return;
  // Left half red, right half green, so that the scaled picture shows where it went.
  Ref<IDirect3DSurface9> back;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  struct Case {
    int width, height;
    int left, top, right, bottom;  // the picture in the window
  } cases[] = {{800, 600, 0, 0, 800, 600},
               {1000, 600, 100, 0, 900, 600},
               {800, 800, 0, 100, 800, 700},
               {400, 300, 0, 0, 400, 300}};
  for (const Case& c : cases) {
    SDL_SetWindowSize(window_, c.width, c.height);
    Settle();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    D3DVIEWPORT9 left{0, 0, 400, 600, 0.0f, 1.0f};
    device_->SetViewport(&left);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    D3DVIEWPORT9 all{0, 0, 800, 600, 0.0f, 1.0f};
    device_->SetViewport(&all);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Settle();
    Image screen =
        Screenshot("letterbox_" + std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_GT(screen.width, 0u);
    auto at = [&](int wx, int wy) {
      return screen.At(static_cast<UINT>(x + wx), static_cast<UINT>(y + wy));
    };
    int midY = (c.top + c.bottom) / 2;
    EXPECT_TRUE(Near(at(c.left + 2, midY), {1, 0, 0, 1})) << c.width << "x" << c.height;
    EXPECT_TRUE(Near(at(c.right - 3, midY), {0, 1, 0, 1})) << c.width << "x" << c.height;
    EXPECT_TRUE(Near(at((c.left + c.right) / 2 - 3, c.top + 1), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(at((c.left + c.right) / 2 + 3, c.bottom - 2), {0, 1, 0, 1}));
    if (c.left > 0) EXPECT_TRUE(Near(at(c.left - 2, midY), {0, 0, 0, 1})) << "left bar";
    if (c.top > 0) EXPECT_TRUE(Near(at(c.width / 2, c.top - 2), {0, 0, 0, 1})) << "top bar";
  }
}

TEST_F(WindowModeTest, FullScreenLosesTheDeviceWithTheFocus) {
  OpenOnX(FALSE);
  if (IsSkipped()) return;
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, 0);
  ASSERT_NE(other, nullptr);
  auto focus = [&](SDL_Window* window) {
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    Settle();
  };
  focus(window_);
  ASSERT_TRUE(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  focus(other);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  focus(window_);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device_->Reset(&params_), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  SDL_DestroyWindow(other);
}

TEST_F(WindowModeTest, WindowedModeKeepsTheDeviceWithoutTheFocus) {
  OpenOnX(TRUE);
  if (IsSkipped()) return;
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, 0);
  SDL_SetWindowInputFocus(window_);
  Settle();
  SDL_SetWindowInputFocus(other);
  Settle();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  SDL_DestroyWindow(other);
}

}  // namespace
}  // namespace gltest
