/*
 * Keeps a cloud alive by adding particles at a moving centre on each update and dropping those
 * past their lifetime. The hole and its particles drift together, and the sphere that the streams
 * test follows the centre. Turning back depends on a lock and a time shared by all holes, so one
 * hole's turn affects when others may turn.
 */
#include "game/particles/PBlackHole.h"

#include <cmath>

#include "engine/Random.h"

bool gBlackHoleReverseLock = false;
float gBlackHoleReverseTime = 0;

namespace {
constexpr float kPointSize = 40;
constexpr uint32_t kCapacity = 128;
constexpr uint32_t kBatch = 64;
constexpr int kParticlesPerUpdate = 5;
// No black hole turns back within this many seconds of any black hole's last turn.
constexpr float kReverseLockSeconds = 2.5f;

// Moves a point by distance along a direction of travel.
void Travel(D3DXVECTOR3* point, uint32_t direction, float distance) {
  switch (direction) {
    case PBlackHole::kTowardMinusX:
      point->x -= distance;
      break;
    case PBlackHole::kTowardPlusX:
      point->x += distance;
      break;
    case PBlackHole::kTowardPlusY:
      point->y += distance;
      break;
    case PBlackHole::kTowardMinusY:
      point->y -= distance;
      break;
    default:
      break;
  }
}
}  // namespace

PBlackHole::PBlackHole(float x, float y, float z, float radialSpeed, float lifetime, float radius,
                       bool moving)
    : PSystem(kPointSize, kCapacity, kBatch),
      moving(moving),
      radialSpeed(radialSpeed),
      lifetime(lifetime),
      start(x, y, z),
      centre(x, y, z),
      sphere{radius, {x, y, z}} {}

void PBlackHole::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position = centre;
  float angle = 360.0f * UnitDraw() * kDegreesToRadians;
  // The spray stays in the x-y plane: the angle picks the heading and z gets no speed.
  particle->velocity = {std::cos(angle) * radialSpeed, std::sin(angle) * radialSpeed, 0};
  particle->age = 0;
  particle->lifetime = lifetime;
}

void PBlackHole::Update(float dt) {
  float now = NowSeconds();
  if (gBlackHoleReverseLock && now - gBlackHoleReverseTime > kReverseLockSeconds) {
    gBlackHoleReverseLock = false;
  }

  // The number is per update, whatever dt is: 60 updates a second make 300 particles a second.
  for (int i = 0; i < kParticlesPerUpdate; ++i) AddParticle(RandomColour(), size);

  float step = travelSpeed * dt;
  for (Particle& particle : particles) {
    particle.position += particle.velocity * dt;
    // The hole's own travel is added on top of the spray, so the cloud keeps its shape around the
    // moving centre.
    if (moving) Travel(&particle.position, direction, step);
    particle.age += dt;
    if (particle.age > particle.lifetime) particle.alive = false;
  }

  if (moving) {
    Travel(&centre, direction, step);
    // PStream pulls, boosts and swallows by this sphere, so it has to follow the centre at once.
    sphere.centre = centre;
    bool alongX = direction == kTowardMinusX || direction == kTowardPlusX;
    float offset = alongX ? std::fabs(centre.x - start.x) : std::fabs(centre.y - start.y);
    // The lock keeps a hole that is still out of range on the next update from flipping straight
    // back. At speed 5 the 2.5 seconds bring it 12.5 units nearer. A hole that passes its range
    // under another's lock travels on until the lock clears.
    if (offset > range && !gBlackHoleReverseLock) {
      direction ^= 1;  // 0 <-> 1, 2 <-> 3
      gBlackHoleReverseLock = true;
      gBlackHoleReverseTime = now;
    }
  }

  RemoveDeadParticles();
}

void PBlackHole::PreRender() {
  PreRenderNoDepthWrite();
}
void PBlackHole::PostRender() {
  PostRenderDepthWrite();
}

D3DCOLOR PBlackHole::RandomColour() {
  // Repeated entries weight the draw: five in eight are black, two grey and one violet.
  static const D3DCOLOR kColours[8] = {
      ColourToARGB(Colours::Black), ColourToARGB(Colours::Grey),  ColourToARGB(Colours::Violet),
      ColourToARGB(Colours::Black), ColourToARGB(Colours::Black), ColourToARGB(Colours::Black),
      ColourToARGB(Colours::Grey),  ColourToARGB(Colours::Black),
  };
  return kColours[RandomDraw() % 8];
}
