// Shared pieces of the renderer's unit tests: a recording device made directly, small PNG files
// written on the fly, and a content folder that a test runs in.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/GameTeardown.h"
#include "engine/Engine.h"
#include "platform/Backends.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"
#include "render/Menus.h"

// Writes ARGB pixels (rows top first) as a PNG file.
inline void WritePng(const std::string& path, int width, int height,
                     const std::vector<uint32_t>& argb) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                &argb[size_t(y) * width], size_t(width) * 4);
  ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(surface);
}

inline void WriteFlatPng(const std::string& path, int width, int height, uint32_t argb) {
  WritePng(path, width, height, std::vector<uint32_t>(size_t(width) * height, argb));
}

// A recording device of 800 x 600, and the system object that made it.
struct RecordingDeviceFixture : ::testing::Test {
  void SetUp() override {
    UseNullBackends();
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 800;
    params.BackBufferHeight = 600;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    control = RecordingDevice();
    ASSERT_NE(control, nullptr);
    this->params = params;
  }
  void TearDown() override {
    if (device != nullptr) device->Release();
    if (direct3D != nullptr) direct3D->Release();
  }

  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  RecordingDeviceControl* control = nullptr;
  D3DPRESENT_PARAMETERS params = {};
};

// Runs a test inside a fresh folder (the game reads its content relative to the working
// directory), with the game's font and shader files copied in.
class ContentFolder {
 public:
  ContentFolder() {
    previous_ = std::filesystem::current_path();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("tessivane_") + test->test_suite_name() + "_" + test->name() + "_" +
             std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Models");
    std::filesystem::path data = std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data";
    for (const char* file : {"VeLmArOtInE.ttf", "GlowMap.vsh", "GlowMap.psh", "Luminance.psh",
                             "DownSample.psh", "FinalPass.psh"})
      std::filesystem::copy_file(data / file, root_ / file);
    std::filesystem::current_path(root_);
  }
  ~ContentFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(root_);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path root_;
};

// The vertices of a logged draw, as an array of a vertex type.
template <class Vertex>
std::vector<Vertex> VerticesOf(const RecordedCall& call) {
  std::vector<Vertex> out(call.vertices.size() / sizeof(Vertex));
  std::memcpy(out.data(), call.vertices.data(), out.size() * sizeof(Vertex));
  return out;
}

// A renderer made as the game makes it (recording device, scripted window) inside a content
// folder holding the game's font and small stand-in images of distinct sizes: the splash 64 x 16,
// the menu background 40 x 30, the pause image 20 x 10, the controls screen 16 x 12, a star 8 x 8.
class RendererFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullBackends();
    content_ = std::make_unique<ContentFolder>();
    WriteFlatPng("brennok.png", 64, 16, 0xFFFFFFFF);
    WriteFlatPng("Models/logo.png", 40, 30, 0xFF102030);
    WriteFlatPng("Models/Pause.png", 20, 10, 0xFF203040);
    WriteFlatPng("Models/controlscreen.png", 16, 12, 0xFF304050);
    std::filesystem::create_directories("Textures");
    WriteFlatPng("Textures/star.png", 8, 8, 0xFFFFFFFF);  // the particle image start-up draws
    gGameState = 1;
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "RendererTest";
    RegisterClassExA(&windowClass);
    window = CreateWindowExA(0, "RendererTest", "test", WS_OVERLAPPEDWINDOW, 0, 0, 816, 639,
                             GetDesktopWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    renderer = new Direct3DObj(window);
    control = RecordingDevice();
    ASSERT_NE(control, nullptr);
  }

  void TearDown() override {
    DestroyGameParts(nullptr, nullptr, renderer);
    gFullscreenRequest = false;
    gScreenImageFile.clear();
    content_.reset();
  }

  // A default-pool buffer that keeps every Reset failing while it lives.
  IDirect3DVertexBuffer9* MakeResetBlocker() {
    IDirect3DVertexBuffer9* buffer = nullptr;
    renderer->device->CreateVertexBuffer(16, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &buffer, nullptr);
    return buffer;
  }

  HWND window = nullptr;
  Direct3DObj* renderer = nullptr;
  RecordingDeviceControl* control = nullptr;

 private:
  std::unique_ptr<ContentFolder> content_;
};
