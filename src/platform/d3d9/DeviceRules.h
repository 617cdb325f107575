// The rules every graphics device backend keeps, written once so that the recording device the
// unit tests run on and the OpenGL device the game runs on cannot drift apart: the render and
// sampler states a device starts with and returns to at each Reset, and the loss and reset state
// machine (with the forced loss tests use). "Reset fails while a default-pool resource lives" is
// part of the state machine: the backend says whether one lives, the rule says what follows.
#pragma once

#include <array>

#include "platform/d3d9/d3d9.h"

// One render state and the value a new or reset device gives it; every state not listed is 0.
struct RenderStateDefault {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// The render states of a new or reset device: depth test on when it has a depth buffer, depth
// writes and lighting on, blending ONE/ZERO, counter-clockwise culling, less-or-equal depth, point
// size 1 and point scale factors (1, 0, 0). maxPointSize is the device's own largest point size
// (no cap below it: scaled points keep size x height / distance).
std::array<RenderStateDefault, 17> DefaultRenderStates(bool depthBuffer, float maxPointSize);

// The sampler states of every stage of a new or reset device: point filtering, no mipmaps,
// wrapping addresses.
struct SamplerDefaults {
  DWORD minFilter, magFilter, mipFilter, addressU, addressV;
};
constexpr SamplerDefaults kDefaultSampler = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE,
                                             D3DTADDRESS_WRAP, D3DTADDRESS_WRAP};

// The world, view and projection transforms of a new or reset device: the identity.
constexpr D3DMATRIX kDefaultTransform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Loss and reset. The backend passes whether its loss condition holds now (its window minimised,
// or full-screen without the focus; never, for a device without a window).
//   working --(condition, or Force)--> lost --(condition over, forced reports spent)--> not reset
//   not reset --(Reset with no default-pool resource alive)--> working
class DeviceLoss {
 public:
  // The device is lost now; TestCooperativeLevel reports D3DERR_DEVICELOST lostReports more times
  // even once the condition is over, then D3DERR_DEVICENOTRESET.
  void Force(int lostReports);
  // A loss that the condition has started since the last call.
  void Update(bool condition);
  // D3D_OK while working; D3DERR_DEVICELOST while lost; D3DERR_DEVICENOTRESET once it can be reset.
  HRESULT TestCooperativeLevel(bool condition);
  // Whether a Reset may go on: D3D_OK; D3DERR_DEVICELOST while still lost (which ends the forced
  // reports left); D3DERR_INVALIDCALL while
  // a default-pool resource (or an outside reference to a swap-chain buffer) is alive, after which
  // the device waits for another Reset.
  HRESULT CheckReset(bool condition, bool defaultPoolAlive);
  // The Reset succeeded: working again.
  void ResetDone();
  // Lost or waiting for a reset: draws are dropped and Present fails.
  bool Lost() const { return state_ != State::Working; }

 private:
  enum class State { Working, Lost, NotReset };
  State state_ = State::Working;
  int forcedLostReports_ = 0;
};
