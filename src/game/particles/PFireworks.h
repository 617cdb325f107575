// A burst of multicoloured sparks flying out of one point, all made at construction; empty 1.4 s
// later, when its owner deletes it.
#pragma once

#include "game/particles/PSystem.h"

class PFireworks : public PSystem {
 public:
  // count sparks at once (none for 0 or less), each with a RandomColour and size 20.
  PFireworks(const D3DXVECTOR3& origin, int32_t count);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;
};
