// Base of every particle system. A subclass provides ResetParticle (a particle's start state) and
// Update (emit, move, age, retire); the base keeps the particles, the texture and the ring vertex
// buffer and draws the live particles as point sprites in batches.
#pragma once

#include <list>

#include "platform/d3d9/d3dx9.h"

struct Sphere {
  float radius;
  D3DXVECTOR3 centre;
};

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
  virtual bool Init(const char* textureFile);
  virtual void Reset();
  virtual void ResetParticle(Particle* particle) = 0;
  virtual void AddParticle(D3DCOLOR colour, float size);
  virtual void Update(float dt) = 0;
  virtual void SetParticlePosition(Particle* particle, float x, float y, float z);
  virtual void PreRender();
  virtual void Render();
  virtual void PostRender();
  virtual void RemoveDeadParticles();

  D3DXVECTOR3 origin = {0, 0, 0};
  float size = 0;
  float vertexFloat = 1;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  std::list<Particle> particles;
  uint32_t vbSize = 0;
  uint32_t vbOffset = 0;
  uint32_t batchSize = 0;
};
