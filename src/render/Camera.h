// The game's one camera: a position and three direction vectors, from which the view transform
// is built (row vectors, left-handed).
#pragma once

#include "platform/d3d9/d3dx9.h"

class Camera {
 public:
  // Start pose for the current game state; in level play, introSlide (the caller knows the level)
  // starts the camera where the level's intro slide begins.
  void Reset(bool introSlide = false);
  // Keeps the position inside the level-play box.
  void ClampPosition();
  // position += direction * amount, never clamped.
  void Translate(const D3DXVECTOR3& direction, float amount);
  // position += right * amount, clamped in level play.
  void Strafe(float amount);
  // Re-orthonormalises the basis, stores it back and fills the view matrix.
  void GetViewMatrix(D3DXMATRIX* view);

  D3DXVECTOR3 right;
  D3DXVECTOR3 up;
  D3DXVECTOR3 position;
  D3DXVECTOR3 look;
};
