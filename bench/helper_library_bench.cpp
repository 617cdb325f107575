// Costs of the helper library's calls that the renderer makes often or around every device reset:
// the overlay text pass (a frame of three lines), the overlay font made again (after each reset),
// and an image surface loaded (menu images after each reset). Runs on the recording device, so
// it measures the library's own CPU work, not drawing.
//
// Run from the repository root: build/bench/helper_library_bench
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Backends.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/win32/win32.h"

namespace {

const std::string kData = std::string(TESSIVANE_SOURCE_DIR) + "/data/";

struct Device {
  Device() {
    UseNullBackends();
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 800;
    params.BackBufferHeight = 600;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
    AddFontResourceA((kData + "VeLmArOtInE.ttf").c_str());
  }
  ~Device() {
    device->Release();
    direct3D->Release();
  }
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
};

ID3DXFont* MakeFont(IDirect3DDevice9* device) {
  ID3DXFont* font = nullptr;
  D3DXCreateFontA(device, 20, 0, 400, 1, FALSE, 0, 0, 0, 0, "Segoe Print", &font);
  return font;
}

void TextPass(benchmark::State& state) {
  Device d;
  ID3DXFont* font = MakeFont(d.device);
  ID3DXSprite* sprite = nullptr;
  D3DXCreateSprite(d.device, &sprite);
  const char* lines[] = {"Gun charges: 3", "Stars left to place: 12",
                         "Drag the stars to guide the light home"};
  for (auto _ : state) {
    d.device->BeginScene();
    sprite->Begin(D3DXSPRITE_ALPHABLEND);
    int y = 10;
    for (const char* line : lines) {
      RECT rect = {10, y, 0, 0};
      font->DrawTextA(sprite, line, -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
      y += 24;
    }
    sprite->End();
    d.device->EndScene();
  }
  sprite->Release();
  font->Release();
}
BENCHMARK(TextPass)->Unit(benchmark::kMicrosecond);

void FontCreation(benchmark::State& state) {
  Device d;
  for (auto _ : state) MakeFont(d.device)->Release();
}
BENCHMARK(FontCreation)->Unit(benchmark::kMillisecond);

void ImageSurfaceLoad(benchmark::State& state) {
  Device d;
  std::string file = kData + "brennok.png";
  D3DXIMAGE_INFO info = {};
  D3DXGetImageInfoFromFileA(file.c_str(), &info);
  for (auto _ : state) {
    IDirect3DSurface9* surface = nullptr;
    d.device->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &surface, nullptr);
    D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.c_str(), nullptr, D3DX_DEFAULT,
                             0xFF00FFFF, nullptr);
    surface->Release();
  }
}
BENCHMARK(ImageSurfaceLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
