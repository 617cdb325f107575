/*
 * Flies shots from the camera until they cross the play plane, where each is replaced by a
 * fireworks burst and a lasting star. The burst goes to gTransientEffects and the star to the
 * level's set, so neither depends on the shot any longer.
 */
#include "game/particles/PGun.h"

#include "engine/Audio.h"
#include "game/Game.h"
#include "game/Geometry.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PStarSky.h"
#include "render/Camera.h"

namespace {
constexpr float kPointSize = 4;
constexpr uint32_t kCapacity = 28;
constexpr uint32_t kBatch = 14;
constexpr float kShotLifetime = 1;
constexpr int32_t kBurstSparks = 30;
}  // namespace

PGun::PGun(Camera* camera) : PSystem(kPointSize, kCapacity, kBatch), camera(camera) {}

void PGun::CursorRay(Ray* ray) {
  *ray = CursorWorldRay();
}

void PGun::ResetParticle(Particle* particle) {
  particle->alive = true;
  if (camera != nullptr) particle->position = camera->position;
  Ray ray;
  CursorRay(&ray);
  particle->velocity = ray.direction * shotSpeed;
  particle->age = 0;
  particle->lifetime = kShotLifetime;
}

void PGun::Update(float dt) {
  for (Particle& shot : particles) {
    shot.position += shot.velocity * dt;
    if (shot.position.z <= kPlayPlaneZ) continue;
    // A step can end beyond the plane, say at z = 102; setting z back to 100 puts both burst and
    // star on it.
    shot.position.z = kPlayPlaneZ;
    shot.alive = false;
    PFireworks* burst = new PFireworks(shot.position, kBurstSparks);
    burst->Init("Textures\\glow.png");
    Audio::Play("StarHit1Fast.aif");
    // Ownership passes to this list: the play frame deletes the burst when its sparks are gone.
    gTransientEffects.push_back(burst);
    if (gGame != nullptr && gGame->levelStars != nullptr) {
      gGame->levelStars->AddStar(shot.position, shot.colour);
    }
  }
  RemoveDeadParticles();
}
