// The recording graphics backend: a device that keeps resources (pools, reference counts, the
// bytes of buffers and surfaces), keeps state, and logs in order every call that tests look at.
// It draws nothing. Tests reach it through the functions below after UseRecordingDevice (or
// UseNullBackends) and the game's own device creation.
//
// Objects in the log are identities only: a logged pointer may have been released since.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/d3d9.h"

enum class RecordedKind {
  BeginScene,
  EndScene,
  Clear,
  Present,
  Draw,    // DrawPrimitive from stream 0
  DrawUP,  // DrawPrimitiveUP from memory
  Lock,    // a buffer, texture or surface locked
  Unlock,  // a buffer unlocked (result D3DERR_INVALIDCALL when it was not locked)
  SetRenderTarget,
  StretchRect,
  SetConstant,  // a constant stored through a constant table
  Reset,        // a Reset call, successful or not (see result)
  Create,       // a resource made (see created)
};

// The state a draw ran with.
struct RecordedDrawState {
  DWORD fvf = 0;  // 0 while a declaration is in force
  IDirect3DVertexDeclaration9* declaration = nullptr;
  std::array<IDirect3DBaseTexture9*, 8> textures = {};  // by stage
  IDirect3DSurface9* renderTarget = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  // The constants of the bound shaders' tables at the time of the draw, by name.
  ShaderConstantValues vertexConstants;
  ShaderConstantValues pixelConstants;
  std::map<D3DRENDERSTATETYPE, DWORD> renderStates;  // every state ever set (or its default)
  D3DMATRIX world = {}, view = {}, projection = {};
  D3DVIEWPORT9 viewport = {};
  IDirect3DVertexBuffer9* streamBuffer = nullptr;  // Draw only
  UINT streamOffset = 0;
  UINT streamStride = 0;
};

// A live resource of the device.
struct RecordedResource {
  const void* object;
  D3DRESOURCETYPE type;
  D3DPOOL pool;
  DWORD usage;
  D3DFORMAT format;            // textures, surfaces, index buffers
  DWORD fvf;                   // vertex buffers
  UINT width, height, levels;  // textures, surfaces
  UINT length;                 // buffers, in bytes
  ULONG references;
};

// One logged call; the fields that its kind does not use stay zero.
struct RecordedCall {
  RecordedKind kind = RecordedKind::BeginScene;
  HRESULT result = D3D_OK;

  // Draw, DrawUP: the primitive type, first vertex (Draw) and primitive count, the stride and
  // the bytes of the vertices that the draw read, with the state in force.
  D3DPRIMITIVETYPE primitive = D3DPT_POINTLIST;
  UINT startVertex = 0;
  UINT primitiveCount = 0;
  UINT stride = 0;
  std::vector<uint8_t> vertices;
  RecordedDrawState state;

  // Lock: the resource (buffer, texture or surface), the byte range (buffers) and the flags.
  const void* resource = nullptr;
  UINT offset = 0;
  UINT size = 0;
  DWORD flags = 0;  // also Clear's flags

  // SetRenderTarget: the slot and the surface (null unbinds). StretchRect: source and dest.
  DWORD index = 0;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DSurface9* source = nullptr;
  bool hasSourceRect = false, hasDestRect = false;
  RECT sourceRect = {}, destRect = {};
  D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;

  // Clear.
  D3DCOLOR colour = 0;
  float z = 0;
  DWORD stencil = 0;

  // SetConstant: the constant's name and values, and the compile its table belongs to.
  std::string name;
  std::vector<float> values;
  std::string shaderFile;
  std::string entryPoint;

  // Create: what was made (resource is its identity).
  RecordedResource created = {};
};

class RecordingDeviceControl;

// The device the recording backend made last (null before the first CreateDevice, and after it
// was destroyed).
RecordingDeviceControl* RecordingDevice();

// What tests see of a recording device beyond IDirect3DDevice9.
class RecordingDeviceControl {
 public:
  virtual ~RecordingDeviceControl() = default;
  virtual IDirect3DDevice9* Device() = 0;

  // The log, oldest first. It grows until ClearLog; past 1,000,000 calls the older half is
  // dropped so that long runs stay bounded.
  virtual const std::vector<RecordedCall>& Log() const = 0;
  virtual void ClearLog() = 0;
  // The logged calls of one kind, oldest first.
  virtual std::vector<const RecordedCall*> Calls(RecordedKind kind) const = 0;

  // Device loss: TestCooperativeLevel reports D3DERR_DEVICELOST for the next lostChecks calls,
  // then D3DERR_DEVICENOTRESET until a Reset succeeds. Present fails while lost.
  virtual void ForceDeviceLoss(int lostChecks = 1) = 0;
  virtual bool IsLost() const = 0;
  // After the next `after` buffer locks, count locks fail with D3DERR_INVALIDCALL and hand out
  // no pointer.
  virtual void FailBufferLocks(int count, int after = 0) = 0;
  // Reset calls so far, and the successful ones.
  virtual int ResetCalls() const = 0;
  virtual int SuccessfulResets() const = 0;
  // The parameters of the last successful CreateDevice or Reset.
  virtual D3DPRESENT_PARAMETERS PresentParams() const = 0;

  // State in force.
  virtual DWORD RenderState(D3DRENDERSTATETYPE state) const = 0;
  virtual DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const = 0;
  virtual D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const = 0;
  virtual D3DVIEWPORT9 Viewport() const = 0;
  virtual IDirect3DBaseTexture9* Texture(DWORD stage) const = 0;
  virtual DWORD Fvf() const = 0;
  virtual IDirect3DVertexDeclaration9* Declaration() const = 0;
  virtual IDirect3DVertexShader9* VertexShader() const = 0;
  virtual IDirect3DPixelShader9* PixelShader() const = 0;
  virtual IDirect3DSurface9* RenderTarget(DWORD index) const = 0;
  virtual IDirect3DVertexBuffer9* StreamSource(UINT* offset, UINT* stride) const = 0;
  virtual bool InScene() const = 0;

  // Live resources (the back buffer and depth buffer of the swap chain are not listed).
  virtual std::vector<RecordedResource> Resources() const = 0;
  virtual int LiveResources(D3DPOOL pool) const = 0;
  // Live vertex declarations and shaders (vertex and pixel) of this device.
  virtual int LiveDeclarations() const = 0;
  virtual int LiveShaders() const = 0;
  // The bytes of a buffer, or of level 0 of a texture or a surface (rows of width x 4 bytes for
  // A8R8G8B8); null for an object that is not a live resource of this device.
  virtual const std::vector<uint8_t>* Contents(const void* resource) const = 0;
  // The declaration's elements (end marker not included); empty for an unknown object.
  virtual std::vector<D3DVERTEXELEMENT9> DeclarationElements(
      const IDirect3DVertexDeclaration9* declaration) const = 0;
  // The file and entry point of a shader made by this device; empty for an unknown object.
  virtual std::string ShaderEntry(const void* shader) const = 0;
};

// Failures to stage for the next creations (each is consumed once): Direct3DCreate9 returning
// null, CreateDevice failing.
void FailNextDirect3DCreate();
void FailNextCreateDevice();
// The adapter's display mode that GetAdapterDisplayMode reports (1024 x 768 X8R8G8B8 at 60 Hz
// unless set).
void SetRecordingDisplayMode(const D3DDISPLAYMODE& mode);
// The largest texture side of the devices made from here on (8192 unless set).
void SetRecordingMaxTextureSize(UINT size);
