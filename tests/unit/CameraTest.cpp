// The camera's start poses, clamp box, moves and view matrix, with the numbers the renderer and
// the game rely on.
#include "SimulationFixture.h"
#include "game/Levels.h"
#include "game/particles/PStarSky.h"

namespace {

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

// A real Game, for the level the start pose reads.
class CameraTest : public SimulationTest {
 protected:
  void TearDown() override {
    SimulationTest::TearDown();
    gGameState = 0;
  }
  Camera camera;
};

TEST_F(CameraTest, ResetGivesTheStartPoseOfTheStateAndLevel) {
  struct Case {
    int state;
    int level;
    D3DXVECTOR3 position;
  };
  for (Case c : {Case{2, 9, {50, 150, 0}}, Case{2, 15, {50, 150, 0}}, Case{2, 17, {50, 150, 0}},
                 Case{2, 8, {0, 150, 0}}, Case{10, 9, {0, 50, 0}}, Case{0, 0, {0, 50, 0}}}) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " level " << c.level);
    gGameState = c.state;
    game->currentLevel = c.level;
    // The caller says whether the level opens with its slide, from the level table.
    camera.Reset(LevelAt(c.level)->introSlide);
    ExpectVector(camera.position, c.position.x, c.position.y, c.position.z);
    ExpectVector(camera.right, 1, 0, 0);
    if (c.state == 2) {
      ExpectVector(camera.look, 0, 0, 1);
      ExpectVector(camera.up, 0, 1, 0);
    } else {
      ExpectVector(camera.look, 0, 0.5f, 1);  // unnormalised until the first view matrix
      ExpectVector(camera.up, 0, 0.8944272f, -0.4472136f);
    }
  }
}

TEST_F(CameraTest, TheFirstViewMatrixNormalisesTheLevelSelectLook) {
  gGameState = 10;
  camera.Reset();
  D3DXMATRIX view;
  camera.GetViewMatrix(&view);
  ExpectVector(camera.look, 0, 0.4472136f, 0.8944272f);
  ExpectVector(camera.up, 0, 0.8944272f, -0.4472136f);
  ExpectVector(camera.right, 1, 0, 0);
  // Row 4: minus the position along each axis.
  EXPECT_NEAR(view._42, -(50 * 0.8944272f), 1e-4f);
  EXPECT_NEAR(view._43, -(50 * 0.4472136f), 1e-4f);
}

TEST_F(CameraTest, ViewMatrixInLevelPlayIsTheIdentityRotationWithTheEyeMovedBack) {
  camera.position = {0, 150, 0};
  camera.right = {1, 0, 0};
  camera.look = {0, 0, 1};
  D3DXMATRIX view;
  camera.GetViewMatrix(&view);
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -150, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(view.m[r][c], expected[r][c]);
  // A world point on the play plane straight ahead lands 100 in front of the eye.
  D3DXVECTOR3 ahead(0, 150, 100), seen;
  D3DXVec3TransformCoord(&seen, &ahead, &view);
  ExpectVector(seen, 0, 0, 100);
}

TEST_F(CameraTest, ClampKeepsThePositionInTheBoxInItsOrder) {
  struct Case {
    D3DXVECTOR3 from, to;
  };
  for (Case c : {Case{{-5, 200, 120}, {0, 180, 80}}, Case{{90, 10, -40}, {80, 50, -40}},
                 Case{{0, 50, 80}, {0, 50, 80}}, Case{{80, 180, -1000}, {80, 180, -1000}}}) {
    camera.position = c.from;
    camera.ClampPosition();
    ExpectVector(camera.position, c.to.x, c.to.y, c.to.z);
  }
}

TEST_F(CameraTest, StrafeClampsOnlyInLevelPlayAndTranslateNever) {
  camera.right = {1, 0, 0};
  gGameState = 2;
  camera.position = {75, 150, 0};
  camera.Strafe(10);
  ExpectVector(camera.position, 80, 150, 0);
  camera.Translate(D3DXVECTOR3(0, 1, 0), 100);
  ExpectVector(camera.position, 80, 250, 0);

  gGameState = 10;
  camera.position = {75, 150, 0};
  camera.Strafe(10);
  ExpectVector(camera.position, 85, 150, 0);
}

}  // namespace
