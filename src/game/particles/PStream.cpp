/*
 * Emits particles in batches and steers each one through the level's black holes, warps, planets
 * and stars, in that order, before moving it. Holes and stars add to an acceleration that is
 * rebuilt every frame, while holes can also change the velocity directly. A particle that is
 * swallowed, fills a planet, grows too old or is held too long is not removed but restarted at the
 * emitter by ResetParticle. Planets' fill counts and gFillMark are changed here, inside the
 * particle loop.
 */
#include "game/particles/PStream.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "game/Game.h"
#include "game/Geometry.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/Warp.h"

// The fill count at which a planet last lost a point; one value shared by all streams and planets.
int32_t gFillMark = 0;

namespace {
constexpr float kPointSize = 14;
constexpr uint32_t kCapacity = 2048;
constexpr uint32_t kBatch = 1024;
constexpr int kParticlesPerEmission = 10;
// Where a particle without a captor star aims: nowhere near the play plane.
const Sphere kNoTarget = {0, {0, 0, 500}};
constexpr float kResetWarpStamp = 1000;
constexpr float kMinSpeed = 10;

// Black holes: pull strength factor, the boost radius and strength, the velocity clamp in x and
// y, and the radius of the core that swallows a particle.
constexpr int32_t kBlackHolePull = 1000;
constexpr float kBoostRadius = 15;
constexpr float kMinBoost = 13;
constexpr float kBoostSpread = 2;
constexpr float kMaxSpeedXY = 22;
constexpr float kSwallowRadius = 2;

// Warps: reach of either end, the scatter about the landing end, and the time before a warped
// particle may be moved again.
constexpr float kWarpReach = 4;
constexpr float kWarpScatter = 1.2f;
constexpr float kWarpLockSeconds = 2.0f;

// Stars: pull strength factor, capture reach, hold reach, the ages a capture and a hold give,
// and the hold time after which a particle restarts.
constexpr int32_t kStarPull = 35;
constexpr float kCaptureReach = 20;
constexpr float kHoldReach = 8;
constexpr float kCaptureAgeSpread = 1.8f;
constexpr float kHoldMinAge = 1.0f;
constexpr float kHoldMaxAge = 1.8f;
constexpr float kMaxHoldSeconds = 5.0f;

bool Within(const D3DXVECTOR3& point, const D3DXVECTOR3& centre, float radius) {
  return PointInSphere(point, Sphere{radius, centre});
}

// Puts the particle at a warp end: on its centre for an even draw, else scattered about it.
void WarpTo(Particle* particle, const Warp* end, float now) {
  const D3DXVECTOR3& centre = end->sphere.centre;
  if (RandomDraw() % 2 == 0) {
    particle->position = centre;
  } else {
    // Two separate angles scatter over a square, not a circle: a = 0 and b = 90 degrees give an
    // offset of (1.2, 1.2).
    float a = 360.0f * UnitDraw() * kDegreesToRadians;
    float b = 360.0f * UnitDraw() * kDegreesToRadians;
    particle->position = {centre.x + kWarpScatter * std::cos(a),
                          centre.y + kWarpScatter * std::sin(b), kPlayPlaneZ};
  }
  particle->age = UnitDraw();
  // The landing point lies well within reach 4 of this end, so without the lock the next frame
  // would send the particle straight back.
  particle->warped = true;
  particle->warpStamp = now;
}
}  // namespace

PStream::PStream(const D3DXVECTOR3& position, int32_t n)
    : PSystem(kPointSize, kCapacity, kBatch), count(n), emitterPosition(position) {}

void PStream::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position = emitterPosition;
  particle->warped = false;
  particle->target = kNoTarget;
  // With warped false the stamp has no effect; WarpTo overwrites it before it counts.
  particle->warpStamp = kResetWarpStamp;
  particle->size = size;
  particle->vertexFloat = vertexFloat;

  float vx = 1 + 2 * UnitDraw();
  float vy = -0.12f + 0.24f * UnitDraw();
  float vz = RandomFloat(0, 0);
  // The heading is mostly along +x with a slight tilt in y. Draws of 0.5 throughout give (2, 0)
  // before normalising, so the particle leaves straight along +x at speed 10.5.
  particle->velocity = Normalised({vx, vy, vz}) * (kMinSpeed + UnitDraw());

  particle->acceleration = {0, 0, 0};
  particle->age = 0;
  particle->holdTimer = 0;
  particle->lifetime = RandomFloat(minLifetime, maxLifetime);
}

void PStream::Update(float dt) {
  emitTimer += dt;
  if (emitTimer > emitInterval) {
    // The limit is checked between batches only, so a count of 25 lets 30 particles out.
    if (emitted < count) {
      D3DCOLOR colour = ColourToARGB(Colours::Cream);
      for (int i = 0; i < kParticlesPerEmission; ++i) {
        AddParticle(colour, size);
        ++emitted;
      }
    }
    emitTimer = 0;
  }

  if (gGame == nullptr) return;
  const float now = NowSeconds();
  const std::vector<PBlackHole*>& blackHoles = gGame->blackHoles;
  const std::vector<Warp*>& warps = gGame->warps;
  const std::vector<Planet*>& planets = gGame->planets;
  // A level without a star field simply has no stars to pull.
  const PStarSky* stars = gGame->levelStars;
  const int32_t levelValue = gGame->levelValue;

  for (Particle& particle : particles) {
    particle.age += dt;
    // Holes' inner radii and warps are judged from where the particle began the frame, since a
    // reset or a warp may move it in between. Planets and stars use the current position.
    const D3DXVECTOR3 start = particle.position;
    particle.acceleration = {0, 0, 0};

    for (const PBlackHole* hole : blackHoles) {
      const D3DXVECTOR3& centre = hole->sphere.centre;
      if (!PointInSphere(particle.position, hole->sphere)) continue;
      D3DXVECTOR3 pull;
      AttractionForce(&pull, particle.position, centre, dt, kBlackHolePull);
      particle.acceleration += pull;
      if (Within(start, centre, kBoostRadius)) {
        D3DXVECTOR3 towards = Normalised(centre - particle.position);
        // The boost goes straight into the velocity, apart from the pull. The clamp works on each
        // axis alone: 18 plus 14 in x is cut from 32 to 22, whatever y is.
        particle.velocity += towards * (kMinBoost + kBoostSpread * UnitDraw());
        particle.velocity.x = std::clamp(particle.velocity.x, -kMaxSpeedXY, kMaxSpeedXY);
        particle.velocity.y = std::clamp(particle.velocity.y, -kMaxSpeedXY, kMaxSpeedXY);
      }
      // Comes after pull and boost, because the reset replaces the velocity and clears the
      // acceleration they changed.
      if (Within(start, centre, kSwallowRadius)) ResetParticle(&particle);
    }

    if (!particle.warped) {
      for (const Warp* warp : warps) {
        // Warps work both ways: either end sends the particle to the other, and the break allows
        // one jump per frame.
        if (warp->exit != nullptr && Within(start, warp->sphere.centre, kWarpReach)) {
          WarpTo(&particle, warp->exit, now);
          break;
        }
        if (warp->exit != nullptr && Within(start, warp->exit->sphere.centre, kWarpReach)) {
          WarpTo(&particle, warp, now);
          break;
        }
      }
    }
    if (now - particle.warpStamp > kWarpLockSeconds) particle.warped = false;

    for (Planet* planet : planets) {
      if (planet->Contains(particle.position)) {
        // Sending the particle back to the emitter makes it count once; left inside, it would be
        // counted again on the next frame.
        ResetParticle(&particle);
        planet->fillCount += 1;
      }
      planet->MixMusic();
      // With a single planet, levelValue 100 and the mark at 0, a count of 101 drops to 100 and
      // the mark becomes 100, so the next loss comes at 201.
      if (planet->fillCount - gFillMark > levelValue) {
        planet->fillCount -= 1;
        gFillMark = planet->fillCount;
      }
      if (planet->fillCount <= 0) {
        planet->fillCount = 0;
        gFillMark = 0;
        StopChords();
      }
    }

    if (stars != nullptr) {
      for (const Particle& star : stars->particles) {
        // A star being dragged neither pulls, captures nor holds.
        if (star.dragged) continue;
        const D3DXVECTOR3& centre = star.sphere.centre;
        if (PointInSphere(particle.position, star.sphere)) {
          D3DXVECTOR3 pull;
          AttractionForce(&pull, particle.position, centre, dt, kStarPull);
          particle.acceleration += pull;
        }
        // A star that is not yet the target captures the particle: it gets a new age and the
        // star's sphere as target. The continue leaves the hold test to a later frame, when the
        // target already matches.
        if (!Vec3NearlyEqual(particle.target.centre, centre) &&
            Within(particle.position, centre, kCaptureReach)) {
          particle.age = kCaptureAgeSpread * UnitDraw();
          particle.target = star.sphere;
          continue;
        }
        if (Vec3NearlyEqual(particle.target.centre, centre) &&
            NearlyEqual(particle.target.radius, star.sphere.radius) &&
            Within(particle.position, centre, kHoldReach)) {
          // Redrawing the age on each held frame keeps it from growing, so holdTimer is what ends
          // a long hold. Only ResetParticle clears that timer, so holds add up: 3 seconds at one
          // star and 2.1 at another pass the limit of 5.
          particle.age = RandomFloat(kHoldMinAge, kHoldMaxAge);
          particle.holdTimer += dt;
        }
      }
    }

    // Clearing z in both keeps the move below within the particle's own z plane, even when a pull
    // has a z part.
    if (!NearlyEqual(particle.velocity.z, 0)) particle.velocity.z = 0;
    if (!NearlyEqual(particle.acceleration.z, 0)) particle.acceleration.z = 0;
    // No dt here: AttractionForce was already given it when the pulls were worked out.
    particle.velocity += particle.acceleration;
    particle.position += particle.velocity * dt;

    if (particle.age > particle.lifetime) ResetParticle(&particle);
    // A restart for age has just set holdTimer to 0, so the two checks cannot both restart a
    // particle in one frame.
    if (particle.holdTimer > kMaxHoldSeconds) ResetParticle(&particle);
  }
}

void PStream::PreRender() {
  PreRenderNoDepthWrite();
}
void PStream::PostRender() {
  PostRenderDepthWrite();
}
