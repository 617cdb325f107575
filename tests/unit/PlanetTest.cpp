// The planet: its outline, the inside test, the finish and lit rules and the music mix.
#include <gtest/gtest.h>

#include "SimulationFixture.h"
#include "game/Emitter.h"
#include "game/particles/PFireworks.h"
#include "render/LineList.h"

namespace {

using PlanetTest = SimulationTest;

// Builds planets directly and drives them through their fill count, the clock and the shared music
// countdown. The outline and the inside test are compared with known points and with a separate
// crossing count. The finish tests set a fill count, call Update and look at the flags, the burst
// and the finish time. The sound tests further down do the same with audio loaded and read the
// results from the log of the silent sound backend.
TEST_F(PlanetTest, OutlineIsAFivePointedStarOfTenSegmentsOnThePlayPlane) {
  Planet planet(10, 0, 0, 100);
  // Tips stand at the even indices and inner corners at the odd ones, running anticlockwise from
  // the right-hand tip. The coordinates grow with the planet's size, here 10.
  D3DXVECTOR3 expected[10] = {{10, 0, 100},        {3.2f, 0, 100},  {0, 7, 100},
                              {-3.2f, 0, 100},     {-10, 0, 100},   {-3.96f, -3.96f, 100},
                              {-6, -10.392f, 100}, {0, -5.6f, 100}, {6, -10.392f, 100},
                              {3.96f, -3.96f, 100}};
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(planet.outline[k].x, expected[k].x, 1e-3) << k;
    EXPECT_NEAR(planet.outline[k].y, expected[k].y, 1e-3) << k;
    EXPECT_EQ(planet.outline[k].z, 100) << k;
  }
  ASSERT_EQ(planet.lines->records.size(), 10u);
  EXPECT_EQ(planet.lines->capacity, 10);
  for (int k = 0; k < 10; ++k) {
    const LineRecord& line = *planet.lines->records[k];
    EXPECT_EQ(line.point1, planet.outline[k]);
    // The remainder closes the star, joining point 9 back to point 0.
    EXPECT_EQ(line.point2, planet.outline[(k + 1) % 10]);
    EXPECT_EQ(line.colour, D3DCOLOR_ARGB(255, 81, 168, 255));
  }
  ASSERT_NE(planet.lines->vertices, nullptr);
  // Each line has two vertices, so index 19 is the end of the tenth line, which is the starting
  // point again.
  EXPECT_EQ(planet.lines->vertices[19].x, planet.outline[0].x);

  // Shoelace area: about 1.13 s^2.
  float area = 0;
  for (int k = 0; k < 10; ++k) {
    const D3DXVECTOR3& a = planet.outline[k];
    const D3DXVECTOR3& b = planet.outline[(k + 1) % 10];
    area += a.x * b.y - b.x * a.y;
  }
  // The sum is positive because the points run anticlockwise; in the other direction it would be
  // about -113.
  EXPECT_NEAR(area / 2, 113, 1);
}

TEST_F(PlanetTest, ContainsJudgesXAndYOnly) {
  Planet planet(10, 0, 0, 100);
  // Several cases lie just on either side of an edge: the top tip ends at y = 7, the lower notch
  // is at -5.6, and the upper edge of the side arms runs along y = 0, so {5, -0.01} is inside and
  // {5, 0.01} is not.
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{0, 0, true},       {0, 6.9f, true},      {0, -5.59f, true},  {5, -0.01f, true},
               {-5, -0.01f, true}, {0, 7.1f, false},     {0, -5.61f, false}, {5, 0.01f, false},
               {0, -9, false},     {-9.5f, -0.5f, false}};
  for (const Case& c : cases) {
    for (float z : {100.0f, -40.0f, 500.0f}) {
      EXPECT_EQ(planet.Contains({c.x, c.y, z}), c.inside) << c.x << "," << c.y << " z " << z;
    }
  }
}

// The crossing-number test over the whole outline, with no shortcut.
bool CrossingNumberInside(const Planet& planet, float px, float py) {
  bool inside = false;
  // j trails i by one and starts at 9, so the first edge taken is the closing one from point 9 to
  // point 0.
  for (int i = 0, j = 9; i < 10; j = i++) {
    float xi = planet.outline[i].x, yi = planet.outline[i].y;
    float xj = planet.outline[j].x, yj = planet.outline[j].y;
    // One end is compared strictly and the other is not, so a corner lying exactly at py is not
    // counted twice where the outline passes through it. Horizontal edges never qualify, which
    // also keeps the division below from having a zero divisor.
    if ((yi < py && yj >= py) || (yj < py && yi >= py)) {
      if (xi + (py - yi) / (yj - yi) * (xj - xi) < px) inside = !inside;
    }
  }
  return inside;
}

TEST_F(PlanetTest, ContainsAgreesWithTheFullCrossingTestEverywhere) {
  Planet planet(12, 30, -20, 100);
  SeedRandom(99);
  int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    float x = RandomFloat(10, 50), y = RandomFloat(-40, 0);
    // A quarter of the points share an x with a corner and another quarter share a y. Those are
    // the places where two versions of the inside test are most likely to disagree, and plain
    // random points would hardly ever land on them.
    if (i % 4 == 0) x = planet.outline[RandomDraw() % 10].x;  // on a vertex's x or y
    if (i % 4 == 1) y = planet.outline[RandomDraw() % 10].y;
    bool expected = CrossingNumberInside(planet, x, y);
    ASSERT_EQ(planet.Contains({x, y, 100}), expected) << x << "," << y;
    inside += expected;
  }
  // Guards against agreement on outside points alone. The star covers about 163 of the 1600 square
  // units sampled, or roughly a tenth, so well over 1000 of the 20000 points should be inside.
  EXPECT_GT(inside, 1000);
}

TEST_F(PlanetTest, TheOutlineStaysOnThePlayPlaneAndTheBurstStartsAtTheCentre) {
  // The planet is given z = 90. Its outline still lies at 100, while its sphere and its burst keep
  // the 90.
  Planet planet(5, 40, 60, 90);
  for (const D3DXVECTOR3& v : planet.outline) EXPECT_EQ(v.z, 100);
  EXPECT_EQ(planet.sphere.centre, D3DXVECTOR3(40, 60, 90));
  EXPECT_EQ(planet.sphere.radius, 5);
  game->fillThreshold = 500;
  planet.fillCount = 501;
  planet.Update();
  ASSERT_EQ(gTransientEffects.size(), 1u);
  EXPECT_EQ(gTransientEffects[0]->origin, D3DXVECTOR3(40, 60, 90));
  EXPECT_EQ(gTransientEffects[0]->particles.size(), 500u);
}

TEST_F(PlanetTest, FinishesOnlyAboveTheThreshold) {
  Planet planet(10, 0, 0, 100);
  game->fillThreshold = 500;
  // Exactly the threshold is not enough, and the count is left as it was.
  planet.fillCount = 500;
  planet.Update();
  EXPECT_EQ(planet.fillCount, 500);
  EXPECT_FALSE(planet.finished);
  EXPECT_FALSE(planet.lit);
  EXPECT_TRUE(gTransientEffects.empty());

  planet.fillCount = 501;
  planet.Update();
  EXPECT_EQ(planet.fillCount, 0);
  EXPECT_TRUE(planet.finished);
  EXPECT_TRUE(planet.lit);
  EXPECT_FLOAT_EQ(planet.finishTime, ClockSeconds(0));
  EXPECT_EQ(gTransientEffects.size(), 1u);

  // Passing the threshold again while lit: count back to 0, no second burst.
  planet.fillCount = 600;
  planet.Update();
  EXPECT_EQ(planet.fillCount, 0);
  EXPECT_EQ(gTransientEffects.size(), 1u);
}

TEST_F(PlanetTest, StaysLitForEightSeconds) {
  struct Case {
    double after;
    bool lit;
  } cases[] = {{0, true}, {7.99, true}, {8.0, false}, {9, false}};
  double start = 0;
  for (const Case& c : cases) {
    Planet planet(10, 0, 0, 100);
    game->fillThreshold = 500;
    // Each case starts 20 s after the previous one, so the clock never runs backwards between
    // cases, the longest of which lasts 9 s.
    start += 20;
    SetClockSeconds(start);
    planet.fillCount = 501;
    planet.Update();
    SetClockSeconds(start + c.after);
    planet.Update();
    EXPECT_EQ(planet.lit, c.lit) << c.after;
    EXPECT_EQ(planet.finished, c.lit) << c.after;
    // Once the planet goes dark its finish time returns to -100.
    EXPECT_EQ(planet.finishTime, c.lit ? ClockSeconds(start) : -100.0f) << c.after;
  }
}

TEST_F(PlanetTest, MixMusicCountsDownSharedByEveryUnfinishedPlanet) {
  Planet a(10, 0, 0, 100), b(10, 50, 0, 100);
  // The calls alternate between the two planets, and 20 calls together bring the countdown to 0.
  // With a counter for each planet, neither would have got further than halfway.
  for (int call = 0; call < 20; ++call) (call % 2 ? a : b).MixMusic();
  EXPECT_EQ(gMixMusicCountdown, 0);
  a.MixMusic();  // the 21st sets the volumes and starts the countdown again
  EXPECT_EQ(gMixMusicCountdown, 20);
  b.MixMusic();
  EXPECT_EQ(gMixMusicCountdown, 19);

  Planet done(10, 0, 0, 100);
  done.finished = true;
  // A finished planet leaves the shared countdown alone, so it cannot hurry the unfinished ones
  // along.
  for (int call = 0; call < 50; ++call) done.MixMusic();
  EXPECT_EQ(gMixMusicCountdown, 19);
}

TEST_F(PlanetTest, IsBeingFilledNeedsMoreThanTenStreamParticlesInside) {
  Planet planet(10, 0, 0, 100);
  EXPECT_FALSE(planet.IsBeingFilled());  // no emitters
  Emitter emitter;
  emitter.stream = new PStream({-100, 0, 100}, 0);
  game->emitters.push_back(&emitter);
  for (int i = 0; i < 10; ++i) {
    emitter.stream->AddParticle(0xFFFFFFFF, 14);
    emitter.stream->particles.back().position = {0, 0, 100};
  }
  // The eleventh particle starts at x = -100, outside, so only ten count and the answer is still
  // no. Moving it inside makes eleven, the first number above ten.
  emitter.stream->AddParticle(0xFFFFFFFF, 14);  // at the emitter, outside
  EXPECT_FALSE(planet.IsBeingFilled());
  emitter.stream->particles.back().position = {1, 1, 100};
  EXPECT_TRUE(planet.IsBeingFilled());
  // The game holds a pointer to the local emitter, so the list must be emptied before the emitter
  // goes out of scope.
  game->emitters.clear();
}

}  // namespace

#include "engine/Audio.h"
#include "game/particles/PGun.h"
#include "platform/sound/silent/SilentSound.h"
#include "render/Camera.h"

namespace {

// With the game's sounds loaded and its music started, as at start-up.
class PlanetSound : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    audio = new Audio;
    RunStartupSoundSequence();
    // Taken after the start-up sequence, so the events it logs are left out of the checks.
    mark = SilentSoundLog().events.size();
  }
  void TearDown() override {
    delete audio;
    SimulationTest::TearDown();
  }

  // The events since the start-up sequence.
  std::vector<SilentSoundEvent> Events() const {
    const auto& all = SilentSoundLog().events;
    return {all.begin() + mark, all.end()};
  }
  std::vector<std::pair<std::string, float>> Volumes() const {
    std::vector<std::pair<std::string, float>> volumes;
    for (const SilentSoundEvent& e : Events()) {
      if (e.kind == SilentSoundEvent::Volume) volumes.push_back({e.name, e.volume});
    }
    return volumes;
  }
  int Plays(const std::string& name) const {
    int plays = 0;
    for (const SilentSoundEvent& e : Events())
      plays += e.kind == SilentSoundEvent::Play && e.name == name;
    return plays;
  }

  Audio* audio = nullptr;
  // Index of the first logged event that counts. Tests move it forward to leave out their own
  // preparations.
  size_t mark = 0;
};

TEST_F(PlanetSound, TheTwentyFirstCallSetsTheVolumesFromTheFillCount) {
  // Up to 500 the chord volume is 0.2 + 0.0016 * count, so 250 gives 0.6 and 500 gives 1, and the
  // theme volume is 1 - count / 600. A count of 0 silences the chords and leaves the themes alone.
  // At 501 the chords are silent and the theme is back at full volume.
  struct Case {
    int32_t count;
    float chords, themes;  // themes < 0: left as they are
  } cases[] = {{500, 1.0f, 1.0f / 6},
               {501, 0, 1.0f},
               {0, 0, -1},
               {1, 0.2016f, 1 - 1 / 600.0f},
               {250, 0.6f, 1 - 250 / 600.0f}};
  for (const Case& c : cases) {
    Planet planet(10, 0, 0, 100);
    planet.fillCount = c.count;
    // Set for each case, so that exactly 20 calls only count down and the 21st sets the volumes.
    gMixMusicCountdown = 20;
    mark = SilentSoundLog().events.size();
    for (int call = 0; call < 20; ++call) planet.MixMusic();
    EXPECT_TRUE(Volumes().empty()) << c.count;
    planet.MixMusic();
    auto volumes = Volumes();
    ASSERT_FALSE(volumes.empty()) << c.count;
    EXPECT_EQ(volumes[0].first, "theChords.wav");
    EXPECT_NEAR(volumes[0].second, c.chords, 1e-4) << c.count;
    if (c.themes < 0) {
      EXPECT_EQ(volumes.size(), 1u) << c.count;
    } else {
      // "SpaceTheme2.mp3" has not been started, so only the main theme has a channel.
      ASSERT_EQ(volumes.size(), 2u) << c.count;
      EXPECT_EQ(volumes[1].first, "SpaceThemeLong.mp3");
      EXPECT_NEAR(volumes[1].second, c.themes, 1e-4) << c.count;
    }
  }
}

TEST_F(PlanetSound, FinishingPlaysTheFinishSoundOnce) {
  Planet planet(10, 0, 0, 100);
  game->fillThreshold = 500;
  planet.fillCount = 501;
  planet.Update();
  // The planet is still lit from the first finish, so passing the threshold again must not play
  // the sound a second time.
  planet.fillCount = 502;
  planet.Update();
  EXPECT_EQ(Plays("StarFinish.mp3"), 1);
}

TEST_F(PlanetSound, EveryGunHitPlaysItsSound) {
  Camera camera;
  camera.position = {0, 0, 0};
  PGun gun(&camera);
  for (int shot = 0; shot < 2; ++shot) {
    gun.AddParticle(0xFFFF2828, 40);
    gun.particles.back().velocity = {float(shot), 0, 200};
  }
  // Both shots reach z = 120 in this one step, so two hits in the same update must give two
  // sounds.
  gun.Update(0.6f);
  EXPECT_EQ(Plays("StarHit1Fast.aif"), 2);
}

TEST_F(PlanetSound, StopChordsStopsTheChordLoopsThatPlay) {
  Audio::PlayTracked("chord2_slow.aiff");
  // Moved past the Play event, so the one event left must be the Stop. Chord loops that are not
  // playing must log nothing.
  mark = SilentSoundLog().events.size();
  StopChords();
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SilentSoundEvent::Stop);
  EXPECT_EQ(events[0].name, "chord2_slow.aiff");
}

}  // namespace
