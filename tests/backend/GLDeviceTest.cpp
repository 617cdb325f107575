// The OpenGL device drawing for real (llvmpipe through SDL's offscreen driver), checked by
// reading pixels back.
#include <cstring>

#include "GLTestDevice.h"
#include "platform/d3d9/d3dx9.h"

namespace gltest {
namespace {

struct ScreenVertex {  // XYZRHW | TEX1
  float x, y, z, rhw, u, v;
};
struct ScreenColourVertex {  // XYZRHW | DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR colour;
};
struct ColourVertex {  // XYZ | DIFFUSE
  float x, y, z;
  D3DCOLOR colour;
};

constexpr DWORD kScreenTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr DWORD kScreenColourFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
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

void DrawScreenRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1,
                    D3DCOLOR colour, float z = 0.0f) {
  ScreenColourVertex quad[4] = {{x0, y0, z, 1, colour},
                                {x1, y0, z, 1, colour},
                                {x0, y1, z, 1, colour},
                                {x1, y1, z, 1, colour}};
  device->SetFVF(kScreenColourFvf);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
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
  } cases[] = {{0, 0, 0xFF336699},   {799, 599, 0xFF336699}, {99, 50, 0xFF336699},
               {100, 50, 0xFFFF8000}, {299, 149, 0xFFFF8000}, {300, 149, 0xFF336699},
               {200, 150, 0xFF336699}};
  for (const Case& c : cases)
    EXPECT_TRUE(Near(image.At(c.x, c.y), Opaque(c.colour))) << c.x << ", " << c.y;
}

TEST_F(DeviceTest, PretransformedQuadFollowsThePixelCentreRule) {
  Ref<IDirect3DTexture9> target;
  ASSERT_EQ(device_->CreateTexture(8, 6, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, target.out(), nullptr),
            D3D_OK);
  Ref<IDirect3DSurface9> surface;
  ASSERT_EQ(target->GetSurfaceLevel(0, surface.out()), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, surface.get()), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  // Every texel its own colour: a quad from -0.5 to W - 0.5 with point sampling must copy each
  // texel onto exactly its pixel.
  std::vector<D3DCOLOR> texels(8 * 6);
  for (UINT i = 0; i < texels.size(); ++i)
    texels[i] = D3DCOLOR_ARGB(255, 30 * (i % 8), 40 * (i / 8), 255 - 5 * i);
  Ref<IDirect3DTexture9> texture(MakeTexture(device_, 8, 6, texels));
  device_->SetTexture(0, texture.get());
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                          {7.5f, -0.5f, 0, 1, 1, 0},
                          {-0.5f, 5.5f, 0, 1, 0, 1},
                          {7.5f, 5.5f, 0, 1, 1, 1}};
  device_->SetFVF(kScreenTexFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
  Image copied = Read(surface.get());
  copied.Save("pixel_centre_copy");
  for (UINT y = 0; y < 6; ++y)
    for (UINT x = 0; x < 8; ++x)
      EXPECT_TRUE(Near(copied.At(x, y), FromColour(texels[y * 8 + x]))) << x << ", " << y;

  // Untextured, a quad from -0.5 to 2.5 covers pixels 0 to 2 and nothing of pixel 3.
  device_->SetTexture(0, nullptr);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  DrawScreenRect(device_, -0.5f, -0.5f, 2.5f, 1.5f, 0xFFFFFFFF);
  Image rect = Read(surface.get());
  for (UINT y = 0; y < 6; ++y)
    for (UINT x = 0; x < 8; ++x) {
      bool inside = x < 3 && y < 2;
      EXPECT_TRUE(Near(rect.At(x, y), inside ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0}))
          << x << ", " << y;
    }
}

}  // namespace
}  // namespace gltest
