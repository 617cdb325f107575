/*
 * Emits sparks one by one until the count is reached, then keeps them circulating by restarting
 * each when its age passes its lifetime. Update emits first, so a new spark already moves in the
 * frame that adds it. ResetParticle serves both birth and restart and leaves the colour alone, so
 * a spark keeps its colour for good.
 */
#include "game/particles/SuperNova.h"

#include <cmath>

#include "engine/Random.h"

namespace {
constexpr float kPointSize = 4;
constexpr uint32_t kCapacity = 1024;
constexpr uint32_t kBatch = 512;
constexpr float kSparkSize = 3;
// Sparks start this far below the point.
constexpr float kStartDrop = 5;
constexpr float kMinSpeed = 22;
constexpr float kSpeedSpread = 2;
constexpr float kMinLifetime = 5;
constexpr float kLifetimeSpread = 5;
// Pull toward the point: kPull * dt / distance, per frame.
constexpr float kPull = 1500;
}  // namespace

SuperNova::SuperNova(const D3DXVECTOR3& position, int32_t n)
    : PSystem(kPointSize, kCapacity, kBatch), count(n), position(position) {}

void SuperNova::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position = position - D3DXVECTOR3(0, kStartDrop, 0);
  float dx = RandomFloat(1, 3);
  float dy = RandomFloat(-0.14f, 0.14f);
  float dz = RandomFloat(0, 0);
  D3DXVECTOR3 direction = Normalised({dx, dy, dz});
  float speed = kMinSpeed + kSpeedSpread * UnitDraw();
  particle->velocity = direction * speed;
  particle->velocity.z = 0;
  particle->acceleration = {0, 0, 0};
  particle->age = 0;
  particle->lifetime = kMinLifetime + kLifetimeSpread * UnitDraw();
}

void SuperNova::Update(float dt) {
  timer += dt;
  // The excess over the period is dropped: with 16 ms frames the timer passes 0.04 at 0.048, so a
  // spark comes every third frame.
  if (timer > period) {
    timer = 0;
    if (emitted < count) {
      AddParticle(RandomColour(), kSparkSize);
      ++emitted;
    }
  }

  for (Particle& particle : particles) {
    particle.age += dt;
    if (particle.age > particle.lifetime) ResetParticle(&particle);
    D3DXVECTOR3 offset = position - particle.position;
    float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    D3DXVECTOR3 direction = Normalised(offset);
    // The result is added to the velocity without another dt: at distance 5 and dt 0.016 it is
    // 1500 * 0.016 / 5 = 4.8. Within the tolerance the division is skipped, as a tiny distance
    // would make the pull enormous.
    particle.acceleration =
        distance <= kGeometryTolerance ? direction : direction * kPull * dt / distance;
    particle.velocity.z = 0;
    particle.acceleration.z = 0;
    particle.velocity += particle.acceleration;
    particle.position += particle.velocity * dt;
  }

  RemoveDeadParticles();
}

void SuperNova::PreRender() {
  PreRenderNoDepthWrite();
}
void SuperNova::PostRender() {
  PostRenderDepthWrite();
}

D3DCOLOR SuperNova::RandomColour() {
  static const D3DCOLOR kColours[3] = {
      ColourToARGB(Colours::Orange),
      ColourToARGB(Colours::PaleYellow),
      ColourToARGB(Colours::Ember),
  };
  return kColours[RandomDraw() % 3];
}
