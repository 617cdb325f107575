/*
 * Keeps particles in two lists, live ones to draw and emptied nodes to reuse, and draws the live
 * ones from a ring vertex buffer. A subclass's Update adds particles through AddParticle, moves
 * them and can have dead ones taken out by RemoveDeadParticles; Render then copies the rest into
 * batch-sized slices of the buffer. Nothing is drawn until the buffer exists, and the write
 * position carries over from frame to frame. Render brackets its drawing with PreRender and
 * PostRender, which subclasses may override.
 */
#include "game/particles/PSystem.h"

#include "render/RenderDevice.h"

namespace {
constexpr DWORD kParticleBufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS;
constexpr DWORD kParticleBufferFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr UINT kStride = sizeof(ParticleVertex);
}  // namespace

PSystem::PSystem(float pointSize, uint32_t capacity, uint32_t batch)
    : size(pointSize), vbSize(capacity), batchSize(batch) {}

PSystem::~PSystem() {
  particles.clear();
  ReleaseVertexBuffer();
  if (texture != nullptr) texture->Release();
}

bool PSystem::CreateVertexBuffer() {
  IDirect3DDevice9* device = RenderDevice();
  if (device == nullptr) return false;
  // Releasing first lets a repeated call replace the buffer without leaking the old one.
  ReleaseVertexBuffer();
  HRESULT hr =
      device->CreateVertexBuffer(vbSize * kStride, kParticleBufferUsage, kParticleBufferFormat,
                                 D3DPOOL_DEFAULT, &vertexBuffer, nullptr);
  if (FAILED(hr)) {
    vertexBuffer = nullptr;
    return false;
  }
  return true;
}

void PSystem::ReleaseVertexBuffer() {
  ReleaseSlot(vertexBuffer);
}

bool PSystem::Init(const char* textureFile) {
  if (!CreateVertexBuffer()) return false;
  return LoadTexture(&texture, textureFile);
}

void PSystem::Reset() {
  for (Particle& particle : particles) ResetParticle(&particle);
}

void PSystem::AddParticle(D3DCOLOR colour, float particleSize) {
  if (spare.empty()) spare.emplace_back();
  Particle& particle = spare.front();
  // A reused node still holds its last particle's state, so it is wiped first. Size and colours
  // are set before ResetParticle, which may therefore override them.
  particle = Particle{};
  particle.size = particleSize;
  particle.colour = colour;
  particle.baseColour = colour;
  particle.vertexFloat = vertexFloat;
  ResetParticle(&particle);
  // Splicing moves the node itself, so nothing is allocated or copied here.
  particles.splice(particles.end(), spare, spare.begin());
}

// Spare nodes count too: with 5 live, 3 spare and a count of 10, only 2 are added.
void PSystem::ReserveParticles(size_t count) {
  while (particles.size() + spare.size() < count) spare.emplace_back();
}

void PSystem::SetParticlePosition(Particle* particle, float x, float y, float z) {
  origin = {x, y, z};
  for (Particle& each : particles) {
    if (&each != particle) continue;
    each.position = {x, y, z};
    each.sphere.centre = {x, y, z};
  }
}

void PSystem::RemoveDeadParticles() {
  for (auto it = particles.begin(); it != particles.end();) {
    // The successor is taken before the splice, because afterwards the node's links belong to the
    // spare list.
    auto next = std::next(it);
    if (!it->alive) spare.splice(spare.end(), particles, it);
    it = next;
  }
}

void PSystem::PreRender() {
  IDirect3DDevice9* device = RenderDevice();
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  // Render states take a DWORD, so float values are passed as their bit patterns.
  device->SetRenderState(D3DRS_POINTSIZE, FloatToDword(size));
  device->SetRenderState(D3DRS_POINTSIZE_MIN, FloatToDword(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_A, FloatToDword(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_B, FloatToDword(0.0f));
  // With A and B at 0 and C at 1, the size on screen is viewport height * size / distance: size 4
  // at distance 100 in a 600-pixel view gives 24 pixels.
  device->SetRenderState(D3DRS_POINTSCALE_C, FloatToDword(1.0f));
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void PSystem::PostRender() {
  IDirect3DDevice9* device = RenderDevice();
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void PSystem::PreRenderNoDepthWrite() {
  // The qualified call bypasses the virtual one; an override that uses this helper would otherwise
  // call itself without end.
  PSystem::PreRender();
  RenderDevice()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

void PSystem::PostRenderDepthWrite() {
  PSystem::PostRender();
  RenderDevice()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Each frame writes into the next free batch-sized slices of the ring: a batch that starts at
// position 0 restarts the buffer (discard), every other one is appended without waiting for the
// hardware (no-overwrite). More live particles than one batch are drawn in several batches.
void PSystem::Render() {
  if (particles.empty()) return;
  IDirect3DDevice9* device = RenderDevice();
  // Without a buffer (its creation failed, or it is released around a device reset) there is
  // nothing to draw into.
  if (device == nullptr || vertexBuffer == nullptr || batchSize == 0) return;

  PreRender();
  device->SetTexture(0, texture);
  device->SetStreamSource(0, vertexBuffer, 0, kStride);
  if (vbOffset >= vbSize) vbOffset = 0;

  auto lock = [&]() -> ParticleVertex* {
    void* data = nullptr;
    DWORD flags = vbOffset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    if (FAILED(vertexBuffer->Lock(vbOffset * kStride, batchSize * kStride, &data, flags))) {
      return nullptr;
    }
    return static_cast<ParticleVertex*>(data);
  };

  // A lock that fails hands out no vertices to write: the frame draws nothing more of the system
  // and leaves the buffer as it is, never unlocked without its lock.
  ParticleVertex* vertex = lock();
  uint32_t counter = 0;
  for (auto it = particles.begin(); vertex != nullptr && it != particles.end(); ++it) {
    if (!it->alive) continue;
    vertex->x = it->position.x;
    vertex->y = it->position.y;
    vertex->z = it->position.z;
    vertex->colour = it->colour;
    vertex->size = it->size;
    vertex->vertexFloat = it->vertexFloat;
    ++vertex;
    // A full batch is drawn before the offset moves on. With a capacity of 1024, a batch of 512
    // and 600 live particles from offset 0, 512 are drawn from 0 and the other 88 from 512.
    if (++counter == batchSize) {
      vertexBuffer->Unlock();
      device->DrawPrimitive(D3DPT_POINTLIST, vbOffset, batchSize);
      vbOffset += batchSize;
      if (vbOffset >= vbSize) vbOffset = 0;
      vertex = lock();
      counter = 0;
    }
  }
  if (vertex != nullptr) {
    vertexBuffer->Unlock();
    if (counter != 0) device->DrawPrimitive(D3DPT_POINTLIST, vbOffset, counter);
    // A partly filled slice still uses up a whole batch, which keeps offsets on batch boundaries
    // and every lock inside the buffer.
    vbOffset += batchSize;
  }
  // This also runs after a failed lock, so the render states are put back either way.
  PostRender();
}
