// A real OpenGL device on a window of SDL's offscreen video driver (or of an X server the test
// starts), with pixel read-back and PNG dumps for the backend tests.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Xvfb.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/PngFile.h"
#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/GL.h"
#include "platform/d3d9/gl/OpenGLDevice.h"

namespace gltest {

inline HWND TestWindowHandle() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7E57));
}

// Where the tests leave the images they read back, for a person to look at.
inline std::filesystem::path OutputDirectory() {
  auto dir = std::filesystem::temp_directory_path() / "tessivane-backend-tests";
  std::filesystem::create_directories(dir);
  return dir;
}

// A vertex of pre-transformed, coloured geometry (XYZRHW | DIFFUSE).
struct ScreenColourVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenColourFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// One opaque quad between the screen positions given (vertex coordinates, not pixel edges).
inline void DrawScreenRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1,
                           D3DCOLOR colour, float z = 0.0f) {
  ScreenColourVertex quad[4] = {{x0, y0, z, 1, colour},
                                {x1, y0, z, 1, colour},
                                {x0, y1, z, 1, colour},
                                {x1, y1, z, 1, colour}};
  device->SetFVF(kScreenColourFvf);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
}

struct Rgba {
  float r, g, b, a;
};

// The pixels of a render target as read back, row 0 at the top.
struct Image {
  UINT width = 0, height = 0;
  std::vector<float> rgba;
  Rgba At(UINT x, UINT y) const {
    const float* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Writes an 8-bit PNG (values clamped to 0..1) under OutputDirectory().
  void Save(const std::string& name) const {
    WritePixelsAsPng((OutputDirectory() / (name + ".png")).string(), rgba, width, height);
  }
};

inline Image Read(IDirect3DSurface9* surface) {
  Image image;
  EXPECT_TRUE(ReadSurfacePixels(surface, &image.rgba, &image.width, &image.height));
  return image;
}

inline ::testing::AssertionResult Near(Rgba got, Rgba want, float tolerance = 1.5f / 255) {
  if (std::fabs(got.r - want.r) <= tolerance && std::fabs(got.g - want.g) <= tolerance &&
      std::fabs(got.b - want.b) <= tolerance && std::fabs(got.a - want.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << "), want ("
         << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

struct ScreenVertex {  // XYZRHW | TEX1
  float x, y, z, rhw, u, v;
};
constexpr DWORD kScreenTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// The particle layout: position, colour, point size, a second float as texture set 1.
struct ParticleVertex {
  float x, y, z;
  D3DCOLOR colour;
  float size, second;
};
inline const D3DVERTEXELEMENT9 kParticleElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_PSIZE, 0},
    {0, 20, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END()};

// A pixel shader reading three kinds of constant: a vector, a float array, a vector array.
inline const char* kTintPixelText = R"(
in vec2 vTex0;
in vec4 vColour;
uniform vec4 tint;
uniform float weights[3];
uniform vec4 offsets[2];
out vec4 outColour;
void Tint() { outColour = tint * weights[1] + offsets[1]; }
)";

// Code as the shader compiler hands it over: the version line, the entry define, the file's
// text and, for an entry point other than main, a main that calls it.
inline std::unique_ptr<ShaderCode> CompiledCode(const std::string& entry,
                                                const std::string& profile,
                                                const std::string& text) {
  auto code = std::make_unique<ShaderCode>();
  code->file = "test";
  code->entryPoint = entry;
  code->profile = profile;
  code->source = "#version 330 core\n#define ENTRY_" + entry + " 1\n" + text;
  if (entry != "main") code->source += "\nvoid main() { " + entry + "(); }\n";
  code->constants = std::make_shared<ShaderConstantStore>();
  return code;
}

// A constant stored as a constant table stores it.
inline void SetConstant(ShaderConstantStore& store, const std::string& name,
                        std::vector<float> values) {
  store.values[name] = std::move(values);
  ++store.version;
}

// Owns one reference; releases it at the end of the scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  void reset() {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
  T** out() {
    reset();
    return &p;
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A window and a device on it. The video driver is SDL's offscreen one unless the test asks for
// an X server.
class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(/*x11=*/false, /*windowed=*/TRUE); }
  void TearDown() override { Close(); }

  void Open(bool x11, BOOL windowed) {
    if (x11) {
      if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
      xserver_ = std::make_unique<Xvfb>();
      if (xserver_->Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
      setenv("SDL_VIDEODRIVER", "x11", 1);
    } else {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    UseOpenGLDevice();  // before the first window made for OpenGL
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("backend test", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    RegisterNativeWindow(TestWindowHandle(), window_);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    params_ = {};
    params_.BackBufferWidth = 800;
    params_.BackBufferHeight = 600;
    params_.BackBufferFormat = mode.Format;
    params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params_.hDeviceWindow = TestWindowHandle();
    params_.Windowed = windowed;
    params_.EnableAutoDepthStencil = TRUE;
    params_.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, TestWindowHandle(),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &device_),
              D3D_OK);
  }

  void Close() {
    if (device_ != nullptr) {
      // Whatever the test drew, the device must not have given GL an invalid command.
      FinishDevice(device_);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      EXPECT_EQ(device_->Release(), 0u) << "resources left alive";
      device_ = nullptr;
    }
    if (d3d_ != nullptr) d3d_->Release();
    d3d_ = nullptr;
    RegisterNativeWindow(TestWindowHandle(), nullptr);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    xserver_.reset();
  }

  // A render-target texture, made the device's target with depth and culling off.
  struct Target {
    Ref<IDirect3DTexture9> texture;
    Ref<IDirect3DSurface9> surface;
  };
  void MakeTarget(UINT width, UINT height, D3DFORMAT format, Target* target) {
    ASSERT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format,
                                     D3DPOOL_DEFAULT, target->texture.out(), nullptr),
              D3D_OK);
    ASSERT_EQ(target->texture->GetSurfaceLevel(0, target->surface.out()), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, target->surface.get()), D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  // A pre-transformed quad that covers a width x height target exactly, u from 0 to uMax.
  void DrawTargetQuad(UINT width, UINT height, float uMax = 1.0f) {
    float w = width - 0.5f, h = height - 0.5f;
    ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                            {w, -0.5f, 0, 1, uMax, 0},
                            {-0.5f, h, 0, 1, 0, 1},
                            {w, h, 0, 1, uMax, 1}};
    device_->SetFVF(kScreenTexFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
  }

  Image ReadBackBuffer() {
    Ref<IDirect3DSurface9> back;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    return Read(back.get());
  }

  std::unique_ptr<Xvfb> xserver_;  // for the tests on a real window system
  SDL_Window* window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

}  // namespace gltest
