// A black hole: a dark cloud spraying short-lived particles outward from its centre, optionally
// travelling to and fro along one axis. Its sphere pulls, boosts and swallows stream particles.
#pragma once

#include "game/particles/PSystem.h"

// Shared by every black hole for the whole run: a reversal of any hole locks reversals of all
// for 2.5 seconds.
extern bool gBlackHoleReverseLock;
extern float gBlackHoleReverseTime;

class PBlackHole : public PSystem {
 public:
  // Direction codes of travel.
  enum : uint32_t { kTowardMinusX = 0, kTowardPlusX = 1, kTowardPlusY = 2, kTowardMinusY = 3 };

  PBlackHole(float x, float y, float z, float radialSpeed, float lifetime, float radius,
             bool moving);

  void ResetParticle(Particle* particle) override;
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;
  // Black, grey or purple from one draw modulo 8.
  static D3DCOLOR RandomColour();

  bool moving;
  uint32_t direction = kTowardMinusX;
  float radialSpeed;
  float lifetime;
  float range = 30;
  float travelSpeed = 5;
  D3DXVECTOR3 start;
  D3DXVECTOR3 centre;
  Sphere sphere;
};
