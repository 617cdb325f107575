// The helper library drawing through the real device: the splash image and a line of overlay
// text as the renderer draws them, read back from the back buffer.
#include "GLTestDevice.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/win32/Win32Backend.h"

namespace {

using gltest::Image;
using gltest::Ref;
using gltest::Rgba;

class D3DXOnGL : public gltest::DeviceFixture {};

// The share of pixels in a rectangle that differ from the background by more than a little.
float Coverage(const Image& image, int left, int top, int right, int bottom, Rgba background) {
  int changed = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      Rgba p = image.At(x, y);
      if (std::fabs(p.r - background.r) + std::fabs(p.g - background.g) +
              std::fabs(p.b - background.b) >
          0.1f)
        ++changed;
    }
  return static_cast<float>(changed) / ((right - left) * (bottom - top));
}

TEST_F(D3DXOnGL, SplashAndTextLandWhereTheRendererPutsThem) {
  UseScriptedWindowBackend();
  std::string data = std::string(TESSIVANE_SOURCE_DIR) + "/data/";
  Ref<IDirect3DTexture9> splash;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, (data + "brennok.png").c_str(), splash.out()),
            D3D_OK);
  ASSERT_EQ(AddFontResourceA((data + "VeLmArOtInE.ttf").c_str()), 1);
  Ref<ID3DXFont> font;
  ASSERT_EQ(D3DXCreateFontA(device_, 20, 0, 400, 1, FALSE, 0, 0, 0, 0, "Segoe Print", font.out()),
            D3D_OK);
  Ref<ID3DXSprite> sprite;
  ASSERT_EQ(D3DXCreateSprite(device_, sprite.out()), D3D_OK);

  const Rgba background = {0.0f, 0.0f, 0.2f, 1.0f};
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 51), 1, 0);
  device_->BeginScene();
  sprite->Begin(D3DXSPRITE_ALPHABLEND);
  RECT splashRect = {0, 0, 512, 128};
  D3DXVECTOR3 splashAt(144, 200, 0);
  sprite->Draw(splash.get(), &splashRect, nullptr, &splashAt, 0xFFFFFFFF);
  RECT textAt = {80, 500, 0, 0};
  font->DrawTextA(sprite.get(), "Stars left: 7", -1, &textAt, DT_NOCLIP, 0xFFFFFF00);
  sprite->End();
  device_->EndScene();

  Image image = ReadBackBuffer();
  image.Save("d3dx_splash_and_text");
  // The title fills a fair part of its rectangle and nothing is drawn just outside it.
  EXPECT_GT(Coverage(image, 144, 200, 656, 328, background), 0.15f);
  EXPECT_EQ(Coverage(image, 144, 150, 656, 199, background), 0.0f);
  EXPECT_EQ(Coverage(image, 100, 200, 143, 328, background), 0.0f);
  // The text starts at its rectangle's corner, in its colour.
  EXPECT_GT(Coverage(image, 80, 500, 200, 525, background), 0.05f);
  EXPECT_EQ(Coverage(image, 0, 470, 79, 530, background), 0.0f);
  bool yellow = false;
  for (int y = 500; y < 525 && !yellow; ++y)
    for (int x = 80; x < 200 && !yellow; ++x) {
      Rgba p = image.At(x, y);
      yellow = p.r > 0.9f && p.g > 0.9f && p.b < 0.1f;
    }
  EXPECT_TRUE(yellow);
}

}  // namespace
