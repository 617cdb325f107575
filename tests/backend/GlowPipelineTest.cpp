// The glow and bloom pipeline on the real OpenGL device, headless: what a player would see.
// The frames are left as PNG files in the backend tests' output folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../common/GlowScene.h"
#include "../common/OffscreenGame.h"
#include "GLTestDevice.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "game/particles/PBlackHole.h"
#include "platform/win32/Win32Backend.h"
#include "render/Camera.h"
#include "render/GlowPipeline.h"

namespace {

using gltest::Image;
using gltest::Rgba;

HWND WindowHandle() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x610E));
}

float Brightness(Rgba p) {
  return (p.r + p.g + p.b) / 3;
}

GlowSceneSize OneBrightParticle() {
  GlowSceneSize size;
  size.skyStars = size.warps = size.blackHoles = size.fireworks = 0;
  size.streams = 1;
  size.streamParticles = 1;
  size.levelStars = false;
  return size;
}

class GlowDeviceTest : public ::testing::Test, protected OffscreenGame {
 protected:
  void SetUp() override {
    UseSdlWindowBackend();
    ASSERT_TRUE(StartOffscreenGame("glow test", WindowHandle())) << Failure();
    ASSERT_NE(renderer_->device, nullptr);
  }

  void TearDown() override {
    delete scene_;
    StopOffscreenGame();
  }

  void Frame() {
    IDirect3DDevice9* device = renderer_->device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    RenderHdrScene();
    device->EndScene();
  }

  Image BackBuffer() {
    gltest::Ref<IDirect3DSurface9> back;
    renderer_->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
    return gltest::Read(back.get());
  }

  static Image Level0(IDirect3DTexture9* texture) {
    gltest::Ref<IDirect3DSurface9> surface;
    texture->GetSurfaceLevel(0, surface.out());
    return gltest::Read(surface.get());
  }

  // Where the world point lands on the 800 x 600 screen.
  POINT Project(const D3DXVECTOR3& point) {
    D3DXMATRIX view, projection, both;
    renderer_->device->GetTransform(D3DTS_VIEW, &view);
    renderer_->device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&both, &view, &projection);
    D3DXVECTOR3 clip;
    D3DXVec3TransformCoord(&clip, &point, &both);
    return {static_cast<LONG>(std::lround((clip.x + 1) * 400 - 0.5f)),
            static_cast<LONG>(std::lround((1 - clip.y) * 300 - 0.5f))};
  }

  // One dense stream of 2,000 particles on black, which nothing bends: returns the mean of its
  // particles, which lies on it.
  D3DXVECTOR3 DenseStream() {
    GlowSceneSize size = OneBrightParticle();
    size.streamParticles = 2000;
    scene_ = new GlowScene(game_, size);
    for (int i = 0; i < 220; ++i) scene_->Update(1.0f / 60);
    D3DXVECTOR3 middle(0, 0, 0);
    for (const Particle& particle : game_->emitters[0]->stream->particles)
      middle += particle.position;
    return middle * (1.0f / static_cast<float>(game_->emitters[0]->stream->particles.size()));
  }

  GlowScene* scene_ = nullptr;
};

TEST_F(GlowDeviceTest, OneBrightParticleOnBlackHasAHaloAndFiniteValues) {
  scene_ = new GlowScene(game_, OneBrightParticle());
  scene_->Update(0.0001f);
  ASSERT_EQ(game_->emitters[0]->stream->particles.size(), 10u);
  for (int i = 0; i < 2; ++i) Frame();
  Image image = BackBuffer();
  image.Save("glow_one_particle");

  POINT centre = Project(game_->emitters[0]->stream->particles.front().position);
  ASSERT_GT(centre.x, 40);
  ASSERT_LT(centre.x, 760);
  float core = Brightness(image.At(centre.x, centre.y));
  EXPECT_GT(core, 0.6f);
  // The halo: brighter than the black well away from it, on every side, fading outward.
  float far = Brightness(image.At(centre.x, centre.y + 120));
  EXPECT_LT(far, 3.0f / 255);
  for (POINT offset : {POINT{12, 0}, POINT{-12, 0}, POINT{0, 12}, POINT{0, -12}}) {
    float halo = Brightness(image.At(centre.x + offset.x, centre.y + offset.y));
    EXPECT_GT(halo, far + 8.0f / 255) << "at offset " << offset.x << ", " << offset.y;
    EXPECT_LT(halo, core);
  }
  float near = Brightness(image.At(centre.x + 10, centre.y));
  float farther = Brightness(image.At(centre.x + 20, centre.y));
  EXPECT_GT(near, farther);

  for (IDirect3DTexture9* texture : {gDataTexture, gVBlurTexture, gLuminanceTextures[0]}) {
    Image values = Level0(texture);
    for (float value : values.rgba) ASSERT_TRUE(std::isfinite(value));
  }
}

// The outline the player aims at shows its own light blue on the screen, not darkened by the
// tone curve that the glowing particles need.
TEST_F(GlowDeviceTest, AnOutlineShowsItsOwnColour) {
  GlowSceneSize size = OneBrightParticle();
  size.streams = 0;
  size.skyStars = 0;
  size.levelStars = true;  // drawn last of the particles: its image stays bound for the outline
  size.planets = 1;
  scene_ = new GlowScene(game_, size);
  for (int i = 0; i < 2; ++i) Frame();
  Image image = BackBuffer();
  image.Save("glow_outline");

  // The middle of the outline's first segment, from (-12, 160) to (-17.44, 160), a line one
  // pixel thick: the brightest pixel of the column there.
  POINT point = Project(D3DXVECTOR3(-14.7f, 160, 100));
  Rgba brightest = image.At(point.x, point.y);
  for (int dy = -2; dy <= 2; ++dy) {
    Rgba pixel = image.At(point.x, point.y + dy);
    if (pixel.b > brightest.b) brightest = pixel;
  }
  EXPECT_TRUE(gltest::Near(brightest, {81.0f / 255, 168.0f / 255, 1.0f, brightest.a}, 8.0f / 255));
}

// The glow about a dense stream follows it and falls off from its core, in a cool white: not a
// broad flat slab of beige.
TEST_F(GlowDeviceTest, ADenseStreamsGlowFallsOffFromItsCoreInACoolWhite) {
  D3DXVECTOR3 middle = DenseStream();
  POINT centre = Project(middle);
  for (int i = 0; i < 2; ++i) Frame();
  Image image = BackBuffer();
  image.Save("glow_dense_stream");

  auto across = [&](int dy) {
    return 0.5f * (Brightness(image.At(centre.x, centre.y - dy)) +
                   Brightness(image.At(centre.x, centre.y + dy)));
  };
  EXPECT_GT(across(0), 0.95f);
  EXPECT_GT(across(6), across(14) + 0.08f);
  EXPECT_GT(across(14), across(22) + 0.08f);
  Rgba halo = image.At(centre.x, centre.y - 10);
  EXPECT_GE(halo.b, halo.r);
}

// A black hole's cloud is a dark well: it swallows the light drawn after it, so the glow about a
// stream goes dark where the stream crosses the hole (the core of a stream this dense still
// shows; in a level the hole swallows the particles themselves).
TEST_F(GlowDeviceTest, ABlackHoleSwallowsTheStreamCrossingIt) {
  D3DXVECTOR3 middle = DenseStream();
  POINT point = Project(middle);
  point.y -= 10;  // in the stream's glow, beside its core
  for (int i = 0; i < 2; ++i) Frame();
  float lit = Brightness(BackBuffer().At(point.x, point.y));
  ASSERT_GT(lit, 0.3f);

  auto* hole = new PBlackHole(middle.x, middle.y, middle.z, 10, 1.0f, 12, false);
  hole->Init("Textures\\glow.png");
  game_->blackHoles.push_back(hole);
  for (int i = 0; i < 60; ++i) hole->Update(1.0f / 60);
  for (int i = 0; i < 2; ++i) Frame();
  Image image = BackBuffer();
  image.Save("glow_black_hole_on_stream");
  EXPECT_LT(Brightness(image.At(point.x, point.y)), 0.2f * lit);
}

// A star dropped into a stream stays visible: the dark ring about it cuts into the stream's
// glow, where the stream alone is bright.
TEST_F(GlowDeviceTest, AStarInAStreamShowsADarkRing) {
  D3DXVECTOR3 middle = DenseStream();
  POINT centre = Project(middle);
  for (int i = 0; i < 2; ++i) Frame();
  Image alone = BackBuffer();

  // Made after the stream's updates, so that it does not bend the stream.
  PStarSky stars(0, false);
  stars.Init("Textures\\star.png");
  stars.AddStar(middle, D3DCOLOR_XRGB(255, 0, 0));
  game_->levelStars = &stars;
  for (int i = 0; i < 2; ++i) Frame();
  game_->levelStars = nullptr;
  Image withStar = BackBuffer();
  withStar.Save("glow_star_in_stream");
  // Across the stream through the star: the darkest pixel of the ring, among those the stream
  // alone lights.
  float darkest = 1, there = 0;
  for (int dy = 2; dy <= 14; ++dy) {
    for (int side : {-1, 1}) {
      float lit = Brightness(alone.At(centre.x, centre.y + side * dy));
      float seen = Brightness(withStar.At(centre.x, centre.y + side * dy));
      if (lit > 0.35f && seen < darkest) darkest = seen, there = lit;
    }
  }
  EXPECT_LT(darkest, 0.4f * there);
}

// The last copy covers the back buffer exactly: every pixel is its own texel of the scene
// texture, with nothing shifted, blurred or left uncovered at the edges.
TEST_F(GlowDeviceTest, FinalCopyCoversTheBackBufferExactly) {
  scene_ = new GlowScene(game_, GlowSceneSize{});
  for (int i = 0; i < 30; ++i) scene_->Update(1.0f / 60);
  int copies = CountDrawShortcuts(renderer_->device).copies;
  Frame();
  EXPECT_EQ(CountDrawShortcuts(renderer_->device).copies - copies, 1) << "drawn, not copied";
  Image back = BackBuffer();
  Image scene = Level0(gSceneTexture);
  ASSERT_EQ(back.width, 800u);
  ASSERT_EQ(back.height, 600u);
  ASSERT_EQ(scene.width, back.width);
  int different = 0;
  for (UINT y = 0; y < back.height; ++y)
    for (UINT x = 0; x < back.width; ++x)
      if (!gltest::Near(back.At(x, y),
                        {scene.At(x, y).r, scene.At(x, y).g, scene.At(x, y).b, back.At(x, y).a}))
        ++different;
  EXPECT_EQ(different, 0);
}

TEST_F(GlowDeviceTest, AChangedFinalPassTakesEffectOnTheNextFrameWithoutGrowing) {
  scene_ = new GlowScene(game_, OneBrightParticle());
  scene_->Update(0.0001f);
  Frame();
  OpenGLObjectCounts before = CountOpenGLObjects(renderer_->device);
  for (int i = 0; i < 10; ++i) Frame();
  OpenGLObjectCounts after = CountOpenGLObjects(renderer_->device);
  EXPECT_EQ(after.shaders, before.shaders);
  EXPECT_EQ(after.programs, before.programs);
  EXPECT_EQ(after.textures, before.textures);

  std::filesystem::path file = "FinalPass.psh";
  std::string original;
  {
    std::ifstream in(file);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(file) << "in vec2 vTex0;\nout vec4 outColour;\nuniform float fExposure;\n"
                         "void main() { outColour = vec4(fExposure, 0.0, 0.0, 1.0); }\n";
  Frame();
  std::ofstream(file) << original;
  Rgba pixel = BackBuffer().At(5, 5);
  EXPECT_TRUE(gltest::Near(pixel, {0.5f, 0, 0, pixel.a}, 2.0f / 255));
  Frame();
  EXPECT_LT(BackBuffer().At(5, 5).r, 0.1f);
}

// The data chain carries the glow texture, which nothing draws into: once the frames repeat their
// states (from the third frame on; the first two start from other states), the device leaves its
// two draws out, and what they drew stays.
TEST_F(GlowDeviceTest, TheDataChainIsLeftOutWhileTheGlowTextureStaysAsItIs) {
  scene_ = new GlowScene(game_, OneBrightParticle());
  scene_->Update(0.0001f);
  for (int i = 0; i < 2; ++i) Frame();
  Image first = Level0(gDataSmallTexture);
  int before = CountDrawShortcuts(renderer_->device).leftOut;
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(CountDrawShortcuts(renderer_->device).leftOut - before, 6);
  EXPECT_EQ(Level0(gDataSmallTexture).rgba, first.rgba);
}

// Screenshots for a person to judge: the heaviest level and the level select.
TEST_F(GlowDeviceTest, LevelAndLevelSelectScreenshots) {
  scene_ = new GlowScene(game_, GlowSceneSize{});
  for (int i = 0; i < 200; ++i) scene_->Update(1.0f / 60);
  for (int i = 0; i < 2; ++i) Frame();
  Image level = BackBuffer();
  level.Save("glow_heaviest_level");
  delete scene_;
  scene_ = nullptr;

  game_->LoadLevelSelect();
  D3DXMATRIX view;
  renderer_->camera->GetViewMatrix(&view);
  renderer_->device->SetTransform(D3DTS_VIEW, &view);
  for (int i = 0; i < 2; ++i) Frame();
  Image select = BackBuffer();
  select.Save("glow_level_select");

  for (const Image* image : {&level, &select}) {
    double sum = 0;
    for (float value : image->rgba) sum += value;
    double mean = sum / image->rgba.size();
    EXPECT_GT(mean, 0.02) << "a black screen";
    EXPECT_LT(mean, 0.6) << "a white screen";
  }
}

}  // namespace
