/*
 * Loads an image file into an off-screen surface of the image's own size, for return or for a
 * slot.
 */
#include "render/ImageSurface.h"

IDirect3DSurface9* LoadImageSurface(IDirect3DDevice9* device, const char* file) {
  D3DXIMAGE_INFO info = {};
  if (FAILED(D3DXGetImageInfoFromFileA(file, &info))) return nullptr;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8,
                                                 D3DPOOL_DEFAULT, &surface, nullptr)))
    return nullptr;
  D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file, nullptr, D3DX_DEFAULT, 0xFF00FFFF,
                           nullptr);
  return surface;
}

void LoadImageSurface(IDirect3DSurface9** slot, IDirect3DDevice9* device, const char* file) {
  // The slot takes null when the load fails, so the released pointer does not stay in it.
  if (*slot != nullptr) (*slot)->Release();
  *slot = LoadImageSurface(device, file);
}
