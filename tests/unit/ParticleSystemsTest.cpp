// The star field, black holes, warps, supernovas, fireworks, light streams and the gun, stepped
// with fixed frame times on the null backends.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "SimulationFixture.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PGun.h"
#include "game/particles/PRandEffects.h"
#include "game/particles/PStarSky.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "render/Camera.h"

namespace {

// Steps particle systems by hand and checks the counts, positions, speeds and lifetimes that come
// out. Randomness is handled in two ways: Draws reads ahead the numbers a seed will give, so that
// a test can work out the exact result, or a test checks only the range of a value. Boundary tests
// put a value exactly on its limit and then step past it. Some tests work through globals such as
// the game state, the black holes' turn lock and the list of transient effects, and a test that
// points the game at a local star field clears that pointer again.
constexpr D3DCOLOR kWhite = D3DCOLOR_ARGB(255, 255, 255, 255);

// Seeds, records the next draws, then seeds again with the same value, so the code under test
// meets the very numbers just returned. Anything that draws between this call and the tested call
// would shift the sequence and break the expected values.
std::vector<int> Draws(uint32_t seed, int count) {
  SeedRandom(seed);
  std::vector<int> draws;
  for (int i = 0; i < count; ++i) draws.push_back(RandomDraw());
  SeedRandom(seed);
  return draws;
}

// Turns a draw into a fraction by dividing by 32768, so 16384 gives 0.5. The tests scale it as low
// + width * Unit(draw), which keeps the upper end of a range out of reach for draws below 32768.
float Unit(int draw) {
  return draw / 32768.0f;
}

// A system whose particles keep the start values the base gives them.
class PlainSystem : public PSystem {
 public:
  PlainSystem() : PSystem(5, 8, 4) {}
  void ResetParticle(Particle*) override {}
  void Update(float) override {}
};

using ParticleBase = SimulationTest;

TEST_F(ParticleBase, AddParticleGivesColourSizeAndTheSystemsSecondValue) {
  PlainSystem system;
  system.vertexFloat = 1.0f;
  system.AddParticle(0xFF102030, 7);
  const Particle& p = system.particles.back();
  EXPECT_EQ(p.colour, 0xFF102030u);
  EXPECT_EQ(p.baseColour, 0xFF102030u);
  EXPECT_EQ(p.size, 7);
  EXPECT_EQ(p.vertexFloat, 1.0f);
  EXPECT_EQ(p.target.radius, 10);
  EXPECT_EQ(p.sphere.radius, 10);
  EXPECT_TRUE(p.alive);
  EXPECT_FALSE(p.dragged);
}

// Removal must leave the surviving particles at their old addresses, because ptrs is filled before
// it and ptrs[0] and ptrs[2] are still used afterwards. ptrs[1] and ptrs[3] name removed particles
// and must not be followed.
TEST_F(ParticleBase, RemoveDeadParticlesKeepsTheOrderOfTheOthersAndSetPositionMovesByIdentity) {
  PlainSystem system;
  for (int i = 0; i < 5; ++i) system.AddParticle(static_cast<D3DCOLOR>(i), 1);
  std::vector<Particle*> ptrs;
  for (Particle& p : system.particles) ptrs.push_back(&p);
  ptrs[1]->alive = false;
  ptrs[3]->alive = false;
  system.RemoveDeadParticles();
  std::vector<D3DCOLOR> left;
  for (const Particle& p : system.particles) left.push_back(p.colour);
  EXPECT_EQ(left, (std::vector<D3DCOLOR>{0, 2, 4}));
  EXPECT_EQ(&system.particles.front(), ptrs[0]);

  // This particle is not in the system's list, so the call moves the system's origin instead and
  // leaves the listed particles where they were.
  Particle stranger;
  system.SetParticlePosition(&stranger, 1, 2, 3);
  EXPECT_EQ(system.origin, D3DXVECTOR3(1, 2, 3));
  for (const Particle& p : system.particles) EXPECT_EQ(p.position, D3DXVECTOR3(0, 0, 0));

  // For a listed particle the sphere has to move together with the position, and neither its
  // neighbours nor the origin take the new place.
  system.SetParticlePosition(ptrs[2], 4, 5, 6);
  EXPECT_EQ(ptrs[2]->position, D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(ptrs[2]->sphere.centre, D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(ptrs[0]->position, D3DXVECTOR3(0, 0, 0));
}

TEST_F(ParticleBase, ASystemWithoutAVertexBufferDrawsNothing) {
  PlainSystem system;
  system.AddParticle(kWhite, 1);
  system.Render();  // no device and no buffer: must simply return
  EXPECT_EQ(system.vbOffset, 0u);
}

using StarSky = SimulationTest;

// The ranges include their lower end and exclude their upper one, hence the pairs of GE and LT.
// With 2000 stars a wrong range or a colour from outside the set is very likely to show up.
TEST_F(StarSky, BackgroundStarsLieBehindThePlayPlaneInTheSkysColours) {
  PStarSky sky(2000, true);
  std::set<D3DCOLOR> allowed = {kWhite,
                                ColourToARGB(Colours::PaleYellow),
                                ColourToARGB(Colours::Cream),
                                ColourToARGB(Colours::Violet),
                                ColourToARGB(Colours::Salmon),
                                ColourToARGB(Colours::LightBlue)};
  ASSERT_EQ(sky.particles.size(), 2000u);
  EXPECT_EQ(sky.size, 40);
  EXPECT_EQ(sky.vbSize, 2048u);
  EXPECT_EQ(sky.batchSize, 1024u);
  for (const Particle& star : sky.particles) {
    EXPECT_GE(star.position.z, 300);
    EXPECT_LT(star.position.z, 800);
    EXPECT_GE(star.position.x, -2000);
    EXPECT_LT(star.position.x, 2000);
    EXPECT_GE(star.position.y, -900);
    EXPECT_LT(star.position.y, 900);
    EXPECT_EQ(star.size, 40);
    EXPECT_EQ(star.velocity, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(star.lifetime, -1);
    EXPECT_TRUE(allowed.count(star.colour)) << std::hex << star.colour;
    EXPECT_EQ(star.baseColour, star.colour);
  }
  // A count of zero or below must give an empty sky.
  EXPECT_TRUE(PStarSky(0, true).particles.empty());
  EXPECT_TRUE(PStarSky(-5, true).particles.empty());
}

// The order of the draws is fixed: colour, x, y, z. With seed 1 the draws are 41, 18467, 6334 and
// 26500, so the star lies near x = 254, y = -552 and z = 704. Drawing the place before the colour
// would change all four results.
TEST_F(StarSky, EachStarTakesOneColourDrawAndThenThreePlaceDraws) {
  std::vector<int> d = Draws(1, 4);
  PStarSky sky(1, true);
  const Particle& star = sky.particles.front();
  EXPECT_EQ(star.colour, ColourToARGB(Colours::PaleYellow));  // 41 & 7 = 1
  EXPECT_FLOAT_EQ(star.position.x, -2000 + 4000 * Unit(d[1]));
  EXPECT_FLOAT_EQ(star.position.y, -900 + 1800 * Unit(d[2]));
  EXPECT_FLOAT_EQ(star.position.z, 300 + 500 * Unit(d[3]));

  // Seeding again restarts the sequence, since the star above has used up the first four draws.
  SeedRandom(1);  // draws 41, 18467, 6334, 26500: & 7 gives 1, 3, 6, 4
  EXPECT_EQ(PStarSky::RandomColour(), ColourToARGB(Colours::PaleYellow));
  EXPECT_EQ(PStarSky::RandomColour(), ColourToARGB(Colours::Cream));
  EXPECT_EQ(PStarSky::RandomColour(), ColourToARGB(Colours::Salmon));
  EXPECT_EQ(PStarSky::RandomColour(), kWhite);
}

// Making the set in state 10 gives stars of size 80, while states 0 and 2 give 40. The cases {10,
// 2} and {2, 10} change the state between making and adding, which shows that AddStar uses the
// size stored at making and not the current state.
TEST_F(StarSky, LevelStarSizeIsFixedByTheStateWhenTheSetIsMade) {
  struct Case {
    int stateAtMaking, stateAtAdding;
    float size;
  } cases[] = {{10, 2, 80}, {10, 10, 80}, {2, 10, 40}, {2, 2, 40}, {0, 0, 40}};
  for (const Case& c : cases) {
    gGameState = c.stateAtMaking;
    PStarSky stars(0, false);
    gGameState = c.stateAtAdding;
    stars.AddStar({10, 20, 100}, kWhite);
    EXPECT_EQ(stars.particles.back().size, c.size) << c.stateAtMaking;
    EXPECT_EQ(stars.vbSize, 20u);
    EXPECT_EQ(stars.batchSize, 10u);
  }
}

// The sphere's radius is 20, where a plain system's particle gets 10, and it does not depend on
// the drawn size. The lifetime of -1 marks a star, as it does in the background sky.
TEST_F(StarSky, AddStarGivesAReachOfTwentyAboutTheStar) {
  PStarSky stars(0, false);
  stars.AddStar({10, 20, 100}, 0xFFFF2828);
  const Particle& star = stars.particles.back();
  EXPECT_EQ(star.sphere.radius, 20);
  EXPECT_EQ(star.sphere.centre, D3DXVECTOR3(10, 20, 100));
  EXPECT_EQ(star.position, D3DXVECTOR3(10, 20, 100));
  EXPECT_EQ(star.lifetime, -1);
  EXPECT_EQ(star.colour, 0xFFFF2828u);
  EXPECT_EQ(star.baseColour, 0xFFFF2828u);
  EXPECT_FALSE(star.dragged);
}

TEST_F(StarSky, RemoveStarRemovesThatVeryStarOnly) {
  PStarSky stars(0, false);
  for (int i = 0; i < 3; ++i) stars.AddStar({float(i), 0, 100}, kWhite);
  // The copy equals the second star in every field but has another address, so a removal that
  // compared positions would wrongly take the star out here.
  Particle copy = *std::next(stars.particles.begin());
  stars.RemoveStar(&copy);  // an equal position is not the star
  EXPECT_EQ(stars.particles.size(), 3u);
  stars.RemoveStar(&*std::next(stars.particles.begin()));
  ASSERT_EQ(stars.particles.size(), 2u);
  EXPECT_EQ(stars.particles.front().position.x, 0);
  EXPECT_EQ(stars.particles.back().position.x, 2);
}

TEST_F(StarSky, UpdateLeavesEveryStarAsItWas) {
  PStarSky sky(50, true);
  PStarSky stars(0, false);
  stars.AddStar({1, 2, 100}, kWhite);
  // Positions are saved in list order and compared in list order below, so the check also fails if
  // Update reorders the stars.
  std::vector<D3DXVECTOR3> before;
  for (const Particle& p : sky.particles) before.push_back(p.position);
  sky.Update(1.0f);
  stars.Update(1.0f);
  size_t i = 0;
  for (const Particle& p : sky.particles) EXPECT_EQ(p.position, before[i++]);
  EXPECT_EQ(stars.particles.front().position, D3DXVECTOR3(1, 2, 100));
  EXPECT_EQ(stars.particles.front().age, 0);
}

using BlackHole = SimulationTest;

// Steps the hole until it has turned (direction changed) or the step limit is reached; returns
// the number of updates made, the clock advancing by dt each time.
int StepUntilTurn(PBlackHole* hole, float dt, int limit, double* clock) {
  // The starting direction is saved first, because the turn is recognised only as a change from
  // it.
  uint32_t direction = hole->direction;
  for (int i = 1; i <= limit; ++i) {
    *clock += dt;
    // The clock must be advanced before Update, because a turning hole stores the current clock
    // time as the start of the lock. Callers compare that stored time with the clock value left in
    // their own variable.
    SetClockSeconds(*clock);
    hole->Update(dt);
    if (hole->direction != direction) return i;
  }
  // One more than the limit means that no turn happened, so it cannot be mistaken for a turn in
  // the last permitted update.
  return limit + 1;
}

// The hole sets out toward minus x at 5 units a second. Steps of 0.5 s give 2.5 units, which
// floats hold exactly, so the offset really equals 30 after 12 updates and a comparison with >=
// would turn the hole one update early. The 13th update reaches -32.5 and turns it.
TEST_F(BlackHole, AMovingHoleTurnsOnlyOnceItsOffsetExceedsItsRange) {
  PBlackHole hole(0, 0, 100, 10, 0.2f, 30, true);
  double clock = 0;
  // 2.5 units per update: the offset is exactly 30 after 12 updates, which does not turn it.
  EXPECT_EQ(StepUntilTurn(&hole, 0.5f, 20, &clock), 13);
  EXPECT_FLOAT_EQ(hole.centre.x, -32.5f);
  EXPECT_EQ(hole.sphere.centre, hole.centre);
  EXPECT_EQ(hole.direction, PBlackHole::kTowardPlusX);
  EXPECT_TRUE(gBlackHoleReverseLock);
  EXPECT_FLOAT_EQ(gBlackHoleReverseTime, ClockSeconds(clock));
}

// At one-second steps the offset is 30 after six updates and 35 after seven. The next short step
// brings it back only to 34.5, which is still more than 30, so without the lock the hole would
// turn again and jitter beyond its range.
TEST_F(BlackHole, TheLockKeepsAHoleBeyondItsRangeFromTurningBackAtOnce) {
  PBlackHole hole(0, 0, 100, 10, 0.2f, 30, true);
  hole.direction = PBlackHole::kTowardPlusY;
  double clock = 0;
  EXPECT_EQ(StepUntilTurn(&hole, 1.0f, 10, &clock), 7);  // offset 35
  EXPECT_EQ(hole.direction, PBlackHole::kTowardMinusY);
  clock += 0.1;
  SetClockSeconds(clock);
  hole.Update(0.1f);  // offset 34.5, still beyond the range
  EXPECT_EQ(hole.direction, PBlackHole::kTowardMinusY);
  EXPECT_FLOAT_EQ(hole.centre.y, 34.5f);
}

TEST_F(BlackHole, TwoHolesShareTheLockAndTheSecondTurnsOnceItIsReleased) {
  PBlackHole first(0, 0, 100, 10, 0.2f, 30, true);
  PBlackHole second(0, 0, 100, 10, 0.2f, 30, true);
  // The first hole moves at 5 units a second and passes 30 after about 6 s, taking the lock. The
  // second gets there after 7.5 s, while the lock is still held, so it has to travel on.
  second.travelSpeed = 4;  // reaches its range later
  double clock = 0;
  bool firstTurned = false;
  double firstTurn = 0;
  int secondTurnedAt = -1;
  // The limit of 200 steps, or 20 s, ends the loop if the second hole never turns; secondTurnedAt
  // then stays -1 and the assertion below fails.
  for (int i = 1; i <= 200 && secondTurnedAt < 0; ++i) {
    clock += 0.1;
    SetClockSeconds(clock);
    first.Update(0.1f);
    if (!firstTurned && first.direction == PBlackHole::kTowardPlusX) {
      firstTurned = true;
      firstTurn = clock;
    }
    second.Update(0.1f);
    if (second.direction == PBlackHole::kTowardPlusX) secondTurnedAt = i;
  }
  ASSERT_TRUE(firstTurned);
  ASSERT_GT(secondTurnedAt, 0);
  double secondTurn = secondTurnedAt * 0.1;
  // The second hole passed its range (30 / 4 = 7.5 s) well before the lock was released.
  EXPECT_GT(secondTurn - firstTurn, 2.5);
  // The lock lasts 2.5 s and time moves in steps of 0.1 s, so the second turn falls one or two
  // steps after the release. The 0.25 leaves room for that.
  EXPECT_LT(secondTurn - firstTurn, 2.5 + 0.25);
  // Having waited for the lock, the second hole is by now at least half a second of travel, or 2
  // units, beyond its range.
  EXPECT_GT(std::fabs(second.centre.x), 30 + 4 * 0.5f);
}

TEST_F(BlackHole, AStandingHoleNeverSetsTheLockButMayReleaseIt) {
  PBlackHole hole(0, 0, 100, 10, 0.2f, 30, false);
  // A moving hole would cover 500 units in these 100 seconds and would have turned many times.
  for (int i = 0; i < 100; ++i) hole.Update(1.0f);
  EXPECT_FALSE(gBlackHoleReverseLock);
  EXPECT_EQ(hole.centre, D3DXVECTOR3(0, 0, 100));
  gBlackHoleReverseLock = true;
  // Dates the lock 3 s back, longer than the 2.5 s it is held. The next Update must then release
  // it, even though this hole does not move.
  gBlackHoleReverseTime = ClockSeconds(0) - 3;
  hole.Update(0.01f);
  EXPECT_FALSE(gBlackHoleReverseLock);
}

// New particles are aged in the update that emits them. After the third update the first five are
// 0.75 old and gone, the second five are exactly 0.5 old and alive, and the newest are 0.25 old,
// which leaves 10.
TEST_F(BlackHole, EmitsFivePerUpdateAndParticlesDieOnlyPastTheirLifetime) {
  PBlackHole hole(0, 0, 100, 10, 0.5f, 30, false);
  hole.Update(0.25f);
  EXPECT_EQ(hole.particles.size(), 5u);
  hole.Update(0.25f);  // the first five are 0.5 old: equal to the lifetime, alive
  EXPECT_EQ(hole.particles.size(), 10u);
  hole.Update(0.25f);
  EXPECT_EQ(hole.particles.size(), 10u);
  for (const Particle& p : hole.particles) {
    EXPECT_EQ(p.velocity.z, 0);
    EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.y), 10, 1e-4);
  }
}

TEST_F(BlackHole, ColourDrawThenAngleDraw) {
  std::vector<int> d = Draws(1, 2);  // 41 % 8 = 1: grey
  PBlackHole hole(5, 6, 100, 10, 1, 30, false);
  // RandomColour runs as an argument, before the body of AddParticle, so the colour takes the
  // first draw and the angle the second. The second draw, 18467, gives about 203 degrees, so both
  // parts of the velocity are negative, near -9.2 and -3.9.
  hole.AddParticle(PBlackHole::RandomColour(), hole.size);
  const Particle& p = hole.particles.back();
  EXPECT_EQ(p.colour, ColourToARGB(Colours::Grey));
  float angle = 360.0f * Unit(d[1]) * kDegreesToRadians;
  EXPECT_NEAR(p.velocity.x, std::cos(angle) * 10, 1e-4);
  EXPECT_NEAR(p.velocity.y, std::sin(angle) * 10, 1e-4);
  EXPECT_EQ(p.position, D3DXVECTOR3(5, 6, 100));
}

using WarpRing = SimulationTest;

TEST_F(WarpRing, BothRadiiOfASparkComeFromItsBand) {
  // The band reaches 2.25 inward from the warp's radius, but its inner edge never goes below 1:
  // radius 10 gives 7.75 to 10, and radius 2 gives 1 to 2. For radius 0.5 that edge lies outside
  // the radius, so the band runs from 0.5 to 1.
  struct Case {
    float radius, low, high;
  } cases[] = {{10, 7.75f, 10}, {3.25f, 1, 3.25f}, {2, 1, 2}, {0.5f, 0.5f, 1}};
  for (const Case& c : cases) {
    Warp warp({20, 30, 100}, c.radius);
    // Draws is called after the warp is made, so only AddParticle uses the five numbers: angle, x
    // radius, y radius, rising speed and lifetime. The two radii are drawn separately, so a spark
    // need not lie on a circle.
    std::vector<int> d = Draws(99, 5);
    warp.AddParticle(kWhite, warp.size);
    const Particle& p = warp.particles.back();
    float angle = Unit(d[0]) * 360.0f * kDegreesToRadians;
    float rx = c.low + (c.high - c.low) * Unit(d[1]);
    float ry = c.low + (c.high - c.low) * Unit(d[2]);
    EXPECT_NEAR(p.position.x, 20 + std::cos(angle) * rx, 1e-4) << c.radius;
    EXPECT_NEAR(p.position.y, 30 + std::sin(angle) * ry, 1e-4) << c.radius;
    EXPECT_EQ(p.position.z, 100);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.5f + 0.5f * Unit(d[3]));
    EXPECT_FLOAT_EQ(p.lifetime, 0.5f + Unit(d[4]));
  }
}

TEST_F(WarpRing, AddsTwentySparksEveryUpdateThatRiseAndJitter) {
  Warp warp({0, 0, 100}, 10);
  warp.Update(0.01f);
  EXPECT_EQ(warp.particles.size(), 20u);
  for (int frame = 0; frame < 30; ++frame) {
    // New sparks join at the back of the list, so the first before.size() entries are the old ones
    // in the same order and can be compared by index. The newest 20 have no earlier position and
    // are passed over.
    std::vector<D3DXVECTOR3> before;
    size_t old = warp.particles.size();
    for (const Particle& p : warp.particles) before.push_back(p.position);
    warp.Update(0.01f);
    EXPECT_EQ(warp.particles.size(), old + 20);  // 0.3 s: nothing has died yet
    size_t i = 0;
    for (const Particle& p : warp.particles) {
      if (i < before.size()) {
        EXPECT_GE(p.position.y, before[i].y);
        // The sideways jitter is at most 2.5 units a second, or 0.025 in a step of 0.01 s; the
        // small addition allows for float rounding.
        EXPECT_LE(std::fabs(p.position.x - before[i].x), 2.5f * 0.01f + 1e-5f);
        EXPECT_EQ(p.position.z, 100);
      }
      ++i;
    }
  }
}

TEST_F(WarpRing, ASparkDiesOnlyOnceItsAgeExceedsItsLifetime) {
  Warp warp({0, 0, 100}, 10);
  // This spark is added by hand before the first update, so it stays at the front while Update
  // appends its own 20. The values 0.25 and 0.5 are exact in floats, so its age meets its lifetime
  // exactly.
  warp.AddParticle(kWhite, 20);
  warp.particles.front().lifetime = 0.5f;
  warp.particles.front().age = 0.25f;
  warp.Update(0.25f);  // age 0.5 = lifetime: survives
  EXPECT_TRUE(warp.particles.front().alive);
  EXPECT_EQ(warp.particles.front().lifetime, 0.5f);
  // Kept only as an address to compare with. The next update removes the spark, so the pointer
  // must not be followed after that.
  Particle* first = &warp.particles.front();
  warp.Update(0.25f);
  for (const Particle& p : warp.particles) EXPECT_NE(&p, first);
}

TEST_F(WarpRing, ColoursAreHalfDarkBlue) {
  SeedRandom(1);  // 41, 18467, 6334, 26500 modulo 4: 1, 3, 2, 0
  EXPECT_EQ(Warp::RandomColour(), ColourToARGB(Colours::IceBlue));
  EXPECT_EQ(Warp::RandomColour(), ColourToARGB(Colours::DeepBlue));
  EXPECT_EQ(Warp::RandomColour(), ColourToARGB(Colours::DeepBlue));
  EXPECT_EQ(Warp::RandomColour(), ColourToARGB(Colours::SkyBlue));
}

using SuperNovaSwirl = SimulationTest;

// A spark comes out when the timer is above 0.04, and the timer then starts again from zero. At
// 1/60 s it reaches 0.05 in the third frame and again in the sixth; carrying the spare 0.01 over
// would already emit in the fifth.
TEST_F(SuperNovaSwirl, EmitsOneSparkWhenTheTimerPassesThePeriod) {
  struct Case {
    float dt;
    std::vector<size_t> counts;
  } cases[] = {
      {0.05f, {1, 2, 3, 4, 5, 6}},
      {1.0f / 60, {0, 0, 1, 1, 1, 2}},
      {0.04f, {0, 1, 1, 2, 2, 3}},  // a timer of exactly 0.04 emits nothing yet
  };
  for (const Case& c : cases) {
    SuperNova nova({0, 0, 100}, 10);
    for (size_t frame = 0; frame < c.counts.size(); ++frame) {
      nova.Update(c.dt);
      EXPECT_EQ(nova.particles.size(), c.counts[frame]) << "dt " << c.dt << " frame " << frame;
    }
  }
}

// The 1200 frames last 20 s, twice the longest lifetime of 10 s, so sparks have restarted by the
// end. Forty sparks at one every three frames are out after 120 frames, and from then on the count
// must hold.
TEST_F(SuperNovaSwirl, NeverExceedsItsCountAndStaysInItsPlane) {
  SuperNova none({0, 0, 100}, 0);
  SuperNova one({0, 0, 100}, 1);
  SuperNova many({10, 20, 90}, 40);
  for (int frame = 0; frame < 1200; ++frame) {
    none.Update(1.0f / 60);
    one.Update(1.0f / 60);
    many.Update(1.0f / 60);
  }
  EXPECT_TRUE(none.particles.empty());
  EXPECT_EQ(one.particles.size(), 1u);
  EXPECT_EQ(many.particles.size(), 40u);
  for (const Particle& p : many.particles) EXPECT_EQ(p.position.z, 90);
}

TEST_F(SuperNovaSwirl, ASparkRestartsBelowThePointInTheFrameItsAgePassesItsLifetime) {
  SuperNova nova({10, 20, 100}, 1);
  // One step of 0.05 s is above the 0.04 period, so it emits the single spark that this nova may
  // have.
  nova.Update(0.05f);
  ASSERT_EQ(nova.particles.size(), 1u);
  // The reference stays usable across the next Update because a spark that runs out is given new
  // values in place, not removed and replaced.
  Particle& spark = nova.particles.front();
  spark.lifetime = 1.0f;
  // The age starts exactly at the lifetime, so the tiny step of 0.001 s is enough to pass it and
  // too short to carry the restarted spark far from its starting place.
  spark.age = 1.0f;
  spark.position = {50, 50, 100};
  nova.Update(0.001f);
  EXPECT_GE(spark.lifetime, 5);
  EXPECT_LT(spark.lifetime, 10);
  EXPECT_NEAR(spark.position.y, 15, 0.05);  // 5 below, plus one tiny step
  EXPECT_NEAR(spark.position.x, 10, 0.05);
  EXPECT_GT(spark.velocity.x, 20);
}

TEST_F(SuperNovaSwirl, PullIsScaledByFrameTimeOverDistance) {
  SuperNova nova({0, 0, 100}, 1);
  nova.Update(0.05f);
  Particle& spark = nova.particles.front();
  // The long lifetime keeps the spark from restarting and the zero velocity leaves the pull as the
  // only cause of motion, so the new velocity is the pull itself, directed back toward the point.
  spark.lifetime = 100;
  spark.age = 0;
  spark.position = {10, 0, 100};
  spark.velocity = {0, 0, 0};
  nova.Update(1.0f / 60);
  EXPECT_NEAR(spark.velocity.x, -2.5f, 1e-4);  // 1500 * (1/60) / 10
  EXPECT_NEAR(spark.velocity.y, 0, 1e-6);
}

TEST_F(SuperNovaSwirl, DirectionSpeedAndLifetimeDraws) {
  SuperNova nova({0, 0, 100}, 1);
  std::vector<int> d = Draws(4242, 5);
  nova.AddParticle(kWhite, 3);
  const Particle& p = nova.particles.back();
  // The z component uses up a draw although its range is only zero, so the speed comes from d[3]
  // and not from d[2]. Leaving that draw out would shift the speed and the lifetime.
  D3DXVECTOR3 direction(1 + 2 * Unit(d[0]), -0.14f + 0.28f * Unit(d[1]), 0);  // d[2]: z = 0
  float length = std::hypot(direction.x, direction.y);
  float speed = 22 + 2 * Unit(d[3]);
  EXPECT_NEAR(p.velocity.x, direction.x / length * speed, 1e-4);
  EXPECT_NEAR(p.velocity.y, direction.y / length * speed, 1e-4);
  EXPECT_FLOAT_EQ(p.lifetime, 5 + 5 * Unit(d[4]));
  EXPECT_EQ(p.position, D3DXVECTOR3(0, -5, 100));
}

using Fireworks = SimulationTest;

// Doubling 0.7 in floats gives exactly the float nearest 1.4, so after two updates the age equals
// the lifetime and all 500 sparks must still be there.
TEST_F(Fireworks, EverySparkDiesInTheFirstUpdateAfterItsAgeExceedsTheLifetime) {
  PFireworks burst({1, 2, 3}, 500);
  EXPECT_EQ(burst.particles.size(), 500u);
  burst.Update(0.7f);
  burst.Update(0.7f);  // age 1.4 exactly: all alive
  EXPECT_EQ(burst.particles.size(), 500u);
  burst.Update(0.7f);
  EXPECT_TRUE(burst.particles.empty());
  EXPECT_TRUE(PFireworks({0, 0, 0}, 0).particles.empty());
  EXPECT_TRUE(PFireworks({0, 0, 0}, -3).particles.empty());
}

TEST_F(Fireworks, EachSparkTakesItsColourDrawsThenItsDirectionAndSpeedDraws) {
  // The constructor emits the sparks, so the seven draws must be read before the burst is made:
  // three for colour, three for direction and one for speed.
  std::vector<int> d = Draws(77, 7);
  PFireworks burst({1, 2, 3}, 1);
  const Particle& p = burst.particles.front();
  EXPECT_EQ(p.colour, D3DCOLOR_ARGB(255, d[0] % 256, d[1] % 256, d[2] % 256));
  D3DXVECTOR3 direction(-1 + 2 * Unit(d[3]), -1 + 2 * Unit(d[4]), -1 + 2 * Unit(d[5]));
  float length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  float speed = 20 + 15 * Unit(d[6]);
  EXPECT_NEAR(p.velocity.x, direction.x / length * speed, 1e-3);
  EXPECT_NEAR(p.velocity.y, direction.y / length * speed, 1e-3);
  EXPECT_NEAR(p.velocity.z, direction.z / length * speed, 1e-3);
  EXPECT_EQ(p.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_FLOAT_EQ(p.lifetime, 1.4f);
  EXPECT_EQ(p.size, 20);
}

using LightStream = SimulationTest;

// The start is the origin, so the signs of the target's x and y choose the quadrant. Equality on
// either axis, as in {0, 20} or {10, 0}, belongs to no quadrant.
TEST_F(LightStream, QuadrantByStrictComparisonOfStartAndTarget) {
  struct Case {
    D3DXVECTOR3 target;
    int32_t quadrant;
  } cases[] = {
      {{10, 20, 100}, PRandEffects::kUpperRight},  {{-10, 20, 100}, PRandEffects::kUpperLeft},
      {{-10, -20, 100}, PRandEffects::kLowerLeft}, {{10, -20, 100}, PRandEffects::kLowerRight},
      {{0, 20, 100}, PRandEffects::kNoQuadrant},   {{10, 0, 100}, PRandEffects::kNoQuadrant},
  };
  for (const Case& c : cases) {
    PRandEffects stream({0, 0, 100}, c.target);
    EXPECT_EQ(stream.quadrant, c.quadrant) << c.target.x << "," << c.target.y;
  }
}

TEST_F(LightStream, ASparkDiesOncePastTheTargetInBothXAndY) {
  struct Case {
    D3DXVECTOR3 position;
    bool alive;
  } cases[] = {
      {{10.5f, 19.9f, 100}, true}, {{10.5f, 20.1f, 100}, false}, {{9.5f, 20.1f, 100}, true}};
  for (const Case& c : cases) {
    PRandEffects stream({0, 0, 100}, {10, 20, 100});
    stream.Update(0.01f);
    // Marks the stream as having emitted all it may, so the list below holds only the spark under
    // test.
    stream.emitted = stream.limit;
    Particle& spark = stream.particles.front();
    spark.position = c.position;
    spark.velocity = {0, 0, 0};
    spark.acceleration = {0, 0, 0};
    // With no velocity, no acceleration and no frame time the spark is judged exactly where the
    // case puts it.
    stream.Update(0);
    EXPECT_EQ(stream.particles.size(), c.alive ? 1u : 0u) << c.position.x << "," << c.position.y;
  }
}

TEST_F(LightStream, EmitsOneSparkInEachOfItsFirstFiftyUpdates) {
  // Start and target share x = 5, so this stream has no quadrant and its sparks do not end at the
  // target. The count therefore shows emission alone: it grows by one each update to 50 and then
  // stays there.
  PRandEffects vertical({5, 0, 100}, {5, 40, 100});
  for (int i = 1; i <= 60; ++i) {
    vertical.Update(0.05f);
    EXPECT_EQ(vertical.particles.size(), static_cast<size_t>(std::min(i, 50)));
  }
  for (const Particle& p : vertical.particles) EXPECT_FLOAT_EQ(p.position.x, 5);

  PRandEffects diagonal({0, 0, 100}, {10, 20, 100});
  // Twenty seconds are enough for all 50 sparks to pass the target. An empty list shows that they
  // are removed and that the stream does not begin again.
  for (int i = 0; i < 400; ++i) diagonal.Update(0.05f);
  EXPECT_TRUE(diagonal.particles.empty());
}

TEST_F(LightStream, SparksSpeedUpAlongTheLine) {
  PRandEffects stream({0, 0, 100}, {0, 1000, 100});
  stream.Update(0.1f);
  const Particle& p = stream.particles.front();
  // Copied, because p refers to the live spark, whose velocity changes in the next update. Over
  // one second the gain in speed equals the acceleration.
  float speed0 = p.velocity.y;
  EXPECT_GE(p.acceleration.y, 15);
  EXPECT_LT(p.acceleration.y, 16);
  stream.Update(1.0f);
  EXPECT_NEAR(p.velocity.y - speed0, p.acceleration.y, 1e-4);
}

using Gun = SimulationTest;

// The burst takes z from the plane but x and y from the end of the frame. The first shot crosses z
// = 100 after 0.5 s at x = 15, yet it bursts at x = 30 * 0.6 = 18. The second shot reaches only 90
// in that frame and must not be affected.
TEST_F(Gun, AShotBurstsWhereItPassesThePlayPlaneAndLeavesAStar) {
  Camera camera;
  camera.position = {0, 0, 0};
  PStarSky stars(0, false);
  game->levelStars = &stars;
  PGun gun(&camera);
  gun.AddParticle(ColourToARGB(Colours::StarRed), 40);
  gun.AddParticle(ColourToARGB(Colours::StarRed), 40);
  auto shot = gun.particles.begin();
  shot->velocity = {30, -10, 200};
  std::next(shot)->velocity = {0, 0, 150};
  EXPECT_EQ(shot->size, 40);
  EXPECT_EQ(shot->lifetime, 1);

  gun.Update(0.3f);  // z 60 and 45
  EXPECT_EQ(gun.particles.size(), 2u);
  EXPECT_TRUE(gTransientEffects.empty());
  gun.Update(0.3f);  // z 120: bursts at (18, -6, 100); the other is at 90
  ASSERT_EQ(gTransientEffects.size(), 1u);
  EXPECT_EQ(gun.particles.size(), 1u);
  ASSERT_EQ(stars.particles.size(), 1u);
  EXPECT_NEAR(stars.particles.back().position.x, 18, 1e-4);
  EXPECT_NEAR(stars.particles.back().position.y, -6, 1e-4);
  EXPECT_EQ(stars.particles.back().position.z, 100);
  EXPECT_EQ(stars.particles.back().colour, ColourToARGB(Colours::StarRed));
  EXPECT_EQ(gTransientEffects[0]->particles.size(), 30u);
  EXPECT_EQ(gTransientEffects[0]->origin, stars.particles.back().position);

  gun.Update(0.1f);  // z 105
  EXPECT_EQ(gTransientEffects.size(), 2u);
  EXPECT_EQ(stars.particles.size(), 2u);
  EXPECT_TRUE(gun.particles.empty());
  // The star field is a local object, so the game must let go of it before the test ends.
  game->levelStars = nullptr;
}

TEST_F(Gun, AShotAwayFromThePlaneFliesOnAndAShotWithoutStarsStillBursts) {
  Camera camera;
  camera.position = {0, 0, 0};
  PGun gun(&camera);
  gun.AddParticle(kWhite, 40);
  gun.particles.front().velocity = {0, 0, -200};
  // Ten seconds take the shot to z = -2000. It is still there although its lifetime is 1, so a
  // shot ends by passing the plane and not by age.
  for (int i = 0; i < 100; ++i) gun.Update(0.1f);
  EXPECT_EQ(gun.particles.size(), 1u);
  EXPECT_TRUE(gTransientEffects.empty());

  // The same shot is put back in front of the plane: 90 plus 200 * 0.1 is 110, which passes 100 in
  // a single step.
  gun.particles.front().position = {0, 0, 90};
  gun.particles.front().velocity = {0, 0, 200};
  gun.Update(0.1f);  // no level stars in this level: the burst happens, no star is added
  EXPECT_EQ(gTransientEffects.size(), 1u);
}

}  // namespace
