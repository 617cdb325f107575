// The depth model of the OpenGL device: which pixels a screen quad covers, which tests are known
// to pass, and what it hands back when GL's depth buffer must be brought up to date.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/gl/GLDeferredDepth.h"

namespace gl9 {
namespace {

using Action = DeferredDepth::Action;
using Rect = DeferredDepth::Rect;

TEST(DeferredDepthTest, ScreenQuadsCoverThePixelsWhoseCentresLieInside) {
  const Rect clip{0, 0, 800, 600, 0};
  struct Case {
    float x0, y0, x1, y1;
    bool certain;
    Rect covered;
  } cases[] = {
      {-0.5f, -0.5f, 799.5f, 599.5f, true, {0, 0, 800, 600, 0}},  // a full-screen quad
      {-0.5f, -0.5f, 99.5f, 74.5f, true, {0, 0, 100, 75, 0}},
      {-10.5f, -3.5f, 2000.5f, 1.5f, true, {0, 0, 800, 2, 0}},  // clipped
      {10.25f, 20.75f, 12.75f, 22.25f, true, {11, 21, 13, 23, 0}},
      {0.0f, -0.5f, 800.0f, 599.5f, false, {}},     // an edge through the first column's centres
      {-0.5f, -0.5f, 399.995f, 599.5f, false, {}},  // too near a centre to tell
      {-0.5f, -0.5f, 800.0f, 600.0f, true, {0, 0, 800, 600, 0}},  // ties outside the target
      {300.5f, 5.5f, 300.7f, 9.5f, true, {301, 6, 301, 10, 0}},   // no centre inside: empty
  };
  for (const Case& c : cases) {
    Rect covered{};
    bool certain = DeferredDepth::Coverage(c.x0, c.y0, c.x1, c.y1, clip, &covered);
    EXPECT_EQ(certain, c.certain) << c.x0 << ", " << c.y0 << " to " << c.x1 << ", " << c.y1;
    if (!certain || !c.certain) continue;
    EXPECT_EQ(covered.left, c.covered.left);
    EXPECT_EQ(covered.top, c.covered.top);
    EXPECT_EQ(covered.right, c.covered.right);
    EXPECT_EQ(covered.bottom, c.covered.bottom);
  }
}

DeferredDepth::Draw Quad(Rect covered, float depth, DWORD func = DeferredDepth::kLessEqual) {
  DeferredDepth::Draw draw;
  draw.func = func;
  draw.minDepth = draw.maxDepth = depth;
  draw.rect = true;
  draw.covered = covered;
  return draw;
}

DeferredDepth::Draw Scene(DWORD func, bool write) {
  DeferredDepth::Draw draw;
  draw.func = func;
  draw.write = write;
  return draw;
}

TEST(DeferredDepthTest, OnlyTestsKnownToPassAreLeftOut) {
  struct Case {
    const char* what;
    float cleared;  // below 0: GL holds the buffer
    DeferredDepth::Draw draw;
    Action action;
  } cases[] = {
      {"scene, no writes, against 1", 1.0f, Scene(DeferredDepth::kLessEqual, false),
       Action::kSkipDepth},
      {"scene, no writes, strictly less than 1", 1.0f, Scene(DeferredDepth::kLess, false),
       Action::kMaterialise},
      {"scene with writes", 1.0f, Scene(DeferredDepth::kLessEqual, true), Action::kMaterialise},
      {"scene, no writes, against 0.5", 0.5f, Scene(DeferredDepth::kLessEqual, false),
       Action::kMaterialise},
      {"quad at 0 while GL holds the buffer", -1.0f, Quad({0, 0, 800, 600, 0}, 0.0f),
       Action::kSkipDepth},
      {"part of the screen while GL holds it", -1.0f, Quad({0, 0, 100, 75, 0}, 0.0f),
       Action::kUseGL},
      {"quad at 1 while GL holds the buffer", -1.0f, Quad({0, 0, 800, 600, 0}, 1.0f),
       Action::kUseGL},
      {"quad at 1, greater or equal", -1.0f,
       Quad({0, 0, 800, 600, 0}, 1.0f, DeferredDepth::kGreaterEqual), Action::kSkipDepth},
      {"quad just in front of 0.5", 0.5f, Quad({0, 0, 10, 10, 0}, 0.49f), Action::kSkipDepth},
      {"quad at 0.5 against 0.5, strictly less", 0.5f,
       Quad({0, 0, 10, 10, 0}, 0.5f, DeferredDepth::kLess), Action::kMaterialise},
      {"anything, always", 0.25f, Scene(DeferredDepth::kAlways, false), Action::kSkipDepth},
  };
  for (const Case& c : cases) {
    DeferredDepth depth;
    depth.Reset(800, 600);
    if (c.cleared >= 0) {
      ASSERT_TRUE(depth.Clear({0, 0, 800, 600, c.cleared}));
    }
    EXPECT_EQ(depth.Decide(c.draw), c.action) << c.what;
  }
}

TEST(DeferredDepthTest, MaterialisationHandsBackTheBaseAndTheRectanglesInOrder) {
  DeferredDepth depth;
  depth.Reset(800, 600);
  EXPECT_FALSE(depth.Clear({0, 0, 400, 600, 0.5f})) << "GL holds the buffer: it clears it";
  ASSERT_TRUE(depth.Clear({-5, 0, 900, 600, 1.0f}));
  ASSERT_EQ(depth.Decide(Quad({0, 0, 243, 243, 0}, 0.0f)), Action::kSkipDepth);
  ASSERT_TRUE(depth.Clear({10, 10, 20, 20, 0.75f}));
  // A write of the value some pixels hold but not all is a rectangle of its own.
  ASSERT_EQ(depth.Decide(Quad({0, 0, 81, 81, 0}, 0.0f)), Action::kSkipDepth);
  // Past the rectangles the model keeps, the next one is GL's.
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(depth.Clear({i, 0, i + 1, 1, 0.25f}));
  EXPECT_EQ(depth.Decide(Quad({0, 0, 3, 3, 0}, 0.0f)), Action::kMaterialise);

  float base = 0;
  std::vector<Rect> rects;
  depth.Materialisation(&base, &rects);
  EXPECT_FALSE(depth.Deferred());
  EXPECT_EQ(base, 1.0f);
  ASSERT_EQ(rects.size(), 16u);
  EXPECT_EQ(rects[0].right, 243);
  EXPECT_EQ(rects[0].depth, 0.0f);
  EXPECT_EQ(rects[1].left, 10);
  EXPECT_EQ(rects[1].depth, 0.75f);
  EXPECT_EQ(rects[2].right, 81);
  EXPECT_EQ(rects[15].left, 12);

  // A quad over everything starts afresh: one value, no rectangles.
  EXPECT_EQ(depth.Decide(Quad({0, 0, 800, 600, 0}, 0.0f)), Action::kSkipDepth);
  EXPECT_EQ(depth.Decide(Quad({0, 0, 10, 10, 0}, 0.0f)), Action::kSkipDepth);
  depth.Materialisation(&base, &rects);
  EXPECT_EQ(base, 0.0f);
  EXPECT_TRUE(rects.empty());
}

}  // namespace
}  // namespace gl9
