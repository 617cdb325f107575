// Base of every particle system. A subclass provides ResetParticle (a particle's start state) and
// Update (emit, move, age, retire); the base keeps the particles, the texture and the ring vertex
// buffer and draws the live particles as point sprites in batches. The capacity must be a whole
// number of batches (every system uses twice the batch).
#pragma once

#include <cstdint>
#include <list>

#include "game/Geometry.h"
#include "platform/d3d9/d3dx9.h"

struct Particle {
  Sphere target = {10, {0, 0, 0}};
  bool warped = false;
  float warpStamp = 0;
  float holdTimer = 0;
  D3DXVECTOR3 position = {0, 0, 0};
  D3DXVECTOR3 velocity = {0, 0, 0};
  D3DXVECTOR3 acceleration = {0, 0, 0};
  float lifetime = 0;
  float age = 0;
  float size = 0;
  float vertexFloat = 1;
  D3DCOLOR colour = 0;
  D3DCOLOR baseColour = 0;
  Sphere sphere = {10, {0, 0, 0}};
  bool alive = true;
  bool dragged = false;
};

// The 24-byte vertex of every particle.
struct ParticleVertex {
  float x, y, z;
  D3DCOLOR colour;
  float size;
  float vertexFloat;
};
static_assert(sizeof(ParticleVertex) == 24);

class PSystem {
 public:
  virtual ~PSystem();
  PSystem(const PSystem&) = delete;
  PSystem& operator=(const PSystem&) = delete;

  // Makes the vertex buffer and loads the texture; false when either fails (no texture is loaded
  // when the buffer fails).
  virtual bool Init(const char* textureFile);
  virtual void Reset();
  virtual void ResetParticle(Particle* particle) = 0;
  // Appends a particle with the start values, the colour (both copies), the size and the system's
  // vertexFloat, after ResetParticle on it.
  virtual void AddParticle(D3DCOLOR colour, float size);
  virtual void Update(float dt) = 0;
  // Moves the origin, and the position and sphere of that very particle when it is in the list.
  virtual void SetParticlePosition(Particle* particle, float x, float y, float z);
  virtual void PreRender();
  // Draws the live particles through the ring buffer; nothing without particles or a buffer, and
  // nothing more in the frame once a lock of the buffer fails.
  virtual void Render();
  virtual void PostRender();
  virtual void RemoveDeadParticles();

  // The ring buffer as Init makes it (capacity x 24 bytes, dynamic, write-only, points, default
  // pool), after a device reset; false when it cannot be made.
  bool CreateVertexBuffer();
  // Releases the ring buffer before a device reset.
  void ReleaseVertexBuffer();

  D3DXVECTOR3 origin = {0, 0, 0};
  float size = 0;
  float vertexFloat = 1;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  std::list<Particle> particles;
  uint32_t vbSize = 0;
  uint32_t vbOffset = 0;
  uint32_t batchSize = 0;

 protected:
  PSystem(float pointSize = 0, uint32_t capacity = 0, uint32_t batch = 0);
  // The render-state pair of every system but the gun: the base states with depth writes off,
  // then the base's restore with depth writes back on.
  void PreRenderNoDepthWrite();
  void PostRenderDepthWrite();
  // Makes places for up to count live particles up front, for a system whose number of live
  // particles drifts (random lifetimes) and would otherwise allocate at every new highest count.
  void ReserveParticles(size_t count);

 private:
  // List nodes of removed particles, reused by AddParticle, so that a system that emits and
  // retires at a steady rate (black holes, warps) stops allocating once it has reached its size.
  std::list<Particle> spare;
};
