/*
 * Sends sparks one after another along a straight line from the origin to a target, speeding up on
 * the way. The constructor fixes the heading and the quadrant of the target once; each update then
 * adds at most one spark, moves the rest and uses the quadrant to tell which have passed the
 * target.
 */
#include "game/particles/PRandEffects.h"

namespace {
constexpr float kPointSize = 25;
constexpr uint32_t kCapacity = 512;
constexpr uint32_t kBatch = 256;
constexpr int32_t kSparks = 50;
constexpr float kMinSpeed = 19;
constexpr float kMinAcceleration = 15;

int32_t QuadrantOf(const D3DXVECTOR3& start, const D3DXVECTOR3& target) {
  if (start.x < target.x && start.y < target.y) return PRandEffects::kUpperRight;
  if (start.x > target.x && start.y < target.y) return PRandEffects::kUpperLeft;
  if (start.x > target.x && start.y > target.y) return PRandEffects::kLowerLeft;
  if (start.x < target.x && start.y > target.y) return PRandEffects::kLowerRight;
  return PRandEffects::kNoQuadrant;
}

// The quadrant decides which way each comparison points. From (0, 0) to (10, 5) it is kUpperRight:
// a spark at (8, 4) flies on, one at (12, 6) has passed.
bool PastTarget(int32_t quadrant, const D3DXVECTOR3& p, const D3DXVECTOR3& target) {
  switch (quadrant) {
    case PRandEffects::kLowerLeft:
      return p.x < target.x && p.y < target.y;
    case PRandEffects::kLowerRight:
      return p.x > target.x && p.y < target.y;
    case PRandEffects::kUpperLeft:
      return p.x < target.x && p.y > target.y;
    case PRandEffects::kUpperRight:
      return p.x > target.x && p.y > target.y;
    default:
      return false;
  }
}
}  // namespace

PRandEffects::PRandEffects(const D3DXVECTOR3& start, const D3DXVECTOR3& end)
    : PSystem(kPointSize, kCapacity, kBatch),
      quadrant(QuadrantOf(start, end)),
      limit(kSparks),
      direction(Normalised(end - start)),
      target(end) {
  origin = start;
}

void PRandEffects::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position = origin;
  // All sparks share one heading, so only the small random parts of speed and acceleration make
  // them drift apart along the line.
  particle->velocity = direction * (kMinSpeed + UnitDraw());
  particle->acceleration = direction * (kMinAcceleration + UnitDraw());
  particle->age = 0;
}

void PRandEffects::Update(float dt) {
  // The counter stops at the limit rather than growing on every update forever; only its
  // comparison with the limit is ever read.
  if (emitted < limit) {
    // One spark per update strings them out: the full 50 need 50 updates.
    AddParticle(::RandomColour(), kPointSize);
    ++emitted;
  }
  for (Particle& particle : particles) {
    if (!particle.alive) continue;
    // Velocity changes first, so the move already uses the new speed. With both draws at 0.5 and
    // dt = 0.1, speed goes from 19.5 to 21.05 and the spark moves 2.105 units.
    particle.velocity += particle.acceleration * dt;
    particle.position += particle.velocity * dt;
    if (PastTarget(quadrant, particle.position, target)) particle.alive = false;
  }
  RemoveDeadParticles();
}

void PRandEffects::PreRender() {
  PreRenderNoDepthWrite();
}
void PRandEffects::PostRender() {
  PostRenderDepthWrite();
}
