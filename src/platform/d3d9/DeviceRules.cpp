/*
 * Supplies the starting render states and tracks device loss. A loss outlives the condition that
 * caused it: only ResetDone returns to working, while CheckReset merely says whether the backend
 * may go ahead.
 */
#include "platform/d3d9/DeviceRules.h"

#include <algorithm>

std::array<RenderStateDefault, 17> DefaultRenderStates(bool depthBuffer, float maxPointSize) {
  return {{
      {D3DRS_ZENABLE, depthBuffer ? 1u : 0u},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, 4},  // less or equal
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_LIGHTING, 1},
      {D3DRS_NORMALIZENORMALS, 0},
      {D3DRS_POINTSIZE, FloatToDword(1.0f)},
      {D3DRS_POINTSIZE_MIN, FloatToDword(1.0f)},
      {D3DRS_POINTSPRITEENABLE, 0},
      {D3DRS_POINTSCALEENABLE, 0},
      {D3DRS_POINTSCALE_A, FloatToDword(1.0f)},
      {D3DRS_POINTSCALE_B, FloatToDword(0.0f)},
      {D3DRS_POINTSCALE_C, FloatToDword(0.0f)},
      {D3DRS_POINTSIZE_MAX, FloatToDword(maxPointSize)},
  }};
}

void DeviceLoss::Force(int lostReports) {
  state_ = State::Lost;
  forcedLostReports_ = std::max(0, lostReports);
}

void DeviceLoss::Update(bool condition) {
  // A condition that comes back while waiting for a reset does not turn NotReset into Lost again.
  if (state_ == State::Working && condition) state_ = State::Lost;
}

HRESULT DeviceLoss::TestCooperativeLevel(bool condition) {
  Update(condition);
  if (state_ == State::Working) return D3D_OK;
  if (state_ == State::Lost) {
    // After Force(2) with no condition, two calls report DEVICELOST and the third DEVICENOTRESET.
    if (forcedLostReports_ > 0) {
      --forcedLostReports_;
      return D3DERR_DEVICELOST;
    }
    if (condition) return D3DERR_DEVICELOST;
    state_ = State::NotReset;
  }
  return D3DERR_DEVICENOTRESET;
}

HRESULT DeviceLoss::CheckReset(bool condition, bool defaultPoolAlive) {
  Update(condition);
  if (state_ == State::Lost && (forcedLostReports_ > 0 || condition)) {
    // A forced loss ends at a refused Reset: from then on only the condition keeps it lost.
    forcedLostReports_ = 0;
    return D3DERR_DEVICELOST;
  }
  // This applies to a working device too: the refused Reset leaves it counted as lost.
  if (defaultPoolAlive) {
    state_ = State::NotReset;
    return D3DERR_INVALIDCALL;
  }
  // The state stays unchanged here, so a reset that fails later in the backend does not look like
  // success.
  return D3D_OK;
}

void DeviceLoss::ResetDone() {
  state_ = State::Working;
  forcedLostReports_ = 0;
}
