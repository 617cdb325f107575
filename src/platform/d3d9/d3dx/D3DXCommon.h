// What the helper-library objects share: reference counting and image files decoded to pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3dx9.h"

// Every live helper object by kind, so that tests can count them and the objects a program never
// releases at exit stay reachable.
void RegisterD3DXObject(const void* object, const char* kind);
void UnregisterD3DXObject(const void* object);

// A helper object deleted when its last reference goes.
template <class Interface>
class CountedObject : public Interface {
 public:
  explicit CountedObject(const char* kind) { RegisterD3DXObject(this, kind); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (refs_ == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // References held now; a cache hands an object out again only when it holds the last one.
  ULONG References() const { return refs_; }

 protected:
  virtual ~CountedObject() { UnregisterD3DXObject(this); }

 private:
  ULONG refs_ = 1;
};

// An image as 32-bit ARGB pixels, rows top first, D3DFMT_A8R8G8B8's layout in memory.
struct ArgbImage {
  UINT width = 0;
  UINT height = 0;
  std::vector<uint32_t> pixels;
  bool hasAlpha = false;
  D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_PNG;
};

// Decodes a PNG image file (a game path) of at most maxSide pixels a side (and never more than
// 2048); false with the reason when it cannot be read or is larger.
bool LoadArgbImage(const char* file, UINT maxSide, ArgbImage* image, std::string* error);

// Copies rows of 32-bit pixels into a locked rectangle of the given pitch.
void CopyPixelRows(const uint32_t* source, UINT width, UINT height, const D3DLOCKED_RECT& locked);
