#include "platform/d3d9/gl/GLDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Letterbox.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/gl/GLDirect3D9.h"
#include "platform/d3d9/gl/GLEnums.h"
#include "platform/d3d9/gl/GLFormats.h"

namespace gl9 {
namespace {

GLDevice* gCurrentDevice = nullptr;
uint64_t gLastShaderSerial = 0;

constexpr UINT kStreamRingBytes = 1u << 20;

// The copy that StretchRect draws: a quad over the whole viewport sampling a source rectangle.
const char* kCopyVertex = R"(#version 330 core
uniform vec4 uSourceRect;  // u0, v0, u1, v1
out vec2 vTex0;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vTex0 = mix(uSourceRect.xy, uSourceRect.zw, corner);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* kCopyPixel = R"(#version 330 core
in vec2 vTex0;
uniform sampler2D s0;
out vec4 outColour;
void main() { outColour = texture(s0, vTex0); }
)";

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Float `index` of vertex `vertex` of vertices in memory.
float VertexFloat(const void* vertices, UINT stride, UINT vertex, UINT index) {
  float value;
  std::memcpy(&value,
              static_cast<const uint8_t*>(vertices) + vertex * stride + index * sizeof(float),
              sizeof value);
  return value;
}

bool IsPointState(D3DRENDERSTATETYPE state) {
  return state == D3DRS_POINTSIZE || state == D3DRS_POINTSIZE_MIN || state == D3DRS_POINTSIZE_MAX ||
         state == D3DRS_POINTSCALEENABLE || state == D3DRS_POINTSCALE_A ||
         state == D3DRS_POINTSCALE_B || state == D3DRS_POINTSCALE_C;
}

GLuint BuildProgram(const char* vertex, const char* pixel) {
  auto compile = [](GLenum type, const char* text) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, vertex), ps = compile(GL_FRAGMENT_SHADER, pixel);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glBindFragDataLocation(program, 0, "outColour");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(ps);
  return program;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resources

GLResourceBase::GLResourceBase(GLDevice* device, D3DPOOL pool) : device_(device), pool_(pool) {
  device_->AddRef();
  device_->ResourceCreated(pool_);
}

GLResourceBase::~GLResourceBase() {
  device_->ResourceDestroyed(pool_);
  device_->Release();
}

GLVertexDeclaration::GLVertexDeclaration(GLDevice* device, VertexLayout layout)
    : device_(device), layout_(std::move(layout)) {
  device_->AddRef();
}

GLVertexDeclaration::~GLVertexDeclaration() {
  device_->Forget(this);
  device_->Release();
}

ULONG GLVertexDeclaration::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

GLShader::GLShader(GLDevice* device, ShaderStage* stage,
                   std::shared_ptr<ShaderConstantStore> constants)
    : device_(device),
      stage_(stage),
      constants_(std::move(constants)),
      serial_(++gLastShaderSerial),
      mayDiscard_(stage->key.find("discard") != std::string::npos) {
  device_->AddRef();
}

GLShader::~GLShader() {
  device_->Forget(this);
  if (device_->MakeCurrent()) device_->shaders().Release(stage_);
  device_->Release();
}

namespace {
// Released shaders' memory, linked through the blocks themselves. Shaders are made and released
// on the thread that draws, as every device call is.
struct FreeShaderBlock {
  FreeShaderBlock* next;
};
FreeShaderBlock* gFreeShaderBlocks = nullptr;
int gFreeShaderBlockCount = 0;
constexpr int kKeptShaderBlocks = 8;
}  // namespace

void* GLShader::operator new(size_t size) {
  if (size != sizeof(GLShader) || gFreeShaderBlocks == nullptr) return ::operator new(size);
  FreeShaderBlock* block = gFreeShaderBlocks;
  gFreeShaderBlocks = block->next;
  --gFreeShaderBlockCount;
  return block;
}

void GLShader::operator delete(void* block, size_t size) {
  if (size != sizeof(GLShader) || gFreeShaderBlockCount >= kKeptShaderBlocks) {
    ::operator delete(block);
    return;
  }
  gFreeShaderBlocks = new (block) FreeShaderBlock{gFreeShaderBlocks};
  ++gFreeShaderBlockCount;
}

ULONG GLShader::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------------------------
// Life of the device

GLDevice::GLDevice(GLDirect3D9* parent, SDL_Window* window, void* context,
                   const D3DPRESENT_PARAMETERS& params)
    : parent_(parent),
      window_(window),
      windowId_(SDL_GetWindowID(window)),
      context_(context),
      params_(params) {
  parent_->AddRef();
  gCurrentDevice = this;
  RegisterDevice(this);
}

GLDevice::~GLDevice() {
  UnregisterDevice(this);
  bool alive = MakeCurrent();
  backBuffer_.reset();
  shaderCache_.reset();
  if (alive) {
    glDeleteRenderbuffers(1, &depthBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteVertexArrays(1, &copyVertexArray_);
    glDeleteSamplers(kStages, samplerObjects_.data());
    glDeleteSamplers(2, copySamplers_);
    glDeleteBuffers(1, &streamBuffer_);
    glDeleteProgram(copyProgram_);
    for (GLsync fence : frameFences_)
      if (fence != nullptr) glDeleteSync(fence);
  }
  if (gCurrentDevice == this) {
    if (alive) SDL_GL_MakeCurrent(window_, nullptr);
    gCurrentDevice = nullptr;
  }
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  parent_->Release();
}

bool GLDevice::Initialise() {
  if (!MakeCurrent()) return false;
  // Errors that the context's creation left behind are not ours.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
  }
  // The frame loop paces itself; waiting for the display as well would halve the rate whenever
  // a frame misses the blank.
  SDL_GL_SetSwapInterval(0);
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  maxTextureSize_ = static_cast<UINT>(std::max(maxTextureSize, 0));
  glGenVertexArrays(1, &vertexArray_);
  glGenVertexArrays(1, &copyVertexArray_);
  glGenSamplers(kStages, samplerObjects_.data());
  for (int unit = 0; unit < kStages; ++unit) {
    glBindSampler(static_cast<GLuint>(unit), samplerObjects_[unit]);
    gl_.samplers[unit] = samplerObjects_[unit];
  }
  glGenSamplers(2, copySamplers_);
  for (int i = 0; i < 2; ++i) {
    GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(copySamplers_[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(copySamplers_[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(copySamplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(copySamplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glGenBuffers(1, &streamBuffer_);
  streamBufferSize_ = kStreamRingBytes;
  BindCopyBuffer(streamBuffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, streamBufferSize_, nullptr, GL_STREAM_DRAW);

  copyProgram_ = BuildProgram(kCopyVertex, kCopyPixel);
  GLint linked = GL_FALSE;
  glGetProgramiv(copyProgram_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) return false;
  copyRectLocation_ = glGetUniformLocation(copyProgram_, "uSourceRect");
  UseProgram(copyProgram_);
  glUniform1i(glGetUniformLocation(copyProgram_, "s0"), 0);

  shaderCache_ = std::make_unique<ShaderCache>();
  shaderCache_->PrelinkFixed();
  gl_.program = ~0u;

  glEnable(GL_PROGRAM_POINT_SIZE);
  // Sprite coordinates start at the top of the point as the target stores it (its first row).
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  // Vertices without a colour are white; GL keeps this value for a disabled attribute array.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  GLfloat pointRange[2] = {1.0f, 64.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
  maxPointSize_ = pointRange[1];

  glGenRenderbuffers(1, &depthBuffer_);
  backBuffer_ =
      std::make_unique<GLSurface>(this, GLSurface::Kind::BackBuffer, nullptr, 0, 0, 0,
                                  D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  ApplyPresentation();
  ResetState();
  return glGetError() == GL_NO_ERROR;
}

ULONG GLDevice::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool GLDevice::MakeCurrent() {
  if (gCurrentDevice == this && SDL_GL_GetCurrentContext() == context_) return true;
  if (SDL_GetWindowFromID(windowId_) != window_) return false;
  if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0) return false;
  gCurrentDevice = this;
  return true;
}

void GLDevice::ApplyPresentation() {
  if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    params_.BackBufferWidth = w > 0 ? static_cast<UINT>(w) : kBackBufferWidth;
    params_.BackBufferHeight = h > 0 ? static_cast<UINT>(h) : kBackBufferHeight;
  }
  if (FormatFor(params_.BackBufferFormat).internalFormat == 0 ||
      params_.BackBufferFormat == D3DFMT_A32B32G32R32F ||
      params_.BackBufferFormat == D3DFMT_G32R32F)
    params_.BackBufferFormat = D3DFMT_X8R8G8B8;

  // The window side moves the window; the device only says which mode it presents in.
  if (params_.Windowed)
    UncoverDisplay(window_);
  else
    CoverDisplay(window_);
  focusSeen_ = false;

  DropPendingClear(backBuffer_.get());
  backBuffer_->Recreate(params_.BackBufferWidth, params_.BackBufferHeight,
                        params_.BackBufferFormat);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8,
                        static_cast<GLsizei>(params_.BackBufferWidth),
                        static_cast<GLsizei>(params_.BackBufferHeight));
  BindFramebuffer(backBuffer_->Framebuffer());
  SetScissor(false);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  SetDepth(gl_.depthTest == 1, gl_.depthFunc ? gl_.depthFunc : GL_LEQUAL, true);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  depth_.Reset(static_cast<int>(params_.BackBufferWidth),
               static_cast<int>(params_.BackBufferHeight));
}

void GLDevice::ResetState() {
  renderStates_.fill(0);
  for (const RenderStateDefault& state :
       DefaultRenderStates(params_.EnableAutoDepthStencil, maxPointSize_))
    renderStates_[state.state] = state.value;
  renderStatesDirty_ = true;
  ++pointStateVersion_;
  for (Sampler& sampler : samplerStates_)
    sampler = {kDefaultSampler.minFilter, kDefaultSampler.magFilter, kDefaultSampler.mipFilter,
               kDefaultSampler.addressU,  kDefaultSampler.addressV,  true};
  samplersDirty_ = true;
  world_ = view_ = projection_ = kDefaultTransform;
  ++transformVersion_;
  textures_.fill(nullptr);
  stream_ = nullptr;
  streamOffset_ = streamStride_ = 0;
  indices_ = nullptr;
  fvf_ = 0;
  fvfLayout_ = nullptr;
  declaration_ = nullptr;
  vertexShader_ = pixelShader_ = nullptr;
  renderTarget_ = backBuffer_.get();
  viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
  viewportDirty_ = true;
  ++viewportVersion_;
}

void GLDevice::ResourceCreated(D3DPOOL pool) {
  if (pool == D3DPOOL_DEFAULT) ++liveDefaultResources_;
}

void GLDevice::ResourceDestroyed(D3DPOOL pool) {
  if (pool == D3DPOOL_DEFAULT) --liveDefaultResources_;
}

// ---------------------------------------------------------------------------------------------
// Weak bindings: a dying resource leaves every slot it is in.

void GLDevice::Forget(GLTexture* texture) {
  for (GLTexture*& bound : textures_)
    if (bound == texture) bound = nullptr;
  for (GLuint& name : gl_.textures)
    if (name == texture->name()) name = 0;  // GL unbinds a deleted texture itself
}

void GLDevice::Forget(GLSurface* surface) {
  DropPendingClear(surface);
  if (renderTarget_ == surface && surface != backBuffer_.get()) {
    renderTarget_ = backBuffer_.get();
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    viewportDirty_ = true;
    ++viewportVersion_;
  }
  GLuint name = surface->kind() == GLSurface::Kind::TextureLevel ? 0 : surface->GLTextureName();
  if (name != 0)
    for (GLuint& bound : gl_.textures)
      if (bound == name) bound = 0;
  gl_.framebuffer = ~0u;
}

void GLDevice::Forget(const GLBufferStorage* buffer) {
  if (stream_ != nullptr && &stream_->storage() == buffer) stream_ = nullptr;
  if (indices_ != nullptr && &indices_->storage() == buffer) indices_ = nullptr;
  if (buffer->Holds(attributes_.buffer)) attributes_ = {};
  if (buffer->Holds(gl_.copyBuffer)) gl_.copyBuffer = 0;
}

void GLDevice::Forget(GLVertexDeclaration* declaration) {
  if (declaration_ == declaration) declaration_ = nullptr;
}

void GLDevice::Forget(GLShader* shader) {
  if (vertexShader_ == shader) vertexShader_ = nullptr;
  if (pixelShader_ == shader) pixelShader_ = nullptr;
  // Releasing a stage may drop programs linked with it.
  lastProgram_ = nullptr;
  gl_.program = ~0u;
}

// ---------------------------------------------------------------------------------------------
// Loss and reset

bool GLDevice::LostCondition() {
  Uint32 flags = SDL_GetWindowFlags(window_);
  if (flags & SDL_WINDOW_MINIMIZED) return true;
  if (!params_.Windowed) {
    // Full-screen loses the device when the focus goes away; a window that has not had the focus
    // yet since the mode was set (as at start, or without a window manager) has not lost it.
    if (flags & SDL_WINDOW_INPUT_FOCUS)
      focusSeen_ = true;
    else if (focusSeen_)
      return true;
  }
  return false;
}

void GLDevice::UpdateLoss() {
  loss_.Update(LostCondition());
}

void GLDevice::ForceLoss(int lostReports) {
  loss_.Force(lostReports);
}

HRESULT GLDevice::TestCooperativeLevel() {
  return loss_.TestCooperativeLevel(LostCondition());
}

HRESULT GLDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  if (params == nullptr) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_DEVICELOST;
  HRESULT allowed = loss_.CheckReset(
      LostCondition(), liveDefaultResources_ > 0 || backBuffer_->ExternalReferences() > 0);
  if (FAILED(allowed)) return allowed;
  params_ = *params;
  ApplyPresentation();
  ResetState();
  params->BackBufferWidth = params_.BackBufferWidth;
  params->BackBufferHeight = params_.BackBufferHeight;
  params->BackBufferFormat = params_.BackBufferFormat;
  loss_.ResetDone();
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Frame

HRESULT GLDevice::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT GLDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  if (!MakeCurrent()) return D3DERR_DEVICELOST;
  UpdateLoss();
  if (loss_.Lost()) return D3DERR_DEVICELOST;
  ApplyPendingClear(backBuffer_.get());
  int windowWidth = 0, windowHeight = 0;
  SDL_GL_GetDrawableSize(window_, &windowWidth, &windowHeight);
  Letterbox box = LetterboxFor(windowWidth, windowHeight);
  GLuint source = backBuffer_->Framebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl_.framebuffer = ~0u;
  SetScissor(false);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The back buffer's first row is the picture's top: the copy turns it upright for the window.
  GLint top = windowHeight - box.y;
  bool exact = box.width == static_cast<int>(backBuffer_->width()) &&
               box.height == static_cast<int>(backBuffer_->height());
  glBlitFramebuffer(0, 0, static_cast<GLint>(backBuffer_->width()),
                    static_cast<GLint>(backBuffer_->height()), box.x, top, box.x + box.width,
                    top - box.height, GL_COLOR_BUFFER_BIT, exact ? GL_NEAREST : GL_LINEAR);
  EndFrame();
  SDL_GL_SwapWindow(window_);
  return D3D_OK;
}

void GLDevice::EndFrame() {
  GLsync& fence = frameFences_[frameNumber_ % kFrameFences];
  if (fence != nullptr) glDeleteSync(fence);
  fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // the fence is on its way: later checks need not flush the frame being drawn
  // As a Direct3D device does, the caller runs at most a few frames ahead of the drawing: a
  // window's present waits for its frame anyway, an off-screen one would not.
  if (frameNumber_ > kFramesAhead) {
    uint64_t waited = frameNumber_ - kFramesAhead;
    if (waited > completedFrame_) {
      GLenum state = glClientWaitSync(frameFences_[waited % kFrameFences], 0, kFrameWaitNs);
      if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) completedFrame_ = waited;
    }
  }
  ++frameNumber_;
}

bool GLDevice::FrameComplete(uint64_t frame) {
  if (frame <= completedFrame_) return true;
  if (frame >= frameNumber_) return false;  // still being drawn: its fence comes at its end
  // Fences signal in the order they were made: for a frame older than every fence kept, the
  // oldest kept one stands for it.
  uint64_t oldestKept = frameNumber_ > kFrameFences ? frameNumber_ - kFrameFences : 1;
  uint64_t fenced = std::max(frame, oldestKept);
  GLsync fence = frameFences_[fenced % kFrameFences];
  if (fence == nullptr) return false;
  GLenum state = glClientWaitSync(fence, 0, 0);
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
  completedFrame_ = fenced;
  return true;
}

void GLDevice::ClearBound(float r, float g, float b, float a) {
  SetScissor(false);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

HRESULT GLDevice::Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  if (loss_.Lost()) return D3D_OK;
  UINT targetWidth = renderTarget_->width(), targetHeight = renderTarget_->height();
  std::array<float, 4> rgba{((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                            (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f};
  // A colour clear of the whole target waits until something draws into or reads the target,
  // and is dropped when a copy overwrites the whole target first (the back buffer: cleared at
  // the start of a frame, then covered by the final copy).
  bool wholeTarget = (rectCount == 0 || rects == nullptr) && viewport_.X == 0 && viewport_.Y == 0 &&
                     viewport_.Width >= targetWidth && viewport_.Height >= targetHeight;
  if ((flags & D3DCLEAR_TARGET) && wholeTarget) {
    SetPendingClear(renderTarget_, rgba);
    flags &= ~D3DCLEAR_TARGET;
    renderTarget_->MarkWritten(NextStamp());
  } else if (flags & D3DCLEAR_TARGET) {
    ApplyPendingClear(renderTarget_);
  }
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    bits |= GL_COLOR_BUFFER_BIT;
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    // A clear of the whole viewport goes to the depth model; GL clears only what it cannot take.
    bool inGL = true;
    if (rectCount == 0 || rects == nullptr) {
      LONG right = std::min<LONG>(static_cast<LONG>(viewport_.X + viewport_.Width),
                                  static_cast<LONG>(renderTarget_->width()));
      LONG bottom = std::min<LONG>(static_cast<LONG>(viewport_.Y + viewport_.Height),
                                   static_cast<LONG>(renderTarget_->height()));
      inGL = !depth_.Clear({static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
                            static_cast<int>(right), static_cast<int>(bottom), z});
    }
    if (inGL) {
      if (depth_.Deferred()) MaterialiseDepth();
      bits |= GL_DEPTH_BUFFER_BIT;
      glClearDepth(z);
      SetDepthWrites(true);
    }
  }
  if (flags & D3DCLEAR_STENCIL) {
    bits |= GL_STENCIL_BUFFER_BIT;
    glClearStencil(static_cast<GLint>(stencil));
  }
  if (bits == 0) return D3D_OK;
  renderTarget_->MarkWritten(NextStamp());
  BindFramebuffer(renderTarget_->Framebuffer());
  // Clear fills the viewport, or the given rectangles within it.
  auto scissorTo = [&](LONG left, LONG top, LONG right, LONG bottom) {
    left = std::max<LONG>(left, static_cast<LONG>(viewport_.X));
    top = std::max<LONG>(top, static_cast<LONG>(viewport_.Y));
    right = std::min<LONG>(right, static_cast<LONG>(viewport_.X + viewport_.Width));
    bottom = std::min<LONG>(bottom, static_cast<LONG>(viewport_.Y + viewport_.Height));
    if (right <= left || bottom <= top) return false;
    bool whole = left == 0 && top == 0 && static_cast<UINT>(right) >= targetWidth &&
                 static_cast<UINT>(bottom) >= targetHeight;
    SetScissor(!whole);
    if (!whole) glScissor(left, top, right - left, bottom - top);
    return true;
  };
  if (rectCount == 0 || rects == nullptr) {
    if (scissorTo(0, 0, static_cast<LONG>(targetWidth), static_cast<LONG>(targetHeight)))
      glClear(bits);
  } else {
    const LONG* r = static_cast<const LONG*>(rects);  // x1, y1, x2, y2 per rectangle
    for (DWORD i = 0; i < rectCount; ++i, r += 4)
      if (scissorTo(r[0], r[1], r[2], r[3])) glClear(bits);
  }
  SetScissor(false);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Surfaces and targets

HRESULT GLDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) {
  if (surface == nullptr || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *surface = backBuffer_.get();
  return D3D_OK;
}

HRESULT GLDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (surface == nullptr || index != 0) return D3DERR_INVALIDCALL;
  renderTarget_->AddRef();
  *surface = renderTarget_;
  return D3D_OK;
}

HRESULT GLDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index != 0 || surface == nullptr) return D3DERR_INVALIDCALL;
  auto* target = static_cast<GLSurface*>(surface);
  if (target->Owner() != this || !target->IsRenderTarget()) return D3DERR_INVALIDCALL;
  renderTarget_ = target;
  viewport_ = {0, 0, target->width(), target->height(), 0.0f, 1.0f};
  viewportDirty_ = true;
  ++viewportVersion_;
  return D3D_OK;
}

HRESULT GLDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* dest, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE filter) {
  if (source == nullptr || dest == nullptr || source == dest) return D3DERR_INVALIDCALL;
  auto* from = static_cast<GLSurface*>(source);
  auto* to = static_cast<GLSurface*>(dest);
  if (from->Owner() != this || to->Owner() != this || !to->IsRenderTarget())
    return D3DERR_INVALIDCALL;
  RECT sr = sourceRect
                ? *sourceRect
                : RECT{0, 0, static_cast<LONG>(from->width()), static_cast<LONG>(from->height())};
  RECT dr = destRect ? *destRect
                     : RECT{0, 0, static_cast<LONG>(to->width()), static_cast<LONG>(to->height())};
  auto inside = [](const RECT& r, GLSurface* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= s->width() && static_cast<UINT>(r.bottom) <= s->height();
  };
  if (!inside(sr, from) || !inside(dr, to)) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  if (loss_.Lost()) return D3D_OK;
  ApplyPendingClear(from);
  ApplyPendingClear(to);
  CopyQuad(from, sr, to, dr, filter == D3DTEXF_LINEAR);
  to->MarkWritten(NextStamp());
  return D3D_OK;
}

void GLDevice::CopyQuad(GLSurface* source, const RECT& sr, GLSurface* dest, const RECT& dr,
                        bool linear) {
  BindFramebuffer(dest->Framebuffer());
  SetViewportRect(dr.left, dr.top, dr.right - dr.left, dr.bottom - dr.top);
  viewportDirty_ = true;
  SetBlend(false, gl_.blendSource, gl_.blendDest);
  SetDepth(false, gl_.depthFunc ? gl_.depthFunc : GL_LEQUAL, gl_.depthMask == 1);
  SetCull(false, gl_.cullFace ? gl_.cullFace : GL_BACK);
  SetScissor(false);
  renderStatesDirty_ = true;
  UseProgram(copyProgram_);
  float w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
  glUniform4f(copyRectLocation_, sr.left / w, sr.top / h, sr.right / w, sr.bottom / h);
  BindTextureUnit(0, source->GLTextureName());
  glBindSampler(0, copySamplers_[linear ? 1 : 0]);
  BindVertexArray(copyVertexArray_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindSampler(0, samplerObjects_[0]);
}

// ---------------------------------------------------------------------------------------------
// Resource creation

HRESULT GLDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = {maxTextureSize_, maxTextureSize_};
  return D3D_OK;
}

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (width == 0 || height == 0 || width > maxTextureSize_ || height > maxTextureSize_ ||
      FormatFor(format).internalFormat == 0)
    return D3DERR_INVALIDCALL;
  bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  if (renderTarget && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  UINT fullChain = 1;
  for (UINT size = std::max(width, height); size > 1; size >>= 1) ++fullChain;
  if (levels == 0 || levels > fullChain) levels = fullChain;
  if (renderTarget) levels = 1;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  *texture = new GLTexture(this, width, height, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || !MakeCurrent()) return D3DERR_INVALIDCALL;
  *buffer = new GLVertexBuffer(this, length, usage, pool, D3DFMT_UNKNOWN);
  return D3D_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || !MakeCurrent())
    return D3DERR_INVALIDCALL;
  *buffer = new GLIndexBuffer(this, length, usage, pool, format);
  return D3D_OK;
}

HRESULT GLDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** surface, HANDLE*) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || FormatFor(format).internalFormat == 0 ||
      pool == D3DPOOL_MANAGED || !MakeCurrent())
    return D3DERR_INVALIDCALL;
  *surface =
      new GLSurface(this, GLSurface::Kind::Plain, nullptr, 0, width, height, format, 0, pool);
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) {
  if (elements == nullptr || declaration == nullptr) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  VertexLayout layout;
  for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
    if (e->Stream != 0) return D3DERR_INVALIDCALL;
    VertexAttribute attribute{0, 0, GL_FLOAT, GL_FALSE, e->Offset};
    switch (e->Type) {
      case D3DDECLTYPE_FLOAT1:
        attribute.size = 1;
        break;
      case D3DDECLTYPE_FLOAT2:
        attribute.size = 2;
        break;
      case D3DDECLTYPE_FLOAT3:
        attribute.size = 3;
        break;
      case D3DDECLTYPE_FLOAT4:
        attribute.size = 4;
        break;
      case D3DDECLTYPE_D3DCOLOR:
        attribute.size = GL_BGRA;
        attribute.type = GL_UNSIGNED_BYTE;
        attribute.normalised = GL_TRUE;
        break;
      default:
        return D3DERR_INVALIDCALL;
    }
    switch (e->Usage) {
      case D3DDECLUSAGE_POSITION:
        if (e->UsageIndex != 0) return D3DERR_INVALIDCALL;
        attribute.location = 0;
        break;
      case D3DDECLUSAGE_COLOR:
        if (e->UsageIndex != 0) return D3DERR_INVALIDCALL;
        attribute.location = 1;
        break;
      case D3DDECLUSAGE_PSIZE:
        attribute.location = 2;
        layout.hasPointSize = true;
        break;
      case D3DDECLUSAGE_TEXCOORD:
        if (e->UsageIndex > 7) return D3DERR_INVALIDCALL;
        attribute.location = 3u + e->UsageIndex;
        break;
      default:
        return D3DERR_INVALIDCALL;
    }
    layout.attributes.push_back(attribute);
  }
  layout.id = NewLayoutId();
  *declaration = new GLVertexDeclaration(this, std::move(layout));
  return D3D_OK;
}

HRESULT GLDevice::CreateShader(const DWORD* function, bool pixel, GLShader** shader) {
  *shader = nullptr;
  const ShaderCode* code = ShaderCodeFrom(function);
  if (code == nullptr) return D3DERR_INVALIDCALL;
  if (code->profile.compare(0, 2, pixel ? "ps" : "vs") != 0) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  ShaderStage* stage =
      shaderCache_->Acquire(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, code->source);
  if (!stage->ok) {
    std::fprintf(stderr, "graphics: %s (%s) does not compile: %s\n", code->file.c_str(),
                 code->entryPoint.c_str(), stage->log.c_str());
    shaderCache_->Release(stage);
    lastProgram_ = nullptr;
    gl_.program = ~0u;
    return D3DERR_INVALIDCALL;
  }
  *shader = new GLShader(this, stage, code->constants);
  shaderCache_->PrelinkWithLive(stage);
  gl_.program = ~0u;
  return D3D_OK;
}

bool GLDevice::CheckShader(const ShaderCode& code, std::string* errors) {
  if (!MakeCurrent()) {
    if (errors != nullptr) *errors = "the graphics device's window is gone";
    return false;
  }
  GLenum type = code.profile.compare(0, 2, "ps") == 0 ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
  bool ok = shaderCache_->Check(type, code.source, errors);
  // The check may have dropped idle stages and the programs linked with them.
  lastProgram_ = nullptr;
  gl_.program = ~0u;
  return ok;
}

HRESULT GLDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  GLShader* made = nullptr;
  HRESULT result = CreateShader(function, false, &made);
  *shader = made;
  return result;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  GLShader* made = nullptr;
  HRESULT result = CreateShader(function, true, &made);
  *shader = made;
  return result;
}

// ---------------------------------------------------------------------------------------------
// State

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= renderStates_.size()) return D3DERR_INVALIDCALL;
  if (renderStates_[state] == value) return D3D_OK;
  renderStates_[state] = value;
  renderStatesDirty_ = true;
  if (IsPointState(state)) ++pointStateVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (value == nullptr || state >= renderStates_.size()) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

DWORD* GLDevice::SamplerField(DWORD sampler, D3DSAMPLERSTATETYPE type) {
  if (sampler >= kStages) return nullptr;
  Sampler& s = samplerStates_[sampler];
  switch (type) {
    case D3DSAMP_ADDRESSU:
      return &s.addressU;
    case D3DSAMP_ADDRESSV:
      return &s.addressV;
    case D3DSAMP_MAGFILTER:
      return &s.magFilter;
    case D3DSAMP_MINFILTER:
      return &s.minFilter;
    case D3DSAMP_MIPFILTER:
      return &s.mipFilter;
  }
  return nullptr;
}

HRESULT GLDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  DWORD* field = SamplerField(sampler, type);
  if (field == nullptr) return D3DERR_INVALIDCALL;
  if (*field != value) {
    *field = value;
    samplerStates_[sampler].dirty = true;
    samplersDirty_ = true;
  }
  return D3D_OK;
}

HRESULT GLDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  DWORD* field = SamplerField(sampler, type);
  if (field == nullptr || value == nullptr) return D3DERR_INVALIDCALL;
  *value = *field;
  return D3D_OK;
}

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      world_ = *matrix;
      break;
    case D3DTS_VIEW:
      view_ = *matrix;
      break;
    case D3DTS_PROJECTION:
      projection_ = *matrix;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  ++transformVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      *matrix = world_;
      break;
    case D3DTS_VIEW:
      *matrix = view_;
      break;
    case D3DTS_PROJECTION:
      *matrix = projection_;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
    return D3DERR_INVALIDCALL;
  viewport_ = *viewport;
  viewportDirty_ = true;
  ++viewportVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT GLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  auto* t = static_cast<GLTexture*>(texture);
  if (t != nullptr && t->Device() != this) return D3DERR_INVALIDCALL;
  textures_[stage] = t;
  return D3D_OK;
}

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  auto* b = static_cast<GLVertexBuffer*>(buffer);
  if (b != nullptr && b->Device() != this) return D3DERR_INVALIDCALL;
  stream_ = b;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* b = static_cast<GLIndexBuffer*>(buffer);
  if (b != nullptr && b->Device() != this) return D3DERR_INVALIDCALL;
  indices_ = b;
  return D3D_OK;
}

HRESULT GLDevice::SetFVF(DWORD fvf) {
  fvf_ = fvf;
  fvfLayout_ = fvf != 0 ? &FvfLayout(fvf) : nullptr;
  declaration_ = nullptr;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  declaration_ = static_cast<GLVertexDeclaration*>(declaration);
  fvf_ = 0;
  fvfLayout_ = nullptr;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  vertexShader_ = static_cast<GLShader*>(shader);
  return D3D_OK;
}

HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  pixelShader_ = static_cast<GLShader*>(shader);
  return D3D_OK;
}

HRESULT GLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (texture == nullptr || stage >= kStages) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture != nullptr) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                  UINT* stride) {
  if (buffer == nullptr || stream != 0) return D3DERR_INVALIDCALL;
  *buffer = stream_;
  if (stream_ != nullptr) stream_->AddRef();
  if (offset != nullptr) *offset = streamOffset_;
  if (stride != nullptr) *stride = streamStride_;
  return D3D_OK;
}

HRESULT GLDevice::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT GLDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  if (declaration == nullptr) return D3DERR_INVALIDCALL;
  *declaration = declaration_;
  if (declaration_ != nullptr) declaration_->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = vertexShader_;
  if (vertexShader_ != nullptr) vertexShader_->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = pixelShader_;
  if (pixelShader_ != nullptr) pixelShader_->AddRef();
  return D3D_OK;
}

const VertexLayout& GLDevice::FvfLayout(DWORD fvf) {
  auto found = fvfLayouts_.find(fvf);
  if (found != fvfLayouts_.end()) return found->second;
  VertexLayout layout;
  UINT offset = 0;
  if (fvf & D3DFVF_XYZRHW) {
    layout.attributes.push_back({0, 4, GL_FLOAT, GL_FALSE, offset});
    layout.pretransformed = true;
    offset += 16;
  } else if (fvf & D3DFVF_XYZ) {
    layout.attributes.push_back({0, 3, GL_FLOAT, GL_FALSE, offset});
    offset += 12;
  }
  if (fvf & kFvfPointSize) {
    layout.attributes.push_back({2, 1, GL_FLOAT, GL_FALSE, offset});
    layout.hasPointSize = true;
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout.attributes.push_back({1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset});
    offset += 4;
  }
  if (fvf & D3DFVF_TEX1) {
    layout.attributes.push_back({3, 2, GL_FLOAT, GL_FALSE, offset});
    offset += 8;
  }
  layout.fvfStride = offset;
  layout.id = NewLayoutId();
  return fvfLayouts_.emplace(fvf, std::move(layout)).first->second;
}

const VertexLayout* GLDevice::CurrentLayout() {
  if (declaration_ != nullptr) return &declaration_->layout();
  return fvfLayout_;
}

float GLDevice::FloatState(D3DRENDERSTATETYPE state) const {
  float value;
  std::memcpy(&value, &renderStates_[state], sizeof value);
  return value;
}

// ---------------------------------------------------------------------------------------------
// GL state through the shadow

void GLDevice::BindFramebuffer(GLuint framebuffer) {
  if (gl_.framebuffer == framebuffer) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_.framebuffer = framebuffer;
}

void GLDevice::BindCopyBuffer(GLuint buffer) {
  if (gl_.copyBuffer == buffer) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
  gl_.copyBuffer = buffer;
}

void GLDevice::BindTextureUnit(int unit, GLuint texture) {
  if (gl_.textures[unit] == texture) return;
  GLenum wanted = GL_TEXTURE0 + static_cast<GLenum>(unit);
  if (gl_.activeUnit != wanted) {
    glActiveTexture(wanted);
    gl_.activeUnit = wanted;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  gl_.textures[unit] = texture;
}

void GLDevice::SetViewportRect(GLint x, GLint y, GLint width, GLint height) {
  std::array<GLint, 4> wanted{x, y, width, height};
  if (gl_.viewport == wanted) return;
  glViewport(x, y, width, height);
  gl_.viewport = wanted;
}

void GLDevice::SetBlend(bool on, GLenum source, GLenum dest) {
  if (gl_.blend != static_cast<int>(on)) {
    if (on)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    gl_.blend = on;
  }
  if (on && (gl_.blendSource != source || gl_.blendDest != dest)) {
    glBlendFunc(source, dest);
    gl_.blendSource = source;
    gl_.blendDest = dest;
  }
}

void GLDevice::SetDepth(bool test, GLenum func, bool write) {
  if (gl_.depthTest != static_cast<int>(test)) {
    if (test)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    gl_.depthTest = test;
  }
  if (test && gl_.depthFunc != func) {
    glDepthFunc(func);
    gl_.depthFunc = func;
  }
  SetDepthWrites(write);
}

void GLDevice::SetDepthWrites(bool on) {
  if (gl_.depthMask == static_cast<int>(on)) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  gl_.depthMask = on;
}

void GLDevice::SetCull(bool on, GLenum face) {
  if (gl_.cull != static_cast<int>(on)) {
    if (on)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    gl_.cull = on;
  }
  if (on && gl_.cullFace != face) {
    glCullFace(face);
    gl_.cullFace = face;
  }
}

void GLDevice::SetScissor(bool on) {
  if (gl_.scissor == static_cast<int>(on)) return;
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  gl_.scissor = on;
}

void GLDevice::UseProgram(GLuint program) {
  if (gl_.program == program) return;
  glUseProgram(program);
  gl_.program = program;
}

void GLDevice::BindVertexArray(GLuint vertexArray) {
  if (gl_.vertexArray == vertexArray) return;
  glBindVertexArray(vertexArray);
  gl_.vertexArray = vertexArray;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void GLDevice::ApplyRenderStates() {
  renderStatesDirty_ = false;
  SetBlend(renderStates_[D3DRS_ALPHABLENDENABLE] != 0, BlendFactor(renderStates_[D3DRS_SRCBLEND]),
           BlendFactor(renderStates_[D3DRS_DESTBLEND]));
  // Targets keep Direct3D's screen coordinates, so Direct3D's clockwise is GL's
  // counter-clockwise: culling Direct3D's counter-clockwise faces culls GL's back faces.
  switch (renderStates_[D3DRS_CULLMODE]) {
    case D3DCULL_NONE:
      SetCull(false, GL_BACK);
      break;
    case D3DCULL_CW:
      SetCull(true, GL_FRONT);
      break;
    default:
      SetCull(true, GL_BACK);
      break;
  }
  SetScissor(false);
}

void GLDevice::ApplySamplers() {
  samplersDirty_ = false;
  for (int unit = 0; unit < kStages; ++unit) {
    Sampler& s = samplerStates_[unit];
    if (!s.dirty) continue;
    s.dirty = false;
    bool minLinear = s.minFilter == D3DTEXF_LINEAR;
    GLint minFilter;
    switch (s.mipFilter) {
      case D3DTEXF_POINT:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        break;
      case D3DTEXF_LINEAR:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
      default:
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        break;
    }
    auto wrap = [](DWORD address) {
      return static_cast<GLint>(address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    };
    GLuint sampler = samplerObjects_[unit];
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        s.magFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s.addressU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s.addressV));
  }
}

void GLDevice::ApplyViewport() {
  viewportDirty_ = false;
  SetViewportRect(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                  static_cast<GLint>(viewport_.Width), static_cast<GLint>(viewport_.Height));
  if (depthRange_[0] != viewport_.MinZ || depthRange_[1] != viewport_.MaxZ) {
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    depthRange_[0] = viewport_.MinZ;
    depthRange_[1] = viewport_.MaxZ;
  }
}

void GLDevice::UploadProgramUniforms(LinkedProgram& program, const VertexLayout& layout) {
  if (program.worldView >= 0 && program.transformVersion != transformVersion_) {
    program.transformVersion = transformVersion_;
    if (worldViewVersion_ != transformVersion_) {
      worldView_ = Multiply(world_, view_);
      worldViewVersion_ = transformVersion_;
    }
    // A row-major Direct3D matrix read as column-major is its transpose, so the shader's
    // M * v equals Direct3D's v * M.
    glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &worldView_.m[0][0]);
    if (program.projection >= 0)
      glUniformMatrix4fv(program.projection, 1, GL_FALSE, &projection_.m[0][0]);
  }
  int fromVertex = layout.hasPointSize ? 1 : 0;
  if (program.pointSize >= 0 &&
      (program.pointVersion != pointStateVersion_ || program.pointSizeFromVertex != fromVertex)) {
    program.pointVersion = pointStateVersion_;
    program.pointSizeFromVertex = fromVertex;
    float maxSize = std::min(FloatState(D3DRS_POINTSIZE_MAX), maxPointSize_);
    glUniform4f(program.pointSize, FloatState(D3DRS_POINTSIZE), FloatState(D3DRS_POINTSIZE_MIN),
                maxSize, static_cast<float>(fromVertex));
    if (program.pointScale >= 0)
      glUniform4f(program.pointScale, FloatState(D3DRS_POINTSCALE_A),
                  FloatState(D3DRS_POINTSCALE_B), FloatState(D3DRS_POINTSCALE_C),
                  renderStates_[D3DRS_POINTSCALEENABLE] ? 1.0f : 0.0f);
  }
  if (program.viewport >= 0 && program.viewportVersion != viewportVersion_) {
    program.viewportVersion = viewportVersion_;
    glUniform4f(program.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
  }
  UploadConstants(program, vertexShader_, false);
  UploadConstants(program, pixelShader_, true);
}

void GLDevice::UploadConstants(LinkedProgram& program, const GLShader* shader, bool pixel) {
  if (shader == nullptr || shader->constants() == nullptr) return;
  const ShaderConstantStore& store = *shader->constants();
  uint64_t& serial = pixel ? program.pixelSerial : program.vertexSerial;
  uint64_t& version = pixel ? program.pixelVersion : program.vertexVersion;
  if (serial == shader->serial() && version == store.version) return;
  serial = shader->serial();
  version = store.version;
  for (const auto& [name, values] : store.values) {
    auto found = program.uniforms.find(name);
    if (found == program.uniforms.end() || values.empty()) continue;
    const UniformInfo& u = found->second;
    int components;
    switch (u.type) {
      case GL_FLOAT:
        components = 1;
        break;
      case GL_FLOAT_VEC2:
        components = 2;
        break;
      case GL_FLOAT_VEC3:
        components = 3;
        break;
      case GL_FLOAT_VEC4:
        components = 4;
        break;
      case GL_FLOAT_MAT4:
        components = 16;
        break;
      default:
        continue;
    }
    // A value shorter than the uniform fills what it covers; the rest of a partial element is 0.
    GLsizei elements = static_cast<GLsizei>(std::min<size_t>(
        static_cast<size_t>(u.size), (values.size() + components - 1) / components));
    const float* data = values.data();
    if (values.size() < static_cast<size_t>(elements) * components) {
      constantScratch_.assign(static_cast<size_t>(elements) * components, 0.0f);
      std::copy(values.begin(), values.end(), constantScratch_.begin());
      data = constantScratch_.data();
    }
    switch (u.type) {
      case GL_FLOAT:
        glUniform1fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC2:
        glUniform2fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC3:
        glUniform3fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC4:
        glUniform4fv(u.location, elements, data);
        break;
      // Game matrices come in D3DX's row-major order and shaders write v * M.
      case GL_FLOAT_MAT4:
        glUniformMatrix4fv(u.location, elements, GL_TRUE, data);
        break;
    }
  }
}

DeferredDepth::Draw GLDevice::DepthDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout,
                                        const void* vertices, UINT stride, UINT count) const {
  DeferredDepth::Draw draw;
  draw.func = renderStates_[D3DRS_ZFUNC];
  draw.write = renderStates_[D3DRS_ZWRITEENABLE] != 0;
  // Clipping keeps every pixel's depth within the viewport's range.
  draw.minDepth = std::clamp(std::min(viewport_.MinZ, viewport_.MaxZ), 0.0f, 1.0f);
  draw.maxDepth = std::clamp(std::max(viewport_.MinZ, viewport_.MaxZ), 0.0f, 1.0f);
  if (vertices == nullptr || !layout.pretransformed || type != D3DPT_TRIANGLESTRIP || count != 4)
    return draw;
  float x[4], y[4], z[4];
  for (UINT i = 0; i < 4; ++i) {
    x[i] = VertexFloat(vertices, stride, i, 0);
    y[i] = VertexFloat(vertices, stride, i, 1);
    z[i] = VertexFloat(vertices, stride, i, 2);
  }
  // One depth for every pixel; only depths that GL and the model both hold exactly.
  if (z[1] != z[0] || z[2] != z[0] || z[3] != z[0] || z[0] < 0.0f || z[0] > 1.0f) return draw;
  float depth = viewport_.MinZ + z[0] * (viewport_.MaxZ - viewport_.MinZ);
  if (depth != 0.0f && depth != 1.0f) return draw;
  draw.minDepth = draw.maxDepth = depth;
  // Which pixels it writes is known for a quad of screen pixels: a strip whose corners 0 and 3
  // (and 1 and 2) are opposite corners of an upright rectangle, drawn whole (not culled, no
  // pixel discarded).
  bool upright = (x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3]) ||
                 (x[0] == x[1] && x[2] == x[3] && y[0] == y[2] && y[1] == y[3]);
  if (!upright || x[0] == x[3] || y[0] == y[3]) return draw;
  if (QuadCulled(x, y)) return draw;
  if (pixelShader_ != nullptr && pixelShader_->mayDiscard()) return draw;
  DeferredDepth::Rect clip{
      static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
      static_cast<int>(std::min(
          {viewport_.X + viewport_.Width, renderTarget_->width(), params_.BackBufferWidth})),
      static_cast<int>(std::min(
          {viewport_.Y + viewport_.Height, renderTarget_->height(), params_.BackBufferHeight})),
      depth};
  draw.rect = DeferredDepth::Coverage(x[0], y[0], x[3], y[3], clip, &draw.covered);
  return draw;
}

void GLDevice::ApplyDepth(const DeferredDepth::Draw& draw) {
  bool test = renderStates_[D3DRS_ZENABLE] != 0;
  bool write = renderStates_[D3DRS_ZWRITEENABLE] != 0;
  if (test) switch (depth_.Decide(draw)) {
      case DeferredDepth::Action::kSkipDepth:
        test = write = false;
        break;
      case DeferredDepth::Action::kMaterialise:
        MaterialiseDepth();
        break;
      case DeferredDepth::Action::kUseGL:
        break;
    }
  SetDepth(test, CompareFunction(renderStates_[D3DRS_ZFUNC]), write);
}

void GLDevice::MaterialiseDepth() {
  float base = 1.0f;
  std::vector<DeferredDepth::Rect> rects;
  depth_.Materialisation(&base, &rects);
  // The back buffer has the depth buffer's size, so its framebuffer reaches every depth pixel.
  BindFramebuffer(backBuffer_->Framebuffer());
  SetDepthWrites(true);
  SetScissor(false);
  glClearDepth(base);
  glClear(GL_DEPTH_BUFFER_BIT);
  for (const DeferredDepth::Rect& r : rects) {
    SetScissor(true);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClearDepth(r.depth);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  SetScissor(false);
}

bool GLDevice::PrepareDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout, GLuint buffer,
                           UINT offset, UINT stride, const DeferredDepth::Draw& depth) {
  ApplyPendingClears(renderTarget_);
  BindFramebuffer(renderTarget_->Framebuffer());
  if (viewportDirty_) ApplyViewport();

  ShaderStage* vertex = vertexShader_ != nullptr ? vertexShader_->stage()
                                                 : shaderCache_->FixedVertex(layout.pretransformed);
  ShaderStage* pixel =
      pixelShader_ != nullptr
          ? pixelShader_->stage()
          : shaderCache_->FixedPixel(
                textures_[0] != nullptr,
                type == D3DPT_POINTLIST && renderStates_[D3DRS_POINTSPRITEENABLE] != 0);
  if (lastProgram_ == nullptr || lastProgram_->vertex != vertex || lastProgram_->pixel != pixel) {
    bool created = false;
    lastProgram_ = shaderCache_->Program(vertex, pixel, &created);
    if (created) gl_.program = lastProgram_->program;
  }
  if (!lastProgram_->ok) return false;
  ApplyDepth(depth);
  BindFramebuffer(renderTarget_->Framebuffer());
  UseProgram(lastProgram_->program);
  UploadProgramUniforms(*lastProgram_, layout);

  if (renderStatesDirty_) ApplyRenderStates();
  for (int unit = 0; unit < kStages; ++unit)
    BindTextureUnit(unit, textures_[unit] != nullptr ? textures_[unit]->name() : 0);
  if (samplersDirty_) ApplySamplers();

  BindVertexArray(vertexArray_);
  if (attributes_.layoutId != layout.id || attributes_.buffer != buffer ||
      attributes_.offset != offset || attributes_.stride != stride) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t enabled = 0;
    for (const VertexAttribute& a : layout.attributes) {
      glVertexAttribPointer(
          a.location, a.size, a.type, a.normalised, static_cast<GLsizei>(stride),
          reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + a.offset)));
      enabled |= 1u << a.location;
    }
    for (GLuint location = 0; location < 16; ++location) {
      uint32_t bit = 1u << location;
      if ((enabled & bit) && !(attributes_.enabledMask & bit)) glEnableVertexAttribArray(location);
      if (!(enabled & bit) && (attributes_.enabledMask & bit)) glDisableVertexAttribArray(location);
    }
    attributes_ = {layout.id, buffer, offset, stride, enabled};
  }
  return true;
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  if (loss_.Lost() || primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (stream_ == nullptr || layout == nullptr || streamStride_ == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountOf(type, primitiveCount);
  UINT end = streamOffset_ + (startVertex + count) * streamStride_;
  if (end > stream_->storage().length()) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type, *layout, stream_->storage().name(), streamOffset_, streamStride_,
                   DepthDraw(type, *layout, nullptr, streamStride_, count)))
    return D3D_OK;
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  renderTarget_->MarkWritten(NextStamp());
  return D3D_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  stream_ = nullptr;  // drawing from memory leaves stream 0 unbound
  streamOffset_ = streamStride_ = 0;
  if (loss_.Lost() || primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (vertices == nullptr || layout == nullptr || stride == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountOf(type, primitiveCount);
  // A draw that overwrites its pixels, repeated into a target untouched since, changes nothing.
  bool overwrites = renderStates_[D3DRS_ALPHABLENDENABLE] == 0;
  if (overwrites) {
    GatherDrawInputs(type, *layout, vertices, stride, count, &drawInputs_);
    if (renderTarget_->Repeats(drawInputs_) &&
        DepthSettledWithoutGL(DepthDraw(type, *layout, vertices, stride, count))) {
      ++shortcuts_.leftOut;
      return D3D_OK;
    }
  }
  if (overwrites && DrawAsTexelCopy(type, vertices, stride, count)) {
    ++shortcuts_.copies;
    renderTarget_->KeepLastDraw(drawInputs_, NextStamp());
    return D3D_OK;
  }
  UINT bytes = count * stride;
  // Vertices go to a ring in one GL buffer; each batch starts on a whole vertex so that the draw
  // can address it by index and the attribute setup stays the same from draw to draw.
  UINT position = (streamBufferUsed_ + stride - 1) / stride * stride;
  BindCopyBuffer(streamBuffer_);
  if (bytes > streamBufferSize_) {
    streamBufferSize_ = std::max(bytes, streamBufferSize_ * 2);
    glBufferData(GL_COPY_WRITE_BUFFER, streamBufferSize_, nullptr, GL_STREAM_DRAW);
    position = 0;
  } else if (position + bytes > streamBufferSize_) {
    glBufferData(GL_COPY_WRITE_BUFFER, streamBufferSize_, nullptr, GL_STREAM_DRAW);
    position = 0;
  }
  void* target =
      glMapBufferRange(GL_COPY_WRITE_BUFFER, position, bytes,
                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (target == nullptr) return D3DERR_INVALIDCALL;
  std::memcpy(target, vertices, bytes);
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  streamBufferUsed_ = position + bytes;
  if (!PrepareDraw(type, *layout, streamBuffer_, 0, stride,
                   DepthDraw(type, *layout, vertices, stride, count)))
    return D3D_OK;
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(position / stride),
               static_cast<GLsizei>(count));
  if (overwrites)
    renderTarget_->KeepLastDraw(drawInputs_, NextStamp());
  else
    renderTarget_->MarkWritten(NextStamp());
  return D3D_OK;
}

bool DrawInputs::operator==(const DrawInputs& other) const {
  return vertexShader == other.vertexShader && pixelShader == other.pixelShader &&
         layout == other.layout && type == other.type && stride == other.stride &&
         renderStates == other.renderStates && samplers == other.samplers &&
         textures == other.textures && textureStamps == other.textureStamps &&
         std::memcmp(&viewport, &other.viewport, sizeof viewport) == 0 &&
         std::memcmp(&world, &other.world, sizeof world) == 0 &&
         std::memcmp(&view, &other.view, sizeof view) == 0 &&
         std::memcmp(&projection, &other.projection, sizeof projection) == 0 &&
         vertices == other.vertices &&
         std::equal(constants.begin(), constants.end(), other.constants.begin(),
                    other.constants.end(),
                    [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
}

void GLDevice::GatherDrawInputs(D3DPRIMITIVETYPE type, const VertexLayout& layout,
                                const void* vertices, UINT stride, UINT count,
                                DrawInputs* inputs) const {
  inputs->vertexShader = vertexShader_ != nullptr ? vertexShader_->serial() : 0;
  inputs->pixelShader = pixelShader_ != nullptr ? pixelShader_->serial() : 0;
  inputs->constants.clear();
  for (const GLShader* shader : {vertexShader_, pixelShader_}) {
    if (shader == nullptr || shader->constants() == nullptr) continue;
    for (const auto& [name, values] : shader->constants()->values) {
      inputs->constants.push_back(static_cast<float>(values.size()));
      inputs->constants.insert(inputs->constants.end(), values.begin(), values.end());
    }
  }
  inputs->renderStates = renderStates_;
  for (int stage = 0; stage < kStages; ++stage) {
    const Sampler& s = samplerStates_[stage];
    DWORD* sampler = &inputs->samplers[5 * static_cast<size_t>(stage)];
    sampler[0] = s.minFilter;
    sampler[1] = s.magFilter;
    sampler[2] = s.mipFilter;
    sampler[3] = s.addressU;
    sampler[4] = s.addressV;
    inputs->textures[stage] = textures_[stage];
    inputs->textureStamps[stage] =
        textures_[stage] != nullptr ? textures_[stage]->contentStamp() : 0;
  }
  inputs->viewport = viewport_;
  inputs->world = world_;
  inputs->view = view_;
  inputs->projection = projection_;
  inputs->layout = layout.id;
  inputs->type = type;
  inputs->stride = stride;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  inputs->vertices.assign(bytes, bytes + static_cast<size_t>(count) * stride);
}

// The final copy of the pipeline draws the scene texture onto the back buffer with a quad whose
// pixel centres read their own texels' centres: the image is copied as it is, and GL copies it
// without running a shader over every pixel. The draw qualifies when nothing can change a texel on
// the way: the fixed-function stages with white vertices (no colour in the format), no blending,
// an upright quad over the whole target and viewport whose texture coordinates put every pixel
// centre on the centre of the texel with the same index (to a thousandth of a texel, where even
// linear filtering of 8-bit texels gives the texel), a render-target texture of the target's size
// and format on stage 0, not culled, with depth settled without GL.
bool GLDevice::DrawAsTexelCopy(D3DPRIMITIVETYPE type, const void* vertices, UINT stride,
                               UINT count) {
  constexpr float kTexelTolerance = 1.0f / 1024;
  if (type != D3DPT_TRIANGLESTRIP || count != 4 || declaration_ != nullptr ||
      fvf_ != (D3DFVF_XYZRHW | D3DFVF_TEX1) || stride < 6 * sizeof(float) ||
      vertexShader_ != nullptr || pixelShader_ != nullptr)
    return false;
  GLTexture* texture = textures_[0];
  if (texture == nullptr || !(texture->usage() & D3DUSAGE_RENDERTARGET)) return false;
  GLSurface* source = texture->LevelSurface(0);
  UINT width = renderTarget_->width(), height = renderTarget_->height();
  FormatInfo format = FormatFor(renderTarget_->format());
  if (source == renderTarget_ || source->width() != width || source->height() != height ||
      texture->format() != renderTarget_->format() || format.bytesPerPixel != 4 ||
      viewport_.X != 0 || viewport_.Y != 0 || viewport_.Width != width ||
      viewport_.Height != height)
    return false;
  float x[4], y[4], u[4], v[4];
  for (UINT i = 0; i < 4; ++i) {
    x[i] = VertexFloat(vertices, stride, i, 0);
    y[i] = VertexFloat(vertices, stride, i, 1);
    u[i] = VertexFloat(vertices, stride, i, 4);
    v[i] = VertexFloat(vertices, stride, i, 5);
  }
  bool upright = x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3];
  float left = std::min(x[0], x[1]), right = std::max(x[0], x[1]);
  float top = std::min(y[0], y[2]), bottom = std::max(y[0], y[2]);
  if (!upright || left > 0.0f || top > 0.0f || right < width - 0.5f || bottom < height - 0.5f)
    return false;
  // Pixel centre (x, y) must read texel centre (x + 0.5, y + 0.5) of the texture's coordinates.
  for (UINT i = 0; i < 4; ++i)
    if (std::fabs(u[i] * width - x[i] - 0.5f) > kTexelTolerance ||
        std::fabs(v[i] * height - y[i] - 0.5f) > kTexelTolerance)
      return false;
  if (QuadCulled(x, y)) return false;
  if (!DepthSettledWithoutGL(DepthDraw(type, FvfLayout(fvf_), vertices, stride, count)))
    return false;
  ApplyPendingClear(source);
  DropPendingClear(renderTarget_);
  SetScissor(false);
  // Both framebuffers first: making one binds it for reading and drawing.
  GLuint read = source->Framebuffer(), draw = renderTarget_->Framebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  gl_.framebuffer = ~0u;
  GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  return true;
}

void GLDevice::SetPendingClear(GLSurface* target, const std::array<float, 4>& rgba) {
  auto found = std::find_if(pendingClears_.begin(), pendingClears_.end(),
                            [&](const PendingClear& p) { return p.target == target; });
  if (found != pendingClears_.end())
    found->rgba = rgba;
  else
    pendingClears_.push_back({target, rgba});
}

void GLDevice::DropPendingClear(const GLSurface* target) {
  pendingClears_.erase(std::remove_if(pendingClears_.begin(), pendingClears_.end(),
                                      [&](const PendingClear& p) { return p.target == target; }),
                       pendingClears_.end());
}

void GLDevice::ApplyPendingClear(GLSurface* target) {
  for (auto it = pendingClears_.begin(); it != pendingClears_.end(); ++it) {
    if (it->target != target) continue;
    std::array<float, 4> rgba = it->rgba;
    pendingClears_.erase(it);
    BindFramebuffer(target->Framebuffer());
    ClearBound(rgba[0], rgba[1], rgba[2], rgba[3]);
    return;
  }
}

void GLDevice::ApplyPendingClears(const GLSurface* target) {
  if (pendingClears_.empty()) return;
  for (size_t i = 0; i < pendingClears_.size();) {
    GLSurface* pending = pendingClears_[i].target;
    bool read = false;
    for (GLTexture* texture : textures_)
      if (texture != nullptr && pending->kind() == GLSurface::Kind::TextureLevel &&
          pending->Parent() == texture)
        read = true;
    if (pending == target || read)
      ApplyPendingClear(pending);
    else
      ++i;
  }
}

bool GLDevice::QuadCulled(const float x[4], const float y[4]) const {
  // Screen y points down: a positive cross product is clockwise.
  float cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  DWORD cull = renderStates_[D3DRS_CULLMODE];
  return (cull == D3DCULL_CCW && cross < 0) || (cull == D3DCULL_CW && cross > 0);
}

bool GLDevice::DepthSettledWithoutGL(const DeferredDepth::Draw& draw) {
  return renderStates_[D3DRS_ZENABLE] == 0 ||
         depth_.Decide(draw) == DeferredDepth::Action::kSkipDepth;
}

// ---------------------------------------------------------------------------------------------
// Test hooks

bool GLDevice::ReadPixels(GLSurface* surface, std::vector<float>* rgba) {
  if (surface->Owner() != this || !surface->IsRenderTarget() || !MakeCurrent()) return false;
  ApplyPendingClear(surface);
  BindFramebuffer(surface->Framebuffer());
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  rgba->assign(static_cast<size_t>(surface->width()) * surface->height() * 4, 0.0f);
  glReadPixels(0, 0, static_cast<GLsizei>(surface->width()),
               static_cast<GLsizei>(surface->height()), GL_RGBA, GL_FLOAT, rgba->data());
  FormatInfo info = FormatFor(surface->format());
  if (info.opaque || info.twoChannels)
    for (size_t i = 0; i < rgba->size(); i += 4) {
      if (info.twoChannels) (*rgba)[i + 2] = 1.0f;
      (*rgba)[i + 3] = 1.0f;
    }
  return glGetError() == GL_NO_ERROR;
}

void GLDevice::Finish() {
  if (MakeCurrent()) glFinish();
}

OpenGLObjectCounts GLDevice::Counts() const {
  OpenGLObjectCounts counts;
  counts.shaders = shaderCache_ ? shaderCache_->shaderCount() : 0;
  counts.programs = shaderCache_ ? shaderCache_->programCount() : 0;
  counts.linksAtDraw = shaderCache_ ? shaderCache_->linksAtDraw() : 0;
  counts.textures = liveObjects[2];
  counts.buffers = liveObjects[3];
  return counts;
}

}  // namespace gl9
