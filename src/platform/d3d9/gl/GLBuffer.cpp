#include "platform/d3d9/gl/GLDevice.h"

namespace gl9 {

GLBufferStorage::GLBufferStorage(GLDevice* device, UINT length, DWORD usage)
    : device_(device), length_(length), usage_(usage) {
  if (!device->MakeCurrent()) return;
  storages_[0].buffer = MakeStorage();
  count_ = 1;
}

GLuint GLBufferStorage::MakeStorage() {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  ++device_->liveObjects[3];
  device_->BindCopyBuffer(buffer);
  glBufferData(GL_COPY_WRITE_BUFFER, length_, nullptr,
               (usage_ & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  return buffer;
}

GLBufferStorage::~GLBufferStorage() {
  bool alive = device_->MakeCurrent();
  device_->Forget(this);
  if (!alive || count_ == 0) return;
  if (mapped_) {
    device_->BindCopyBuffer(name());
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  }
  device_->BindCopyBuffer(0);
  for (int i = 0; i < count_; ++i) {
    glDeleteBuffers(1, &storages_[i].buffer);
    --device_->liveObjects[3];
  }
}

bool GLBufferStorage::Holds(GLuint buffer) const {
  for (int i = 0; i < count_; ++i)
    if (storages_[i].buffer == buffer) return true;
  return false;
}

void GLBufferStorage::Discard() {
  storages_[current_].retiredFrame = device_->FrameNumber();
  // The ring is in the order of retirement: when the next storage may still be read, so may
  // every later one.
  int next = (current_ + 1) % count_;
  if (count_ > 1 && device_->FrameComplete(storages_[next].retiredFrame)) {
    current_ = next;
    device_->BindCopyBuffer(name());
    return;
  }
  if (count_ < kStorages) {
    current_ = current_ + 1;
    for (int i = count_++; i > current_; --i) storages_[i] = storages_[i - 1];
    storages_[current_] = {MakeStorage(), 0};
    return;
  }
  // Every storage may still be read: orphaning has the driver hand out fresh storage, and draws
  // already given keep reading the old one.
  current_ = (current_ + 1) % count_;
  device_->BindCopyBuffer(name());
  glBufferData(GL_COPY_WRITE_BUFFER, length_, nullptr, GL_STREAM_DRAW);
}

HRESULT GLBufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (data == nullptr || mapped_ || offset > length_) return D3DERR_INVALIDCALL;
  if (size == 0) size = length_ - offset;
  if (size == 0 || size > length_ - offset) return D3DERR_INVALIDCALL;
  if (count_ == 0 || !device_->MakeCurrent()) return D3DERR_INVALIDCALL;
  device_->BindCopyBuffer(name());
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & D3DLOCK_DISCARD) {
    Discard();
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
  device_->BindCopyBuffer(name());
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  return D3D_OK;
}

}  // namespace gl9
