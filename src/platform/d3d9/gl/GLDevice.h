// The OpenGL device and its resources, behind the Direct3D 9 interfaces.
//
// Storage convention: row r of every Direct3D image (texture, surface, render target) is row r of
// its GL texture, so Direct3D texture coordinates, viewports and rectangles apply to GL as they
// are. Drawing into a target therefore negates clip-space y; Present flips the image once more
// when it copies the back buffer into the window.
//
// Bindings (textures, stream, render target, shaders) are weak: a resource that dies unbinds
// itself, so only the game's own references keep default-pool resources alive and block Reset.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/DeviceRules.h"
#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/GL.h"
#include "platform/d3d9/gl/GLDeferredDepth.h"
#include "platform/d3d9/gl/GLShaderCache.h"
#include "platform/d3d9/gl/OpenGLDevice.h"

namespace gl9 {

constexpr int kStages = 8;
// The flexible-vertex-format bit of a per-vertex point size.
constexpr DWORD kFvfPointSize = 0x020;

class GLDevice;
class GLTexture;

// What every device resource shares: the owning device (one reference held) and its pool.
class GLResourceBase {
 public:
  GLResourceBase(GLDevice* device, D3DPOOL pool);
  virtual ~GLResourceBase();
  GLDevice* Device() const { return device_; }
  D3DPOOL Pool() const { return pool_; }

 private:
  GLDevice* device_;
  D3DPOOL pool_;
};

// A device resource with its own reference count, behind one of the Direct3D interfaces.
template <class Interface>
class GLResource : public Interface, public GLResourceBase {
 public:
  GLResource(GLDevice* device, D3DPOOL pool) : GLResourceBase(device, pool) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override;

 private:
  ULONG refs_ = 1;
};

// What a draw that overwrites the pixels it reaches (no blending) depends on: drawn again with the
// same inputs into a target that nothing has touched since, it cannot change the target, and the
// device leaves it out (the bloom's data chain draws the unchanging glow texture every frame).
struct DrawInputs {
  uint64_t vertexShader = 0, pixelShader = 0;  // shader serials; 0 for the fixed-function stages
  std::vector<float> constants;                // both shaders' constants, each by size then values
  std::array<DWORD, 256> renderStates{};
  std::array<DWORD, 5 * kStages> samplers{};
  std::array<const void*, kStages> textures{};
  std::array<uint64_t, kStages> textureStamps{};  // content stamps of the bound textures
  D3DVIEWPORT9 viewport{};
  D3DMATRIX world{}, view{}, projection{};
  uint32_t layout = 0;
  D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
  UINT stride = 0;
  std::vector<uint8_t> vertices;

  bool operator==(const DrawInputs& other) const;
};

// A 2-D image. Three kinds: the back buffer (owned by the device; its references only count),
// a level of a texture (references are the texture's), an off-screen plain surface.
class GLSurface : public IDirect3DSurface9 {
 public:
  enum class Kind { BackBuffer, TextureLevel, Plain };

  GLSurface(GLDevice* device, Kind kind, GLTexture* parent, UINT level, UINT width, UINT height,
            D3DFORMAT format, DWORD usage, D3DPOOL pool);
  ~GLSurface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  Kind kind() const { return kind_; }
  GLTexture* Parent() const { return parent_; }  // a level's texture
  GLDevice* Owner() const { return device_; }
  UINT width() const { return width_; }
  UINT height() const { return height_; }
  D3DFORMAT format() const { return format_; }
  bool IsRenderTarget() const;
  // The GL texture holding the pixels (the parent's for a level).
  GLuint GLTextureName() const;
  UINT level() const { return level_; }
  // The framebuffer that draws into this surface (made on first use; render targets only).
  GLuint Framebuffer();
  // Back buffer only: references held outside the device.
  ULONG ExternalReferences() const { return refs_; }
  // Back buffer only: new storage of a size and format (no references may be held).
  void Recreate(UINT width, UINT height, D3DFORMAT format);
  // The framebuffer depends on the device's depth buffer; forget it when that is remade.
  void DropFramebuffer();
  // When its pixels last changed, on the device's count of writes.
  uint64_t ContentStamp() const;
  void MarkWritten(uint64_t stamp);
  // Whether a draw with these inputs repeats the last draw into this surface, with nothing
  // written into it since.
  bool Repeats(const DrawInputs& inputs) const {
    return lastDrawStamp_ != 0 && lastDrawStamp_ == ContentStamp() && lastDraw_ == inputs;
  }
  // Marks the surface written by an overwriting draw and keeps a copy of its inputs (in storage
  // of its own, which the same draw next frame fits again).
  void KeepLastDraw(const DrawInputs& inputs, uint64_t stamp) {
    MarkWritten(stamp);
    lastDraw_ = inputs;
    lastDrawStamp_ = stamp;
  }

 private:
  void CreatePlainStorage();

  GLDevice* device_;
  Kind kind_;
  GLTexture* parent_;
  UINT level_;
  UINT width_, height_;
  D3DFORMAT format_;
  DWORD usage_;
  D3DPOOL pool_;
  ULONG refs_ = 0;
  GLuint texture_ = 0;  // own storage (back buffer, plain surface)
  GLuint framebuffer_ = 0;
  std::vector<uint8_t> pixels_;  // CPU copy of a plain surface
  RECT lockedRect_{};
  bool locked_ = false;
  uint64_t stamp_ = 0;  // own storage only; a level's is its texture's
  DrawInputs lastDraw_;
  uint64_t lastDrawStamp_ = 0;  // 0: no overwriting draw is the last write
};

class GLTexture : public GLResource<IDirect3DTexture9> {
 public:
  GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
  ~GLTexture() override;

  DWORD GetLevelCount() override { return levels_; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  GLuint name() const { return texture_; }
  DWORD usage() const { return usage_; }
  D3DFORMAT format() const { return format_; }
  UINT LevelWidth(UINT level) const;
  UINT LevelHeight(UINT level) const;
  // The surface of a level (made on first use; the texture's references count for it).
  GLSurface* LevelSurface(UINT level);
  // When any level's pixels last changed, on the device's count of writes.
  uint64_t contentStamp() const { return stamp_; }
  void MarkWritten(uint64_t stamp) { stamp_ = stamp; }

 private:
  UINT width_, height_, levels_;
  DWORD usage_;
  D3DFORMAT format_;
  GLuint texture_ = 0;
  std::vector<std::unique_ptr<GLSurface>> surfaces_;
  std::vector<std::vector<uint8_t>> shadow_;  // CPU copies of lockable levels
  std::vector<RECT> lockedRects_;
  std::vector<bool> locked_;
  uint64_t stamp_ = 0;
};

// The GL buffer objects behind a vertex or index buffer: a ring of storages, one of which draws
// read now. A discarding lock moves on to the next storage in the ring, the one retired longest
// ago, when no draw still to be carried out reads it (it was retired in a frame whose fence has
// signalled); otherwise it adds a storage to the ring, up to kStorages, and only beyond that has
// the driver give the next one fresh storage (orphaning). So a buffer settles on about twice as
// many storages as it is discarded in a frame, instead of a new driver allocation at each lock,
// and a discard never hands out storage the renderer may still read.
class GLBufferStorage {
 public:
  GLBufferStorage(GLDevice* device, UINT length, DWORD usage);
  ~GLBufferStorage();
  GLBufferStorage(const GLBufferStorage&) = delete;
  GLBufferStorage& operator=(const GLBufferStorage&) = delete;
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  // The GL buffer that draws read now.
  GLuint name() const { return storages_[current_].buffer; }
  // Whether a GL buffer is one of this buffer's storages.
  bool Holds(GLuint buffer) const;
  UINT length() const { return length_; }
  int storageCount() const { return count_; }

 private:
  // A particle system drawn in many small batches discards its buffer about ten times a frame.
  static constexpr int kStorages = 32;
  struct Storage {
    GLuint buffer = 0;
    uint64_t retiredFrame = 0;  // the frame in which draws last read it
  };
  // Makes a storage the current one for a discarding lock.
  void Discard();
  GLuint MakeStorage();

  GLDevice* device_;
  UINT length_;
  DWORD usage_;
  std::array<Storage, kStorages> storages_{};
  int count_ = 0;
  int current_ = 0;
  bool mapped_ = false;
};

// Vertices or indices (format: the index size; unknown for vertices).
template <class Interface>
class GLBuffer : public GLResource<Interface> {
 public:
  GLBuffer(GLDevice* device, UINT length, DWORD usage, D3DPOOL pool, D3DFORMAT format)
      : GLResource<Interface>(device, pool), storage_(device, length, usage), format_(format) {}
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return storage_.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }
  const GLBufferStorage& storage() const { return storage_; }
  D3DFORMAT format() const { return format_; }

 private:
  GLBufferStorage storage_;
  D3DFORMAT format_;
};

using GLVertexBuffer = GLBuffer<IDirect3DVertexBuffer9>;
using GLIndexBuffer = GLBuffer<IDirect3DIndexBuffer9>;

// One vertex input as GL takes it.
struct VertexAttribute {
  GLuint location;
  GLint size;  // components, or GL_BGRA for a D3DCOLOR
  GLenum type;
  GLboolean normalised;
  UINT offset;
};

// How the vertices of stream 0 are laid out: from a flexible vertex format or a declaration.
struct VertexLayout {
  uint32_t id = 0;  // unique per layout, for the attribute-setup cache
  std::vector<VertexAttribute> attributes;
  bool pretransformed = false;  // XYZRHW: screen pixels
  bool hasPointSize = false;
  UINT fvfStride = 0;  // the natural stride of an FVF layout
};

class GLVertexDeclaration : public IDirect3DVertexDeclaration9 {
 public:
  GLVertexDeclaration(GLDevice* device, VertexLayout layout);
  ~GLVertexDeclaration() override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  const VertexLayout& layout() const { return layout_; }

 private:
  GLDevice* device_;
  ULONG refs_ = 1;
  VertexLayout layout_;
};

// A vertex or pixel shader: a compiled stage shared by every shader made from the same text, and
// the constants its table sets.
class GLShader : public IDirect3DVertexShader9, public IDirect3DPixelShader9 {
 public:
  GLShader(GLDevice* device, ShaderStage* stage, std::shared_ptr<ShaderConstantStore> constants);
  ~GLShader() override;
  // The game makes and releases a shader every frame (its final pass): the memory of released
  // shaders is kept for the next ones rather than returned to the heap.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  ShaderStage* stage() const { return stage_; }
  const ShaderConstantStore* constants() const { return constants_.get(); }
  uint64_t serial() const { return serial_; }
  // Whether its text can discard pixels (so that a draw may leave some of its pixels unwritten).
  bool mayDiscard() const { return mayDiscard_; }

 private:
  GLDevice* device_;
  ULONG refs_ = 1;
  ShaderStage* stage_;
  std::shared_ptr<ShaderConstantStore> constants_;
  uint64_t serial_;
  bool mayDiscard_;
};

// The GL state last set, so that each draw changes only what differs.
struct GLStateShadow {
  GLuint framebuffer = ~0u;
  std::array<GLint, 4> viewport{-1, -1, -1, -1};
  GLuint program = ~0u;
  GLuint vertexArray = ~0u;
  int blend = -1;
  GLenum blendSource = 0, blendDest = 0;
  int depthTest = -1;
  GLenum depthFunc = 0;
  int depthMask = -1;
  int cull = -1;
  GLenum cullFace = 0;
  int scissor = -1;
  std::array<GLuint, kStages> textures{};
  std::array<GLuint, kStages> samplers{};
  GLenum activeUnit = 0;
  GLuint copyBuffer = ~0u;
};

class GLDirect3D9;

class GLDevice : public IDirect3DDevice9 {
 public:
  GLDevice(GLDirect3D9* parent, SDL_Window* window, void* context,
           const D3DPRESENT_PARAMETERS& params);
  ~GLDevice() override;

  // Sets up GL objects and the swap chain; false when the context cannot serve.
  bool Initialise();

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                  const void* dirtyRegion) override;
  HRESULT Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                          UINT* stride) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                          UINT stride) override;

  // --- for the resources, the backend and the test hooks ---
  // Makes this device's context current; false when its window is gone (nothing may be drawn or
  // deleted then).
  bool MakeCurrent();
  void ResourceCreated(D3DPOOL pool);
  void ResourceDestroyed(D3DPOOL pool);
  void Forget(GLTexture* texture);
  void Forget(GLSurface* surface);
  void Forget(const GLBufferStorage* buffer);
  void Forget(GLVertexDeclaration* declaration);
  void Forget(GLShader* shader);
  void ForceLoss(int lostReports);
  // The presentation parameters as the device filled them in (sizes, format).
  void CopyPresentation(D3DPRESENT_PARAMETERS* params) const { *params = params_; }
  bool ReadPixels(GLSurface* surface, std::vector<float>* rgba);
  void Finish();
  OpenGLObjectCounts Counts() const;
  // Clears the colour of the bound framebuffer.
  void ClearBound(float r, float g, float b, float a);
  GLuint depthBuffer() const { return depthBuffer_; }
  ShaderCache& shaders() { return *shaderCache_; }
  // Compiles and link-checks game shader code (the backend's shader check).
  bool CheckShader(const ShaderCode& code, std::string* errors);
  uint32_t NewLayoutId() { return ++lastLayoutId_; }
  // The next value of the count of writes into surfaces and textures (never 0).
  uint64_t NextStamp() { return ++contentClock_; }
  const OpenGLDrawShortcuts& shortcuts() const { return shortcuts_; }
  // Buffer binding points used for locking, so that the drawing bindings stay untouched.
  void BindCopyBuffer(GLuint buffer);
  // The frame being drawn (Present ends it), and whether every command of an earlier frame has
  // been carried out (a fence at the end of each frame tells).
  uint64_t FrameNumber() const { return frameNumber_; }
  bool FrameComplete(uint64_t frame);
  // Bind a texture on a unit through the state shadow.
  void BindTextureUnit(int unit, GLuint texture);
  void BindFramebuffer(GLuint framebuffer);
  int liveObjects[4] = {0, 0, 0, 0};  // shaders, programs, textures, buffers

 private:
  void ApplyPresentation();
  void ResetState();
  bool LostCondition();
  void UpdateLoss();
  const VertexLayout* CurrentLayout();
  const VertexLayout& FvfLayout(DWORD fvf);
  bool PrepareDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout, GLuint buffer, UINT offset,
                   UINT stride, const DeferredDepth::Draw& depth);
  // The draw as the depth model sees it; vertices are given for a draw from memory.
  DeferredDepth::Draw DepthDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout,
                                const void* vertices, UINT stride, UINT count) const;
  void ApplyDepth(const DeferredDepth::Draw& draw);
  // Colour clears of whole targets wait until the target is drawn into or read (Apply), and are
  // dropped when a copy covers the whole target first.
  void SetPendingClear(GLSurface* target, const std::array<float, 4>& rgba);
  void DropPendingClear(const GLSurface* target);
  void ApplyPendingClear(GLSurface* target);
  // Those of the target and of every texture bound, before a draw.
  void ApplyPendingClears(const GLSurface* target);
  // Whether the strip of four screen-pixel corners is culled by the cull mode in force.
  bool QuadCulled(const float x[4], const float y[4]) const;
  // Whether the draw's depth test and writes need no GL: depth off, or the depth model has taken
  // the draw in.
  bool DepthSettledWithoutGL(const DeferredDepth::Draw& draw);
  // Carries out a draw that copies stage 0's texels one to one onto the whole target as a copy
  // of the image; false (nothing done) when the draw is not such a copy.
  bool DrawAsTexelCopy(D3DPRIMITIVETYPE type, const void* vertices, UINT stride, UINT count);
  void GatherDrawInputs(D3DPRIMITIVETYPE type, const VertexLayout& layout, const void* vertices,
                        UINT stride, UINT count, DrawInputs* inputs) const;
  // Writes what the depth model holds into GL's depth buffer.
  void MaterialiseDepth();
  void ApplyRenderStates();
  void ApplySamplers();
  void ApplyViewport();
  void UploadProgramUniforms(LinkedProgram& program, const VertexLayout& layout);
  HRESULT CreateShader(const DWORD* function, bool pixel, GLShader** shader);
  void SetViewportRect(GLint x, GLint y, GLint width, GLint height);
  void UploadConstants(LinkedProgram& program, const GLShader* shader, bool pixel);
  void SetBlend(bool on, GLenum source, GLenum dest);
  void SetDepth(bool test, GLenum func, bool write);
  // Depth writes on or off; clears need them on.
  void SetDepthWrites(bool on);
  void SetCull(bool on, GLenum face);
  DWORD* SamplerField(DWORD sampler, D3DSAMPLERSTATETYPE type);
  void SetScissor(bool on);
  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vertexArray);
  void CopyQuad(GLSurface* source, const RECT& sourceRect, GLSurface* dest, const RECT& destRect,
                bool linear);
  // Fences the commands of the frame being drawn and starts the next.
  void EndFrame();
  float FloatState(D3DRENDERSTATETYPE state) const;

  GLDirect3D9* parent_;
  SDL_Window* window_;
  uint32_t windowId_;
  void* context_;
  ULONG refs_ = 1;
  D3DPRESENT_PARAMETERS params_;
  DeviceLoss loss_;
  bool focusSeen_ = false;
  // Desktop full-screen: whether the window covers the display, and what it was before.
  bool inScene_ = false;

  std::unique_ptr<GLSurface> backBuffer_;
  GLuint depthBuffer_ = 0;
  DeferredDepth depth_;
  std::unique_ptr<ShaderCache> shaderCache_;
  int liveDefaultResources_ = 0;
  UINT maxTextureSize_ = 0;  // GL_MAX_TEXTURE_SIZE

  // Direct3D state.
  std::array<DWORD, 256> renderStates_{};
  struct Sampler {
    DWORD minFilter, magFilter, mipFilter, addressU, addressV;
    bool dirty;
  };
  std::array<Sampler, kStages> samplerStates_{};
  std::array<GLuint, kStages> samplerObjects_{};
  GLuint copySamplers_[2] = {0, 0};  // point and linear, clamped: StretchRect
  D3DMATRIX world_{}, view_{}, projection_{};
  uint64_t transformVersion_ = 1;
  D3DVIEWPORT9 viewport_{};
  uint64_t viewportVersion_ = 1;
  bool viewportDirty_ = true;
  std::array<GLTexture*, kStages> textures_{};
  GLVertexBuffer* stream_ = nullptr;
  UINT streamOffset_ = 0, streamStride_ = 0;
  GLIndexBuffer* indices_ = nullptr;
  DWORD fvf_ = 0;
  GLVertexDeclaration* declaration_ = nullptr;
  GLShader* vertexShader_ = nullptr;
  GLShader* pixelShader_ = nullptr;
  GLSurface* renderTarget_ = nullptr;
  bool renderStatesDirty_ = true;
  uint64_t pointStateVersion_ = 1;

  // GL objects and caches.
  GLStateShadow gl_;
  GLuint vertexArray_ = 0;
  GLuint copyVertexArray_ = 0;
  struct AttributeSetup {
    uint32_t layoutId = 0;
    GLuint buffer = 0;
    UINT offset = 0, stride = 0;
    uint32_t enabledMask = 0;
  } attributes_;
  GLuint streamBuffer_ = 0;  // DrawPrimitiveUP's ring
  UINT streamBufferSize_ = 0;
  UINT streamBufferUsed_ = 0;
  std::map<DWORD, VertexLayout> fvfLayouts_;
  uint32_t lastLayoutId_ = 0;
  GLuint copyProgram_ = 0;
  GLint copyRectLocation_ = -1;
  LinkedProgram* lastProgram_ = nullptr;
  const VertexLayout* fvfLayout_ = nullptr;
  bool samplersDirty_ = true;
  float maxPointSize_ = 64.0f;
  D3DMATRIX worldView_{};
  uint64_t worldViewVersion_ = 0;
  std::vector<float> constantScratch_;
  uint64_t contentClock_ = 0;
  OpenGLDrawShortcuts shortcuts_;
  DrawInputs drawInputs_;
  struct PendingClear {
    GLSurface* target;
    std::array<float, 4> rgba;
  };
  std::vector<PendingClear> pendingClears_;  // the current draw's, kept by its target once drawn
  float depthRange_[2] = {0.0f, 1.0f};
  // The fences at the ends of the last kFrameFences frames; frame f's is in slot f % kFrameFences.
  // Present waits (up to kFrameWaitNs) until no more than kFramesAhead frames are being drawn.
  static constexpr uint64_t kFrameFences = 4;
  static constexpr uint64_t kFramesAhead = 2;
  static constexpr GLuint64 kFrameWaitNs = 1000000000;
  std::array<GLsync, kFrameFences> frameFences_{};
  uint64_t frameNumber_ = 1;
  uint64_t completedFrame_ = 0;
};

template <class Interface>
HRESULT GLResource<Interface>::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  Device()->AddRef();
  *device = Device();
  return D3D_OK;
}

}  // namespace gl9
