// A supernova: orange and yellow sparks shoot out sideways from just below a point and are pulled
// back toward it, looping until their lifetime ends and they start again.
#pragma once

#include "game/particles/PSystem.h"

class SuperNova : public PSystem {
 public:
  SuperNova(const D3DXVECTOR3& position, int32_t n);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;
  // One of three fire colours from one draw modulo 3.
  static D3DCOLOR RandomColour();

  int32_t emitted = 0;
  int32_t count;
  float timer = 0;
  float period = 0.04f;
  D3DXVECTOR3 position;
};
