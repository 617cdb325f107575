/*
 * Adds all its sparks in the constructor and none later, so the set only shrinks as they fly
 * straight and age. Once it is empty, the play frame deletes the burst from gTransientEffects.
 */
#include "game/particles/PFireworks.h"

namespace {
constexpr float kPointSize = 20;
constexpr uint32_t kCapacity = 1024;
constexpr uint32_t kBatch = 512;
constexpr float kMinSpeed = 20;
constexpr float kSpeedSpread = 15;
constexpr float kLifetime = 1.4f;
}  // namespace

PFireworks::PFireworks(const D3DXVECTOR3& burstOrigin, int32_t count)
    : PSystem(kPointSize, kCapacity, kBatch) {
  // Set before any spark is added, because ResetParticle starts each one from it.
  origin = burstOrigin;
  for (int32_t i = 0; i < count; ++i) AddParticle(::RandomColour(), kPointSize);
}

void PFireworks::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position = origin;
  float dx = RandomFloat(-1, 1);
  float dy = RandomFloat(-1, 1);
  float dz = RandomFloat(-1, 1);
  // Uniform in a cube, not on a sphere.
  D3DXVECTOR3 direction = Normalised({dx, dy, dz});
  // A draw of 0.5 gives speed 27.5, which carries the spark 38.5 units in its 1.4 seconds.
  particle->velocity = direction * (kMinSpeed + kSpeedSpread * UnitDraw());
  particle->age = 0;
  particle->lifetime = kLifetime;
}

void PFireworks::Update(float dt) {
  for (Particle& particle : particles) {
    if (!particle.alive) continue;
    particle.position += particle.velocity * dt;
    particle.age += dt;
    if (particle.age > particle.lifetime) particle.alive = false;
  }
  // Dead sparks are only marked in the loop and removed here, so the set does not change while it
  // is walked.
  RemoveDeadParticles();
}

void PFireworks::PreRender() {
  PreRenderNoDepthWrite();
}
void PFireworks::PostRender() {
  PostRenderDepthWrite();
}
