// One ring of a warp: blue sparks appear on a band about its centre and drift upward. A stream
// particle near either ring of a pair is moved to the other (PStream).
#pragma once

#include "game/particles/PSystem.h"

class Warp : public PSystem {
 public:
  Warp(const D3DXVECTOR3& centre, float radius);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;
  // One of three blues from one draw modulo 4.
  static D3DCOLOR RandomColour();

  float radius;
  D3DXVECTOR3 centre;
  Sphere sphere;
  // The linked exit of an entry; null in an exit. Not owned (the component owns both).
  Warp* exit = nullptr;
};
