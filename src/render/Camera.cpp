/*
 * Keeps the camera's pose and turns it into a view matrix. Reset and the movement methods change
 * the vectors directly, and GetViewMatrix straightens the basis whenever a matrix is asked for.
 * The game state decides the start pose and whether Strafe is clamped.
 */
#include "render/Camera.h"

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "game/Geometry.h"

namespace {

D3DXVECTOR3 CrossOf(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  D3DXVec3Cross(&out, &a, &b);
  return out;
}

}  // namespace

void Camera::Reset(bool introSlide) {
  if (gGameState == kStatePlaying) {
    position = D3DXVECTOR3(introSlide ? 50.0f : 0.0f, 150, 0);
    right = D3DXVECTOR3(1, 0, 0);
    look = D3DXVECTOR3(0, 0, 1);
  } else {
    position = D3DXVECTOR3(0, 50, 0);
    right = D3DXVECTOR3(1, 0, 0);
    look = D3DXVECTOR3(0, 0.5f, 1);  // kept unnormalised until the first view matrix
  }
  // For the tilted look (0, 0.5, 1) this gives about (0, 0.894, -0.447).
  up = Normalised(CrossOf(look, right));
}

void Camera::ClampPosition() {
  if (position.x < 0) position.x = 0;
  if (position.z > 80) position.z = 80;
  if (position.x > 80) position.x = 80;
  if (position.y < 50) position.y = 50;
  if (position.y > 180) position.y = 180;
}

void Camera::Translate(const D3DXVECTOR3& direction, float amount) {
  position += direction * amount;
}

void Camera::Strafe(float amount) {
  position += right * amount;
  if (gGameState == kStatePlaying) ClampPosition();
}

void Camera::GetViewMatrix(D3DXMATRIX* view) {
  // The order matters: look keeps its direction, up is made perpendicular to it, and right is
  // rebuilt last from both.
  look = Normalised(look);
  up = Normalised(CrossOf(look, right));
  right = Normalised(CrossOf(up, look));

  D3DXMatrixIdentity(view);
  view->_11 = right.x;
  view->_12 = up.x;
  view->_13 = look.x;
  view->_21 = right.y;
  view->_22 = up.y;
  view->_23 = look.y;
  view->_31 = right.z;
  view->_32 = up.z;
  view->_33 = look.z;
  // Moves the camera's position to the origin, measured along its own axes.
  view->_41 = -D3DXVec3Dot(&position, &right);
  view->_42 = -D3DXVec3Dot(&position, &up);
  view->_43 = -D3DXVec3Dot(&position, &look);
}
