// The OpenGL device, continued: the frame (scenes, clears held back until a target is used,
// the present into the letter-boxed window, the end-of-frame fences).
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>

#include "platform/Letterbox.h"
#include "platform/d3d9/gl/GLDevice.h"

namespace gl9 {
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

}  // namespace gl9
