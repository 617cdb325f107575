/*
 * Plays a Direct3D 9 device without any graphics behind it: calls are checked against the device's
 * rules, bound state is kept, and what the program did goes into a log with its result, refused
 * calls included. Objects are registered by interface address in the device's map when made; their
 * last Release comes back to the device, which unbinds and frees them. Draws store copies of their
 * state and vertices, so later changes do not alter the log. Tests choose this backend with
 * UseRecordingDevice and reach the newest device through RecordingDevice.
 */
#include "platform/d3d9/recording/RecordingDevice.h"

#include <algorithm>
#include <memory>
#include <set>

#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/DeviceRules.h"
#include "platform/d3d9/ShaderText.h"

namespace {

constexpr size_t kLogLimit = 1000000;
// Sizes the texture and sampler arrays; a stage of 8 or more is refused by the setters and reads
// back as null or 0 through the control interface.
constexpr int kStages = 8;

// Both failure flags work once: the call that fails also clears its flag.
bool gFailNextDirect3DCreate = false;
bool gFailNextCreateDevice = false;
D3DDISPLAYMODE gDisplayMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
// Copied into a device when it is made, so a change affects later devices and not those already
// there.
UINT gMaxTextureSize = 8192;

class RecDevice;
// The newest device, or null once that device's own count has reached zero, even if its objects
// still keep it in memory.
RecDevice* gLastDevice = nullptr;
// Every live device: objects that a program never releases stay reachable through it.
std::set<RecDevice*>& LiveDevices() {
  // The set is allocated and not freed, so it stays usable while other statics are destroyed at
  // exit.
  static auto* devices = new std::set<RecDevice*>;
  return *devices;
}

UINT BytesPerPixel(D3DFORMAT format) {
  // Zero means a format this device keeps no pixels for, and callers use it as the test for an
  // unsupported one.
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
      return 4;
    case D3DFMT_G32R32F:
      return 8;
    case D3DFMT_A32B32G32R32F:
      return 16;
    default:
      return 0;
  }
}

bool IsColourFormat(D3DFORMAT format) {
  // D24S8 has a size but is depth, so it has to be ruled out by name.
  return format != D3DFMT_D24S8 && BytesPerPixel(format) > 0;
}

RecordedCall NewCall(RecordedKind kind) {
  RecordedCall call;
  call.kind = kind;
  return call;
}

// What every object of the device shares: its reference count and what it describes. The device
// lives while its own count or any object's count is above zero, so objects released after the
// device (the game releases particle textures after the renderer) stay safe.
struct Tracked {
  explicit Tracked(RecDevice* owner) : device(owner) {}
  virtual ~Tracked() = default;
  // The address the program knows the object by, used as its key in the device's map. It has to
  // equal the interface pointer handed out, or lookups on later calls would miss.
  virtual const void* Identity() const = 0;

  RecDevice* device;
  // The creator's reference; swap-chain buffers are put back to 0 in MakeSwapChain.
  ULONG refs = 1;
  RecordedResource info = {};
  bool listed = true;  // shown by Resources(); level surfaces and swap-chain buffers are not
};

class RecDevice;
// Declared ahead because Object::Release needs it while RecDevice is still an incomplete type.
void Forget(RecDevice* device, Tracked* object);

template <class Interface>
class Object : public Interface, public Tracked {
 public:
  explicit Object(RecDevice* owner) : Tracked(owner) {}
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // A Release at zero is ignored; without this the unsigned count would wrap to a huge value.
    if (refs == 0) return 0;
    ULONG left = --refs;
    // The object may be deleted in this call, so the return value sits in a local and no member is
    // touched afterwards.
    if (left == 0) Forget(device, this);
    return left;
  }
  // The object has two bases at different addresses. The cast picks the Interface part, which is
  // the pointer the program holds, and not the Tracked part.
  const void* Identity() const override { return static_cast<const Interface*>(this); }
};

class RecTexture;

// Pixels live on the CPU, made on the first lock (render targets are never locked).
class Surface : public Object<IDirect3DSurface9> {
 public:
  Surface(RecDevice* owner, RecTexture* container) : Object(owner), container_(container) {}

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = {info.format, D3DRTYPE_SURFACE, info.usage, info.pool, D3DMULTISAMPLE_NONE,
             0,           info.width,       info.height};
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
  }

  // Stays empty until the first successful lock and keeps its contents between locks.
  std::vector<uint8_t> bytes;
  bool swapChain = false;  // a back buffer or depth buffer: owned by the device, starts at 0 refs

 private:
  // The texture this surface is a level of, or null for a surface that stands alone. It decides
  // where references are counted and under which identity locks are logged.
  RecTexture* container_;
  int locks_ = 0;
};

class RecTexture : public Object<IDirect3DTexture9> {
 public:
  using Object::Object;
  // The texture owns its levels through raw pointers. RecDevice::Forget removes their map entries
  // before the texture is deleted, so none is left pointing at freed memory.
  ~RecTexture() override {
    for (Surface* level : levels) delete level;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    if (surface == nullptr || level >= levels.size()) return D3DERR_INVALIDCALL;
    // Counted on the texture, because Release on a level surface goes to its container.
    AddRef();
    *surface = levels[level];
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
  }

  std::vector<Surface*> levels;
};

ULONG Surface::AddRef() {
  // A level has no life of its own: holding it holds the whole texture, and its own refs field is
  // not used.
  return container_ != nullptr ? container_->AddRef() : Object::AddRef();
}

ULONG Surface::Release() {
  if (container_ != nullptr) return container_->Release();
  if (swapChain) {  // the device keeps it; only the caller's references are counted
    if (refs == 0) return 0;
    ULONG left = --refs;
    if (left == 0) Forget(device, nullptr);  // may end the device and this buffer with it
    return left;
  }
  return Object::Release();
}

template <class Interface>
class Buffer : public Object<Interface> {
 public:
  using Object<Interface>::Object;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;

  std::vector<uint8_t> bytes;
  // Locks may nest on a buffer, unlike on a surface, which refuses a second one. A draw from the
  // buffer is refused until this is back at zero.
  int locks = 0;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9>;

class RecDeclaration : public Object<IDirect3DVertexDeclaration9> {
 public:
  using Object::Object;
  // Stored without the end marker, which CreateVertexDeclaration stops at.
  std::vector<D3DVERTEXELEMENT9> elements;
};

class RecVertexShader : public Object<IDirect3DVertexShader9> {
 public:
  using Object::Object;
  ShaderCode code;
};

class RecPixelShader : public Object<IDirect3DPixelShader9> {
 public:
  using Object::Object;
  ShaderCode code;
};

// The recording device's largest point size.
constexpr float kMaxPointSize = 64.0f;

struct SamplerStates {
  // Sampler states outside this list read as 0 until the program sets them.
  std::map<D3DSAMPLERSTATETYPE, DWORD> values = {
      {D3DSAMP_ADDRESSU, kDefaultSampler.addressU},
      {D3DSAMP_ADDRESSV, kDefaultSampler.addressV},
      {D3DSAMP_MAGFILTER, kDefaultSampler.magFilter},
      {D3DSAMP_MINFILTER, kDefaultSampler.minFilter},
      {D3DSAMP_MIPFILTER, kDefaultSampler.mipFilter},
  };
};

// Everything Reset puts back to its default.
struct DeviceState {
  std::map<D3DRENDERSTATETYPE, DWORD> renderStates;
  std::array<SamplerStates, kStages> samplers;
  D3DMATRIX world = kDefaultTransform, view = kDefaultTransform, projection = kDefaultTransform;
  D3DVIEWPORT9 viewport = {};
  // The bound pointers here and below hold no references. Unbind clears them when the object dies,
  // which is what keeps them from dangling.
  std::array<IDirect3DBaseTexture9*, kStages> textures = {};
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT streamOffset = 0, streamStride = 0;
  IDirect3DIndexBuffer9* indices = nullptr;
  DWORD fvf = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DSurface9* renderTarget = nullptr;
};

// One object with two faces: the program uses it as a Direct3D device, and tests read its log and
// state through RecordingDeviceControl.
class RecDevice : public IDirect3DDevice9, public RecordingDeviceControl {
 public:
  explicit RecDevice(const D3DPRESENT_PARAMETERS& params) {
    gLastDevice = this;
    LiveDevices().insert(this);
    MakeSwapChain(params);
  }
  ~RecDevice() override {
    if (gLastDevice == this) gLastDevice = nullptr;
    LiveDevices().erase(this);
    // The back buffer is not in objects_, so it is freed here separately.
    delete backBuffer_;
  }

  // IUnknown.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (refs_ == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) {
      // RecordingDevice stops returning this device as soon as the program lets go of it, although
      // unreleased objects may keep it alive a while longer.
      if (gLastDevice == this) gLastDevice = nullptr;
      DeleteIfUnused();
    }
    return left;
  }

  // An object's count reached zero: unbind it and free it. A null object means a swap-chain
  // buffer dropped its last outside reference.
  void Forget(Tracked* object) {
    if (object != nullptr) {
      // A texture's levels die with it: they must not stay findable.
      if (auto* texture = dynamic_cast<RecTexture*>(object))
        for (Surface* level : texture->levels) {
          // A level can be bound as the render target under its own address, which unbinding the
          // texture alone would not clear.
          Unbind(level->Identity());
          objects_.erase(level->Identity());
        }
      Unbind(object->Identity());
      // Erased before the delete, since Identity needs a living object.
      objects_.erase(object->Identity());
      delete object;
    }
    // Has to be the last step, as it may delete the device itself.
    DeleteIfUnused();
  }

  // IDirect3DDevice9.
  // A device without a window: only a forced loss loses it.
  HRESULT TestCooperativeLevel() override { return loss_.TestCooperativeLevel(false); }

  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    ++resetCalls_;
    HRESULT result = D3D_OK;
    if (params == nullptr) {
      result = D3DERR_INVALIDCALL;
    } else {
      // Reset is judged with the knowledge of whether the caller still holds default-pool
      // resources, the back buffer included.
      result = loss_.CheckReset(false, DefaultPoolAlive());
    }
    RecordedCall call = NewCall(RecordedKind::Reset);
    call.result = result;
    Log(std::move(call));
    // The refused Reset is already logged at this point; scene, bindings and back buffer stay as
    // they were.
    if (FAILED(result)) return result;
    ++successfulResets_;
    loss_.ResetDone();
    inScene_ = false;
    // Makes a new back buffer and puts all device state back to its defaults, so the program has
    // to bind its objects again.
    MakeSwapChain(*params);
    return D3D_OK;
  }

  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    RecordedCall call = NewCall(RecordedKind::Present);
    // A lost device is reported first, even inside an open scene; otherwise presenting between
    // BeginScene and EndScene is invalid.
    call.result = loss_.Lost() ? D3DERR_DEVICELOST : inScene_ ? D3DERR_INVALIDCALL : D3D_OK;
    return Log(std::move(call));
  }

  HRESULT Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override {
    RecordedCall call = NewCall(RecordedKind::Clear);
    call.flags = flags;
    call.colour = colour;
    call.z = z;
    call.stencil = stencil;
    call.surface = state_.renderTarget;
    bool badRects = rectCount > 0 && rects == nullptr;
    // Depth or stencil can be cleared only if the device was made with an automatic depth buffer.
    bool noDepth =
        (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !params_.EnableAutoDepthStencil;
    call.result = badRects || noDepth || flags == 0 ? D3DERR_INVALIDCALL : D3D_OK;
    return Log(std::move(call));
  }

  HRESULT BeginScene() override {
    RecordedCall call = NewCall(RecordedKind::BeginScene);
    call.result = inScene_ ? D3DERR_INVALIDCALL : D3D_OK;
    if (SUCCEEDED(call.result)) inScene_ = true;
    return Log(std::move(call));
  }

  HRESULT EndScene() override {
    RecordedCall call = NewCall(RecordedKind::EndScene);
    call.result = inScene_ ? D3D_OK : D3DERR_INVALIDCALL;
    // The scene is closed whether or not one was open, and just the result tells the two cases
    // apart.
    inScene_ = false;
    return Log(std::move(call));
  }

  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override {
    if (surface == nullptr || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
      return D3DERR_INVALIDCALL;
    // The caller now holds a default-pool reference, which DefaultPoolAlive reports to Reset until
    // it is released.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
  }

  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The target can be null here, because freeing the bound surface unbinds it. The caller's
    // pointer has been cleared by then.
    if (index != 0 || state_.renderTarget == nullptr) return D3DERR_NOTAVAILABLE;
    state_.renderTarget->AddRef();
    *surface = state_.renderTarget;
    return D3D_OK;
  }

  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    RecordedCall call = NewCall(RecordedKind::SetRenderTarget);
    call.index = index;
    call.surface = surface;
    Surface* target = FindSurface(surface);
    // Null is refused too: FindSurface gives null for it as for a pointer this device does not
    // know. A refused call leaves the old target and viewport in place.
    if (index != 0 || target == nullptr || !(target->info.usage & D3DUSAGE_RENDERTARGET)) {
      call.result = D3DERR_INVALIDCALL;
      return Log(std::move(call));
    }
    state_.renderTarget = surface;
    // A new target resets the viewport to cover it: a 256x128 surface gives {0, 0, 256, 128, 0,
    // 1}. A program that wants a smaller viewport has to set it after the target.
    state_.viewport = {0, 0, target->info.width, target->info.height, 0, 1};
    return Log(std::move(call));
  }

  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
    RecordedCall call = NewCall(RecordedKind::StretchRect);
    call.source = source;
    call.surface = dest;
    call.filter = filter;
    if (sourceRect != nullptr) call.hasSourceRect = true, call.sourceRect = *sourceRect;
    if (destRect != nullptr) call.hasDestRect = true, call.destRect = *destRect;
    Surface* from = FindSurface(source);
    Surface* to = FindSurface(dest);
    // Both surfaces must be known, different and in the default pool, the destination must be a
    // render target, and given rectangles must lie inside their surfaces. Sizes and formats are
    // not compared.
    bool valid = from != nullptr && to != nullptr && from != to &&
                 (to->info.usage & D3DUSAGE_RENDERTARGET) && to->info.pool == D3DPOOL_DEFAULT &&
                 from->info.pool == D3DPOOL_DEFAULT &&
                 (sourceRect == nullptr || Inside(*sourceRect, from->info)) &&
                 (destRect == nullptr || Inside(*destRect, to->info));
    call.result = valid ? D3D_OK : D3DERR_INVALIDCALL;
    return Log(std::move(call));
  }

  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = {maxTextureSize_, maxTextureSize_};
    return D3D_OK;
  }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) override {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    bool renderTarget = usage & D3DUSAGE_RENDERTARGET;
    // Render targets are allowed in the default pool alone, and scratch textures are refused
    // whatever their usage.
    if (width == 0 || height == 0 || width > maxTextureSize_ || height > maxTextureSize_ ||
        !IsColourFormat(format) || (renderTarget && pool != D3DPOOL_DEFAULT) ||
        pool == D3DPOOL_SCRATCH)
      return D3DERR_INVALIDCALL;
    // Counts the levels down to 1x1: 256x64 is halved eight times, the short side staying at 1
    // from 4x1 on, which makes nine levels with the first.
    UINT fullChain = 1;
    for (UINT w = width, h = height; w > 1 || h > 1;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2))
      ++fullChain;
    // Zero asks for the full chain, and a larger request is cut to it, so 20 levels for a 256x64
    // texture become 9.
    if (levels == 0 || levels > fullChain) levels = fullChain;
    auto* made = new RecTexture(this);
    made->info = {made->Identity(), D3DRTYPE_TEXTURE, pool, usage, format, 0, width,
                  height,           levels,           0,    0};
    for (UINT level = 0; level < levels; ++level) {
      auto* surface = new Surface(this, made);
      // Unlisted, so the texture shows up as one resource. The level still goes into objects_,
      // where SetRenderTarget and StretchRect look it up.
      surface->listed = false;
      // Starts from the texture's description, so pool, usage and format agree; the fields that
      // differ for a level are then overwritten.
      surface->info = made->info;
      surface->info.object = surface->Identity();
      surface->info.type = D3DRTYPE_SURFACE;
      surface->info.width = std::max(1u, width >> level);
      surface->info.height = std::max(1u, height >> level);
      surface->info.levels = 1;
      made->levels.push_back(surface);
      objects_[surface->Identity()] = surface;
    }
    // Track logs a copy of the description, so it comes after info is complete.
    Track(made);
    *texture = made;
    return D3D_OK;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE*) override {
    return MakeBuffer(length, usage, D3DFMT_UNKNOWN, fvf, pool, D3DRTYPE_VERTEXBUFFER, buffer);
  }

  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE*) override {
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) {
      // MakeBuffer would clear the caller's pointer, but this path does not reach it.
      if (buffer != nullptr) *buffer = nullptr;
      return D3DERR_INVALIDCALL;
    }
    return MakeBuffer(length, usage, format, 0, pool, D3DRTYPE_INDEXBUFFER, buffer);
  }

  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE*) override {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Managed surfaces are refused, while scratch ones are accepted, the reverse of CreateTexture.
    // The usage is 0, so the surface can be locked but not made a render target.
    if (width == 0 || height == 0 || !IsColourFormat(format) || pool == D3DPOOL_MANAGED)
      return D3DERR_INVALIDCALL;
    auto* made = new Surface(this, nullptr);
    made->info = {made->Identity(), D3DRTYPE_SURFACE, pool, 0, format, 0, width, height, 1, 0, 0};
    Track(made);
    *surface = made;
    return D3D_OK;
  }

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    if (elements == nullptr || declaration == nullptr) return D3DERR_INVALIDCALL;
    auto* made = new RecDeclaration(this);
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
      // Stops a list without an end marker: 64 elements are accepted and a 65th is refused.
      if (made->elements.size() >= 64) {
        // Deleted directly, as it is not in the device's map yet and has no entry to remove.
        delete made;
        return D3DERR_INVALIDCALL;
      }
      made->elements.push_back(*e);
    }
    // Declarations are left out of Resources and of the Create log entries; LiveDeclarations
    // counts them.
    made->listed = false;
    Track(made);
    *declaration = made;
    return D3D_OK;
  }

  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
    return MakeShader<RecVertexShader>(function, "vs_", shader);
  }
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
    return MakeShader<RecPixelShader>(function, "ps_", shader);
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    // States are stored without checking the state or its value, so a test can read back exactly
    // what the program set.
    state_.renderStates[state] = value;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (value == nullptr) return D3DERR_INVALIDCALL;
    *value = RenderState(state);
    return D3D_OK;
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    if (sampler >= kStages) return D3DERR_INVALIDCALL;
    state_.samplers[sampler].values[type] = value;
    return D3D_OK;
  }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    if (sampler >= kStages || value == nullptr) return D3DERR_INVALIDCALL;
    *value = SamplerState(sampler, type);
    return D3D_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    D3DMATRIX* slot = TransformSlot(state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *slot = *matrix;
    return D3D_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    D3DMATRIX* slot = TransformSlot(state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
    // An empty viewport is refused, but its size is not compared with the target's.
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
      return D3DERR_INVALIDCALL;
    state_.viewport = *viewport;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
    if (viewport == nullptr) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
  }

  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    // The pointer is looked up by address and not followed, so an object of another device or one
    // already freed is refused. Null unbinds the stage.
    if (stage >= kStages || (texture != nullptr && !Owns(texture))) return D3DERR_INVALIDCALL;
    state_.textures[stage] = texture;
    return D3D_OK;
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                          UINT stride) override {
    // Stream 0 is the one stream this device has. A null buffer is allowed, and the offset and
    // stride are stored with it all the same.
    if (stream != 0 || (buffer != nullptr && !Owns(buffer))) return D3DERR_INVALIDCALL;
    state_.stream = buffer;
    state_.streamOffset = offset;
    state_.streamStride = stride;
    return D3D_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
    if (buffer != nullptr && !Owns(buffer)) return D3DERR_INVALIDCALL;
    state_.indices = buffer;
    return D3D_OK;
  }
  HRESULT SetFVF(DWORD fvf) override {
    state_.fvf = fvf;
    // A vertex format code and a declaration replace each other, so the later call decides.
    // SetFVF(0) therefore leaves neither set.
    state_.declaration = nullptr;
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    if (declaration != nullptr && !Owns(declaration)) return D3DERR_INVALIDCALL;
    state_.declaration = declaration;
    state_.fvf = 0;
    return D3D_OK;
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    if (shader != nullptr && !Owns(shader)) return D3DERR_INVALIDCALL;
    state_.vertexShader = shader;
    return D3D_OK;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    if (shader != nullptr && !Owns(shader)) return D3DERR_INVALIDCALL;
    state_.pixelShader = shader;
    return D3D_OK;
  }

  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
    if (stage >= kStages || texture == nullptr) return D3DERR_INVALIDCALL;
    return Hand(state_.textures[stage], texture);
  }
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                          UINT* stride) override {
    if (stream != 0 || buffer == nullptr || offset == nullptr || stride == nullptr)
      return D3DERR_INVALIDCALL;
    *offset = state_.streamOffset;
    *stride = state_.streamStride;
    return Hand(state_.stream, buffer);
  }
  HRESULT GetFVF(DWORD* fvf) override {
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
  }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override {
    if (declaration == nullptr) return D3DERR_INVALIDCALL;
    return Hand(state_.declaration, declaration);
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    return Hand(state_.vertexShader, shader);
  }
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    return Hand(state_.pixelShader, shader);
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override {
    RecordedCall call = NewCall(RecordedKind::Draw);
    call.primitive = type;
    call.startVertex = startVertex;
    call.primitiveCount = primitiveCount;
    call.stride = state_.streamStride;
    // The snapshot is taken before the checks, so a refused draw is logged with the state that led
    // to it.
    call.state = Snapshot();
    auto* buffer = static_cast<VertexBuffer*>(Find(state_.stream));
    UINT count = VertexCountOf(type, primitiveCount);
    // Widened to size_t before multiplying, so large counts do not wrap at 32 bits. With offset
    // 40, stride 20, start vertex 2 and 6 vertices, the bytes run from 80 up to 200, the end not
    // included.
    size_t begin = state_.streamOffset + size_t{startVertex} * state_.streamStride;
    size_t end = begin + size_t{count} * state_.streamStride;
    // Needs an open scene, at least one vertex, an unlocked buffer that holds the whole range, a
    // stride and some vertex format.
    bool valid = inScene_ && count > 0 && buffer != nullptr && buffer->locks == 0 &&
                 state_.streamStride > 0 && end <= buffer->bytes.size() && HasVertexFormat();
    if (valid) {
      // The bytes are copied, so the log keeps what was drawn even when the program refills the
      // buffer. A refused draw has no vertices in its entry.
      call.vertices.assign(buffer->bytes.begin() + begin, buffer->bytes.begin() + end);
    } else {
      call.result = D3DERR_INVALIDCALL;
    }
    return Log(std::move(call));
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                          UINT stride) override {
    RecordedCall call = NewCall(RecordedKind::DrawUP);
    call.primitive = type;
    call.primitiveCount = primitiveCount;
    call.stride = stride;
    // Taken before the stream is unbound below, so the entry still shows the buffer that was bound
    // at the call.
    call.state = Snapshot();
    UINT count = VertexCountOf(type, primitiveCount);
    bool valid = inScene_ && count > 0 && vertices != nullptr && stride > 0 && HasVertexFormat();
    if (valid) {
      const auto* bytes = static_cast<const uint8_t*>(vertices);
      call.vertices.assign(bytes, bytes + size_t{count} * stride);
    } else {
      call.result = D3DERR_INVALIDCALL;
    }
    // Drawing from memory leaves stream 0 unbound, as on the original device.
    state_.stream = nullptr;
    // A refused draw ends here as well, so the program has to call SetStreamSource again before
    // its next DrawPrimitive in both cases.
    state_.streamOffset = state_.streamStride = 0;
    return Log(std::move(call));
  }

  // RecordingDeviceControl.
  IDirect3DDevice9* Device() override { return this; }
  const std::vector<RecordedCall>& Log() const override { return log_; }
  void ClearLog() override { log_.clear(); }
  // The pointers lead into the log itself, so they hold only until it next grows or is cleared.
  std::vector<const RecordedCall*> Calls(RecordedKind kind) const override {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall& call : log_)
      if (call.kind == kind) found.push_back(&call);
    return found;
  }
  void ForceDeviceLoss(int lostChecks) override { loss_.Force(lostChecks); }
  bool IsLost() const override { return loss_.Lost(); }
  void FailBufferLocks(int count, int after) override {
    // Negative arguments count as zero, and a new call replaces what is left of an earlier one. A
    // count of 0 switches failures off.
    failingLocks_ = std::max(0, count);
    locksBeforeFailing_ = std::max(0, after);
  }
  int ResetCalls() const override { return resetCalls_; }
  int SuccessfulResets() const override { return successfulResets_; }
  D3DPRESENT_PARAMETERS PresentParams() const override { return params_; }

  DWORD RenderState(D3DRENDERSTATETYPE state) const override {
    auto it = state_.renderStates.find(state);
    // A state that has neither a default nor a set value reads as 0, and GetRenderState reports
    // the same.
    return it == state_.renderStates.end() ? 0 : it->second;
  }
  DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const override {
    if (sampler >= kStages) return 0;
    auto it = state_.samplers[sampler].values.find(type);
    return it == state_.samplers[sampler].values.end() ? 0 : it->second;
  }
  D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const override {
    // The cast is needed because TransformSlot returns a writable pointer for SetTransform; here
    // the matrix is copied out and nothing is changed.
    return *const_cast<RecDevice*>(this)->TransformSlot(state);
  }
  D3DVIEWPORT9 Viewport() const override { return state_.viewport; }
  IDirect3DBaseTexture9* Texture(DWORD stage) const override {
    return stage < kStages ? state_.textures[stage] : nullptr;
  }
  DWORD Fvf() const override { return state_.fvf; }
  IDirect3DVertexDeclaration9* Declaration() const override { return state_.declaration; }
  IDirect3DVertexShader9* VertexShader() const override { return state_.vertexShader; }
  IDirect3DPixelShader9* PixelShader() const override { return state_.pixelShader; }
  IDirect3DSurface9* RenderTarget(DWORD index) const override {
    return index == 0 ? state_.renderTarget : nullptr;
  }
  IDirect3DVertexBuffer9* StreamSource(UINT* offset, UINT* stride) const override {
    if (offset != nullptr) *offset = state_.streamOffset;
    if (stride != nullptr) *stride = state_.streamStride;
    return state_.stream;
  }
  bool InScene() const override { return inScene_; }

  std::vector<RecordedResource> Resources() const override {
    std::vector<RecordedResource> found;
    // The map is ordered by address, so the result does not follow the order of creation.
    for (const auto& [identity, object] : objects_) {
      if (!object->listed) continue;
      RecordedResource info = object->info;
      // The stored description does not follow the reference count, so the current one is filled
      // in for the caller.
      info.references = object->refs;
      found.push_back(info);
    }
    return found;
  }
  int LiveResources(D3DPOOL pool) const override {
    int count = 0;
    // Built on Resources, so level surfaces and the back buffer are not counted.
    for (const RecordedResource& r : Resources()) count += r.pool == pool ? 1 : 0;
    return count;
  }
  int LiveDeclarations() const override { return CountOf<RecDeclaration>(); }
  int LiveShaders() const override {
    return CountOf<RecVertexShader>() + CountOf<RecPixelShader>();
  }
  const std::vector<uint8_t>* Contents(const void* resource) const override {
    Tracked* object = Find(resource);
    // A texture is represented by its top level; the smaller ones have to be asked for through
    // their own surfaces.
    if (auto* texture = dynamic_cast<RecTexture*>(object)) object = texture->levels[0];
    if (auto* surface = dynamic_cast<Surface*>(object)) return &surface->bytes;
    if (auto* buffer = dynamic_cast<VertexBuffer*>(object)) return &buffer->bytes;
    if (auto* buffer = dynamic_cast<IndexBuffer*>(object)) return &buffer->bytes;
    // The back buffer is not in objects_, so Find misses it and it needs its own comparison.
    if (resource == backBuffer_) return &backBuffer_->bytes;
    return nullptr;
  }
  std::vector<D3DVERTEXELEMENT9> DeclarationElements(
      const IDirect3DVertexDeclaration9* declaration) const override {
    // Find gives null for an unknown address and the cast gives null for another kind of object;
    // both end in an empty list.
    auto* found = dynamic_cast<RecDeclaration*>(Find(declaration));
    return found != nullptr ? found->elements : std::vector<D3DVERTEXELEMENT9>{};
  }
  std::string ShaderEntry(const void* shader) const override {
    Tracked* object = Find(shader);
    if (auto* vs = dynamic_cast<RecVertexShader*>(object))
      return vs->code.file + ":" + vs->code.entryPoint;
    if (auto* ps = dynamic_cast<RecPixelShader*>(object))
      return ps->code.file + ":" + ps->code.entryPoint;
    return {};
  }

  // A constant stored through a table (told by the compile front end).
  void LogConstant(const ShaderConstantStore& store, std::string_view name) {
    RecordedCall call = NewCall(RecordedKind::SetConstant);
    call.name = name;
    auto it = store.values.find(name);
    // The values are copied as they are now, so setting the constant again does not change this
    // entry. A name missing from the store is logged without values.
    if (it != store.values.end()) call.values = it->second;
    call.shaderFile = store.file;
    call.entryPoint = store.entryPoint;
    Log(std::move(call));
  }

  void LogLock(const void* resource, UINT offset, UINT size, DWORD flags, HRESULT result) {
    RecordedCall call = NewCall(RecordedKind::Lock);
    call.resource = resource;
    call.offset = offset;
    call.size = size;
    call.flags = flags;
    call.result = result;
    Log(std::move(call));
  }

  void LogUnlock(const void* resource, HRESULT result) {
    RecordedCall call = NewCall(RecordedKind::Unlock);
    call.resource = resource;
    call.result = result;
    Log(std::move(call));
  }

  // Whether the buffer lock now being made is one that FailBufferLocks asked to fail.
  bool TakeLockFailure() {
    // After FailBufferLocks(2, 1) the first lock passes, the second and third fail, and the fourth
    // passes again.
    if (failingLocks_ == 0) return false;
    if (locksBeforeFailing_ > 0) {
      --locksBeforeFailing_;
      return false;
    }
    --failingLocks_;
    return true;
  }

  bool Owns(const void* object) const { return Find(object) != nullptr; }

 private:
  template <class T>
  int CountOf() const {
    int count = 0;
    for (const auto& entry : objects_) count += dynamic_cast<T*>(entry.second) != nullptr ? 1 : 0;
    return count;
  }

  HRESULT Log(RecordedCall call) {
    // Read before the call is moved into the log. Returning it lets a device method log and return
    // in one statement.
    HRESULT result = call.result;
    // At the limit of 1000000 entries the oldest 500000 are dropped in one go, so the cost of
    // moving the rest comes rarely and the newest calls are kept.
    if (log_.size() >= kLogLimit) log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back(std::move(call));
    return result;
  }

  void Track(Tracked* object) {
    // The object's info and its listed flag must be set before this, as they decide what is logged
    // here. Unlisted objects are registered without a log entry.
    objects_[object->Identity()] = object;
    if (!object->listed) return;
    RecordedCall call = NewCall(RecordedKind::Create);
    call.resource = object->Identity();
    call.created = object->info;
    call.created.references = object->refs;
    Log(std::move(call));
  }

  Tracked* Find(const void* identity) const {
    // The address serves only as a key and is not followed, so stale pointers can be asked about.
    // Null is answered at once, as unbound slots are passed in too.
    if (identity == nullptr) return nullptr;
    auto it = objects_.find(identity);
    return it == objects_.end() ? nullptr : it->second;
  }

  Surface* FindSurface(const void* identity) const {
    // The back buffer is kept outside objects_ and has to be compared first.
    if (identity != nullptr && identity == backBuffer_) return backBuffer_;
    return dynamic_cast<Surface*>(Find(identity));
  }

  static bool Inside(const RECT& r, const RecordedResource& info) {
    // Right and bottom are exclusive, and an empty rectangle is not inside. Negative corners fail
    // before the casts to UINT.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= info.width && static_cast<UINT>(r.bottom) <= info.height;
  }
  template <class T>
  HRESULT Hand(T* bound, T** out) {
    *out = bound;
    // The caller gets its own reference, as the getters of Direct3D do. An empty slot is still a
    // success and yields null.
    if (bound != nullptr) bound->AddRef();
    return D3D_OK;
  }

  bool HasVertexFormat() const {
    // A vertex shader alone is enough here, without a format code or a declaration.
    return state_.fvf != 0 || state_.declaration != nullptr || state_.vertexShader != nullptr;
  }

  D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state) {
    switch (state) {
      case D3DTS_WORLD:
        return &state_.world;
      case D3DTS_VIEW:
        return &state_.view;
      case D3DTS_PROJECTION:
        return &state_.projection;
    }
    // Other transforms have no slot, and SetTransform and GetTransform turn the null into an
    // invalid call.
    return nullptr;
  }

  RecordedDrawState Snapshot() const {
    RecordedDrawState s;
    // Objects are recorded by address, which identifies them but may outlive them. Sampler states
    // and the index buffer are not part of the snapshot.
    s.fvf = state_.fvf;
    s.declaration = state_.declaration;
    s.textures = state_.textures;
    s.renderTarget = state_.renderTarget;
    s.vertexShader = state_.vertexShader;
    s.pixelShader = state_.pixelShader;
    // Constants belong to the shader's code and change between draws, so their values are copied
    // here. With no shader bound, the lookup gives null and the list stays as it is.
    if (auto* vs = dynamic_cast<RecVertexShader*>(Find(state_.vertexShader)))
      if (vs->code.constants) s.vertexConstants = vs->code.constants->values;
    if (auto* ps = dynamic_cast<RecPixelShader*>(Find(state_.pixelShader)))
      if (ps->code.constants) s.pixelConstants = ps->code.constants->values;
    s.renderStates = state_.renderStates;
    s.world = state_.world;
    s.view = state_.view;
    s.projection = state_.projection;
    s.viewport = state_.viewport;
    s.streamBuffer = state_.stream;
    s.streamOffset = state_.streamOffset;
    s.streamStride = state_.streamStride;
    return s;
  }

  template <class Interface>
  HRESULT MakeBuffer(UINT length, DWORD usage, D3DFORMAT format, DWORD fvf, D3DPOOL pool,
                     D3DRESOURCETYPE type, Interface** out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    auto* made = new Buffer<Interface>(this);
    made->info = {made->Identity(), type, pool, usage, format, fvf, 0, 0, 0, length, 0};
    // The size is fixed from here on, and Lock takes the buffer's length from it.
    made->bytes.assign(length, 0);
    Track(made);
    *out = made;
    return D3D_OK;
  }

  template <class Made, class Interface>
  HRESULT MakeShader(const DWORD* function, const char* profilePrefix, Interface** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    const ShaderCode* code = ShaderCodeFrom(function);
    // rfind with position 0 tests for a prefix: a shader of profile "ps_2_0" handed to
    // CreateVertexShader does not start with "vs_" and is refused.
    if (code == nullptr || code->profile.rfind(profilePrefix, 0) != 0) return D3DERR_INVALIDCALL;
    auto* made = new Made(this);
    made->code = *code;
    made->listed = false;
    Track(made);
    *shader = made;
    return D3D_OK;
  }

  // True while the caller holds any default-pool resource, the back buffer included.
  bool DefaultPoolAlive() const {
    if (backBuffer_->refs > 0) return true;
    // Level surfaces are skipped as unlisted; a reference to one is a reference to its texture,
    // which is listed and found here.
    for (const auto& [identity, object] : objects_)
      if (object->listed && object->info.pool == D3DPOOL_DEFAULT) return true;
    return false;
  }

  void MakeSwapChain(const D3DPRESENT_PARAMETERS& params) {
    // The fallbacks below go into the device's copy, so zero sizes give 800x600 there and the
    // caller's structure stays untouched.
    params_ = params;
    if (params_.BackBufferWidth == 0) params_.BackBufferWidth = 800;
    if (params_.BackBufferHeight == 0) params_.BackBufferHeight = 600;
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The new buffer is made before the old one goes, so that it never has the old identity; a
    // reset only succeeds once nobody holds the old one.
    Surface* previous = backBuffer_;
    backBuffer_ = new Surface(this, nullptr);
    delete previous;
    backBuffer_->swapChain = true;
    // The device owns the buffer without counting itself. The count therefore tells just the
    // outside references, which DefaultPoolAlive and DeleteIfUnused rely on.
    backBuffer_->refs = 0;
    backBuffer_->listed = false;
    backBuffer_->info = {backBuffer_->Identity(),
                         D3DRTYPE_SURFACE,
                         D3DPOOL_DEFAULT,
                         D3DUSAGE_RENDERTARGET,
                         params_.BackBufferFormat,
                         0,
                         params_.BackBufferWidth,
                         params_.BackBufferHeight,
                         1,
                         0,
                         0};
    // Bindings hold no references, so they can be overwritten without releasing anything. This
    // comes after the new back buffer is made, which is bound as the target below.
    state_ = DeviceState{};
    state_.renderStates.clear();
    for (const RenderStateDefault& state :
         DefaultRenderStates(params_.EnableAutoDepthStencil, kMaxPointSize))
      state_.renderStates[state.state] = state.value;
    state_.renderTarget = backBuffer_;
    state_.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0, 1};
  }

  void Unbind(const void* identity) {
    // The same texture may be bound to several stages, so the loop does not stop at the first
    // match. An address left behind could later match a new object placed there.
    for (auto& texture : state_.textures)
      if (texture == identity) texture = nullptr;
    if (state_.stream == identity) state_.stream = nullptr;
    if (state_.indices == identity) state_.indices = nullptr;
    if (state_.declaration == identity) state_.declaration = nullptr;
    if (state_.vertexShader == identity) state_.vertexShader = nullptr;
    if (state_.pixelShader == identity) state_.pixelShader = nullptr;
    if (state_.renderTarget == identity) state_.renderTarget = nullptr;
  }

  void DeleteIfUnused() {
    // The device goes when its own count, its objects and the outside references to the back
    // buffer are all gone. Callers must not touch a member afterwards.
    if (refs_ > 0 || !objects_.empty() || backBuffer_->refs > 0) return;
    delete this;
  }

  ULONG refs_ = 1;
  D3DPRESENT_PARAMETERS params_ = {};
  UINT maxTextureSize_ = gMaxTextureSize;
  DeviceState state_;
  // Owned by the device and replaced by a successful Reset; not null once the constructor has run.
  Surface* backBuffer_ = nullptr;
  // Tracked objects and texture levels by the address the program knows them under. Forget removes
  // an entry just before the object is freed.
  std::map<const void*, Tracked*> objects_;
  std::vector<RecordedCall> log_;
  DeviceLoss loss_;
  bool inScene_ = false;
  int resetCalls_ = 0;
  int successfulResets_ = 0;
  int failingLocks_ = 0;
  int locksBeforeFailing_ = 0;
};

void Forget(RecDevice* device, Tracked* object) {
  device->Forget(object);
}

HRESULT Surface::GetDevice(IDirect3DDevice9** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

HRESULT RecTexture::GetDevice(IDirect3DDevice9** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

template <class Interface>
HRESULT Buffer<Interface>::GetDevice(IDirect3DDevice9** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  this->device->AddRef();
  *out = this->device;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  HRESULT result = D3D_OK;
  UINT bpp = BytesPerPixel(info.format);
  // Render targets, the back buffer, formats without a known size and a surface already locked are
  // refused.
  if (locked == nullptr || (info.usage & D3DUSAGE_RENDERTARGET) || swapChain || bpp == 0 ||
      locks_ > 0) {
    result = D3DERR_INVALIDCALL;
  } else if (rect != nullptr &&
             (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
              rect->top >= rect->bottom || static_cast<UINT>(rect->right) > info.width ||
              static_cast<UINT>(rect->bottom) > info.height)) {
    result = D3DERR_INVALIDCALL;
  }
  // A lock of a texture level is logged under the texture, the object that Resources lists.
  const void* identity = container_ != nullptr ? container_->Identity() : Identity();
  device->LogLock(identity, 0, 0, flags, result);
  if (FAILED(result)) return result;
  // Pixels are made after the checks, so a refused lock allocates nothing. They start out as zero
  // and are kept for later locks.
  if (bytes.empty()) bytes.assign(size_t{info.width} * info.height * bpp, 0);
  int pitch = static_cast<int>(info.width * bpp);
  // With 64 pixels of 4 bytes the pitch is 256, so left 3 and top 2 start at 2 * 256 + 3 * 4 =
  // 524.
  size_t start = rect == nullptr ? 0 : size_t(rect->top) * pitch + size_t(rect->left) * bpp;
  locked->Pitch = pitch;
  locked->pBits = bytes.data() + start;
  ++locks_;
  return D3D_OK;
}

template <class Interface>
HRESULT Buffer<Interface>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  UINT length = static_cast<UINT>(bytes.size());
  // Size 0 means up to the end of the buffer, whatever the offset.
  UINT end = size == 0 ? length : offset + size;
  // The last test catches a sum that wraps at 32 bits: offset 100 with size 4294967295 gives an
  // end of 99, below the offset, and is refused.
  bool valid = data != nullptr && offset <= length && end <= length && end >= offset;
  // Discarding the old contents is allowed only for buffers made with the dynamic usage.
  if ((flags & D3DLOCK_DISCARD) && !(this->info.usage & D3DUSAGE_DYNAMIC)) valid = false;
  // Asked last, so a lock that is invalid anyway does not use up one of the requested failures.
  if (valid && this->device->TakeLockFailure()) valid = false;
  HRESULT result = valid ? D3D_OK : D3DERR_INVALIDCALL;
  this->device->LogLock(this->Identity(), offset, size, flags, result);
  if (!valid) {
    if (data != nullptr) *data = nullptr;
    return result;
  }
  *data = bytes.data() + offset;
  ++locks;
  return D3D_OK;
}

template <class Interface>
HRESULT Buffer<Interface>::Unlock() {
  HRESULT result = locks == 0 ? D3DERR_INVALIDCALL : D3D_OK;
  // A refused unlock leaves the count at zero but is logged all the same.
  if (SUCCEEDED(result)) --locks;
  this->device->LogUnlock(this->Identity(), result);
  return result;
}

class RecordingDirect3D : public IDirect3D9 {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr) return D3DERR_INVALIDCALL;
    *mode = gDisplayMode;
    return D3D_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Checked after the device pointer, so a call with a null pointer does not use up the
    // requested failure, while one with bad parameters does.
    if (gFailNextCreateDevice) {
      gFailNextCreateDevice = false;
      return D3DERR_NOTAVAILABLE;
    }
    if (adapter != D3DADAPTER_DEFAULT || params == nullptr) return D3DERR_INVALIDCALL;
    *device = new RecDevice(*params);
    return D3D_OK;
  }

 private:
  ULONG refs_ = 1;
};

class RecordingBackend : public D3D9Backend {
 public:
  IDirect3D9* Create() override {
    if (gFailNextDirect3DCreate) {
      gFailNextDirect3DCreate = false;
      return nullptr;
    }
    return new RecordingDirect3D;
  }
  bool CompileShader(const ShaderCode& code, std::string* errors) override {
    std::string problem;
    // Nothing is compiled: a shader passes if its profile is one of these two and its source
    // defines the entry point as a void function.
    if (code.profile != "vs_2_0" && code.profile != "ps_2_0")
      problem = "unknown profile \"" + code.profile + "\"";
    else if (!DefinesVoidFunction(code.source, code.entryPoint))
      problem = "entry point \"" + code.entryPoint + "\" not found";
    if (problem.empty()) return true;
    if (errors != nullptr) *errors = code.file + ": " + problem;
    return false;
  }
  void ConstantSet(IDirect3DDevice9* device, const ShaderConstantStore& store,
                   std::string_view name) override {
    // Constants are logged for the newest device alone. Device() gives the Direct3D face of the
    // object, so that like pointers are compared.
    if (gLastDevice != nullptr && gLastDevice->Device() == device)
      gLastDevice->LogConstant(store, name);
  }
};

}  // namespace

RecordingDeviceControl* RecordingDevice() {
  // Null before the first device is made and after the newest one is released; an older device
  // that is still alive does not take its place.
  return gLastDevice;
}

void FailNextDirect3DCreate() {
  gFailNextDirect3DCreate = true;
}
void FailNextCreateDevice() {
  gFailNextCreateDevice = true;
}
void SetRecordingDisplayMode(const D3DDISPLAYMODE& mode) {
  gDisplayMode = mode;
}
void SetRecordingMaxTextureSize(UINT size) {
  gMaxTextureSize = size;
}

void UseRecordingDevice() {
  // Static, so the pointer handed over stays valid after this function returns, and calling it
  // again selects the same object.
  static RecordingBackend backend;
  SelectD3D9Backend(&backend);
}
