// Geometry helpers, the generator's draws and the named colours.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Random.h"
#include "game/Geometry.h"

namespace {

float Length(const D3DXVECTOR3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The point moves along one axis only, so its distance from the centre is the case value itself.
// With radius 10, 10.0009 counts as inside and 10.0011 does not, which pins the tolerance near
// 0.001.
TEST(PointInSphere, CountsPointsUpToTheToleranceBeyondTheSurfaceAsInside) {
  struct Case {
    float distance;
    bool inside;
  } cases[] = {{0, true},         {9.5f, true},    {10, true}, {10.0009f, true},
               {10.0011f, false}, {9.9991f, true}, {20, false}};
  Sphere sphere = {10, {1, 2, 3}};
  for (const Case& c : cases) {
    D3DXVECTOR3 point(1, 2 + c.distance, 3);
    EXPECT_EQ(PointInSphere(point, sphere), c.inside) << "distance " << c.distance;
  }
}

// Zero against exactly 0.001 is unequal, so the comparison is strict. Above one the allowance
// grows with the values: 1000 accepts a gap of 0.9 but not 1.1, and a million accepts 900. Both
// argument orders run, because the result must be symmetric.
TEST(NearlyEqual, ToleranceIsAbsoluteUpToOneAndRelativeAbove) {
  struct Case {
    float a, b;
    bool equal;
  } cases[] = {{0, 0.001f, false},        {0, 0.0009f, true},     {1000, 1000.9f, true},
               {1000, 1001.1f, false},    {-2, 2, false},         {5, 5, true},
               {-0.0004f, 0.0004f, true}, {1e6f, 1.0009e6f, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(NearlyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(NearlyEqual(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(Vec3NearlyEqual, NeedsAllThreeComponents) {
  EXPECT_TRUE(Vec3NearlyEqual({1, 2, 3}, {1.0005f, 2, 3}));
  EXPECT_FALSE(Vec3NearlyEqual({1, 2, 3}, {1, 2.01f, 3}));
  EXPECT_FALSE(Vec3NearlyEqual({1, 2, 3}, {1, 2, 3.01f}));
}

// The undivided length is 0.02 * 1000 = 20. Distance 10 gives 20 / 10 = 2 and distance 40 gives
// 0.5, while 0.0005 keeps the full 20 instead of growing to 40000. The vector points from the
// first position to the second.
TEST(AttractionForce, DividesByTheDistanceOnlyAboveTheTolerance) {
  struct Case {
    float distance;
    float length;
  } cases[] = {{10, 2.0f}, {0.0005f, 20.0f}, {1, 20.0f}, {40, 0.5f}};
  for (const Case& c : cases) {
    D3DXVECTOR3 from(3, 4, 100), to(3 + c.distance, 4, 100), out;
    AttractionForce(&out, from, to, 0.02f, 1000);
    EXPECT_NEAR(Length(out), c.length, c.length * 1e-4f) << "distance " << c.distance;
    EXPECT_GT(out.x, 0);
    EXPECT_FLOAT_EQ(out.y, 0);
  }
}

// The output starts at nines, so a call that returned early without writing it would fail here.
TEST(AttractionForce, EqualPointsGiveAZeroVector) {
  D3DXVECTOR3 point(7, -3, 100), out(9, 9, 9);
  AttractionForce(&out, point, point, 1.0f / 60, 1000);
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
}

// The generator must give the same sequence on every machine.
TEST(RandomDraws, SeededSequencesAreFixed) {
  SeedRandom(1);
  int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(RandomDraw(), value);

  SeedRandom(12345);
  EXPECT_FLOAT_EQ(UnitDraw(), 7584 / 32768.0f);
  // Swapped bounds give the same range: the smaller one is the base and the draw is scaled by the
  // difference, 2.
  EXPECT_FLOAT_EQ(RandomFloat(3, 1), 1 + 2 * (19164 / 32768.0f));
  EXPECT_FLOAT_EQ(RandomFloat(1, 3), 1 + 2 * (25795 / 32768.0f));
  EXPECT_EQ(RandomFloat(0, 0), 0.0f);  // still takes a draw (22125)
  // A colour takes three draws in the order red, green, blue, each reduced modulo 256: here 196,
  // 109 and 85.
  EXPECT_EQ(RandomColour(), D3DCOLOR_ARGB(255, 5828 % 256, 23405 % 256, 27477 % 256));
  // The next value in the sequence shows that the calls above took exactly one draw per float and
  // three for the colour.
  EXPECT_EQ(RandomDraw(), 5413);
}

// The upper bound is never reached, since the largest draw fraction is 32767 / 32768.
TEST(RandomFloat, StaysInsideItsBounds) {
  SeedRandom(7);
  for (int i = 0; i < 2000; ++i) {
    float value = RandomFloat(-2000, 2000);
    EXPECT_GE(value, -2000.0f);
    EXPECT_LT(value, 2000.0f);
  }
}

// In the last case 1.2 is held at 255 and -0.3 at 0, while 0.5 * 255 = 127.5 must come out as 128,
// so plain truncation would fail.
TEST(ColourToARGB, GivesBackTheBytesOfEveryNamedColourAndClampsOthers) {
  struct Case {
    Colour colour;
    D3DCOLOR argb;
  } cases[] = {
      {Colours::StarRed, D3DCOLOR_ARGB(255, 255, 40, 40)},
      {Colours::White, D3DCOLOR_ARGB(255, 255, 255, 255)},
      {Colours::Grey, D3DCOLOR_ARGB(255, 120, 120, 120)},
      {Colours::DarkGrey, D3DCOLOR_ARGB(255, 70, 70, 70)},
      {Colours::Black, D3DCOLOR_ARGB(255, 0, 0, 0)},
      {Colours::PaleYellow, D3DCOLOR_ARGB(255, 255, 255, 128)},
      {Colours::Cream, D3DCOLOR_ARGB(255, 255, 255, 179)},
      {Colours::Ember, D3DCOLOR_ARGB(255, 250, 61, 5)},
      {Colours::Orange, D3DCOLOR_ARGB(255, 252, 129, 46)},
      {Colours::Violet, D3DCOLOR_ARGB(255, 157, 109, 245)},
      {Colours::Salmon, D3DCOLOR_ARGB(255, 255, 115, 113)},
      {Colours::IceBlue, D3DCOLOR_ARGB(255, 106, 199, 249)},
      {Colours::DeepBlue, D3DCOLOR_ARGB(255, 0, 98, 196)},
      {Colours::LightBlue, D3DCOLOR_ARGB(255, 102, 179, 255)},
      {Colours::SkyBlue, D3DCOLOR_ARGB(255, 81, 168, 255)},
      {{1.2f, -0.3f, 0.5f, 1}, D3DCOLOR_ARGB(255, 255, 0, 128)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourToARGB(c.colour), c.argb) << std::hex << c.argb;
}

}  // namespace
