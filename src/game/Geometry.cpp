/*
 * Supplies the shared vector, clock, random and colour calculations. The random helpers all
 * consume draws from one generator, so adding, removing or reordering calls changes the results
 * that follow.
 */
#include "game/Geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "platform/win32/win32.h"

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  if (v.x == 0 && v.y == 0 && v.z == 0) return {0, 0, 0};
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}

void AttractionForce(D3DXVECTOR3* out, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                     float strength, int32_t factor) {
  // The pull weakens with distance. From the origin to (3, 0, 4) with strength 1 and factor 10,
  // the distance is 5, the force (6, 0, 8) and the result (1.2, 0, 1.6).
  D3DXVECTOR3 offset = to - from;
  float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  if (distance == 0) {
    *out = {0, 0, 0};
    return;
  }
  // The direction as D3DXVec3Normalize gives it (divided by the length), without its second
  // square root.
  D3DXVECTOR3 force = offset / distance * strength * static_cast<float>(factor);
  *out = distance > kGeometryTolerance ? force / distance : force;
}

float NowSeconds() {
  return static_cast<float>(timeGetTime() * 0.001);
}

float UnitDraw() {
  // Dividing by 32768 rather than kRandomMax keeps the largest result, 32767/32768, below 1.
  return static_cast<float>(RandomDraw()) / 32768.0f;
}

float RandomFloat(float a, float b) {
  float low = std::min(a, b);
  float high = std::max(a, b);
  return low + (high - low) * UnitDraw();
}

D3DCOLOR RandomColour() {
  // Separate statements fix the order of the draws, which a single expression would leave
  // unspecified.
  int red = RandomDraw() % 256;
  int green = RandomDraw() % 256;
  int blue = RandomDraw() % 256;
  return D3DCOLOR_ARGB(255, red, green, blue);
}

namespace {
DWORD ChannelByte(float v) {
  if (v >= 1.0f) return 255;
  if (v <= 0.0f) return 0;
  // Adding 0.5 makes the truncation round to nearest: 0.5 becomes 127.5 + 0.5, which is 128.
  return static_cast<DWORD>(v * 255.0f + 0.5f);
}
}  // namespace

D3DCOLOR ColourToARGB(const Colour& colour) {
  return D3DCOLOR_ARGB(ChannelByte(colour.a), ChannelByte(colour.r), ChannelByte(colour.g),
                       ChannelByte(colour.b));
}
