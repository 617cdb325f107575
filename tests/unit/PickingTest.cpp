// Rays from window points and the cursor, picking level stars, and where a dragged star is put.
#include <gtest/gtest.h>

#include <cmath>

#include "SimulationFixture.h"
#include "game/Picking.h"
#include "game/particles/PStarSky.h"

namespace {

// Checks the way from a window point to a ray, from the ray to a star, and from a dragged star
// back to a place in the world. Each test starts with an 800 by 600 viewport, a perspective
// projection, an identity view and an empty star field that the game points to. The tests then add
// stars or replace the view as they need. The fixture owns the star field, while the game only
// borrows it.
class PickingTest : public RenderingTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the lines below use the device and the game.
    RenderingTest::SetUp();
    D3DVIEWPORT9 viewport = {0, 0, 800, 600, 0, 1};
    device->SetViewport(&viewport);
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.3333334f, 1, 1000);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    stars = new PStarSky(0, false);
    game->levelStars = stars;
  }
  void TearDown() override {
    // The game's pointer is cleared before the star field is deleted, and both happen while the
    // base fixture still has the game.
    game->levelStars = nullptr;
    delete stars;
    RenderingTest::TearDown();
  }

  D3DXMATRIX projection;
  PStarSky* stars = nullptr;
};

TEST_F(PickingTest, ScreenToViewRayGoesThroughThePointOnTheNearPlane) {
  // Window y grows downward and view y upward, so the sign of y flips. For {600, 150}, 2 * 600 /
  // 800 - 1 and 1 - 2 * 150 / 600 both give 0.5, which is then divided by the projection's scale
  // on each axis.
  struct Case {
    int x, y;
    float dx, dy;
  } cases[] = {{400, 300, 0, 0},
               {0, 0, -1 / projection._11, 1 / projection._22},
               {800, 600, 1 / projection._11, -1 / projection._22},
               {600, 150, 0.5f / projection._11, 0.5f / projection._22}};
  for (const Case& c : cases) {
    Ray ray = ScreenToViewRay(c.x, c.y);
    EXPECT_EQ(ray.origin, D3DXVECTOR3(0, 0, 0));
    EXPECT_NEAR(ray.direction.x, c.dx, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(ray.direction.y, c.dy, 1e-5) << c.x << "," << c.y;
    EXPECT_EQ(ray.direction.z, 1);
  }
}

TEST_F(PickingTest, CursorWorldRayStartsAtTheEyeWithAUnitDirection) {
  D3DXMATRIX view;
  D3DXMatrixTranslation(&view, -10, -50, 0);  // eye at (10, 50, 0) looking along +z
  device->SetTransform(D3DTS_VIEW, &view);
  // The cursor's place is not set here, so the test checks only what holds wherever it is: the
  // origin, the unit length and the forward direction.
  Ray ray = CursorWorldRay();
  EXPECT_NEAR(ray.origin.x, 10, 1e-4);
  EXPECT_NEAR(ray.origin.y, 50, 1e-4);
  EXPECT_NEAR(ray.origin.z, 0, 1e-4);
  float length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                           ray.direction.z * ray.direction.z);
  EXPECT_NEAR(length, 1, 1e-5);
  EXPECT_GT(ray.direction.z, 0);
}

TEST_F(PickingTest, PicksTheFirstStarInListOrderThatTheRayMeets) {
  stars->AddStar({0, 0, 200}, 0xFFFFFFFF);  // farther, but added first
  stars->AddStar({0, 0, 100}, 0xFFFFFFFF);
  Ray ray = {{0, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(PickStar(ray), &stars->particles.front());
}

TEST_F(PickingTest, PickSpheresByCase) {
  // The picking radius is 4 in state 2 and 5 in state 10, not the 20 of the star's own sphere. In
  // the grazing case the ray passes exactly 4 from the centre, and 400 - 400 leaves a discriminant
  // of 0, which counts as a hit. A star behind the origin has two negative solutions and is
  // missed.
  struct Case {
    const char* name;
    Ray ray;
    D3DXVECTOR3 star;
    int state;
    bool hit;
  } cases[] = {
      {"straight on", {{0, 0, 0}, {0, 0, 1}}, {0, 3.9f, 100}, 2, true},
      {"just outside radius 4", {{0, 0, 0}, {0, 0, 1}}, {0, 4.1f, 100}, 2, false},
      {"grazing: discriminant 0", {{0, 0, 0}, {1, 0, 0}}, {10, 4, 0}, 2, true},
      {"origin inside", {{0, 0, 100}, {0, 0, 1}}, {1, 1, 101}, 2, true},
      {"wholly behind the origin", {{0, 0, 0}, {0, 0, 1}}, {0, 0, -50}, 2, false},
      {"radius 5 on the level select", {{0, 0, 0}, {0, 0, 1}}, {0, 4.9f, 100}, 10, true},
      {"radius 4 in a level", {{0, 0, 0}, {0, 0, 1}}, {0, 4.9f, 100}, 2, false},
      {"beyond 5 on the level select", {{0, 0, 0}, {0, 0, 1}}, {0, 5.1f, 100}, 10, false},
  };
  for (const Case& c : cases) {
    stars->particles.clear();
    stars->AddStar(c.star, 0xFFFFFFFF);
    stars->particles.back().size = 80;  // the drawn size plays no part
    // Set after the star is added, so the radius must follow the state at the time of picking.
    gGameState = c.state;
    EXPECT_EQ(PickStar(c.ray) != nullptr, c.hit) << c.name;
  }
}

TEST_F(PickingTest, NoStarsOrNoStarFieldPickNothing) {
  Ray ray = {{0, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(PickStar(ray), nullptr);
  game->levelStars = nullptr;
  EXPECT_EQ(PickStar(ray), nullptr);
  game->levelStars = stars;
}

TEST_F(PickingTest, MouseToWorldTakesTheStarsDistanceAlongTheRayAndPutsZOnThePlane) {
  stars->AddStar({5, 5, 100}, 0xFFFFFFFF);
  game->pickedStar = &stars->particles.front();
  renderer->camera->position = {0, 0, 0};
  // About 100.25, slightly more than the star's z, because the distance is measured from the
  // camera to the star and not along z.
  float distance = std::sqrt(5.0f * 5 + 5 * 5 + 100 * 100);

  D3DXVECTOR3 centre = game->MouseToWorld(400, 300);
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  EXPECT_EQ(centre.z, 100);

  // Off centre: at the star's distance from the near point along the ray, which is not where
  // the ray meets the plane z = 100.
  D3DXVECTOR3 side = game->MouseToWorld(600, 300);
  // About 0.276. With the distance above, x comes to about 26.96, while the ray would meet the
  // plane z = 100 at about 27.61. The last check on side.x keeps the two apart.
  float nearX = 0.5f / projection._11;  // the near plane is at z = 1
  float along = nearX / std::sqrt(nearX * nearX + 1);
  EXPECT_NEAR(side.x, nearX + distance * along, 1e-2);
  EXPECT_NEAR(side.y, 0, 1e-3);
  EXPECT_EQ(side.z, 100);
  EXPECT_LT(side.x, 100 * nearX);

  game->pickedStar = nullptr;  // callers ignore the result; it must not fail
  EXPECT_EQ(game->MouseToWorld(10, 10).z, 100);
}

}  // namespace
