// The OpenGL device drawing for real (llvmpipe through SDL's offscreen driver), checked by
// reading pixels back.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "GLTestDevice.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/d3d9/gl/GL.h"

namespace gltest {
namespace {

struct ColourVertex {  // XYZ | DIFFUSE
  float x, y, z;
  D3DCOLOR colour;
};

constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

Rgba FromColour(D3DCOLOR c) {
  return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
          ((c >> 24) & 0xFF) / 255.0f};
}
Rgba Opaque(D3DCOLOR c) {
  Rgba p = FromColour(c);
  p.a = 1.0f;
  return p;
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Left-handed perspective, as the game builds its projection.
D3DMATRIX Perspective(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
  m._11 = xScale;
  m._22 = yScale;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

// A managed A8R8G8B8 texture filled from ARGB values, row 0 first.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, UINT width, UINT height,
                               const std::vector<D3DCOLOR>& texels) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                  nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * width],
                width * 4);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  return texture;
}

using DeviceTest = DeviceFixture;

TEST_F(DeviceTest, ClearFillsTheViewportOfTheTarget) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0),
            D3D_OK);
  D3DVIEWPORT9 inner{100, 50, 200, 100, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&inner), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8000, 1.0f, 0), D3D_OK);
  Image image = ReadBackBuffer();
  image.Save("clear");
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 600u);
  struct Case {
    UINT x, y;
    D3DCOLOR colour;
  } cases[] = {{0, 0, 0xFF336699},    {799, 599, 0xFF336699}, {99, 50, 0xFF336699},
               {100, 50, 0xFFFF8000}, {299, 149, 0xFFFF8000}, {300, 149, 0xFF336699},
               {200, 150, 0xFF336699}};
  for (const Case& c : cases)
    EXPECT_TRUE(Near(image.At(c.x, c.y), Opaque(c.colour))) << c.x << ", " << c.y;
}

TEST_F(DeviceTest, PretransformedQuadFollowsThePixelCentreRule) {
  Target target;
  MakeTarget(8, 6, D3DFMT_A8R8G8B8, &target);
  IDirect3DSurface9* surface = target.surface.get();

  // Every texel its own colour: a quad from -0.5 to W - 0.5 with point sampling must copy each
  // texel onto exactly its pixel.
  std::vector<D3DCOLOR> texels(8 * 6);
  for (UINT i = 0; i < texels.size(); ++i)
    texels[i] = D3DCOLOR_ARGB(255, 30 * (i % 8), 40 * (i / 8), 255 - 5 * i);
  Ref<IDirect3DTexture9> texture(MakeTexture(device_, 8, 6, texels));
  device_->SetTexture(0, texture.get());
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  DrawTargetQuad(8, 6);
  Image copied = Read(surface);
  copied.Save("pixel_centre_copy");
  for (UINT y = 0; y < 6; ++y)
    for (UINT x = 0; x < 8; ++x)
      EXPECT_TRUE(Near(copied.At(x, y), FromColour(texels[y * 8 + x]))) << x << ", " << y;

  // Untextured, a quad from -0.5 to 2.5 covers pixels 0 to 2 and nothing of pixel 3.
  device_->SetTexture(0, nullptr);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  DrawScreenRect(device_, -0.5f, -0.5f, 2.5f, 1.5f, 0xFFFFFFFF);
  Image rect = Read(surface);
  for (UINT y = 0; y < 6; ++y)
    for (UINT x = 0; x < 8; ++x) {
      bool inside = x < 3 && y < 2;
      EXPECT_TRUE(Near(rect.At(x, y), inside ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0}))
          << x << ", " << y;
    }
}

// Finds the first and one-past-last x of a row whose red channel exceeds half.
std::pair<int, int> RedRun(const Image& image, UINT y) {
  int first = -1, last = -1;
  for (UINT x = 0; x < image.width; ++x)
    if (image.At(x, y).r > 0.5f) {
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x) + 1;
    }
  return {first, last};
}

class TransformedDrawingTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    D3DMATRIX identity = IdentityMatrix();
    D3DMATRIX projection = Perspective(3.14159265f / 2, 4.0f / 3.0f, 1.0f, 1000.0f);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetFVF(kColourFvf);
  }
  // A square of half-size h around (x, y) at depth z, wound clockwise on screen.
  void Square(float x, float y, float z, float h, D3DCOLOR colour) {
    ColourVertex strip[4] = {{x - h, y + h, z, colour},
                             {x + h, y + h, z, colour},
                             {x - h, y - h, z, colour},
                             {x + h, y - h, z, colour}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]), D3D_OK);
  }
};

TEST_F(TransformedDrawingTest, UpIsUpAndRightIsRight) {
  // At z = 10 with a 90-degree field of view the view spans y from -10 to 10.
  Square(5.0f, 5.0f, 10.0f, 2.0f, 0xFFFF0000);
  Image image = ReadBackBuffer();
  image.Save("upright");
  // (5, 5) lands at pixel (400 + 5/10 * 300, 300 - 5/10 * 300) = (550, 150).
  EXPECT_TRUE(Near(image.At(550, 150), Rgba{1, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(250, 450), Rgba{0, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(550, 450), Rgba{0, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(250, 150), Rgba{0, 0, 0, 1}));
}

TEST_F(TransformedDrawingTest, DepthTestAndWritesFollowTheStates) {
  struct Step {
    float z;
    D3DCOLOR colour;
    BOOL zwrite;
    D3DCOLOR expected;  // centre pixel afterwards
  } steps[] = {
      {50.0f, 0xFFFF0000, TRUE, 0xFFFF0000},   // first: drawn
      {80.0f, 0xFF0000FF, TRUE, 0xFFFF0000},   // behind: hidden
      {20.0f, 0xFF00FF00, FALSE, 0xFF00FF00},  // in front, leaves depth at 50
      {30.0f, 0xFFFFFF00, TRUE, 0xFFFFFF00},   // in front of 50: drawn over the green
  };
  for (const Step& step : steps) {
    device_->SetRenderState(D3DRS_ZWRITEENABLE, step.zwrite);
    Square(0.0f, 0.0f, step.z, step.z / 4, step.colour);
    Image image = ReadBackBuffer();
    EXPECT_TRUE(Near(image.At(400, 300), Opaque(step.expected))) << "z " << step.z;
  }
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  Square(0.0f, 0.0f, 90.0f, 10.0f, 0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), Rgba{1, 1, 1, 1})) << "depth test off";
}

TEST_F(TransformedDrawingTest, CullModeCullsByScreenWinding) {
  auto draw = [&](bool clockwise) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ColourVertex triangle[3] = {
        {-2, 2, 10, 0xFFFF0000}, {2, 2, 10, 0xFFFF0000}, {0, -2, 10, 0xFFFF0000}};
    if (!clockwise) std::swap(triangle[1], triangle[2]);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]);
    return ReadBackBuffer().At(400, 300).r > 0.5f;
  };
  struct Case {
    DWORD mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_CULLMODE, c.mode);
    EXPECT_EQ(draw(true), c.clockwiseDrawn) << "mode " << c.mode;
    EXPECT_EQ(draw(false), c.counterClockwiseDrawn) << "mode " << c.mode;
  }
}

TEST_F(TransformedDrawingTest, LineListsFromAStaticBuffer) {
  // Two segments through world, view and projection at z = 10, where the view spans -10 to 10
  // in y: a horizontal one at y = 5 (row 150) and a vertical one at x = -5 (column 200 + 25).
  Ref<IDirect3DVertexBuffer9> buffer;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ColourVertex), D3DUSAGE_WRITEONLY, kColourFvf,
                                        D3DPOOL_MANAGED, buffer.out(), nullptr),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  const ColourVertex lines[4] = {{-8.0f, 5.0f, 10.0f, 0xFFFF0000},
                                 {8.0f, 5.0f, 10.0f, 0xFFFF0000},
                                 {-5.0f, -8.0f, 10.0f, 0xFF00FF00},
                                 {-5.0f, -6.0f, 10.0f, 0xFF00FF00}};
  std::memcpy(data, lines, sizeof lines);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  device_->SetStreamSource(0, buffer.get(), 0, sizeof(ColourVertex));
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_LINELIST, 0, 2), D3D_OK);
  Image image = ReadBackBuffer();
  image.Save("lines");
  // Both lie on pixel edges (row 150, column 400 - 5/10 * 400 * 3/4 = 250), so one of the two
  // neighbours takes them. The red runs from x = -8 (column 160) to 8 (640), the green from
  // y = -6 (row 480) to -8 (540).
  auto either = [](Rgba a, Rgba b) { return Rgba{a.r + b.r, a.g + b.g, a.b + b.b, 1}; };
  EXPECT_TRUE(Near(either(image.At(400, 149), image.At(400, 150)), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(either(image.At(170, 149), image.At(170, 150)), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(either(image.At(650, 149), image.At(650, 150)), {0, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(400, 152), {0, 0, 0, 1}));
  EXPECT_TRUE(Near(either(image.At(249, 510), image.At(250, 510)), {0, 1, 0, 1}));
  EXPECT_TRUE(Near(either(image.At(249, 470), image.At(250, 470)), {0, 0, 0, 1}));
}

TEST_F(TransformedDrawingTest, PointSpritesScaleWithDistance) {
  Ref<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(device_->CreateVertexDeclaration(kParticleElements, declaration.out()), D3D_OK);
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  device_->SetRenderState(D3DRS_POINTSIZE_MIN, FloatToDword(0.0f));
  device_->SetRenderState(D3DRS_POINTSCALE_A, FloatToDword(0.0f));
  device_->SetRenderState(D3DRS_POINTSCALE_B, FloatToDword(0.0f));
  device_->SetRenderState(D3DRS_POINTSCALE_C, FloatToDword(1.0f));
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);

  // size x viewport height / distance pixels: the declaration's size when it has one, the
  // render state's with a format that has none.
  struct Case {
    bool declared;
    float stateSize, vertexSize, distance;
    int pixels;
  } cases[] = {{false, 10.0f, 99.0f, 100.0f, 60},
               {false, 4.0f, 99.0f, 30.0f, 80},
               {true, 99.0f, 20.0f, 200.0f, 60},
               {true, 1.0f, 8.0f, 40.0f, 120}};
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_POINTSIZE, FloatToDword(c.stateSize));
    ParticleVertex point{0.0f, 0.0f, c.distance, 0xFFFF0000, c.vertexSize, 1.0f};
    if (c.declared)
      device_->SetVertexDeclaration(declaration.get());
    else
      device_->SetFVF(kColourFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    Image image = ReadBackBuffer();
    auto [first, last] = RedRun(image, 300);
    EXPECT_NEAR(last - first, c.pixels, 1) << "distance " << c.distance;
    EXPECT_NEAR((first + last) / 2.0, 400.0, 1.0);
  }

  // Sprite texture coordinates run from the top-left of the point: a texture red above and
  // green below shows red in the upper half.
  Ref<IDirect3DTexture9> texture(
      MakeTexture(device_, 2, 2, {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
  device_->SetTexture(0, texture.get());
  device_->SetFVF(kColourFvf);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_POINTSIZE, FloatToDword(10.0f));
  ParticleVertex point{0.0f, 0.0f, 100.0f, 0xFFFFFFFF, 0.0f, 1.0f};
  device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
  Image image = ReadBackBuffer();
  image.Save("point_sprite");
  EXPECT_TRUE(Near(image.At(400, 280), Rgba{1, 0, 0, 1}));
  EXPECT_TRUE(Near(image.At(400, 320), Rgba{0, 1, 0, 1}));
  device_->SetTexture(0, nullptr);
}

// A vertex buffer released right after a draw from it (a particle system deleted): the next
// draw, whose format has fewer inputs, reads nothing of the buffer that is gone and takes the
// colour its format lacks as opaque white.
TEST_F(TransformedDrawingTest, ABufferReleasedAfterItsDrawLeavesNoInputBehind) {
  Ref<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(device_->CreateVertexDeclaration(kParticleElements, declaration.out()), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(
      device_->CreateVertexBuffer(sizeof(ParticleVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                  D3DPOOL_DEFAULT, &buffer, nullptr),
      D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  const ParticleVertex point{0.0f, 0.0f, 100.0f, 0xFFFF0000, 8.0f, 1.0f};
  std::memcpy(data, &point, sizeof point);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  device_->SetVertexDeclaration(declaration.get());
  device_->SetStreamSource(0, buffer, 0, sizeof(ParticleVertex));
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
  EXPECT_EQ(buffer->Release(), 0u);
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);

  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const float quad[4][4] = {{100, 100, 0, 1}, {200, 100, 0, 1}, {100, 200, 0, 1}, {200, 200, 0, 1}};
  device_->SetFVF(D3DFVF_XYZRHW);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
  Image image = ReadBackBuffer();
  EXPECT_TRUE(Near(image.At(150, 150), Rgba{1, 1, 1, 1}));
  EXPECT_TRUE(Near(image.At(250, 150), Rgba{0, 0, 0, 1}));
}

TEST_F(DeviceTest, FloatTargetsKeepValuesAboveOne) {
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  struct Case {
    D3DFORMAT format;
    Rgba expected;
  } cases[] = {{D3DFMT_A32B32G32R32F, {3.0f, 1.5f, 0.75f, 3.0f}},
               {D3DFMT_G32R32F, {3.0f, 1.5f, 1.0f, 1.0f}}};
  Target first;
  for (const Case& c : cases) {
    Target target;
    MakeTarget(16, 16, c.format, &target);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    for (int i = 0; i < 3; ++i) DrawScreenRect(device_, -0.5f, -0.5f, 15.5f, 15.5f, 0xFFFF8040);
    Image image = Read(target.surface.get());
    EXPECT_TRUE(Near(image.At(7, 7), c.expected, 0.01f)) << c.format;
    if (c.format == D3DFMT_A32B32G32R32F) {
      std::swap(first.texture.p, target.texture.p);
      std::swap(first.surface.p, target.surface.p);
    }
  }
  // Read through a texture stage into another float target, the values stay above 1.
  Target copy;
  MakeTarget(16, 16, D3DFMT_A32B32G32R32F, &copy);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device_->SetTexture(0, first.texture.get());
  DrawTargetQuad(16, 16);
  EXPECT_TRUE(Near(Read(copy.surface.get()).At(3, 12), {3.0f, 1.5f, 0.75f, 3.0f}, 0.01f));
  device_->SetTexture(0, nullptr);
}

TEST_F(DeviceTest, SamplerAddressingAndTargetsWithoutAlpha) {
  // A target in the back buffer's format has no alpha: it reads back and samples as opaque.
  Target target;
  MakeTarget(8, 2, D3DFMT_X8R8G8B8, &target);
  // Left texel red, right texel green, drawn with u from 0 to 2 over 8 pixels.
  Ref<IDirect3DTexture9> texture(MakeTexture(device_, 2, 1, {0x00FF0000, 0x0000FF00}));
  device_->SetTexture(0, texture.get());
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
  struct Case {
    DWORD address;
    Rgba pixels[8];
  } cases[] = {{D3DTADDRESS_WRAP, {red, red, green, green, red, red, green, green}},
               {D3DTADDRESS_CLAMP, {red, red, green, green, green, green, green, green}}};
  for (const Case& c : cases) {
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
    DrawTargetQuad(8, 2, 2.0f);
    Image image = Read(target.surface.get());
    for (UINT x = 0; x < 8; ++x)
      EXPECT_TRUE(Near(image.At(x, 0), c.pixels[x])) << "address " << c.address << " x " << x;
  }
  device_->SetTexture(0, nullptr);
}

// Whether the process was started with the variable set (the start-up environment, which
// setenv does not change).
bool StartedWith(const std::string& variable) {
  std::ifstream file("/proc/self/environ", std::ios::binary);
  std::string entry;
  while (std::getline(file, entry, '\0'))
    if (entry.rfind(variable + "=", 0) == 0) return true;
  return false;
}

int ThreadsNamed(const std::string& prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

// The thread limit must reach the software rasteriser, which reads it once when GL is loaded:
// set too late, every core wakes for every render target of a frame.
TEST_F(DeviceTest, SoftwareRasteriserRunsAtMostEightThreads) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer == nullptr || std::string(renderer).find("llvmpipe") == std::string::npos)
    GTEST_SKIP() << "not the llvmpipe rasteriser";
  if (StartedWith("LP_NUM_THREADS")) GTEST_SKIP() << "the environment sets the thread count";
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(ThreadsNamed("llvmpipe-"), static_cast<int>(std::min(cores, 8u)));
}

}  // namespace
}  // namespace gltest
