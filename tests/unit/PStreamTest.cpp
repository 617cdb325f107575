// The particle stream: emission, black holes, warps, planets with the shared fill mark, stars,
// motion and retirement, each stepped with a fixed frame time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SimulationFixture.h"
#include "game/Emitter.h"
#include "game/particles/PStarSky.h"
#include "game/particles/Warp.h"

namespace {

// Lies 100 from the origin, around which most tests place their obstacles, so a particle found
// here can only have been sent back.
const D3DXVECTOR3 kEmitter(-100, 0, 100);

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class StreamTest : public SimulationTest {
 protected:
  // A stream that emits nothing by itself, with one particle placed at position at rest.
  Particle& OneParticle(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity = {0, 0, 0}) {
    // The fixture's stream has a count of 0, so Update adds nothing and the particle placed here
    // stays the only one unless a test adds more.
    stream.AddParticle(ColourToARGB(Colours::Cream), stream.size);
    Particle& p = stream.particles.back();
    p.position = position;
    p.velocity = velocity;
    // Long enough that no test's steps reach it; tests about ageing set their own value.
    p.lifetime = 100;
    // Some tests hold this reference while they add another particle, so the container must not
    // move its elements.
    return p;
  }

  // The level's stars, red, at these positions.
  PStarSky& StarsAt(std::initializer_list<D3DXVECTOR3> positions) {
    for (const D3DXVECTOR3& position : positions) {
      stars.AddStar(position, ColourToARGB(Colours::StarRed));
    }
    // The game now points at a member of the fixture, which TearDown has to undo before the base
    // class cleans up.
    game->levelStars = &stars;
    return stars;
  }

  void TearDown() override {
    game->levelStars = nullptr;
    SimulationTest::TearDown();
  }

  PStream stream{kEmitter, 0};
  PStarSky stars{0, false};
};

TEST_F(StreamTest, EmitsTenAFrameUntilTheCountIsReached) {
  struct Case {
    int32_t count;
    // Ten are added whenever the size is still below the count, so the total can overshoot: 25
    // ends at 30 and 11 at 20, while 10 stops exactly.
    std::vector<size_t> sizes;
  } cases[] = {{25, {10, 20, 30, 30, 30}}, {0, {0, 0, 0}}, {10, {10, 10}}, {11, {10, 20, 20}}};
  for (const Case& c : cases) {
    PStream s(kEmitter, c.count);
    for (size_t frame = 0; frame < c.sizes.size(); ++frame) {
      s.Update(1.0f / 60);
      EXPECT_EQ(s.particles.size(), c.sizes[frame]) << "n " << c.count << " frame " << frame;
      EXPECT_EQ(s.emitTimer, 0);
    }
  }
}

TEST_F(StreamTest, AFrameTimeOfZeroEmitsNothing) {
  PStream s(kEmitter, 50);
  s.Update(0);
  EXPECT_TRUE(s.particles.empty());
  EXPECT_EQ(s.emitTimer, 0);
}

TEST_F(StreamTest, ANewParticleStartsAtTheEmitterWithItsDrawsInOrder) {
  // The same seed is used twice: first to record the five draws, then to let AddParticle consume
  // the same five. An added, dropped or reordered draw in AddParticle shifts the expected values.
  SeedRandom(31);
  std::vector<int> d;
  for (int i = 0; i < 5; ++i) d.push_back(RandomDraw());
  SeedRandom(31);
  stream.AddParticle(ColourToARGB(Colours::Cream), stream.size);
  const Particle& p = stream.particles.back();
  // Maps a draw to the range from 0 up to, but not including, 1.
  auto u = [&](int i) { return d[i] / 32768.0f; };
  float vx = 1 + 2 * u(0), vy = -0.12f + 0.24f * u(1);  // d[2]: z = RandomFloat(0, 0)
  // The direction is normalised and then given a speed from 10 to 11. The third draw has an empty
  // range but is still consumed, so speed uses the fourth and lifetime the fifth.
  float length = std::hypot(vx, vy), speed = 10 + u(3);
  EXPECT_NEAR(p.velocity.x, vx / length * speed, 1e-4);
  EXPECT_NEAR(p.velocity.y, vy / length * speed, 1e-4);
  EXPECT_EQ(p.velocity.z, 0);
  EXPECT_FLOAT_EQ(p.lifetime, 1.5f + 1.5f * u(4));
  EXPECT_EQ(p.position, kEmitter);
  // Radius 0 and a centre at z = 500, off the plane of play, stand for no target; later tests look
  // for this centre after a restart.
  EXPECT_EQ(p.target.radius, 0);
  EXPECT_EQ(p.target.centre, D3DXVECTOR3(0, 0, 500));
  EXPECT_EQ(p.warpStamp, 1000);
  EXPECT_EQ(p.size, 14);
  EXPECT_EQ(p.colour, D3DCOLOR_ARGB(255, 255, 255, 179));
}

TEST_F(StreamTest, ABlackHoleBoostsOnlyWithinFifteenOfItsCentre) {
  // With a frame time of 0 the pull is zero, so any change of velocity is the boost.
  struct Case {
    float distance;
    // The limit is not sharp at 15: 15.0009 is still boosted and 15.01 is not.
    bool boosted;
  } cases[] = {{14.9995f, true}, {15.0009f, true}, {15.01f, false}, {20, false}};
  // The sphere of 30 holds all four distances, so only the limit of 15 decides.
  PBlackHole hole(0, 0, 100, 10, 1, 30, false);
  game->blackHoles.push_back(&hole);
  for (const Case& c : cases) {
    stream.particles.clear();
    Particle& p = OneParticle({c.distance, 0, 100});
    stream.Update(0);
    // The hole lies towards negative x, so the sign is turned to make a boost positive.
    float change = -p.velocity.x;
    if (c.boosted) {
      EXPECT_GE(change, 13) << c.distance;
      EXPECT_LT(change, 15) << c.distance;
    } else {
      EXPECT_EQ(change, 0) << c.distance;
    }
  }
}

TEST_F(StreamTest, TheBoostIsClampedInXAndYButNotZ) {
  PBlackHole hole(0, 0, 100, 10, 1, 30, false);
  game->blackHoles.push_back(&hole);
  // At distance 5 the particle is boosted but not swallowed. The boost towards positive x takes 30
  // higher still, and both axes end on the limit of 22 with their signs kept.
  Particle& p = OneParticle({-5, 0, 100}, {30, -40, 0});
  stream.Update(0);
  EXPECT_EQ(p.velocity, D3DXVECTOR3(22, -22, 0));
}

TEST_F(StreamTest, OutsideTheSphereNothingActsAndInsideThePullCarriesTheFrameTime) {
  PBlackHole hole(0, 0, 100, 10, 1, 18, false);
  game->blackHoles.push_back(&hole);
  // The sphere ends at 18, so 18.5 is outside. The other particle at 17 is inside but beyond 15,
  // which leaves the pull alone: 0.01 * 1000 / 17 = 0.59 towards the centre.
  Particle& outside = OneParticle({18.5f, 0, 100});
  Particle& inside = OneParticle({17, 0, 100});
  stream.Update(0.01f);
  EXPECT_EQ(outside.velocity, D3DXVECTOR3(0, 0, 0));
  EXPECT_NEAR(inside.velocity.x, -0.01f * 1000 / 17, 1e-4);
}

TEST_F(StreamTest, ACoreWithinTwoSwallowsTheParticleBackToTheEmitter) {
  PBlackHole hole(0, 0, 100, 10, 1, 30, false);
  game->blackHoles.push_back(&hole);
  // The distance is about 1.58, just within the core's 2. With a frame time of 0 no motion
  // follows, so the position must equal the emitter exactly.
  Particle& p = OneParticle({1.5f, 0.5f, 100});
  stream.Update(0);
  EXPECT_EQ(p.position, kEmitter);
  EXPECT_EQ(p.age, 0);
}

TEST_F(StreamTest, AWarpMovesAParticleToItsOtherEndAndNotBackWithinTwoSeconds) {
  Warp entry({0, 0, 100}, 10), exit({100, 0, 100}, 5);
  entry.exit = &exit;
  // Only the entry is listed; the stream has to test both ends through it for the way back to
  // work.
  game->warps.push_back(&entry);
  Particle& p = OneParticle({3, 0, 100});
  stream.Update(0);
  EXPECT_TRUE(p.warped);
  EXPECT_FLOAT_EQ(p.warpStamp, ClockSeconds(0));
  // The particle may land up to 1.2 from the centre in x and in y, hence the diagonal as the
  // limit.
  EXPECT_LE(Distance(p.position, exit.centre), 1.2f * std::sqrt(2.0f) + 1e-4f);
  EXPECT_GE(p.age, 0);
  EXPECT_LT(p.age, 1);

  // Near the exit for the next two seconds: stays there.
  for (double t : {0.5, 1.0, 2.0}) {
    SetClockSeconds(t);
    // This is 1 from the exit's centre and within its radius of 5, so only the mark keeps the
    // particle from going back. It still does at exactly 2.0 s.
    p.position = {101, 0, 100};
    stream.Update(0);
    EXPECT_EQ(p.position, D3DXVECTOR3(101, 0, 100)) << t;
    EXPECT_TRUE(p.warped) << t;
  }
  // More than 2 s after the move the mark clears at the end of the step, and the next update
  // moves it back through the exit to the entry.
  SetClockSeconds(2.1);
  stream.Update(0);
  EXPECT_FALSE(p.warped);
  p.position = {101, 0, 100};
  stream.Update(0);
  EXPECT_TRUE(p.warped);
  EXPECT_LE(Distance(p.position, entry.centre), 1.2f * std::sqrt(2.0f) + 1e-4f);
}

TEST_F(StreamTest, AnOddWarpDrawScattersTheParticleOnThePlayPlane) {
  // Both ends lie at z = 90, so the two outcomes differ in z: a landing on the centre keeps 90, a
  // scattered one is put at 100.
  Warp entry({0, 0, 90}, 10), exit({100, 0, 90}, 5);
  entry.exit = &exit;
  game->warps.push_back(&entry);
  int landedOnCentre = 0, scattered = 0;
  // The outcome hangs on a random draw; forty tries are enough to see both.
  for (int i = 0; i < 40; ++i) {
    stream.particles.clear();
    Particle& p = OneParticle({1, 1, 90});
    stream.Update(0);
    if (p.position == exit.centre) {
      ++landedOnCentre;
    } else {
      ++scattered;
      EXPECT_EQ(p.position.z, 100);
      EXPECT_LE(std::fabs(p.position.x - 100), 1.2f + 1e-4f);
      EXPECT_LE(std::fabs(p.position.y), 1.2f + 1e-4f);
    }
  }
  EXPECT_GT(landedOnCentre, 0);
  EXPECT_GT(scattered, 0);
}

TEST_F(StreamTest, ALandingRestartsTheParticleAndCountsForThePlanet) {
  Planet planet(10, 0, 0, 100);
  game->planets.push_back(&planet);
  game->levelValue = 80;
  Particle& p = OneParticle({0, 0, 100});
  // The landing is handled before the motion of the same update, so the particle has already moved
  // 0.1 s away from the emitter when the step ends.
  stream.Update(0.1f);
  EXPECT_EQ(planet.fillCount, 1);
  // It restarted at the emitter and made one step from there.
  EXPECT_NEAR(p.position.x, kEmitter.x + p.velocity.x * 0.1f, 1e-4);
  EXPECT_NEAR(p.position.y, kEmitter.y + p.velocity.y * 0.1f, 1e-4);
}

TEST_F(StreamTest, TheFillMarkHoldsACountToTheLevelValueAboveTheMark) {
  Planet planet(10, 0, 0, 100);
  game->planets.push_back(&planet);
  game->levelValue = 80;
  Particle& p = OneParticle({0, 0, 100});
  struct Step {
    int landings;
    int32_t count, mark;
  } steps[] = {{80, 80, 0}, {81, 80, 80}, {161, 160, 80}, {162, 160, 160}};
  int landings = 0;
  for (const Step& step : steps) {
    while (landings < step.landings) {
      // Each landing sends the particle to the emitter, so it is put back on the planet before the
      // next.
      p.position = {0, 0, 100};
      stream.Update(0);
      ++landings;
    }
    EXPECT_EQ(planet.fillCount, step.count) << step.landings;
    EXPECT_EQ(gFillMark, step.mark) << step.landings;
  }
}

TEST_F(StreamTest, AnEmptyPlanetDrainsTheOthersDownToTheLevelValue) {
  Planet full(10, 0, 0, 100), empty(10, 50, 0, 100);
  game->planets = {&full, &empty};
  game->levelValue = 80;
  full.fillCount = 100;
  // These lie away from both planets, so none lands. There are 30 for an excess of 20, so even a
  // drain of one per particle would pass 80 if nothing stopped it.
  for (int i = 0; i < 30; ++i) OneParticle({-200, 50, 100});
  stream.Update(0);
  EXPECT_EQ(full.fillCount, 80);
  EXPECT_EQ(empty.fillCount, 0);
  EXPECT_EQ(gFillMark, 0);
}

TEST_F(StreamTest, AStarPullsAndCapturesUnlessItIsDragged) {
  StarsAt({{0, 0, 100}});
  Particle& p = OneParticle({10, 0, 100});
  // Above the 1.8 checked below, so the test shows that capture lowers the age.
  p.age = 1.9f;
  stream.Update(0.01f);
  EXPECT_EQ(p.target.centre, D3DXVECTOR3(0, 0, 100));
  EXPECT_EQ(p.target.radius, 20);
  EXPECT_LT(p.age, 1.8f);
  // At distance 10 the pull is 35 / 10, which over 0.01 s gives 0.035 towards the star.
  EXPECT_NEAR(p.velocity.x, -0.01f * 35 / 10, 1e-5);

  stars.particles.front().dragged = true;
  // As far from the star as the first particle was, so only the dragging explains why it is left
  // alone.
  Particle& free = OneParticle({-10, 0, 100});
  stream.Update(0.01f);
  EXPECT_EQ(free.target.centre, D3DXVECTOR3(0, 0, 500));
  EXPECT_EQ(free.velocity, D3DXVECTOR3(0, 0, 0));
}

TEST_F(StreamTest, TheLastOfSeveralStarsInReachHoldsTheTarget) {
  StarsAt({{0, 0, 100}, {15, 0, 100}});
  // The first star is nearer, 7 against 8, yet the second wins: order in the list decides, not
  // distance.
  Particle& p = OneParticle({7, 0, 100});
  stream.Update(0.001f);
  EXPECT_EQ(p.target.centre, D3DXVECTOR3(15, 0, 100));
}

TEST_F(StreamTest, AHeldParticleNeverAgesOutButRestartsAfterFiveSecondsOfHold) {
  StarsAt({{0, 0, 100}});
  Particle& p = OneParticle({3, 0, 100});
  p.lifetime = 2.5f;
  // Setting the target beforehand makes the hold count from the first update.
  p.target = stars.particles.front().sphere;
  int restartedAt = 0;
  for (int update = 1; update <= 12 && restartedAt == 0; ++update) {
    // Put back at rest each time, so that the star's pull cannot carry the particle off during the
    // long steps.
    p.position = {3, 0, 100};
    p.velocity = {0, 0, 0};
    stream.Update(0.5f);
    if (p.holdTimer == 0)
      restartedAt = update;
    else
      EXPECT_LT(p.age, 1.8f);
  }
  // Ten updates make exactly 5.0 s, which is not yet over the limit. The 5.5 s are also far beyond
  // the lifetime of 2.5, so ageing did not cause the restart.
  EXPECT_EQ(restartedAt, 11);  // hold timer 5.5 > 5
  EXPECT_EQ(p.target.centre, D3DXVECTOR3(0, 0, 500));
}

TEST_F(StreamTest, AParticleRestartsOnceItsAgeExceedsItsLifetime) {
  Particle& p = OneParticle({50, 50, 100});
  p.lifetime = 1.0f;
  p.age = 0.95f;
  stream.Update(0.05f);  // age 1.0: not yet
  EXPECT_NE(p.position.x, kEmitter.x);
  stream.Update(0.05f);
  // Exactly the emitter despite a frame time above 0: unlike a landing, this restart comes after
  // the motion.
  EXPECT_EQ(p.position, kEmitter);
  EXPECT_EQ(p.age, 0);
}

TEST_F(StreamTest, MotionKeepsParticlesInTheirPlane) {
  Particle& p = OneParticle({0, 50, 100}, {5, 0, 3});
  p.acceleration = {0, 0, 7};
  stream.Update(0.1f);
  // Both the given speed of 3 and the acceleration of 7 along z are dropped, while x moves 5 *
  // 0.1.
  EXPECT_EQ(p.velocity.z, 0);
  EXPECT_EQ(p.position.z, 100);
  EXPECT_FLOAT_EQ(p.position.x, 0.5f);
}

TEST_F(StreamTest, ALevelWithoutStarsOrObstaclesJustMovesTheParticles) {
  PStream s(kEmitter, 100);
  // The count is reached after 10 frames. The 2 s in all outlast the shortest lifetimes of 1.5 s,
  // so the size also has to hold through restarts.
  for (int i = 0; i < 120; ++i) s.Update(1.0f / 60);
  EXPECT_EQ(s.particles.size(), 100u);
  for (const Particle& p : s.particles) EXPECT_EQ(p.position.z, 100);
}

}  // namespace
