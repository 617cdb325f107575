// The cost of one whole frame of the game loop while a level is played: every system's Update in
// the engine's order (window messages, the renderer drawing through the glow and bloom pipeline
// and presenting, the mouse, the play rules moving every particle, the sound, the pause system),
// on the real backends with SDL's offscreen video driver and the OpenGL device. The frame's
// busy wait is left out: the time is the work a frame needs. The device is waited for after the
// renderer, so its share is the drawing's time, not the time of issuing the calls.
//
// The level is played as a player reaches it (the level select, then the level) and runs 6 s
// before the measured frames, so that its streams, black holes and warps have all their
// particles. Reports the median frame and the slowest 1 % of frames, each system's median, and
// the medians of the renderer's stages measured apart.
//   build/bench/game_frame_bench [--level N] [--benchmark_repetitions=3]
// With --first-frames it instead plays a session as a player does (the main menu, the level
// select, then each level in turn with the level select between them) and prints, per screen,
// the time to load it, its first frame and the median of its next frames: a screen whose first
// frame costs much more than the rest shows a hitch on entering it.
//   build/bench/game_frame_bench --first-frames [--levels 0,4,13]
// Run from anywhere; it works in the data folder. Level 13 is the heaviest of the game's levels.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/common/OffscreenEngine.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "game/Emitter.h"
#include "game/Game.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"
#include "render/Menus.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpFrames = 360;
constexpr size_t kSystems = OffscreenEngine::kSystems;
const char* const* const kSystemNames = OffscreenEngine::kSystemNames;

// The renderer's frame in its stages, each waited for: the glow scene pass (every particle system,
// outline and line set into the float target), the luminance measure, the bloom, the final pass,
// and the present (the copy of the 800 x 600 picture onto the window).
const char* const kStageNames[] = {"glow scene", "luminance", "bloom", "final pass", "present"};
constexpr size_t kStages = sizeof kStageNames / sizeof kStageNames[0];
std::vector<double> gStageTimes[kStages];

int gLevel = 13;
bool gReady = false;
OffscreenEngine gEngineRun;
std::vector<double> gFrames;
std::vector<double> gSystemTimes[kSystems];

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// One frame of the game; each system's time is kept when record is set.
double RunFrame(bool record) {
  double systemMs[kSystems];
  double ms = gEngineRun.Frame(systemMs);
  if (record)
    for (size_t i = 0; i < kSystems; ++i) gSystemTimes[i].push_back(systemMs[i]);
  return ms;
}

void RunSplitFrame() {
  IDirect3DDevice9* device = gDirect3DObj->device;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  Clock::time_point mark = Clock::now();
  auto stage = [&](size_t i, auto work) {
    work();
    FinishDevice(device);
    Clock::time_point now = Clock::now();
    gStageTimes[i].push_back(Milliseconds(mark, now));
    mark = now;
  };
  stage(0, [] { RenderGlowData(); });
  stage(1, [] { MeasureLuminance(); });
  stage(2, [&] { RenderBloom(device); });
  stage(3, [&] { RenderFinalPass(device); });
  stage(4, [&] {
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  });
  gEngine->dt = OffscreenEngine::kFrameSeconds;
  for (MasterSystem* system : gEngine->systems) {
    if (system != gDirect3DObj) system->Update();
  }
}

// The game as the entry point makes it, then the level as the level select's zoom loads it.
bool StartGame() {
  if (!gEngineRun.Start()) return false;
  gEngineRun.ShowLevelSelect();
  RunFrame(false);
  gEngineRun.PlayLevel(gLevel);
  for (int i = 0; i < kWarmUpFrames; ++i) RunFrame(false);
  return gGameState == kStatePlaying;
}

// One screen as it is entered: the time to load it, its first frame, and the median of the
// frames after it.
void MeasureEntry(const char* screen, int level, void (*load)(int)) {
  constexpr int kFollowingFrames = 120;
  auto start = Clock::now();
  load(level);
  double loadMs = Milliseconds(start, Clock::now());
  double first = RunFrame(false);
  std::vector<double> following;
  for (int i = 0; i < kFollowingFrames; ++i) following.push_back(RunFrame(false));
  double median = Quantile(following, 0.5);
  std::printf("%-14s %3d %9.2f %11.2f %12.2f %7.2f\n", screen, level, loadMs, first, median,
              first / median);
  std::fflush(stdout);
}

// A session as a player plays it: the main menu, the level select, then each level with the
// level select again after it; every level when none are given.
int RunFirstFrames(std::vector<int> levels) {
  auto start = Clock::now();
  if (!gEngineRun.Start()) {
    std::fprintf(stderr, "no OpenGL device on the offscreen driver\n");
    return 1;
  }
  double startUp = Milliseconds(start, Clock::now());
  double splash = RunFrame(false);
  std::printf("start-up: systems and preparation %.2f ms, then the splash's first frame %.2f ms\n",
              startUp, splash);
  if (levels.empty())
    for (int index = 0; index < gGame->lastLevelIndex; ++index) levels.push_back(index);
  gGameState = kStateMainMenu;  // the splash skipped, as Escape skips it
  SetUpMainMenu();
  for (int i = 0; i < 60; ++i) RunFrame(false);
  std::printf("%-14s %3s %9s %11s %12s %7s\n", "screen", "lvl", "load ms", "first ms", "median ms",
              "ratio");
  auto levelSelect = [](int) { gEngineRun.ShowLevelSelect(); };
  auto level = [](int index) { gEngineRun.PlayLevel(index); };
  MeasureEntry("level select", -1, levelSelect);
  for (int index : levels) {
    MeasureEntry("level", index, level);
    MeasureEntry("level select", -1, levelSelect);
  }
  return 0;
}

size_t LevelParticles() {
  size_t count = 0;
  for (const Emitter* emitter : gGame->emitters) count += emitter->stream->particles.size();
  for (const PBlackHole* hole : gGame->blackHoles) count += hole->particles.size();
  for (const Warp* warp : gGame->warps)
    count += warp->particles.size() + warp->exit->particles.size();
  for (const SuperNova* nova : gGame->superNovas) count += nova->particles.size();
  return count;
}

void BM_GameFrame(benchmark::State& state) {
  if (!gReady) {
    state.SkipWithError("no OpenGL device on the offscreen driver");
    return;
  }
  for (auto _ : state) {
    double ms = RunFrame(true);
    state.SetIterationTime(ms / 1000.0);
    gFrames.push_back(ms);
  }
  state.counters["particles"] = static_cast<double>(LevelParticles());
}
// The CPU column is the whole process's, the renderer's threads included.
BENCHMARK(BM_GameFrame)
    ->MeasureProcessCPUTime()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(2)
    ->ReportAggregatesOnly(true);

void BM_RendererStages(benchmark::State& state) {
  if (!gReady) {
    state.SkipWithError("no OpenGL device on the offscreen driver");
    return;
  }
  for (auto _ : state) RunSplitFrame();
  for (size_t i = 0; i < kStages; ++i) {
    std::string name = kStageNames[i];
    std::replace(name.begin(), name.end(), ' ', '_');
    state.counters[name + "_ms"] = Quantile(gStageTimes[i], 0.5);
  }
}
BENCHMARK(BM_RendererStages)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace

int main(int argc, char** argv) {
  bool firstFrames = false;
  std::vector<int> levels;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--first-frames") == 0) firstFrames = true;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--level") == 0) gLevel = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--levels") == 0) {
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');)
        levels.push_back(std::atoi(item.c_str()));
    }
  }
  std::filesystem::current_path(std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data");
  if (firstFrames) {
    int status = RunFirstFrames(levels);
    std::fflush(stdout);
    std::_Exit(status);
  }
  benchmark::Initialize(&argc, argv);
  gReady = StartGame();
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "level %d, %zu particles: median frame %.2f ms, slowest 1 %% of frames %.2f ms and "
      "more, slowest %.2f ms, over %zu frames\n",
      gLevel, gReady ? LevelParticles() : 0, Quantile(gFrames, 0.5), Quantile(gFrames, 0.99),
      Quantile(gFrames, 1.0), gFrames.size());
  std::printf("median per system:");
  for (size_t i = 0; i < kSystems; ++i)
    std::printf(" %s %.2f ms%s", kSystemNames[i], Quantile(gSystemTimes[i], 0.5),
                i + 1 < kSystems ? "," : "\n");
  std::printf("median per renderer stage:");
  for (size_t i = 0; i < kStages; ++i)
    std::printf(" %s %.2f ms%s", kStageNames[i], Quantile(gStageTimes[i], 0.5),
                i + 1 < kStages ? "," : "\n");
  benchmark::Shutdown();
  // The process ends here, as the game's does after its run: the systems are not torn down.
  std::fflush(stdout);
  std::_Exit(0);
}
