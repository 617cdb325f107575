// The stream of an emitter: emits ten particles a frame until its count is out, then moves every
// particle under the level's black holes, warps, planets and stars, in that order. A particle is
// never discarded: swallowed, landed, too old or held too long, it starts again at the emitter.
#pragma once

#include "game/particles/PSystem.h"

// The fill mark shared by every planet and stream for the whole run (0 at start).
extern int32_t gFillMark;

class PStream : public PSystem {
 public:
  PStream(const D3DXVECTOR3& position, int32_t n);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;

  int32_t emitted = 0;
  int32_t count;
  float emitTimer = 0;
  float emitInterval = 0;
  float minLifetime = 1.5f;
  float maxLifetime = 3.0f;
  D3DXVECTOR3 emitterPosition;
};
