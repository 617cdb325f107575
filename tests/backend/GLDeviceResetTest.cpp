// Pools, Reset and device loss, buffers and surface copies on the real OpenGL device.
#include <cstring>
#include <functional>

#include "GLTestDevice.h"

namespace gltest {
namespace {

using ResetTest = DeviceFixture;

TEST_F(ResetTest, FailsWhileADefaultPoolResourceLivesAndSucceedsOnceReleased) {
  // Each of these blocks Reset until it is released.
  std::vector<std::pair<const char*, std::function<IUnknown*()>>> blockers = {
      {"default-pool vertex buffer",
       [&] {
         IDirect3DVertexBuffer9* buffer = nullptr;
         device_->CreateVertexBuffer(240, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                     D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer,
                                     nullptr);
         return buffer;
       }},
      {"render-target texture",
       [&] {
         IDirect3DTexture9* texture = nullptr;
         device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                D3DPOOL_DEFAULT, &texture, nullptr);
         return texture;
       }},
      {"off-screen plain surface",
       [&] {
         IDirect3DSurface9* surface = nullptr;
         device_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &surface,
                                              nullptr);
         return surface;
       }},
      {"back-buffer reference",
       [&] {
         IDirect3DSurface9* surface = nullptr;
         device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
         return surface;
       }},
      {"default-pool index buffer", [&] {
         IDirect3DIndexBuffer9* buffer = nullptr;
         device_->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                    &buffer, nullptr);
         return buffer;
       }}};
  for (auto& [what, make] : blockers) {
    IUnknown* resource = make();
    ASSERT_NE(resource, nullptr) << what;
    EXPECT_EQ(device_->Reset(&params_), D3DERR_INVALIDCALL) << what;
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << what;
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST) << what;
    resource->Release();
    EXPECT_EQ(device_->Reset(&params_), D3D_OK) << what;
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK) << what;
  }
}

TEST_F(ResetTest, ManagedTexturesSurviveAndStateReturnsToDefaults) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF20C040;
  texture->UnlockRect(0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetTexture(0, texture);

  ASSERT_EQ(device_->Reset(&params_), D3D_OK);
  DWORD blend = 99;
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  device_->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  device_->SetTexture(0, texture);
  DrawTargetQuad(800, 600);
  EXPECT_TRUE(
      Near(ReadBackBuffer().At(400, 300), {0x20 / 255.0f, 0xC0 / 255.0f, 0x40 / 255.0f, 1}));
  device_->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(ResetTest, ForcedLossReportsLostThenNotResetUntilAReset) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  ForceDeviceLoss(device_, 2);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&params_), D3DERR_DEVICELOST);  // still lost: cannot reset yet
  // A failed Reset leaves the device waiting for a reset, as on the recording device.
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // Drawing while lost does nothing and reports nothing.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(Near(ReadBackBuffer().At(10, 10), {0, 0, 1, 1}));
  EXPECT_EQ(device_->Reset(&params_), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(ResetTest, ReleasedBindingsDoNotKeepResourcesAlive) {
  // The device's bindings are not references: a target, texture and buffer released while bound
  // are gone, and the device falls back to the back buffer as its target.
  IDirect3DTexture9* target = nullptr;
  device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                         &target, nullptr);
  IDirect3DSurface9* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  device_->SetRenderTarget(0, surface);
  device_->SetTexture(1, target);
  IDirect3DVertexBuffer9* buffer = nullptr;
  device_->CreateVertexBuffer(96, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr);
  device_->SetStreamSource(0, buffer, 0, 24);
  surface->Release();
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(device_->Reset(&params_), D3D_OK);

  Ref<IDirect3DSurface9> current, back;
  device_->GetRenderTarget(0, current.out());
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  EXPECT_EQ(current.get(), back.get());
}

TEST_F(ResetTest, TextureLevelSurfacesShareTheTexturesReferences) {
  IDirect3DTexture9* texture = nullptr;
  device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                         &texture, nullptr);
  IDirect3DSurface9* surface = nullptr;
  texture->GetSurfaceLevel(0, &surface);
  EXPECT_EQ(texture->Release(), 1u);  // the surface still holds it
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_A32B32G32R32F);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(device_->Reset(&params_), D3DERR_INVALIDCALL);
  EXPECT_EQ(surface->Release(), 0u);
  EXPECT_EQ(device_->Reset(&params_), D3D_OK);
}

// Points written through a dynamic buffer in batches, as the particle systems do.
struct PointVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float pad;
};

// A dynamic vertex buffer of two batches of points, bound as stream 0 for pre-transformed points.
class BatchTest : public ResetTest {
 protected:
  static constexpr UINT kBatch = 100;

  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_EQ(
        device_->CreateVertexBuffer(2 * kBatch * sizeof(PointVertex),
                                    D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS,
                                    D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer, nullptr),
        D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetStreamSource(0, buffer, 0, sizeof(PointVertex));
  }
  void TearDown() override {
    if (buffer != nullptr) buffer->Release();
    ResetTest::TearDown();
  }

  // Fills one batch with a row of points of one colour (x = 0 .. kBatch - 1) and draws it.
  void DrawBatch(UINT start, DWORD flags, float row, D3DCOLOR colour) {
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(start * sizeof(PointVertex), kBatch * sizeof(PointVertex), &data, flags),
              D3D_OK);
    auto* points = static_cast<PointVertex*>(data);
    for (UINT i = 0; i < kBatch; ++i) points[i] = {static_cast<float>(i), row, 0, 1, colour, 0};
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, start, kBatch), D3D_OK);
  }

  IDirect3DVertexBuffer9* buffer = nullptr;
};

TEST_F(BatchTest, DynamicBufferBatchesWithDiscardAndNoOverwrite) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Three batches: row 10 red at 0 (discard), row 20 green at 100 (no-overwrite), row 30 blue at
  // 0 again (discard). Every row must keep its own colour although the bytes of the first were
  // rewritten before anything was shown.
  DrawBatch(0, D3DLOCK_DISCARD, 10, 0xFFFF0000);
  DrawBatch(kBatch, D3DLOCK_NOOVERWRITE, 20, 0xFF00FF00);
  DrawBatch(0, D3DLOCK_DISCARD, 30, 0xFF0000FF);
  Image image = ReadBackBuffer();
  for (UINT x : {0u, 50u, 99u}) {
    EXPECT_TRUE(Near(image.At(x, 10), {1, 0, 0, 1})) << x;
    EXPECT_TRUE(Near(image.At(x, 20), {0, 1, 0, 1})) << x;
    EXPECT_TRUE(Near(image.At(x, 30), {0, 0, 1, 1})) << x;
  }
  EXPECT_TRUE(Near(image.At(100, 10), {0, 0, 0, 1}));
  // A draw past the end of the buffer is refused.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, kBatch + 1, kBatch), D3DERR_INVALIDCALL);
  // Drawing from memory leaves stream 0 unbound.
  ScreenColourVertex point{5, 5, 0, 1, 0xFFFFFFFF};
  device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
  IDirect3DVertexBuffer9* bound = buffer;
  device_->GetStreamSource(0, &bound, nullptr, nullptr);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
}

// Discarded storage comes back once the frames that drew from it are done, so a buffer discarded
// several times in every frame stops adding GL buffers; each frame still shows its own points.
TEST_F(BatchTest, DiscardsInEveryFrameSettleOnAFewStorages) {
  constexpr int kFrames = 40, kSettled = 10, kDiscardsPerFrame = 3;
  constexpr D3DCOLOR kColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  int startBuffers = CountOpenGLObjects(device_).buffers, settledBuffers = 0;
  Image last;
  for (int frame = 0; frame < kFrames; ++frame) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (int batch = 0; batch < kDiscardsPerFrame; ++batch) {
      D3DCOLOR colour = kColours[(frame + batch) % 3];
      DrawBatch(0, D3DLOCK_DISCARD, 10.0f + 10 * batch, colour);
      DrawBatch(kBatch, D3DLOCK_NOOVERWRITE, 15.0f + 10 * batch, colour);
    }
    if (frame == kFrames - 1) last = ReadBackBuffer();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    if (frame == kSettled) settledBuffers = CountOpenGLObjects(device_).buffers;
  }
  // The frames before the last two are done by the time a frame starts.
  EXPECT_LE(settledBuffers - startBuffers, 3 * kDiscardsPerFrame);
  EXPECT_EQ(CountOpenGLObjects(device_).buffers, settledBuffers);
  for (int batch = 0; batch < kDiscardsPerFrame; ++batch) {
    D3DCOLOR colour = kColours[(kFrames - 1 + batch) % 3];
    Rgba want{((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
              (colour & 0xFF) / 255.0f, 1};
    for (UINT x : {0u, 99u}) {
      EXPECT_TRUE(Near(last.At(x, 10 + 10 * batch), want)) << batch << ", " << x;
      EXPECT_TRUE(Near(last.At(x, 15 + 10 * batch), want)) << batch << ", " << x;
    }
  }
}

TEST_F(ResetTest, StretchRectCopiesASurfaceOntoTheBackBuffer) {
  // A 4 x 2 image: a transparent-black hole where a colour key took a pixel out.
  const D3DCOLOR pixels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                              0xFF808080, 0x00000000, 0xFFFFFF00, 0xFF00FFFF};
  Ref<IDirect3DSurface9> image;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                 image.out(), nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[y * 4], 16);
  ASSERT_EQ(image->UnlockRect(), D3D_OK);

  Ref<IDirect3DSurface9> back;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  // Blending is on but a copy is never blended.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  RECT dest{100, 100, 140, 120};  // ten times larger
  ASSERT_EQ(device_->StretchRect(image.get(), nullptr, back.get(), &dest, D3DTEXF_NONE), D3D_OK);
  Image shown = ReadBackBuffer();
  shown.Save("stretch_rect");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      Rgba want{((pixels[y * 4 + x] >> 16) & 0xFF) / 255.0f,
                ((pixels[y * 4 + x] >> 8) & 0xFF) / 255.0f, (pixels[y * 4 + x] & 0xFF) / 255.0f,
                1.0f};
      for (int dy : {0, 9})
        for (int dx : {0, 9})
          EXPECT_TRUE(Near(shown.At(100 + x * 10 + dx, 100 + y * 10 + dy), want)) << x << ", " << y;
    }
  EXPECT_TRUE(Near(shown.At(99, 100), {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
  EXPECT_TRUE(Near(shown.At(140, 119), {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
  // A filtered copy of a source rectangle blends neighbouring pixels.
  RECT source{0, 0, 2, 1}, wide{0, 0, 200, 1};
  ASSERT_EQ(device_->StretchRect(image.get(), &source, back.get(), &wide, D3DTEXF_LINEAR), D3D_OK);
  Rgba middle = ReadBackBuffer().At(100, 0);
  EXPECT_NEAR(middle.r, 0.5f, 0.05f);
  EXPECT_NEAR(middle.g, 0.5f, 0.05f);
  // Copies onto something that is no target, or out of bounds, are refused.
  RECT outside{790, 590, 810, 610};
  EXPECT_EQ(device_->StretchRect(back.get(), nullptr, image.get(), nullptr, D3DTEXF_NONE),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->StretchRect(image.get(), nullptr, back.get(), &outside, D3DTEXF_NONE),
            D3DERR_INVALIDCALL);
}

TEST_F(ResetTest, CreateDeviceFailsWithoutAnOpenGLWindow) {
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_GT(mode.Width, 0u);
  EXPECT_GT(mode.Height, 0u);
  // A handle with no window behind it, and a window not made for OpenGL: no device, and a null
  // result the caller can test.
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 64, 64, 0);
  ASSERT_NE(plain, nullptr);
  HWND plainHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7E58));
  HWND unknownHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7E59));
  RegisterNativeWindow(plainHandle, plain);
  struct Case {
    HWND window;
    HRESULT result;
  } cases[] = {{unknownHandle, D3DERR_INVALIDCALL}, {plainHandle, D3DERR_NOTAVAILABLE}};
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS params = params_;
    params.hDeviceWindow = c.window;
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, c.window,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              c.result);
    EXPECT_EQ(device, nullptr);
  }
  RegisterNativeWindow(plainHandle, nullptr);
  SDL_DestroyWindow(plain);
  // The device that was made still works.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(Near(ReadBackBuffer().At(1, 1), {0, 1, 0, 1}));
}

}  // namespace
}  // namespace gltest
