// Arbitrary bytes as a ".png" file through the helper library's image loaders on the recording
// device, as the game loads pictures: a texture (particles, planets, buttons, the splash) and an
// image surface with the colour key (the menu background, the pause and help screens). Whatever
// is read must have the size its header gave and no more than 2048 pixels a side.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace {

void CheckSize(UINT width, UINT height) {
  if (width == 0 || height == 0 || width > 2048 || height > 2048) std::abort();
}

void LoadTexture(IDirect3DDevice9* device, const std::string& file) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileA(device, file.c_str(), &texture))) return;
  D3DSURFACE_DESC desc = {};
  texture->GetLevelDesc(0, &desc);
  CheckSize(desc.Width, desc.Height);
  texture->Release();
}

void LoadSurface(IDirect3DDevice9* device, const std::string& file) {
  D3DXIMAGE_INFO info = {};
  if (FAILED(D3DXGetImageInfoFromFileA(file.c_str(), &info))) return;
  CheckSize(info.Width, info.Height);
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8,
                                                 D3DPOOL_DEFAULT, &surface, nullptr)))
    std::abort();
  D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.c_str(), nullptr, D3DX_DEFAULT,
                           0xFF00FFFF, nullptr);
  surface->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IDirect3DDevice9* device = FuzzDevice();
  std::string file = WriteFuzzFile("image.png", data, size);
  LoadTexture(device, file);
  LoadSurface(device, file);
  if (RecordingDevice()->LiveResources(D3DPOOL_MANAGED) != 0 ||
      RecordingDevice()->LiveResources(D3DPOOL_DEFAULT) != 0)
    std::abort();
  RecordingDevice()->ClearLog();
  return 0;
}
