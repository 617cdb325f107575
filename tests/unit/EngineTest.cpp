// The frame loop, the elapsed-time clock, start-up and shut-down, on the scripted clock.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "GameHarness.h"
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
  void TearDown() override { gEngine = nullptr; }  // the tests' engines live on the stack
  // Runs frames as Engine::Run does after its preparation.
  static void RunFrames(Engine* engine) {
    while (gGameState != 4) engine->Frame();
  }
};

// Each case: where the clock starts, how long each frame's work takes, then the frames' dt as the
// engine hands them out. The first frame's dt is the timer reading itself; a frame with less
// than 1/60 s of work waits until 17 ms have passed, a longer one does not wait and its dt is not
// clamped.
TEST_F(EngineTest, FrameWaitAndDt) {
  struct Case {
    const char* what;
    DWORD startMs;
    std::vector<double> workMs;
    std::vector<double> dts;
  };
  const Case cases[] = {
      {"5 ms of work waits to 17 ms", 50000, {5, 5, 5}, {50.0, 0.017, 0.017}},
      {"40 ms of work does not wait", 50000, {40, 250, 1}, {50.0, 0.040, 0.250}},
      {"first frame: the time since the system started", 123456, {1}, {123.456}},
      {"the wait ends across the 32-bit wrap", 4294967290u, {5, 5, 5}, {4294967.290, 0.017, 0.017}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gGameState = 0;
    ScriptedSetTime(c.startMs);
    Engine engine;
    WorkSystem work(c.workMs);
    engine.systems.push_back(&work);
    RunFrames(&engine);
    ASSERT_EQ(work.dts.size(), c.dts.size());
    for (size_t i = 0; i < c.dts.size(); ++i) EXPECT_DOUBLE_EQ(work.dts[i], c.dts[i]) << i;
    // Frame starts are as far apart as the dt says.
    for (size_t i = 1; i < c.dts.size(); ++i)
      EXPECT_NEAR(work.starts[i] - work.starts[i - 1], c.dts[i] * 1000, 0.01) << i;
  }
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
  static bool cameraFreedFirst = false;
  class Probe : public MasterSystem {
    ~Probe() override { cameraFreedFirst = gDirect3DObj->camera == nullptr; }
  };
  {
    NullSystems systems;  // shut down as the engine does when it goes
    if (gDirect3DObj->camera == nullptr) gDirect3DObj->camera = new Camera();
    gEngine->systems.push_front(new Probe());
  }
  EXPECT_TRUE(cameraFreedFirst);
}

// Wherever the game ends, its shut-down frees everything it made with the device: the menu
// buttons, the splash image, the loaded level with its models, the level-select registries and
// light streams, and every default-pool resource. The device is kept alive past the shut-down
// by one reference of the test's own, so that what is left on it can be read.
struct EndingScreen {
  const char* name;
  std::function<void(GameHarness&)> reach;
};

void PrintTo(const EndingScreen& screen, std::ostream* out) {
  *out << screen.name;
}

class ShutdownFrees : public ::testing::TestWithParam<EndingScreen> {};

TEST_P(ShutdownFrees, EverythingMadeWithTheDevice) {
  GameHarness game;
  game.Frames(2);
  GetParam().reach(game);
  RecordingDeviceControl* control = RecordingDevice();
  ASSERT_NE(control, nullptr);
  control->Device()->AddRef();
  ASSERT_GT(control->Resources().size(), 0u);

  gEngine->Shutdown();
  for (const RecordedResource& left : control->Resources())
    ADD_FAILURE() << "left on the device: resource type " << left.type << ", pool " << left.pool
                  << ", " << left.width << " x " << left.height << ", " << left.length << " bytes, "
                  << left.references << " references";
  control->Device()->Release();
}

// Client points of the menus' buttons.
constexpr int kControlsX = 252, kCreditsX = 548, kButtonRowY = 416;

INSTANTIATE_TEST_SUITE_P(
    Engine, ShutdownFrees,
    ::testing::Values(EndingScreen{"Splash", [](GameHarness&) {}},
                      EndingScreen{"MainMenu", [](GameHarness& game) { game.TapKey(VK_ESCAPE); }},
                      EndingScreen{"ControlsFromTheMainMenu",
                                   [](GameHarness& game) {
                                     game.TapKey(VK_ESCAPE);
                                     game.ClickClient(kControlsX, kButtonRowY);
                                     game.Frame();
                                     ASSERT_EQ(gGameState, 6);
                                   }},
                      EndingScreen{"LevelSelectAfterACompletedLevel",
                                   [](GameHarness& game) {
                                     game.ShowLevelSelect();
                                     game.TapKey('N');
                                     game.Frames(10);
                                     ASSERT_FALSE(gLevelSelectStreams.empty());
                                   }},
                      EndingScreen{"LevelWithAModel",
                                   [](GameHarness& game) {
                                     game.EnterLevel(17);
                                     game.Frames(10);
                                     ASSERT_FALSE(gDirect3DObj->models.empty());
                                   }},
                      EndingScreen{"CreditsFromThePauseMenu",
                                   [](GameHarness& game) {
                                     game.EnterLevel(0);
                                     game.Frames(5);
                                     game.TapKey(VK_ESCAPE);
                                     game.ClickClient(kCreditsX, kButtonRowY);
                                     game.Frame();
                                     ASSERT_EQ(gGameState, 6);
                                   }},
                      EndingScreen{"DeviceLost",
                                   [](GameHarness& game) {
                                     game.EnterLevel(0);
                                     RecordingDevice()->ForceDeviceLoss(1000);
                                     game.Frames(2);
                                   }}),
    [](const ::testing::TestParamInfo<EndingScreen>& info) { return info.param.name; });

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
