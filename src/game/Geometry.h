// Geometry helpers, random numbers and the named colours that the particle systems and the play
// rules share. The random functions draw from the game's one generator (engine/Random.h).
#pragma once

#include <cstdint>

#include "platform/d3d9/d3dx9.h"

// A radius followed by a centre: the layout of a particle's target and own sphere, of a black
// hole's, a warp's and a planet's sphere.
struct Sphere {
  float radius;
  D3DXVECTOR3 centre;
};

// The tolerance of every geometric comparison.
constexpr float kGeometryTolerance = 0.001f;
// The plane of the stars and planets: world z = 100.
constexpr float kPlayPlaneZ = 100;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// True when the point lies in the sphere or less than 0.001 beyond its surface (distance d below
// the radius r, or |d - r| < 0.001: together d < r + 0.001, compared squared since the stream
// update makes tens of these tests per particle and frame).
inline bool PointInSphere(const D3DXVECTOR3& point, const Sphere& sphere) {
  float dx = point.x - sphere.centre.x;
  float dy = point.y - sphere.centre.y;
  float dz = point.z - sphere.centre.z;
  float reach = sphere.radius + kGeometryTolerance;
  return reach > 0 && dx * dx + dy * dy + dz * dz < reach * reach;
}

// |a - b| < 0.001 * max(1, |a|, |b|), strictly.
inline bool NearlyEqual(float a, float b) {
  float absA = a < 0 ? -a : a;
  float absB = b < 0 ? -b : b;
  float largest = absA > absB ? absA : absB;
  float bound = kGeometryTolerance * (largest > 1.0f ? largest : 1.0f);
  float difference = a - b;
  return (difference < 0 ? -difference : difference) < bound;
}

// NearlyEqual on x, then y, then z.
inline bool Vec3NearlyEqual(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}
// out = normalised (to - from) * strength * factor, divided by the distance when that exceeds
// 0.001. Equal points give a zero vector. Callers pass the frame time as the strength.
void AttractionForce(D3DXVECTOR3* out, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                     float strength, int32_t factor);

// v normalised; a zero vector stays zero.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v);
// The multimedia timer in seconds (milliseconds times 0.001), as a float: the effects' clock.
float NowSeconds();

// One draw of the generator scaled to [0, 1) in steps of 1/32768.
float UnitDraw();
// Uniform in [low, high) for bounds in either order; equal bounds give that value. One draw.
float RandomFloat(float a, float b);
// Opaque; red, green and blue are three draws (in that order) modulo 256.
D3DCOLOR RandomColour();

// A float colour, red, green, blue, alpha, nominally 0 to 1.
struct Colour {
  float r, g, b, a;
};

// Channel by channel: 1 or more gives 255, 0 or less gives 0, else v * 255 + 0.5 truncated.
D3DCOLOR ColourToARGB(const Colour& colour);

// The named colours of the game, each an exact byte fraction k / 255 with alpha 1.
namespace Colours {
constexpr Colour FromBytes(int r, int g, int b) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}
constexpr Colour White = FromBytes(255, 255, 255);
constexpr Colour Grey = FromBytes(120, 120, 120);
constexpr Colour DarkGrey = FromBytes(70, 70, 70);
constexpr Colour Black = FromBytes(0, 0, 0);
constexpr Colour PaleYellow = FromBytes(255, 255, 128);
constexpr Colour Cream = FromBytes(255, 255, 179);
constexpr Colour Ember = FromBytes(250, 61, 5);
constexpr Colour Orange = FromBytes(252, 129, 46);
constexpr Colour StarRed = FromBytes(255, 40, 40);
constexpr Colour Violet = FromBytes(157, 109, 245);
constexpr Colour Salmon = FromBytes(255, 115, 113);
constexpr Colour IceBlue = FromBytes(106, 199, 249);
constexpr Colour DeepBlue = FromBytes(0, 98, 196);
constexpr Colour LightBlue = FromBytes(102, 179, 255);
constexpr Colour SkyBlue = FromBytes(81, 168, 255);
}  // namespace Colours
