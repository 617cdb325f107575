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
// Run from anywhere; it works in the data folder. Level 13 is the heaviest of the game's levels.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/Emitter.h"
#include "game/Game.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "played_level.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60;
const char* const kSystemNames[] = {"window", "factory", "renderer", "input",
                                    "game",   "audio",   "pause"};
constexpr size_t kSystems = sizeof kSystemNames / sizeof kSystemNames[0];

// The renderer's frame in its stages, each waited for: the glow scene pass (every particle system,
// outline and line set into the float target), the luminance measure, the bloom, the final pass,
// and the present (the copy of the 800 x 600 picture onto the window).
const char* const kStageNames[] = {"glow scene", "luminance", "bloom", "final pass", "present"};
constexpr size_t kStages = sizeof kStageNames / sizeof kStageNames[0];
std::vector<double> gStageTimes[kStages];

int gLevel = 13;
bool gReady = false;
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
  Clock::time_point start = Clock::now();
  Clock::time_point before = start;
  size_t i = 0;
  RunGameFrame([&](MasterSystem*) {
    Clock::time_point after = Clock::now();
    if (record && i < kSystems) gSystemTimes[i].push_back(Milliseconds(before, after));
    before = after;
    ++i;
  });
  return Milliseconds(start, before);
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
  gEngine->dt = kFrameSeconds;
  for (MasterSystem* system : gEngine->systems) {
    if (system != gDirect3DObj) system->Update();
  }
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
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--level") == 0) gLevel = std::atoi(argv[i + 1]);
  }
  std::filesystem::current_path(std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data");
  benchmark::Initialize(&argc, argv);
  gReady = StartPlayedLevel(gLevel);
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
