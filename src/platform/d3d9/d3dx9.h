// The helper-library seam over the graphics device: images from files, the sprite batch, the
// text font, run-time shader compilation with constant tables, and the matrix and vector helpers,
// with the names, arguments and conventions the game was written against. File names are game
// paths (backslashes allowed, see platform/Path.h).
#pragma once

#include "platform/d3d9/d3d9.h"

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;
constexpr DWORD D3DX_FILTER_NONE = 1;

// Sprite batch flags.
constexpr DWORD D3DXSPRITE_ALPHABLEND = 0x10;

// Text formats.
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_NOCLIP = 0x100;

enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_PNG = 3 };

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct D3DXVECTOR2 {
  float x, y;
  D3DXVECTOR2() = default;
  D3DXVECTOR2(float x_, float y_) : x(x_), y(y_) {}
};

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
  D3DXVECTOR3 operator+(const D3DXVECTOR3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3DXVECTOR3 operator-(const D3DXVECTOR3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3DXVECTOR3 operator*(float s) const { return {x * s, y * s, z * s}; }
  D3DXVECTOR3 operator/(float s) const { return {x / s, y / s, z / s}; }
  D3DXVECTOR3 operator-() const { return {-x, -y, -z}; }
  D3DXVECTOR3& operator+=(const D3DXVECTOR3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  D3DXVECTOR3& operator-=(const D3DXVECTOR3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  D3DXVECTOR3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  bool operator==(const D3DXVECTOR3& o) const { return x == o.x && y == o.y && z == o.z; }
};
inline D3DXVECTOR3 operator*(float s, const D3DXVECTOR3& v) {
  return v * s;
}

struct D3DXVECTOR4 {
  float x, y, z, w;
  D3DXVECTOR4() = default;
  D3DXVECTOR4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() = default;
  float& operator()(UINT row, UINT column) { return m[row][column]; }
  float operator()(UINT row, UINT column) const { return m[row][column]; }
  D3DXMATRIX operator*(const D3DXMATRIX& other) const;
};

// Constant handles are the constants' names.
using D3DXHANDLE = const char*;

// A block of bytes: compiled shader code or compiler messages.
class ID3DXBuffer : public IUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// The constants of one compiled shader, set by name. Values set stay in force for that shader
// until set again.
class ID3DXConstantTable : public IUnknown {
 public:
  virtual HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) = 0;
  virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                                UINT count) = 0;
  virtual HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant,
                            const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                 const D3DXVECTOR4* vectors, UINT count) = 0;
  virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                            const D3DXMATRIX* matrix) = 0;
  // Raw bytes: bytes / 4 floats.
  virtual HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE constant, const void* data,
                           UINT bytes) = 0;
};

// A batch of screen-space textured quads drawn over the frame.
class ID3DXSprite : public IUnknown {
 public:
  // Opens the batch (D3DXSPRITE_ALPHABLEND: blended with source alpha).
  virtual HRESULT Begin(DWORD flags) = 0;
  // Draws a rectangle of a texture (null: all of it) with its centre point at the position,
  // transformed by the batch's transform and tinted by the colour.
  virtual HRESULT Draw(IDirect3DTexture9* texture, const RECT* sourceRect,
                       const D3DXVECTOR3* centre, const D3DXVECTOR3* position, D3DCOLOR colour) = 0;
  // The 2-D transform applied to later draws.
  virtual HRESULT SetTransform(const D3DXMATRIX* transform) = 0;
  // Flushes and closes the batch.
  virtual HRESULT End() = 0;
};

// A text font drawn through a sprite batch.
class ID3DXFont : public IUnknown {
 public:
  // Draws count characters (-1: up to the terminating zero) in the rectangle; returns the text
  // height in pixels.
  virtual int DrawTextA(ID3DXSprite* sprite, LPCSTR text, int count, RECT* rect, DWORD format,
                        D3DCOLOR colour) = 0;
};

// Textures and surfaces from image files.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                   IDirect3DTexture9** texture);
HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info);
// Loads an image into a surface; pixels equal to colourKey (ARGB) become transparent black.
HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* surface, const void* palette,
                                 const RECT* destRect, LPCSTR file, const RECT* sourceRect,
                                 DWORD filter, D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo);

// The sprite batch and the font.
HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, int height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font);

// Compiles the entry point of a shader source file for a profile ("vs_2_0", "ps_2_0"); defines,
// include and flags are unused by the game (null, null, 0). Gives the code for Create*Shader,
// the compiler's messages on failure, and the constant table.
HRESULT D3DXCompileShaderFromFileA(LPCSTR file, const void* defines, void* include,
                                   LPCSTR entryPoint, LPCSTR profile, DWORD flags,
                                   ID3DXBuffer** shader, ID3DXBuffer** errors,
                                   ID3DXConstantTable** constants);

// Matrix and vector helpers (row vectors, left-handed), each returning its out argument.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixTransformation2D(D3DXMATRIX* out, const D3DXVECTOR2* scalingCentre,
                                       float scalingRotation, const D3DXVECTOR2* scaling,
                                       const D3DXVECTOR2* rotationCentre, float rotation,
                                       const D3DXVECTOR2* translation);
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// The point (w = 1) transformed and divided by w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// The direction (w = 0) transformed.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// A screen point (x, y in viewport pixels, z depth 0..1) back to world space.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view,
                               const D3DXMATRIX* world);
