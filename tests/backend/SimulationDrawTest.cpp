// The simulation drawn for real: a level's background sky, stars, stream, black hole, warp and
// planet outline through the OpenGL device on SDL's offscreen driver, read back (the image is
// left in the backend tests' output folder for a person to look at).
#include <gtest/gtest.h>

#include "../common/OffscreenGame.h"
#include "GLTestDevice.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/Random.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/Warp.h"
#include "platform/sound/SoundBackend.h"
#include "platform/win32/Win32Backend.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

namespace {

using gltest::Image;

class SimulationDraw : public ::testing::Test, protected OffscreenGame {
 protected:
  void SetUp() override {
    UseScriptedWindowBackend();
    UseSilentSound();
    SeedRandom(7);
    ASSERT_TRUE(StartOffscreenGame("simulation", gltest::TestWindowHandle())) << Failure();
  }
  void TearDown() override { StopOffscreenGame(); }

  Image ReadBack() {
    gltest::Ref<IDirect3DSurface9> back;
    EXPECT_EQ(renderer_->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    return gltest::Read(back.get());
  }
};

float Brightness(const Image& image, UINT x, UINT y) {
  gltest::Rgba p = image.At(x, y);
  return p.r + p.g + p.b;
}

// The brightest pixel in a square about (x, y).
float Peak(const Image& image, int x, int y, int half) {
  float peak = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx) {
      int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= int(image.width) || py >= int(image.height)) continue;
      peak = std::max(peak, Brightness(image, UINT(px), UINT(py)));
    }
  return peak;
}

TEST_F(SimulationDraw, ALevelsParticlesAndOutlinesReachTheBackBuffer) {
  IDirect3DDevice9* device = renderer_->device;
  PStarSky sky(2000, true);
  sky.Init("Textures\\star.png");
  PStarSky stars(0, false);
  stars.Init("Textures\\star.png");
  stars.AddStar({-20, 10, 100}, ColourToARGB(Colours::StarRed));
  game_->levelStars = &stars;
  Planet planet(10, 25, -10, 100);
  game_->planets.push_back(&planet);
  PBlackHole hole(-25, -18, 100, 10, 0.6f, 12, false);
  hole.Init("Textures\\glow.png");
  Warp warp({5, 22, 100}, 4);
  warp.Init("Textures\\glow.png");
  PStream stream({-45, 0, 100}, 600);
  stream.Init("Textures\\glow.png");
  for (int frame = 0; frame < 90; ++frame) {
    stream.Update(1.0f / 60);
    hole.Update(1.0f / 60);
    warp.Update(1.0f / 60);
  }

  // The eye at the origin looking along +z at the play plane.
  D3DXMATRIX view, projection;
  D3DXMatrixIdentity(&view);
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.3333334f, 1, 1000);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetTransform(D3DTS_WORLD, &view);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(2, 2, 10), 1, 0);
  device->BeginScene();
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  sky.Render();
  planet.lines->Draw();
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  stars.Render();
  hole.Render();
  warp.Render();
  stream.Render();
  device->EndScene();
  Image image = ReadBack();
  image.Save("simulation_level");
  game_->planets.clear();
  game_->levelStars = nullptr;

  // Screen position of a point on the play plane, for this camera.
  auto screen = [&](float x, float y) {
    float ndcX = x * projection._11 / 100, ndcY = y * projection._22 / 100;
    return std::pair<int, int>{int((ndcX + 1) * 400), int((1 - ndcY) * 300)};
  };
  auto [starX, starY] = screen(-20, 10);
  EXPECT_GT(Peak(image, starX, starY, 3), 0.8f) << "the level star";
  auto [warpX, warpY] = screen(5, 22 + 4);
  EXPECT_GT(Peak(image, warpX, warpY, 8), 0.3f) << "the warp's sparks";
  auto [tipX, tipY] = screen(35, -10);  // the outline's right point
  EXPECT_GT(Peak(image, tipX, tipY, 2), 0.3f) << "the planet's outline";
  auto [emitX, emitY] = screen(-40, 0);
  EXPECT_GT(Peak(image, emitX, emitY, 10), 0.5f) << "the stream near its emitter";
  double total = 0;
  for (UINT y = 0; y < image.height; ++y)
    for (UINT x = 0; x < image.width; ++x) total += Brightness(image, x, y);
  EXPECT_LT(total / (image.width * image.height), 0.5) << "space stays mostly dark";
}

}  // namespace
