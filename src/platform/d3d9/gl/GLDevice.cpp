/*
 * Runs a Direct3D 9 device on an OpenGL context: it owns the back buffer, the depth buffer, the
 * samplers and the shader cache, and creates the resources the program asks for. Calls that need
 * GL go through MakeCurrent first, and what GL is believed to have bound is mirrored in gl_, so
 * code that changes GL behind that mirror must put it right or mark it unknown. Resources hold a
 * counted reference to the device, while the device's bindings to them are plain pointers that the
 * Forget methods clear. Initialise must succeed before the device is used. Reset goes through the
 * same ApplyPresentation and ResetState, in that order.
 */
#include "platform/d3d9/gl/GLDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Letterbox.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/gl/GLDirect3D9.h"
#include "platform/d3d9/gl/GLFormats.h"

namespace gl9 {
namespace {

// The device whose context MakeCurrent last made current. It is only half the evidence:
// MakeCurrent also asks SDL, since other code may have switched contexts.
GLDevice* gCurrentDevice = nullptr;
// Raised before use, so the first shader gets 1. Shader memory is recycled below, so an address
// can come back for a different shader while its serial does not.
uint64_t gLastShaderSerial = 0;

// 1,048,576 bytes, allocated once in Initialise.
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

// Compile results are not examined here: a stage that failed to compile makes the link fail, and
// the caller reads GL_LINK_STATUS.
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
  // An output's location takes effect at the next link, so this must come before glLinkProgram.
  glBindFragDataLocation(program, 0, "outColour");
  glLinkProgram(program);
  // Only marks the shaders for deletion: GL keeps them while they are attached, so they go when
  // the program does.
  glDeleteShader(vs);
  glDeleteShader(ps);
  return program;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resources

GLResourceBase::GLResourceBase(GLDevice* device, D3DPOOL pool) : device_(device), pool_(pool) {
  // Keeps the device alive for as long as the resource is, so the destructor can still use
  // device_.
  device_->AddRef();
  device_->ResourceCreated(pool_);
}

GLResourceBase::~GLResourceBase() {
  // The count must be changed before the reference is given up: Release may delete the device.
  device_->ResourceDestroyed(pool_);
  device_->Release();
}

GLVertexDeclaration::GLVertexDeclaration(GLDevice* device, VertexLayout layout)
    : device_(device), layout_(std::move(layout)) {
  device_->AddRef();
}

GLVertexDeclaration::~GLVertexDeclaration() {
  // Clears the device's plain pointer to this declaration while the device is certain to exist;
  // the Release below may be the last one.
  device_->Forget(this);
  device_->Release();
}

ULONG GLVertexDeclaration::Release() {
  // The count is copied to a local because refs_ is gone once the object has deleted itself.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// mayDiscard_ comes from a plain text search of the stage's key, so the word anywhere in it
// counts, even where no pixel is actually discarded.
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
  // The stage goes back to the cache only with the context current. When the window is gone this
  // is skipped, and the GL objects go with the context.
  if (device_->MakeCurrent()) device_->shaders().Release(stage_);
  device_->Release();
}

namespace {
// Released shaders' memory, linked through the blocks themselves. Shaders are made and released
// on the thread that draws, as every device call is.
struct FreeShaderBlock {
  FreeShaderBlock* next;
};
// Head of a last-in, first-out list; null when no block is kept.
FreeShaderBlock* gFreeShaderBlocks = nullptr;
int gFreeShaderBlockCount = 0;
// With 8 blocks kept, the next released one goes back to the heap, which bounds the memory held
// for reuse.
constexpr int kKeptShaderBlocks = 8;
}  // namespace

void* GLShader::operator new(size_t size) {
  // A class derived from GLShader may be larger than the kept blocks, so only the exact size is
  // served from the list.
  if (size != sizeof(GLShader) || gFreeShaderBlocks == nullptr) return ::operator new(size);
  FreeShaderBlock* block = gFreeShaderBlocks;
  gFreeShaderBlocks = block->next;
  --gFreeShaderBlockCount;
  return block;
}

void GLShader::operator delete(void* block, size_t size) {
  // The size test mirrors the one in operator new: a block of another size on the list would later
  // be handed out as a GLShader.
  if (size != sizeof(GLShader) || gFreeShaderBlockCount >= kKeptShaderBlocks) {
    ::operator delete(block);
    return;
  }
  // The destructor has already run, so the block's own bytes can hold the link. The old head is
  // read into the new node before the head is replaced.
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
  // The parent must outlive the device; the destructor gives this reference back as its last step.
  parent_->AddRef();
  gCurrentDevice = this;
  RegisterDevice(this);
}

GLDevice::~GLDevice() {
  UnregisterDevice(this);
  // The back buffer and the shader cache are torn down while the context is still current, as they
  // own GL objects. If the window is gone, the explicit deletes are skipped and deleting the
  // context frees what is left.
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
    // Detaches the context from the thread before it is deleted below.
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
  // The limit starts at 0 and is clamped, so a failed query makes CreateTexture refuse every size
  // instead of wrapping to a huge unsigned one.
  maxTextureSize_ = static_cast<UINT>(std::max(maxTextureSize, 0));
  glGenVertexArrays(1, &vertexArray_);
  glGenVertexArrays(1, &copyVertexArray_);
  glGenSamplers(kStages, samplerObjects_.data());
  for (int unit = 0; unit < kStages; ++unit) {
    // Each unit keeps its own sampler object bound for good; CopyQuad swaps unit 0 for one draw
    // and puts it back.
    glBindSampler(static_cast<GLuint>(unit), samplerObjects_[unit]);
    gl_.samplers[unit] = samplerObjects_[unit];
  }
  // Index 0 samples the nearest texel and index 1 filters linearly, which is how CopyQuad picks
  // one. Clamping keeps a copy that touches the border from blending in the opposite edge.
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
  // glUniform1i writes to the program in use, so the program has to be bound first.
  UseProgram(copyProgram_);
  glUniform1i(glGetUniformLocation(copyProgram_, "s0"), 0);

  shaderCache_ = std::make_unique<ShaderCache>();
  shaderCache_->PrelinkFixed();
  // No program has the name ~0u, so after the cache's linking the mirror claims nothing about
  // which program is bound.
  gl_.program = ~0u;

  // Lets the vertex shader set the point size through gl_PointSize; otherwise GL would use the
  // fixed glPointSize value.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Sprite coordinates start at the top of the point as the target stores it (its first row).
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  // Vertices without a colour are white; GL keeps this value for a disabled attribute array.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  // The initial values stand if the query writes nothing. The upper end goes into the default
  // render states, so this must precede ResetState.
  GLfloat pointRange[2] = {1.0f, 64.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
  maxPointSize_ = pointRange[1];

  // Only a name so far. The depth storage and the real back buffer size, 0 by 0 here, are given by
  // ApplyPresentation.
  glGenRenderbuffers(1, &depthBuffer_);
  backBuffer_ =
      std::make_unique<GLSurface>(this, GLSurface::Kind::BackBuffer, nullptr, 0, 0, 0,
                                  D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  ApplyPresentation();
  ResetState();
  // The error queue was emptied at the start, so an error found here was raised by the set-up
  // itself.
  return glGetError() == GL_NO_ERROR;
}

ULONG GLDevice::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool GLDevice::MakeCurrent() {
  // The usual case costs one comparison and one SDL query. Both tests are needed: another device
  // or other code may have made its own context current.
  if (gCurrentDevice == this && SDL_GL_GetCurrentContext() == context_) return true;
  // Looks the window up by its id rather than through the pointer, which may dangle once the
  // window is destroyed.
  if (SDL_GetWindowFromID(windowId_) != window_) return false;
  if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0) return false;
  gCurrentDevice = this;
  return true;
}

void GLDevice::ApplyPresentation() {
  // One missing dimension replaces both with the window's size: a request of 1024 by 0 in an 800
  // by 600 window becomes 800 by 600. The constants serve when the window reports no size.
  if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    params_.BackBufferWidth = w > 0 ? static_cast<UINT>(w) : kBackBufferWidth;
    params_.BackBufferHeight = h > 0 ? static_cast<UINT>(h) : kBackBufferHeight;
  }
  // A format that has no GL counterpart, or one of the two 32-bit float formats, falls back to
  // X8R8G8B8. The choice is written to params_, from which Reset reports it to the caller.
  if (FormatFor(params_.BackBufferFormat).internalFormat == 0 ||
      params_.BackBufferFormat == D3DFMT_A32B32G32R32F ||
      params_.BackBufferFormat == D3DFMT_G32R32F)
    params_.BackBufferFormat = D3DFMT_X8R8G8B8;

  // The window side moves the window; the device only says which mode it presents in.
  if (params_.Windowed)
    UncoverDisplay(window_);
  else
    CoverDisplay(window_);
  // Focus seen in the previous mode says nothing about this one; LostCondition starts watching
  // anew.
  focusSeen_ = false;

  // A clear still waiting for the old contents must not reach the storage made next.
  DropPendingClear(backBuffer_.get());
  backBuffer_->Recreate(params_.BackBufferWidth, params_.BackBufferHeight,
                        params_.BackBufferFormat);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8,
                        static_cast<GLsizei>(params_.BackBufferWidth),
                        static_cast<GLsizei>(params_.BackBufferHeight));
  BindFramebuffer(backBuffer_->Framebuffer());
  // glClear obeys both the scissor and the depth mask, so the scissor goes off here and depth
  // writes go on below. Otherwise part of the new buffers would keep undefined contents.
  SetScissor(false);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Before the first depth state is set the mirrored function is 0, which GL rejects, so GL_LEQUAL
  // stands in.
  SetDepth(gl_.depthTest == 1, gl_.depthFunc ? gl_.depthFunc : GL_LEQUAL, true);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // GL has just cleared the depth buffer, so the model starts with nothing deferred, at the new
  // size.
  depth_.Reset(static_cast<int>(params_.BackBufferWidth),
               static_cast<int>(params_.BackBufferHeight));
}

void GLDevice::ResetState() {
  // States without an entry in the default list are left at 0.
  renderStates_.fill(0);
  for (const RenderStateDefault& state :
       DefaultRenderStates(params_.EnableAutoDepthStencil, maxPointSize_))
    renderStates_[state.state] = state.value;
  // The values changed without passing through the setters, so the dirty flags and version
  // counters are moved by hand; the next draw could otherwise keep using what it derived from the
  // old state.
  renderStatesDirty_ = true;
  ++pointStateVersion_;
  for (Sampler& sampler : samplerStates_)
    sampler = {kDefaultSampler.minFilter, kDefaultSampler.magFilter, kDefaultSampler.mipFilter,
               kDefaultSampler.addressU,  kDefaultSampler.addressV,  true};
  samplersDirty_ = true;
  world_ = view_ = projection_ = kDefaultTransform;
  ++transformVersion_;
  // The bindings are dropped without a Release, because the device holds no references through
  // them.
  textures_.fill(nullptr);
  stream_ = nullptr;
  streamOffset_ = streamStride_ = 0;
  indices_ = nullptr;
  fvf_ = 0;
  fvfLayout_ = nullptr;
  declaration_ = nullptr;
  vertexShader_ = pixelShader_ = nullptr;
  renderTarget_ = backBuffer_.get();
  // Uses the size that ApplyPresentation settled, which is why this method runs after it.
  viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
  viewportDirty_ = true;
  ++viewportVersion_;
}

void GLDevice::ResourceCreated(D3DPOOL pool) {
  // Only default-pool resources are counted, as these are what Direct3D requires to be gone before
  // a Reset.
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
  // A clear that was still waiting has no surface left to apply to.
  DropPendingClear(surface);
  // A dying target hands over to the back buffer, along with a viewport over the whole of it, just
  // as SetRenderTarget would have set it.
  if (renderTarget_ == surface && surface != backBuffer_.get()) {
    renderTarget_ = backBuffer_.get();
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    viewportDirty_ = true;
    ++viewportVersion_;
  }
  // A texture level shares its name with the GLTexture, whose own Forget clears the units. Other
  // kinds own their name, and GL may reuse it after deletion, so a stale entry could pass for the
  // new texture.
  GLuint name = surface->kind() == GLSurface::Kind::TextureLevel ? 0 : surface->GLTextureName();
  if (name != 0)
    for (GLuint& bound : gl_.textures)
      if (bound == name) bound = 0;
  // The deleted surface's framebuffer may have been the bound one; ~0u makes the mirror match
  // none.
  gl_.framebuffer = ~0u;
}

void GLDevice::Forget(const GLBufferStorage* buffer) {
  // The binding points to the vertex buffer, so it is matched through the storage inside it. The
  // two tests on names further down use Holds because a storage may have several GL buffers in its
  // ring.
  if (stream_ != nullptr && &stream_->storage() == buffer) stream_ = nullptr;
  if (indices_ != nullptr && &indices_->storage() == buffer) indices_ = nullptr;
  // GL unhooks a deleted buffer from the vertex array but leaves its inputs enabled, reading
  // client memory: the next draw must set up its inputs anew and turn off the ones it lacks.
  if (buffer->Holds(attributes_.buffer)) attributes_ = {0, 0, 0, 0, attributes_.enabledMask};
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
  // A minimised window counts as lost in either mode; focus matters only in full screen.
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
  // All the refusals come before params_ is touched, so a failed Reset leaves the device's
  // settings as they were.
  if (params == nullptr) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_DEVICELOST;
  // A reference the program still holds to the back buffer blocks the reset just as a live
  // default-pool resource does.
  HRESULT allowed = loss_.CheckReset(
      LostCondition(), liveDefaultResources_ > 0 || backBuffer_->ExternalReferences() > 0);
  if (FAILED(allowed)) return allowed;
  params_ = *params;
  ApplyPresentation();
  ResetState();
  // Tells the caller what was really chosen: a size of 0 by 0 in an 800 by 600 window comes back
  // as 800 by 600.
  params->BackBufferWidth = params_.BackBufferWidth;
  params->BackBufferHeight = params_.BackBufferHeight;
  params->BackBufferFormat = params_.BackBufferFormat;
  loss_.ResetDone();
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Surfaces and targets

HRESULT GLDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) {
  if (surface == nullptr || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  // The caller gets a reference of its own and must release it; the device's ownership does not
  // depend on it.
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
  // No reference is taken. A surface destroyed while it is the target is replaced by the back
  // buffer in Forget.
  renderTarget_ = target;
  // As in Direct3D, a new target resets the viewport to its full size, so a caller wanting another
  // must set it afterwards.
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
  // Rejects empty and flipped rectangles as well as those out of bounds. The signs are tested
  // first, so the casts to unsigned cannot turn a negative edge into a large one.
  auto inside = [](const RECT& r, GLSurface* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= s->width() && static_cast<UINT>(r.bottom) <= s->height();
  };
  if (!inside(sr, from) || !inside(dr, to)) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  // A lost device reports success and draws nothing, so the program learns of the loss through
  // TestCooperativeLevel instead.
  if (loss_.Lost()) return D3D_OK;
  // Both waiting clears must reach GL first: the source would otherwise be sampled with its old
  // contents, and the destination's clear would later wipe out the copy.
  ApplyPendingClear(from);
  ApplyPendingClear(to);
  CopyQuad(from, sr, to, dr, filter == D3DTEXF_LINEAR);
  to->MarkWritten(NextStamp());
  return D3D_OK;
}

void GLDevice::CopyQuad(GLSurface* source, const RECT& sr, GLSurface* dest, const RECT& dr,
                        bool linear) {
  // Draws with GL state of its own. The setters keep the mirror true, and the dirty flags make the
  // next ordinary draw bring back the device's viewport and render states.
  BindFramebuffer(dest->Framebuffer());
  SetViewportRect(dr.left, dr.top, dr.right - dr.left, dr.bottom - dr.top);
  viewportDirty_ = true;
  // Only the switch is turned off; the mirrored factors are passed back unchanged.
  SetBlend(false, gl_.blendSource, gl_.blendDest);
  SetDepth(false, gl_.depthFunc ? gl_.depthFunc : GL_LEQUAL, gl_.depthMask == 1);
  SetCull(false, gl_.cullFace ? gl_.cullFace : GL_BACK);
  SetScissor(false);
  renderStatesDirty_ = true;
  UseProgram(copyProgram_);
  float w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
  // Turns pixels into texture coordinates: columns 64 to 128 of a 256-wide source become 0.25 to
  // 0.5. The top edge goes with the viewport's low edge, so row sr.top lands in row dr.top and
  // nothing is flipped.
  glUniform4f(copyRectLocation_, sr.left / w, sr.top / h, sr.right / w, sr.bottom / h);
  BindTextureUnit(0, source->GLTextureName());
  glBindSampler(0, copySamplers_[linear ? 1 : 0]);
  // The quad has no vertex inputs, as its corners come from gl_VertexID, but the core profile
  // still needs a vertex array bound to draw.
  BindVertexArray(copyVertexArray_);
  // Indices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), whose strip order fills the
  // rectangle.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Bypassed the mirror, so the unit's own sampler must return before anything relies on
  // gl_.samplers.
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
  // Counts halvings of the longer side down to 1: 256 by 64 gives 9 levels. Zero levels asks for
  // the full chain, and larger requests are cut to it.
  UINT fullChain = 1;
  for (UINT size = std::max(width, height); size > 1; size >>= 1) ++fullChain;
  if (levels == 0 || levels > fullChain) levels = fullChain;
  // Render targets get one level whatever was asked for.
  if (renderTarget) levels = 1;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  *texture = new GLTexture(this, width, height, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // The context is made current before construction, because a storage built without one has no GL
  // buffer and refuses every Lock.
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
  // The array has no length: it ends at the element with stream 0xFF, which the caller must
  // supply.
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
        // Direct3D colours lie in memory as blue, green, red, alpha. GL takes GL_BGRA in place of
        // a size to reorder them, and only with normalised data; a byte of 255 then reads as 1.0.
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
        // Sets 0 to 7 take locations 3 to 10, after position, colour and point size.
        attribute.location = 3u + e->UsageIndex;
        break;
      default:
        return D3DERR_INVALIDCALL;
    }
    layout.attributes.push_back(attribute);
  }
  // Given only once all elements are accepted, so a refused declaration uses up no id.
  layout.id = NewLayoutId();
  *declaration = new GLVertexDeclaration(this, std::move(layout));
  return D3D_OK;
}

HRESULT GLDevice::CreateShader(const DWORD* function, bool pixel, GLShader** shader) {
  *shader = nullptr;
  const ShaderCode* code = ShaderCodeFrom(function);
  if (code == nullptr) return D3DERR_INVALIDCALL;
  // The first two letters of the profile tell the stage, so a vertex shader passed to
  // CreatePixelShader is refused before anything is compiled.
  if (code->profile.compare(0, 2, pixel ? "ps" : "vs") != 0) return D3DERR_INVALIDCALL;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  ShaderStage* stage =
      shaderCache_->Acquire(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, code->source);
  if (!stage->ok) {
    std::fprintf(stderr, "graphics: %s (%s) does not compile: %s\n", code->file.c_str(),
                 code->entryPoint.c_str(), stage->log.c_str());
    // The stage was acquired even though it failed, so it has to be given back. That may drop
    // linked programs, hence the forgotten program below.
    shaderCache_->Release(stage);
    lastProgram_ = nullptr;
    gl_.program = ~0u;
    return D3DERR_INVALIDCALL;
  }
  *shader = new GLShader(this, stage, code->constants);
  // Links the new stage with the live ones now, so that a later draw need not stop to link. This
  // can change the program in use, so the mirror is reset after it.
  shaderCache_->PrelinkWithLive(stage);
  gl_.program = ~0u;
  return D3D_OK;
}

bool GLDevice::CheckShader(const ShaderCode& code, std::string* errors) {
  if (!MakeCurrent()) {
    if (errors != nullptr) *errors = "the graphics device's window is gone";
    return false;
  }
  // Here the profile alone picks the stage: whatever does not start with "ps" is compiled as a
  // vertex shader.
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
  // CreateShader nulls its output first, so a failure hands the caller a null pointer along with
  // the error.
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
// Test hooks

bool GLDevice::ReadPixels(GLSurface* surface, std::vector<float>* rgba) {
  if (surface->Owner() != this || !surface->IsRenderTarget() || !MakeCurrent()) return false;
  // A clear that is only noted down would be missing from the pixels read.
  ApplyPendingClear(surface);
  BindFramebuffer(surface->Framebuffer());
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Four floats per pixel, with row 0 first. Widening before the multiplication keeps the product
  // from being computed in 32 bits on 64-bit builds.
  rgba->assign(static_cast<size_t>(surface->width()) * surface->height() * 4, 0.0f);
  glReadPixels(0, 0, static_cast<GLsizei>(surface->width()),
               static_cast<GLsizei>(surface->height()), GL_RGBA, GL_FLOAT, rgba->data());
  FormatInfo info = FormatFor(surface->format());
  // Channels the format does not hold are set to 1, whatever GL returned: alpha for opaque
  // formats, blue and alpha for two-channel ones.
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
  // The cache does not exist until Initialise has made it, so its three counts read 0 before then.
  counts.shaders = shaderCache_ ? shaderCache_->shaderCount() : 0;
  counts.programs = shaderCache_ ? shaderCache_->programCount() : 0;
  counts.linksAtDraw = shaderCache_ ? shaderCache_->linksAtDraw() : 0;
  // Slot 3 is the one GLBufferStorage raises and lowers, once for each GL buffer in a ring, so one
  // vertex buffer can count several times.
  counts.textures = liveObjects[2];
  counts.buffers = liveObjects[3];
  return counts;
}

}  // namespace gl9
