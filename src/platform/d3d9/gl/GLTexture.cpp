/*
 * Keeps Direct3D surfaces and textures as pixels in CPU memory paired with GL textures: a lock
 * hands out the CPU pixels and an unlock uploads the locked rectangle. A texture owns its level
 * surfaces, and these pass reference counts, locks and content stamps on to it. Plain surfaces
 * have their own pixels and count, while the back buffer has no lockable pixels and outlives a
 * count of zero. Stamps drawn from the device mark when contents last changed.
 */
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/GLDevice.h"
#include "platform/d3d9/gl/GLFormats.h"

namespace gl9 {
namespace {

bool ValidRect(const RECT& r, UINT width, UINT height) {
  // Right and bottom are exclusive, and empty or inverted rectangles fail. The sign and order
  // tests come first, so right and bottom are positive by the time they are cast to UINT. In a 4x4
  // level {0, 0, 4, 4} passes and {4, 0, 5, 4} fails.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

// Copies a rectangle of CPU pixels (rows of rowPixels) into a level of the texture bound on the
// device's unit 0.
void Upload(const FormatInfo& info, UINT level, const RECT& r, const uint8_t* pixels,
            UINT rowPixels) {
  // The CPU rows are packed without padding; GL's default alignment of 4 would skew rows whose
  // byte length is not a multiple of four.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPixels));
  // Finds the rectangle's first pixel: with rows of 256 pixels, 4 bytes each, left 16 and top 2,
  // the offset is (2 * 256 + 16) * 4 = 2112 bytes.
  const uint8_t* first =
      pixels + (static_cast<size_t>(r.top) * rowPixels + r.left) * info.bytesPerPixel;
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), r.left, r.top, r.right - r.left,
                  r.bottom - r.top, info.format, info.type, first);
  // The row length is context state, so it goes back to 0, where GL takes it from the width of the
  // upload.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GLSurface

GLSurface::GLSurface(GLDevice* device, Kind kind, GLTexture* parent, UINT level, UINT width,
                     UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool)
    : device_(device),
      kind_(kind),
      parent_(parent),
      level_(level),
      width_(width),
      height_(height),
      format_(format),
      usage_(usage),
      pool_(pool) {
  // A plain surface starts with its creator's reference and holds one on the device, so the device
  // outlives it. The other two kinds take no device reference here.
  if (kind_ == Kind::Plain) {
    refs_ = 1;
    device_->AddRef();
    device_->ResourceCreated(pool_);
    pixels_.assign(static_cast<size_t>(width_) * height_ * FormatFor(format_).bytesPerPixel, 0);
    CreatePlainStorage();
    MarkWritten(device_->NextStamp());
  } else if (kind_ == Kind::BackBuffer) {
    Recreate(width, height, format);
  }
}

GLSurface::~GLSurface() {
  // GL names can be deleted only with a context current, but the device has to forget the surface
  // either way.
  bool alive = device_->MakeCurrent();
  device_->Forget(this);
  if (alive) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) {
      glDeleteTextures(1, &texture_);
      --device_->liveObjects[2];
    }
  }
  if (kind_ == Kind::Plain) {
    device_->ResourceDestroyed(pool_);
    // Comes last, as it may drop the last reference to the device.
    device_->Release();
  }
}

void GLSurface::CreatePlainStorage() {
  if (!device_->MakeCurrent()) return;
  FormatInfo info = FormatFor(format_);
  glGenTextures(1, &texture_);
  ++device_->liveObjects[2];
  device_->BindTextureUnit(0, texture_);
  AllocateTexture(info, width_, height_, 1);
}

void GLSurface::Recreate(UINT width, UINT height, D3DFORMAT format) {
  width_ = width;
  height_ = height;
  format_ = format;
  // Stamped before the context check, so the change of contents counts even when no GL storage can
  // be made.
  MarkWritten(device_->NextStamp());
  if (!device_->MakeCurrent()) return;
  // The framebuffer goes so that the next call of Framebuffer builds one against the new storage.
  // The texture name is kept and only its storage is replaced.
  DropFramebuffer();
  if (texture_ == 0) {
    glGenTextures(1, &texture_);
    ++device_->liveObjects[2];
  }
  device_->BindTextureUnit(0, texture_);
  FormatInfo info = FormatFor(format_);
  // A format with no GL counterpart gets X8R8G8B8 storage, while format_ goes on reporting what
  // was asked for.
  if (info.internalFormat == 0) info = FormatFor(D3DFMT_X8R8G8B8);
  AllocateTexture(info, width_, height_, 1);
}

void GLSurface::DropFramebuffer() {
  if (framebuffer_ == 0) return;
  if (device_->MakeCurrent()) {
    // GL falls back to framebuffer 0 when the bound one is deleted; binding 0 first through the
    // device keeps its shadow in step.
    device_->BindFramebuffer(0);
    glDeleteFramebuffers(1, &framebuffer_);
  }
  framebuffer_ = 0;
}

uint64_t GLSurface::ContentStamp() const {
  // The levels of a texture share one stamp, so a write to one level counts as a change to all of
  // them.
  return kind_ == Kind::TextureLevel ? parent_->contentStamp() : stamp_;
}

void GLSurface::MarkWritten(uint64_t stamp) {
  if (kind_ == Kind::TextureLevel)
    parent_->MarkWritten(stamp);
  else
    stamp_ = stamp;
}

ULONG GLSurface::AddRef() {
  if (kind_ == Kind::TextureLevel) return parent_->AddRef();
  return ++refs_;
}

ULONG GLSurface::Release() {
  if (kind_ == Kind::TextureLevel) return parent_->Release();
  if (refs_ == 0) return 0;
  ULONG left = --refs_;
  // Only a plain surface deletes itself; the back buffer stays at zero and can be handed out
  // again.
  if (left == 0 && kind_ == Kind::Plain) delete this;
  return left;
}

HRESULT GLSurface::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {};
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = width_;
  desc->Height = height_;
  return D3D_OK;
}

bool GLSurface::IsRenderTarget() const {
  return kind_ == Kind::BackBuffer || (usage_ & D3DUSAGE_RENDERTARGET) != 0;
}

GLuint GLSurface::GLTextureName() const {
  return kind_ == Kind::TextureLevel ? parent_->name() : texture_;
}

GLuint GLSurface::Framebuffer() {
  // Made on first request and then kept. A surface that is not a render target returns 0. The new
  // framebuffer is left bound, but a kept one is returned without binding it.
  if (framebuffer_ != 0 || !IsRenderTarget()) return framebuffer_;
  glGenFramebuffers(1, &framebuffer_);
  device_->BindFramebuffer(framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLTextureName(),
                         static_cast<GLint>(level_));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            device_->depthBuffer());
  return framebuffer_;
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (kind_ == Kind::TextureLevel) return parent_->LockRect(level_, locked, rect, flags);
  if (kind_ != Kind::Plain || locked == nullptr || locked_) return D3DERR_INVALIDCALL;
  RECT r =
      rect != nullptr ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  if (!ValidRect(r, width_, height_)) return D3DERR_INVALIDCALL;
  UINT bpp = FormatFor(format_).bytesPerPixel;
  locked->Pitch = static_cast<int>(width_ * bpp);
  // The pitch always spans the full surface width, even for a partial lock. At 64 pixels of 4
  // bytes, left 3 and top 2 start at (2 * 64 + 3) * 4 = 524.
  locked->pBits = pixels_.data() + (static_cast<size_t>(r.top) * width_ + r.left) * bpp;
  lockedRect_ = r;
  locked_ = true;
  return D3D_OK;
}

HRESULT GLSurface::UnlockRect() {
  if (kind_ == Kind::TextureLevel) return parent_->UnlockRect(level_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  MarkWritten(device_->NextStamp());
  if (texture_ != 0 && device_->MakeCurrent()) {
    device_->BindTextureUnit(0, texture_);
    Upload(FormatFor(format_), 0, lockedRect_, pixels_.data(), width_);
  }
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// GLTexture

GLTexture::GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool)
    : GLResource(device, pool),
      width_(width),
      height_(height),
      levels_(levels),
      usage_(usage),
      format_(format),
      stamp_(device->NextStamp()) {
  surfaces_.resize(levels_);
  locked_.assign(levels_, false);
  lockedRects_.resize(levels_);
  // Render targets get no CPU copy, and the empty shadow_ is how LockRect knows to refuse them.
  bool lockable = (usage_ & D3DUSAGE_RENDERTARGET) == 0;
  if (lockable) {
    shadow_.resize(levels_);
    UINT bpp = FormatFor(format_).bytesPerPixel;
    for (UINT level = 0; level < levels_; ++level)
      shadow_[level].assign(static_cast<size_t>(LevelWidth(level)) * LevelHeight(level) * bpp, 0);
  }
  if (!device->MakeCurrent()) return;
  glGenTextures(1, &texture_);
  ++device->liveObjects[2];
  device->BindTextureUnit(0, texture_);
  AllocateTexture(FormatFor(format_), width_, height_, levels_);
  if (!lockable) {
    // A new target reads as transparent black until something draws into it.
    GLuint framebuffer = 0;
    // A temporary framebuffer serves for the clear alone; 0 is bound before it is deleted, so the
    // shadow does not keep a dead name.
    glGenFramebuffers(1, &framebuffer);
    device->BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    device->ClearBound(0.0f, 0.0f, 0.0f, 0.0f);
    device->BindFramebuffer(0);
    glDeleteFramebuffers(1, &framebuffer);
  }
}

GLTexture::~GLTexture() {
  bool alive = Device()->MakeCurrent();
  Device()->Forget(this);
  // Level surfaces go before the GL texture, so framebuffers attached to it are deleted first.
  surfaces_.clear();
  if (alive && texture_ != 0) {
    glDeleteTextures(1, &texture_);
    --Device()->liveObjects[2];
  }
}

UINT GLTexture::LevelWidth(UINT level) const {
  // The shift can reach zero on the shorter side: a 256x64 texture at level 7 gives 2 and 0, and
  // the 0 becomes 1.
  return std::max<UINT>(1, width_ >> level);
}
UINT GLTexture::LevelHeight(UINT level) const {
  return std::max<UINT>(1, height_ >> level);
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_ || desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {};
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = Pool();
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = LevelWidth(level);
  desc->Height = LevelHeight(level);
  return D3D_OK;
}

GLSurface* GLTexture::LevelSurface(UINT level) {
  // Made on first request and kept, so asking for a level again gives the same pointer.
  if (!surfaces_[level])
    surfaces_[level] =
        std::make_unique<GLSurface>(Device(), GLSurface::Kind::TextureLevel, this, level,
                                    LevelWidth(level), LevelHeight(level), format_, usage_, Pool());
  return surfaces_[level].get();
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (level >= levels_ || surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = LevelSurface(level);
  // The reference goes on the texture, because the level surface's Release is passed on to the
  // texture as well.
  AddRef();
  return D3D_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_ || locked == nullptr || shadow_.empty() || locked_[level])
    return D3DERR_INVALIDCALL;
  UINT w = LevelWidth(level), h = LevelHeight(level);
  RECT r = rect != nullptr ? *rect : RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  if (!ValidRect(r, w, h)) return D3DERR_INVALIDCALL;
  UINT bpp = FormatFor(format_).bytesPerPixel;
  locked->Pitch = static_cast<int>(w * bpp);
  locked->pBits = shadow_[level].data() + (static_cast<size_t>(r.top) * w + r.left) * bpp;
  // An empty rectangle marks a read-only lock, for which UnlockRect neither stamps nor uploads.
  lockedRects_[level] = (flags & D3DLOCK_READONLY) ? RECT{0, 0, 0, 0} : r;
  locked_[level] = true;
  return D3D_OK;
}

HRESULT GLTexture::UnlockRect(UINT level) {
  if (level >= levels_ || !locked_[level]) return D3DERR_INVALIDCALL;
  locked_[level] = false;
  const RECT& r = lockedRects_[level];
  if (r.right <= r.left || texture_ == 0 || !Device()->MakeCurrent()) return D3D_OK;
  MarkWritten(Device()->NextStamp());
  Device()->BindTextureUnit(0, texture_);
  Upload(FormatFor(format_), level, r, shadow_[level].data(), LevelWidth(level));
  // Image loaders fill the top level only; the chain below follows it.
  if (level == 0 && levels_ > 1) glGenerateMipmap(GL_TEXTURE_2D);
  return D3D_OK;
}

}  // namespace gl9
