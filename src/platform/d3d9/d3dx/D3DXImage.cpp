// Textures, surfaces and image information from image files, through SDL2_image. Everything is
// written through the device interfaces (LockRect), so it serves every backend.
//
// Image files are PNG, read only when the name says ".png": a decoder chosen by the content would
// read whatever a file holds under any name. A file is read whole; its picture's size is taken
// from its header and held to the device's largest texture and to 2048 pixels a side
// (kMaxImageSide), and its chunks are checked (PngChunks.h), before anything is decoded.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Path.h"
#include "platform/PngChunks.h"
#include "platform/Report.h"
#include "platform/d3d9/d3dx/D3DXCommon.h"

namespace {

// The largest picture of this game is 800 x 600. Every particle system loads its own copy of its
// picture (a texture and the device's copy of it, 32 MB at this size), so the busiest level with
// a picture of this size in "Textures\glow.png" takes 0.6 GB; at 4096 it took 2 GB.
constexpr UINT kMaxImageSide = 2048;

// A 2048 x 2048 picture stored without compression at 8 bits a channel takes 16 MiB; half as much
// again leaves room for whatever else a file carries.
constexpr uintmax_t kMaxImageFileBytes = uintmax_t{24} << 20;

bool HasPngName(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
}

// Reads a regular file of at most kMaxImageFileBytes whole; false with the reason.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::error_code failed;
  if (!std::filesystem::is_regular_file(path, failed)) {
    *error = std::filesystem::exists(path, failed) ? "not a regular file" : "no such file";
    return false;
  }
  uintmax_t size = std::filesystem::file_size(path, failed);
  if (failed || size > kMaxImageFileBytes) {
    *error = "the file is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB";
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size))) {
    *error = "the file cannot be read";
    return false;
  }
  return true;
}

// Decodes PNG bytes whose picture is at most maxSide pixels a side; null with the reason.
SDL_Surface* DecodePng(const std::vector<uint8_t>& bytes, UINT maxSide, std::string* error) {
  uint32_t width = 0, height = 0;
  if (!ReadPngSize(bytes.data(), bytes.size(), &width, &height)) {
    *error = "not a PNG file";
    return nullptr;
  }
  if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
    *error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             "; at most " + std::to_string(maxSide) + " x " + std::to_string(maxSide) + " is read";
    return nullptr;
  }
  if (!PngChunksComplete(bytes.data(), bytes.size(), error)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* loaded = rw != nullptr ? IMG_LoadPNG_RW(rw) : nullptr;
  if (loaded == nullptr) *error = IMG_GetError();
  if (rw != nullptr) SDL_RWclose(rw);
  return loaded;
}

// Copies a decoded picture into image as ARGB pixels; false with the reason when it cannot.
bool TakePixels(SDL_Surface* loaded, ArgbImage* image, std::string* error) {
  image->hasAlpha = loaded->format->Amask != 0 || loaded->format->palette != nullptr;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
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
  image->fileFormat = D3DXIFF_PNG;
  return true;
}

// The largest picture a texture or surface of the device may take.
UINT MaxImageSideFor(IDirect3DDevice9* device) {
  D3DCAPS9 caps = {};
  if (device == nullptr || FAILED(device->GetDeviceCaps(&caps))) return kMaxImageSide;
  return std::min({kMaxImageSide, UINT{caps.MaxTextureWidth}, UINT{caps.MaxTextureHeight}});
}

// Decodes the file, or says on standard error, once per message in a run, why the operation
// cannot use it (the game loads some files again on every level and every reset).
bool LoadOrReport(const char* operation, const char* file, UINT maxSide, ArgbImage* image) {
  std::string reason;
  if (LoadArgbImage(file, maxSide, image, &reason)) return true;
  ReportOnce(std::string(operation) + ": cannot load \"" + (file != nullptr ? file : "") +
             "\": " + reason);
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

bool LoadArgbImage(const char* file, UINT maxSide, ArgbImage* image, std::string* error) {
  if (file == nullptr) {
    *error = "no file name";
    return false;
  }
  std::string path = GamePath(file);
  if (!HasPngName(path)) {
    *error = "only PNG files (\".png\") are read";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, &bytes, error)) return false;
  SDL_Surface* loaded = DecodePng(bytes, std::min(maxSide, kMaxImageSide), error);
  if (loaded == nullptr) return false;
  bool taken = TakePixels(loaded, image, error);
  SDL_FreeSurface(loaded);
  return taken;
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
  if (!LoadOrReport("D3DXCreateTextureFromFileA", file, MaxImageSideFor(device), &image))
    return D3DXERR_INVALIDDATA;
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
  if (!LoadOrReport("D3DXGetImageInfoFromFileA", file, kMaxImageSide, &image))
    return D3DXERR_INVALIDDATA;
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

  IDirect3DDevice9* device = nullptr;
  if (FAILED(surface->GetDevice(&device))) return D3DERR_INVALIDCALL;
  UINT maxSide = MaxImageSideFor(device);
  device->Release();
  ArgbImage image;
  if (!LoadOrReport("D3DXLoadSurfaceFromFileA", file, maxSide, &image)) return D3DXERR_INVALIDDATA;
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
