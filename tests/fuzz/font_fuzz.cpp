// Arbitrary bytes as the game's font file, through the font loader as the renderer uses it: the
// file registered as the game registers its own, the font made at the game's height and weight
// (SDL2_ttf renders every glyph into an atlas texture), then a text of every printable character
// and a few others drawn through a sprite batch, on the renderer's device (the recording one).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Backends.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"

namespace {

// As the renderer makes its font.
constexpr int kHeight = 20;
constexpr UINT kWeight = 400;

IDirect3DDevice9* gDevice = nullptr;
ID3DXSprite* gSprite = nullptr;
std::string gPath;
std::string gText;

void StartOnce() {
  if (gDevice != nullptr) return;
  UseNullBackends();
  gDevice = (new Direct3DObj(nullptr))->device;
  if (gDevice == nullptr || FAILED(D3DXCreateSprite(gDevice, &gSprite))) std::abort();
  gPath = (std::filesystem::temp_directory_path() /
           ("tessivane_font_fuzz_" + std::to_string(getpid()) + ".ttf"))
              .string();
  std::atexit([] { std::filesystem::remove(gPath); });
  for (int c = 1; c < 256; ++c) gText += static_cast<char>(c);
  gDevice->BeginScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  std::ofstream(gPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (AddFontResourceA(gPath.c_str()) != 1) return 0;
  // No face of this name is installed, so the loader takes the registered file (and does not
  // search the system's font folders for every input).
  ID3DXFont* font = nullptr;
  if (SUCCEEDED(D3DXCreateFontA(gDevice, kHeight, 0, kWeight, 1, FALSE, 0, 0, 0, 0, "", &font))) {
    RECT rect = {10, 20, 0, 0};
    gSprite->Begin(D3DXSPRITE_ALPHABLEND);
    font->DrawTextA(gSprite, gText.c_str(), -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
    gSprite->End();
    font->DrawTextA(nullptr, "Level 1\nTessivane", -1, &rect, DT_NOCLIP, 0xFF8080FF);
    font->Release();
  }
  RecordingDevice()->ClearLog();  // it keeps every draw until cleared
  return 0;
}
