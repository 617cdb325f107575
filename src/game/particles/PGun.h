// The player's gun: a shot leaves the camera along the cursor ray and, where it passes the play
// plane z = 100, bursts into fireworks and leaves a new level star. Keeps the base render states,
// so a shot leaves depth writes as it finds them.
#pragma once

#include "game/Picking.h"
#include "game/particles/PSystem.h"

class Camera;

class PGun : public PSystem {
 public:
  explicit PGun(Camera* camera);

  // A shot from the camera's position toward the cursor at shotSpeed.
  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  // The world-space ray under the cursor, as CursorWorldRay builds it.
  void CursorRay(Ray* ray);

  Camera* camera;
  float shotSpeed = 200;
};
