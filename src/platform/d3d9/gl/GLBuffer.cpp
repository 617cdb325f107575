#include "platform/d3d9/gl/GLDevice.h"

namespace gl9 {

GLBufferStorage::GLBufferStorage(GLDevice* device, UINT length, DWORD usage)
    : device_(device), length_(length), usage_(usage) {
  if (!device->MakeCurrent()) return;
  glGenBuffers(1, &buffer_);
  ++device->liveObjects[3];
  device->BindCopyBuffer(buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, length_, nullptr,
               (usage_ & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

GLBufferStorage::~GLBufferStorage() {
  bool alive = device_->MakeCurrent();
  device_->Forget(this);
  if (alive && buffer_ != 0) {
    if (mapped_) {
      device_->BindCopyBuffer(buffer_);
      glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    device_->BindCopyBuffer(0);
    glDeleteBuffers(1, &buffer_);
    --device_->liveObjects[3];
  }
}

HRESULT GLBufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (data == nullptr || mapped_ || offset > length_) return D3DERR_INVALIDCALL;
  if (size == 0) size = length_ - offset;
  if (size == 0 || size > length_ - offset) return D3DERR_INVALIDCALL;
  if (buffer_ == 0 || !device_->MakeCurrent()) return D3DERR_INVALIDCALL;
  device_->BindCopyBuffer(buffer_);
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & D3DLOCK_DISCARD) {
    // Orphaning hands out fresh storage; draws already given keep reading the old one.
    glBufferData(GL_COPY_WRITE_BUFFER, length_, nullptr, GL_STREAM_DRAW);
    access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  } else if (flags & D3DLOCK_NOOVERWRITE) {
    // The caller promises not to touch what earlier draws read: no wait for them.
    access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  } else if (flags & D3DLOCK_READONLY) {
    access = GL_MAP_READ_BIT;
  } else {
    access |= GL_MAP_READ_BIT;  // the bytes not written keep their values
  }
  void* mapped = glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
  if (mapped == nullptr) return D3DERR_INVALIDCALL;
  mapped_ = true;
  *data = mapped;
  return D3D_OK;
}

HRESULT GLBufferStorage::Unlock() {
  if (!mapped_) return D3DERR_INVALIDCALL;
  mapped_ = false;
  if (!device_->MakeCurrent()) return D3D_OK;
  device_->BindCopyBuffer(buffer_);
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  return D3D_OK;
}

}  // namespace gl9
