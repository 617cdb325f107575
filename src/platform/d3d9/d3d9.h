// The graphics-device seam: the Direct3D 9 objects and operations that the game calls, with the
// names, arguments and results the game was written against. Only what the game uses is here.
// Backends (see D3D9Backend.h): OpenGL 3.3 core for the game, a recording device for tests.
//
// Conventions kept by every backend:
// - resources are reference counted (AddRef/Release); Release returns the remaining count;
// - a Reset fails (D3DERR_INVALIDCALL) while any D3DPOOL_DEFAULT resource is alive; managed
//   resources survive it;
// - transforms are row-vector, left-handed (a point p is transformed as p * M);
// - pre-transformed vertices put the centre of pixel (x, y) at (x, y);
// - the getters of bound objects (GetTexture, GetStreamSource, GetVertexDeclaration,
//   Get*Shader, GetRenderTarget, GetBackBuffer) add a reference the caller releases.
// Vertex formats drawn without a vertex shader: D3DFVF_XYZ | D3DFVF_DIFFUSE (line sets, particle
// buffers), D3DFVF_XYZRHW | D3DFVF_TEX1 (full-screen quads), D3DFVF_XYZRHW | D3DFVF_DIFFUSE |
// D3DFVF_TEX1 (sprite and text quads), and the particle declaration (POSITION, COLOR, PSIZE,
// TEXCOORD1).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win32/win32.h"

using D3DCOLOR = DWORD;
using ULONG = uint32_t;
using FLOAT = float;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59);

inline bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
  return hr < 0;
}

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(unsigned r, unsigned g, unsigned b) {
  return D3DCOLOR_ARGB(0xFF, r, g, b);
}

enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_D24S8 = 75,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
};

enum D3DPOOL : uint32_t {
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
  D3DPOOL_SCRATCH = 3,
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };

enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1 };

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_WORLD = 256,
};

enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_LIGHTING = 137,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_POINTSIZE_MAX = 166,
};

enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
};

enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_CLAMP = 3,
};

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Device-creation flags.
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

// Present intervals.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;

// Resource usage.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_POINTS = 0x40;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

// Lock flags.
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;

// Flexible vertex formats.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DLOCKED_RECT {
  int Pitch;
  void* pBits;
};

// What a device can do (only the limits the helper library asks for).
struct D3DCAPS9 {
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
};

struct D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

struct D3DVECTOR {
  float x, y, z;
};

// Vertex declarations.
enum D3DDECLTYPE : uint8_t {
  D3DDECLTYPE_FLOAT1 = 0,
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };

enum D3DDECLUSAGE : uint8_t {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_PSIZE = 4,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_COLOR = 10,
};

struct D3DVERTEXELEMENT9 {
  WORD Stream;
  WORD Offset;
  BYTE Type;
  BYTE Method;
  BYTE Usage;
  BYTE UsageIndex;
};

// The end marker of a vertex declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() {
  return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
}

// The vertices that a number of primitives of a type take.
constexpr UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST:
      return primitives;
    case D3DPT_LINELIST:
      return primitives * 2;
    case D3DPT_LINESTRIP:
      return primitives + 1;
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
      return primitives + 2;
  }
  return 0;
}

// Reinterprets a float's bits as a render-state value (point sizes and scale factors).
inline DWORD FloatToDword(float value) {
  DWORD bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Base of every reference-counted device object.
class IUnknown {
 public:
  // One more reference.
  virtual ULONG AddRef() = 0;
  // One reference fewer; the object is destroyed at 0. Returns the count left.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirect3DDevice9;

// A device resource.
class IDirect3DResource9 : public IUnknown {
 public:
  // The device that made it.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

// A 2-D image: a back buffer, a level of a texture, a depth buffer or an off-screen plain surface.
class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  // Format, size, usage and pool.
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // CPU access to the pixels (rows of Pitch bytes); a null rectangle locks all of it.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  // Ends CPU access; the pixels are in the surface from here on.
  virtual HRESULT UnlockRect() = 0;
};

// Any texture: what SetTexture takes.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  // Number of mip levels.
  virtual DWORD GetLevelCount() = 0;
};

// A 2-D texture with mip levels; render-target textures have one level.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  // The description of one level.
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // The surface of one level (one more reference the caller releases).
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  // CPU access to one level.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  // Ends CPU access to one level.
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// Vertices in device memory.
class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  // CPU access to size bytes from offset (0 and 0: the whole buffer). DISCARD may hand out fresh
  // storage; NOOVERWRITE promises not to touch what earlier draws read.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  // Ends CPU access.
  virtual HRESULT Unlock() = 0;
};

// Indices in device memory.
class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  // CPU access to size bytes from offset (0 and 0: the whole buffer).
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  // Ends CPU access.
  virtual HRESULT Unlock() = 0;
};

// The layout of the vertices of stream 0 as the vertex shader sees them.
class IDirect3DVertexDeclaration9 : public IUnknown {};

// A compiled vertex program.
class IDirect3DVertexShader9 : public IUnknown {};

// A compiled pixel program.
class IDirect3DPixelShader9 : public IUnknown {};

// The device: state, resources, drawing and presentation.
class IDirect3DDevice9 : public IUnknown {
 public:
  // D3D_OK while usable; D3DERR_DEVICELOST while lost; D3DERR_DEVICENOTRESET once it can be reset.
  virtual HRESULT TestCooperativeLevel() = 0;
  // Recreates the swap chain with new parameters and puts every state back to its default; fails
  // (D3DERR_INVALIDCALL) while default-pool resources live, and a failed Reset leaves the device
  // lost: TestCooperativeLevel then reports D3DERR_DEVICENOTRESET until a Reset succeeds.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  // Shows the back buffer in the window (all arguments null in the game).
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                          const void* dirtyRegion) = 0;
  // Fills the render target, depth and stencil (rects null: all of it).
  virtual HRESULT Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) = 0;
  // Starts the drawing of a frame.
  virtual HRESULT BeginScene() = 0;
  // Ends the drawing of a frame.
  virtual HRESULT EndScene() = 0;

  // A back buffer of the swap chain (one more reference).
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) = 0;
  // The render target of a slot (one more reference).
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  // Draws into a surface from here on; also resets the viewport to the whole surface.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  // Copies a rectangle of one surface onto a rectangle of another (null: the whole surface).
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* dest, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE filter) = 0;

  // The device's limits; CreateTexture refuses a texture larger than they say.
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  // Resource creation (the last argument, a shared handle, is always null).
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  // Makes a shader from the code buffer that the shader compiler returned.
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;

  // Fixed state.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

  // Binding (null unbinds; stage n of SetTexture is sampler unit n of a pixel shader).
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  // Selects a fixed-function vertex format; replaces any vertex declaration.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  // Selects a vertex declaration; replaces any fixed-function format.
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;

  // What is bound (objects with one more reference, or null; FVF 0 while a declaration is set).
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                  UINT* stride) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;

  // Draws primitives from the vertices of stream 0.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // Draws primitives from vertices in memory (stream 0 is unbound afterwards).
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) = 0;
};

// The graphics system: adapters and device creation.
class IDirect3D9 : public IUnknown {
 public:
  // The desktop's current mode on an adapter.
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  // Makes the device that draws into the window.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The graphics system of the selected backend; null when it cannot be made.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
