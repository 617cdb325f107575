#include "game/particles/Warp.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"

namespace {
constexpr float kPointSize = 20;
constexpr uint32_t kCapacity = 128;
constexpr uint32_t kBatch = 64;
constexpr int kSparksPerUpdate = 20;
// Sparks appear on a band from the radius less this width (but at least kMinInnerRadius) to the
// radius.
constexpr float kBandWidth = 2.25f;
constexpr float kMinInnerRadius = 1.0f;
constexpr float kMinRise = 0.5f;
constexpr float kRiseSpread = 0.5f;
constexpr float kMaxSideways = 2.5f;
constexpr float kMinLifetime = 0.5f;
constexpr float kMaxLifetime = kMinLifetime + 1.0f;
// Frames come at least 16 ms apart (the frame loop holds 60 a second on a millisecond timer), so
// no more sparks than this live at once.
constexpr size_t kMostSparks = kSparksPerUpdate * (static_cast<size_t>(kMaxLifetime / 0.016f) + 2);
}  // namespace

Warp::Warp(const D3DXVECTOR3& centre, float radius)
    : PSystem(kPointSize, kCapacity, kBatch),
      radius(radius),
      centre(centre),
      sphere{radius, centre} {
  ReserveParticles(kMostSparks);
}

void Warp::ResetParticle(Particle* particle) {
  particle->alive = true;
  float angle = UnitDraw() * 360.0f * kDegreesToRadians;
  float inner = std::max(radius - kBandWidth, kMinInnerRadius);
  float radiusX = RandomFloat(inner, radius);
  float radiusY = RandomFloat(inner, radius);
  particle->position = {centre.x + std::cos(angle) * radiusX, centre.y + std::sin(angle) * radiusY,
                        centre.z};
  particle->size = size;
  particle->vertexFloat = vertexFloat;
  particle->velocity = {0, kMinRise + kRiseSpread * UnitDraw(), 0};
  particle->age = 0;
  particle->lifetime = kMinLifetime + UnitDraw();
}

void Warp::Update(float dt) {
  for (int i = 0; i < kSparksPerUpdate; ++i) AddParticle(RandomColour(), size);
  for (Particle& particle : particles) {
    particle.velocity.x = -kMaxSideways + 2 * kMaxSideways * UnitDraw();
    particle.position += particle.velocity * dt;
    particle.age += dt;
    if (particle.age > particle.lifetime) particle.alive = false;
  }
  RemoveDeadParticles();
}

void Warp::PreRender() {
  PreRenderNoDepthWrite();
}
void Warp::PostRender() {
  PostRenderDepthWrite();
}

D3DCOLOR Warp::RandomColour() {
  static const D3DCOLOR kColours[4] = {
      ColourToARGB(Colours::SkyBlue),
      ColourToARGB(Colours::IceBlue),
      ColourToARGB(Colours::DeepBlue),
      ColourToARGB(Colours::DeepBlue),
  };
  return kColours[RandomDraw() % 4];
}
