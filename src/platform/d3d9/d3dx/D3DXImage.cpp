// Textures, surfaces and image information from image files, through SDL2_image. Everything is
// written through the device interfaces (LockRect), so it serves every backend.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Path.h"
#include "platform/d3d9/d3dx/D3DXCommon.h"

namespace {

D3DXIMAGE_FILEFORMAT FileFormatOf(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".bmp") == 0 ? D3DXIFF_BMP
                                                                              : D3DXIFF_PNG;
}

// Decodes the file, or says on standard error, in one line, why the operation cannot use it.
bool LoadOrReport(const char* operation, const char* file, ArgbImage* image) {
  std::string reason;
  if (LoadArgbImage(file, image, &reason)) return true;
  std::fprintf(stderr, "%s: cannot load \"%s\": %s\n", operation, file != nullptr ? file : "",
               reason.c_str());
  return false;
}

D3DXIMAGE_INFO InfoOf(const ArgbImage& image) {
  return {
      image.width,      image.height,    1, 1, image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
      D3DRTYPE_TEXTURE, image.fileFormat};
}

bool ValidRect(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

}  // namespace

bool LoadArgbImage(const char* file, ArgbImage* image, std::string* error) {
  if (file == nullptr) {
    *error = "no file name";
    return false;
  }
  std::string path = GamePath(file);
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) {
    *error = IMG_GetError();
    return false;
  }
  image->hasAlpha = loaded->format->Amask != 0 || loaded->format->palette != nullptr;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) {
    *error = SDL_GetError();
    return false;
  }
  image->width = static_cast<UINT>(argb->w);
  image->height = static_cast<UINT>(argb->h);
  image->pixels.resize(size_t{image->width} * image->height);
  SDL_LockSurface(argb);
  for (UINT y = 0; y < image->height; ++y)
    std::memcpy(&image->pixels[size_t{y} * image->width],
                static_cast<const uint8_t*>(argb->pixels) + size_t{y} * argb->pitch,
                size_t{image->width} * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  image->fileFormat = FileFormatOf(path);
  return true;
}

void CopyPixelRows(const uint32_t* source, UINT width, UINT height, const D3DLOCKED_RECT& locked) {
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch,
                source + size_t{y} * width, size_t{width} * 4);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                   IDirect3DTexture9** texture) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (device == nullptr) return D3DERR_INVALIDCALL;
  ArgbImage image;
  if (!LoadOrReport("D3DXCreateTextureFromFileA", file, &image)) return D3DXERR_INVALIDDATA;
  IDirect3DTexture9* made = nullptr;
  HRESULT result = device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &made, nullptr);
  if (FAILED(result)) return result;
  D3DLOCKED_RECT locked = {};
  result = made->LockRect(0, &locked, nullptr, 0);
  if (FAILED(result)) {
    made->Release();
    return result;
  }
  CopyPixelRows(image.pixels.data(), image.width, image.height, locked);
  made->UnlockRect(0);
  *texture = made;
  return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info) {
  if (info == nullptr) return D3DERR_INVALIDCALL;
  ArgbImage image;
  if (!LoadOrReport("D3DXGetImageInfoFromFileA", file, &image)) return D3DXERR_INVALIDDATA;
  *info = InfoOf(image);
  return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* surface, const void* palette,
                                 const RECT* destRect, LPCSTR file, const RECT* sourceRect,
                                 DWORD filter, D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc = {};
  if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;

  ArgbImage image;
  if (!LoadOrReport("D3DXLoadSurfaceFromFileA", file, &image)) return D3DXERR_INVALIDDATA;
  RECT from = sourceRect != nullptr
                  ? *sourceRect
                  : RECT{0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  RECT to = destRect != nullptr
                ? *destRect
                : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (!ValidRect(from, image.width, image.height) || !ValidRect(to, desc.Width, desc.Height))
    return D3DERR_INVALIDCALL;
  if (sourceInfo != nullptr) *sourceInfo = InfoOf(image);

  // Nearest-texel scaling from the source rectangle onto the destination rectangle; the colour
  // key is matched on the source texel, before anything else.
  UINT fromW = static_cast<UINT>(from.right - from.left);
  UINT fromH = static_cast<UINT>(from.bottom - from.top);
  UINT toW = static_cast<UINT>(to.right - to.left);
  UINT toH = static_cast<UINT>(to.bottom - to.top);
  std::vector<uint32_t> pixels(size_t{toW} * toH);
  for (UINT y = 0; y < toH; ++y) {
    UINT sy = static_cast<UINT>(from.top) + static_cast<UINT>(uint64_t{y} * fromH / toH);
    for (UINT x = 0; x < toW; ++x) {
      UINT sx = static_cast<UINT>(from.left) + static_cast<UINT>(uint64_t{x} * fromW / toW);
      uint32_t texel = image.pixels[size_t{sy} * image.width + sx];
      if (colourKey != 0 && texel == colourKey) texel = 0;
      pixels[size_t{y} * toW + x] = texel;
    }
  }

  D3DLOCKED_RECT locked = {};
  HRESULT result = surface->LockRect(&locked, &to, 0);
  if (FAILED(result)) return result;
  CopyPixelRows(pixels.data(), toW, toH, locked);
  surface->UnlockRect();
  return D3D_OK;
}
