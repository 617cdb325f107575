// The frame loop, the elapsed-time clock, start-up and shut-down, on the scripted clock.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <typeinfo>
#include <vector>

#include "NullSystems.h"
#include "engine/Random.h"
#include "game/Gamestate.h"
#include "game/particles/PSystem.h"
#include "platform/win32/scripted/ScriptedWindow.h"

namespace {

// A system whose Update "works" for a scripted number of milliseconds and records what the
// engine showed it; after its last scripted frame it sets the quit state.
class WorkSystem : public MasterSystem {
 public:
  explicit WorkSystem(std::vector<double> workMs) : workMs_(std::move(workMs)) {}
  void Update() override {
    dts.push_back(gEngine->dt);
    starts.push_back(ScriptedTime());
    ScriptedAdvanceTime(workMs_[dts.size() - 1]);
    if (dts.size() == workMs_.size()) gGameState = 4;
  }
  std::vector<double> dts;
  std::vector<double> starts;

 private:
  std::vector<double> workMs_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullBackends();
    ForgetSystems();
    gGameState = 0;
  }
  // Runs frames as Engine::Run does after its preparation.
  static void RunFrames(Engine* engine) {
    while (gGameState != 4) engine->Frame();
  }
};

TEST_F(EngineTest, ShortFrameWaitsUntil17MsAndTheNextDtIsTheWholeFrame) {
  ScriptedSetTime(50000);
  Engine engine;
  WorkSystem work({5, 5, 5});
  engine.systems.push_back(&work);
  RunFrames(&engine);

  EXPECT_NEAR(work.starts[1] - work.starts[0], 17.0, 0.01);
  EXPECT_DOUBLE_EQ(work.dts[1], 0.017);
  EXPECT_DOUBLE_EQ(work.dts[2], 0.017);
  engine.systems.clear();
}

TEST_F(EngineTest, LongFrameDoesNotWaitAndDtIsNotClamped) {
  ScriptedSetTime(50000);
  Engine engine;
  WorkSystem work({40, 250, 1});
  engine.systems.push_back(&work);
  RunFrames(&engine);

  EXPECT_NEAR(work.starts[1] - work.starts[0], 40.0, 0.01);
  EXPECT_DOUBLE_EQ(work.dts[1], 0.040);
  EXPECT_DOUBLE_EQ(work.dts[2], 0.250);
  engine.systems.clear();
}

TEST_F(EngineTest, FirstFrameDtIsTheTimerReadingInSeconds) {
  ScriptedSetTime(123456);
  Engine engine;
  WorkSystem work({1});
  engine.systems.push_back(&work);
  RunFrames(&engine);

  EXPECT_DOUBLE_EQ(work.dts[0], 123.456);
  engine.systems.clear();
}

TEST_F(EngineTest, FrameWaitEndsAcrossTheTimerWrap) {
  ScriptedSetTime(4294967290u);  // 6 ms before the 32-bit millisecond count wraps
  Engine engine;
  WorkSystem work({5, 5, 5});
  engine.systems.push_back(&work);
  RunFrames(&engine);

  EXPECT_NEAR(work.starts[1] - work.starts[0], 17.0, 0.01);
  EXPECT_DOUBLE_EQ(work.dts[1], 0.017);
  EXPECT_DOUBLE_EQ(work.dts[2], 0.017);
  engine.systems.clear();
}

// A quit during a frame: the later systems still update and the wait still runs; then the loop
// ends.
TEST_F(EngineTest, QuitDuringAFrameFinishesThatFrame) {
  class Quitter : public MasterSystem {
    void Update() override { gGameState = 4; }
  } quitter;
  WorkSystem after({2, 2});
  ScriptedSetTime(1000);
  Engine engine;
  engine.systems = {&quitter, &after};
  double start = ScriptedTime();
  RunFrames(&engine);

  EXPECT_EQ(after.dts.size(), 1u);
  EXPECT_GE(ScriptedTime() - start, 17.0);
  engine.systems.clear();
}

TEST_F(EngineTest, ClockIsRefreshedOnlyInStatesZeroAndTwo) {
  struct Case {
    int state;
    bool refreshed;
  };
  for (Case c : {Case{0, true}, Case{2, true}, Case{1, false}, Case{3, false}, Case{4, false},
                 Case{6, false}, Case{10, false}}) {
    SCOPED_TRACE(c.state);
    ScriptedSetTime(5000);
    Engine engine;
    engine.elapsedSeconds = 0.25f;  // as the start button leaves it
    ScriptedAdvanceTime(1500);
    gGameState = c.state;
    engine.UpdateClock();
    EXPECT_FLOAT_EQ(engine.elapsedSeconds, c.refreshed ? 1.5f : 0.25f);
  }
}

TEST_F(EngineTest, ClockJumpsToTheFullTimeWhenStateTwoReturns) {
  ScriptedSetTime(0xFFFFFF00u);  // also across the wrap
  Engine engine;
  gGameState = 0;
  ScriptedAdvanceTime(400);
  engine.UpdateClock();
  EXPECT_FLOAT_EQ(engine.elapsedSeconds, 0.4f);

  gGameState = 3;
  engine.elapsedSeconds = 0;
  ScriptedAdvanceTime(600);
  engine.UpdateClock();
  EXPECT_FLOAT_EQ(engine.elapsedSeconds, 0.0f);

  gGameState = 2;
  engine.UpdateClock();
  EXPECT_FLOAT_EQ(engine.elapsedSeconds, 1.0f);
}

std::vector<std::string> gShutdownLog;

class LoggingSystem : public MasterSystem {
 public:
  explicit LoggingSystem(std::string name) : name_(std::move(name)) {}
  ~LoggingSystem() override { gShutdownLog.push_back(name_); }

 private:
  std::string name_;
};

class LoggingEffect : public PSystem {
 public:
  explicit LoggingEffect(std::string name) : PSystem(1, 2, 1), name_(std::move(name)) {}
  ~LoggingEffect() override { gShutdownLog.push_back(name_); }
  void ResetParticle(Particle*) override {}
  void Update(float) override {}

 private:
  std::string name_;
};

TEST_F(EngineTest, ShutdownDestroysSystemsInListOrderThenTheEffectLists) {
  gShutdownLog.clear();
  Engine engine;
  for (const char* name : {"window", "factory", "renderer", "input"})
    engine.systems.push_back(new LoggingSystem(name));
  gTransientEffects = {new LoggingEffect("firework 1"), new LoggingEffect("firework 2")};
  gLevelSelectStreams = {new LoggingEffect("stream")};
  engine.Shutdown();

  EXPECT_EQ(gShutdownLog, (std::vector<std::string>{"window", "factory", "renderer", "input",
                                                    "firework 1", "firework 2", "stream"}));
  EXPECT_TRUE(gTransientEffects.empty());
  EXPECT_TRUE(gLevelSelectStreams.empty());
}

TEST(StartupTest, CreatesTheSevenSystemsInOrder) {
  NullSystems systems;
  std::vector<const std::type_info*> expected = {
      &typeid(GameWindow), &typeid(GameFactory), &typeid(Direct3DObj), &typeid(Input),
      &typeid(Game),       &typeid(Audio),       &typeid(Gamestate)};
  ASSERT_EQ(gEngine->systems.size(), expected.size());
  size_t i = 0;
  for (MasterSystem* system : gEngine->systems) EXPECT_EQ(typeid(*system), *expected[i++]);
  EXPECT_EQ(gGameState, 0);
  EXPECT_NE(gGameWindow->hwnd, nullptr);
}

TEST(StartupTest, PreparationRegistersCreatorsSeedsAndStartsTheSplashClock) {
  ScriptedSetTime(7000);
  NullSystems systems;
  ScriptedAdvanceTime(250);
  time_t before = std::time(nullptr);
  gEngine->Prepare();
  time_t after = std::time(nullptr);

  EXPECT_EQ(gGameFactory->creators.count("WorldCoord"), 1u);
  EXPECT_EQ(gGameFactory->creators.count("Model"), 1u);
  EXPECT_NEAR(gEngine->elapsedSeconds, 0.25f, 0.002f);
  EXPECT_EQ(gDirect3DObj->splashStart, gEngine->elapsedSeconds);

  int draws[3] = {RandomDraw(), RandomDraw(), RandomDraw()};
  bool seededWithTheTime = false;
  for (time_t t = before; t <= after; ++t) {
    SeedRandom(static_cast<uint32_t>(t));
    if (RandomDraw() == draws[0] && RandomDraw() == draws[1] && RandomDraw() == draws[2])
      seededWithTheTime = true;
  }
  EXPECT_TRUE(seededWithTheTime);
}

// The camera goes first, before any system; a probe at the head of the list sees it freed.
TEST(StartupTest, ShutdownFreesTheCameraBeforeAnySystem) {
  NullSystems systems;
  if (gDirect3DObj->camera == nullptr) gDirect3DObj->camera = new Camera();
  static bool cameraFreedFirst = false;
  class Probe : public MasterSystem {
    ~Probe() override { cameraFreedFirst = gDirect3DObj->camera == nullptr; }
  };
  gEngine->systems.push_front(new Probe());
  gEngine->Shutdown();
  ForgetSystems();
  EXPECT_TRUE(cameraFreedFirst);
}

TEST(RandomTest, DrawsFollowTheSharedGenerator) {
  // The generator's known sequence for seed 1, and bits 16 to 30 only.
  SeedRandom(1);
  EXPECT_EQ(RandomDraw(), 41);
  EXPECT_EQ(RandomDraw(), 18467);
  EXPECT_EQ(RandomDraw(), 6334);
  EXPECT_EQ(RandomDraw(), 26500);
  SeedRandom(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    int draw = RandomDraw();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, kRandomMax);
  }
}

}  // namespace
