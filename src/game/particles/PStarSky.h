// Stars: either the background sky (motionless random stars far behind the play plane) or a set
// of level stars on the play plane that starts empty and grows through AddStar.
#pragma once

#include "game/particles/PSystem.h"

class PStarSky : public PSystem {
 public:
  // The background sky makes count stars at once (none below 1); a set of level stars starts
  // empty, with point size 80 when made on the level select (game state 10), else 40.
  PStarSky(int32_t count, bool background);

  // Gives a background star a random place.
  void ResetParticle(Particle* particle) override;
  // Stars never move by themselves.
  void Update(float dt) override;
  void PreRender() override;
  void PostRender() override;

  // Appends a level star: reach sphere of radius 20 about the position, never expires.
  void AddStar(const D3DXVECTOR3& position, D3DCOLOR colour);
  // Removes that very particle (identity); a pointer that is no star of the set removes nothing.
  void RemoveStar(Particle* star);
  // A background star's colour from one draw (r & 7).
  static D3DCOLOR RandomColour();

  bool background;
};
