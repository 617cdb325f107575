// A light stream of the level select: 50 sparks of random colours fly from a start point toward a
// target and die once past it in both x and y.
#pragma once

#include "game/particles/PSystem.h"

class PRandEffects : public PSystem {
 public:
  // Where the target lies seen from the start; kNoQuadrant when the points share x or y.
  enum : int32_t {
    kNoQuadrant = -1,
    kLowerLeft = 0,   // smaller x, smaller y
    kLowerRight = 1,  // larger x, smaller y
    kUpperLeft = 2,   // smaller x, larger y
    kUpperRight = 3,  // larger x, larger y
  };

  PRandEffects(const D3DXVECTOR3& start, const D3DXVECTOR3& target);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;

  int32_t quadrant = kNoQuadrant;
  int32_t emitted = 0;
  int32_t limit = 50;
  D3DXVECTOR3 direction;
  D3DXVECTOR3 target;
};
