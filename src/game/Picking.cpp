/*
 * Turns a window point into a ray using the device's viewport, projection and view, and tests it
 * against spheres around Game::levelStars. CursorWorldRay builds on ScreenToViewRay and supplies
 * the unit direction PickStar relies on, while Game::MouseToWorld unprojects on its own to find a
 * point on the play plane. The view is read back from the device, so it must be set from the
 * camera first, as LevelSelectFrame does before ClickStar.
 */
#include "game/Picking.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/GameWindow.h"
#include "game/Game.h"
#include "game/Geometry.h"
#include "game/particles/PStarSky.h"
#include "render/Direct3DObj.h"
#include "render/RenderDevice.h"

namespace {}  // namespace

Ray ScreenToViewRay(int x, int y) {
  Ray ray = {{0, 0, 0}, {0, 0, 1}};
  IDirect3DDevice9* device = RenderDevice();
  if (device == nullptr) return ray;
  D3DVIEWPORT9 viewport = {};
  D3DXMATRIX projection;
  device->GetViewport(&viewport);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  float width = static_cast<float>(viewport.Width);
  float height = static_cast<float>(viewport.Height);
  // Undoes the projection at depth 1: the pixel maps to -1 to 1, then the projection's scale is
  // divided out. With a width of 800, x = 600 gives 0.5 / _11. The y form is flipped because
  // client y grows downwards.
  ray.direction.x = (2.0f * x / width - 1.0f) / projection._11;
  ray.direction.y = (1.0f - 2.0f * y / height) / projection._22;
  ray.direction.z = 1.0f;
  return ray;
}

Ray CursorWorldRay() {
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  ScreenToClient(gGameWindow != nullptr ? gGameWindow->hwnd : nullptr, &cursor);
  Ray view = ScreenToViewRay(cursor.x, cursor.y);
  IDirect3DDevice9* device = RenderDevice();
  // Without a device the view ray is (0, 0, 1), already of the unit length PickStar needs.
  if (device == nullptr) return view;

  D3DXMATRIX viewMatrix, inverse;
  device->GetTransform(D3DTS_VIEW, &viewMatrix);
  D3DXMatrixInverse(&inverse, nullptr, &viewMatrix);
  Ray world;
  D3DXVec3TransformCoord(&world.origin, &view.origin, &inverse);
  // The normal transform leaves out the camera's translation, which belongs to the origin but
  // would bend a direction.
  D3DXVec3TransformNormal(&world.direction, &view.direction, &inverse);
  D3DXVec3Normalize(&world.direction, &world.direction);
  return world;
}

Particle* PickStar(const Ray& ray) {
  if (gGame == nullptr || gGame->levelStars == nullptr) return nullptr;
  float radius = gGameState == kStateLevelSelect ? kLevelSelectPickRadius : kPickRadius;
  for (Particle& star : gGame->levelStars->particles) {
    D3DXVECTOR3 offset = ray.origin - star.position;
    // Solves t * t + b * t + c = 0, where the leading 1 depends on the unit direction. A star 10
    // straight ahead with radius 5 gives b = -20, c = 75, disc = 100 and crossings at 5 and 15.
    float b = 2 * D3DXVec3Dot(&ray.direction, &offset);
    float c = D3DXVec3Dot(&offset, &offset) - radius * radius;
    float disc = b * b - 4 * c;
    if (disc < 0) continue;
    float s = std::sqrt(disc);
    if ((-b + s) / 2 >= 0 || (-b - s) / 2 >= 0) return &star;
  }
  return nullptr;
}

D3DXVECTOR3 Game::MouseToWorld(int x, int y) {
  IDirect3DDevice9* device = RenderDevice();
  if (device == nullptr) return {0, 0, kPlayPlaneZ};
  D3DVIEWPORT9 viewport = {};
  D3DXMATRIX projection, view, world;
  device->GetViewport(&viewport);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  device->GetTransform(D3DTS_VIEW, &view);
  D3DXMatrixIdentity(&world);

  D3DXVECTOR3 nearScreen(static_cast<float>(x), static_cast<float>(y), viewport.MinZ);
  D3DXVECTOR3 farScreen(static_cast<float>(x), static_cast<float>(y), viewport.MaxZ);
  D3DXVECTOR3 nearPoint, farPoint;
  D3DXVec3Unproject(&nearPoint, &nearScreen, &viewport, &projection, &view, &world);
  D3DXVec3Unproject(&farPoint, &farScreen, &viewport, &projection, &view, &world);
  D3DXVECTOR3 direction = Normalised(farPoint - nearPoint);

  // x and y are taken at the star's distance from the camera along the ray from the near point,
  // and z is then put on the play plane. Without a picked star (its callers then ignore the
  // result) the distance is 0.
  float distance = 0;
  if (pickedStar != nullptr && gDirect3DObj != nullptr && gDirect3DObj->camera != nullptr) {
    D3DXVECTOR3 offset = gDirect3DObj->camera->position - pickedStar->position;
    distance = D3DXVec3Length(&offset);
  }
  return {nearPoint.x + distance * direction.x, nearPoint.y + distance * direction.y, kPlayPlaneZ};
}
