// Mouse picking: a window point to a ray, the ray under the cursor, and the first level star the
// ray meets.
#pragma once

#include "platform/d3d9/d3dx9.h"

struct Particle;

struct Ray {
  D3DXVECTOR3 origin;
  D3DXVECTOR3 direction;
};

// Pick radius around a level star's position: in a level, and on the level select.
constexpr float kPickRadius = 4.0f;
constexpr float kLevelSelectPickRadius = 5.0f;

// A view-space ray (origin 0, direction not normalised) through a point in client pixels, from
// the device's viewport and projection.
Ray ScreenToViewRay(int x, int y);
// The world-space ray under the cursor, direction of unit length, through the device's view.
Ray CursorWorldRay();
// The first star of Game::levelStars, in list order, whose pick sphere the ray meets (a sphere
// wholly behind the origin is missed, an origin inside it is a hit); null when none is, or when
// the level has no star field. The direction must have unit length.
Particle* PickStar(const Ray& ray);
