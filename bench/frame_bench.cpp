// The cost of one frame of the heaviest scene on the real OpenGL device (SDL's offscreen driver,
// 800 x 600): the background sky, two streams of 2,000 particles, two warps, two black holes and
// a firework burst of 500, drawn through the whole glow and bloom pipeline, plus the level's
// update. Reported as the median frame and the split between the glow pass and the
// post-processing (luminance, bloom, final pass), with the CPU time of all threads per frame (the
// device rasterises on threads of its own; their time is what other load on the machine disturbs
// least), the load average the run saw and the software rasteriser's thread count (the graphics
// backend sets it; see src/platform/d3d9/gl/OpenGLBackend.cpp). Run from the data folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "../tests/common/GlowScene.h"
#include "../tests/common/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "platform/win32/Win32Backend.h"
#include "render/GlowPipeline.h"
#include "render/PipelineSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

HWND WindowHandle() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xF4A3));
}

// CPU time of every thread of the process, the device's rasteriser threads included.
double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Frame {
  double glow, post, update;
};

class Heaviest : OffscreenGame {
 public:
  Heaviest() {
    UseSdlWindowBackend();
    if (!StartOffscreenGame("frame bench", WindowHandle())) return;
    scene_ = new GlowScene(game_, GlowSceneSize{});
    // The streams emit ten particles a frame: 200 updates fill them.
    for (int i = 0; i < 220; ++i) scene_->Update(1.0f / 60);
  }

  ~Heaviest() {
    delete scene_;
    StopOffscreenGame();
  }

  bool Ready() const {
    return renderer_ != nullptr && renderer_->device != nullptr && gDataTexture != nullptr;
  }

  // One frame as the renderer draws a level, then the level's update; the device is waited for
  // after the glow pass and at the end, so the split is the device's time, not the calls'.
  Frame Run() {
    IDirect3DDevice9* device = renderer_->device;
    Clock::time_point start = Clock::now();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    RenderGlowData();
    FinishDevice(device);
    Clock::time_point glowDone = Clock::now();
    MeasureLuminance();
    RenderBloom(device);
    RenderFinalPass(device);
    device->EndScene();
    FinishDevice(device);
    Clock::time_point postDone = Clock::now();
    scene_->Update(1.0f / 60);
    KeepBurstAlive();
    Clock::time_point updateDone = Clock::now();
    return {Milliseconds(start, glowDone), Milliseconds(glowDone, postDone),
            Milliseconds(postDone, updateDone)};
  }

 private:
  // The burst of 500 fades within seconds; a new one keeps the scene at its heaviest.
  void KeepBurstAlive() {
    if (!gTransientEffects.empty() && gTransientEffects[0]->particles.size() >= 400) return;
    for (PSystem* effect : gTransientEffects) delete effect;
    gTransientEffects.clear();
    auto* burst = new PFireworks(D3DXVECTOR3(30, 150, 100), 500);
    burst->Init("Textures\\glow.png");
    gTransientEffects.push_back(burst);
  }

  GlowScene* scene_ = nullptr;
};

Heaviest* gScene = nullptr;
std::vector<double> gFrames, gGlow, gPost, gCpu;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_HeaviestFrame(benchmark::State& state) {
  if (gScene == nullptr || !gScene->Ready()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  double glow = 0, post = 0, update = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    double cpuStart = ProcessCpuMilliseconds();
    Frame frame = gScene->Run();
    double total = Milliseconds(start, Clock::now());
    gCpu.push_back(ProcessCpuMilliseconds() - cpuStart);
    state.SetIterationTime(total / 1000.0);
    gFrames.push_back(total);
    gGlow.push_back(frame.glow);
    gPost.push_back(frame.post);
    glow += frame.glow;
    post += frame.post;
    update += frame.update;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["glow_ms"] = glow / n;
  state.counters["post_ms"] = post / n;
  state.counters["update_ms"] = update / n;
}
BENCHMARK(BM_HeaviestFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    });

// What the final pass's compile costs each frame: read the file, compile, make the shader and
// release it again (the device reuses the program built from identical text).
void BM_FinalPassCompile(benchmark::State& state) {
  if (gScene == nullptr || !gScene->Ready()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  IDirect3DDevice9* device = gDirect3DObj->device;
  for (auto _ : state) {
    IDirect3DPixelShader9* shader = nullptr;
    ID3DXConstantTable* constants = nullptr;
    MakePixelShader(device, "FinalPass.psh", "main", &shader, &constants);
    ReleaseSlot(shader);
    ReleaseSlot(constants);
  }
}
BENCHMARK(BM_FinalPassCompile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::filesystem::exists(std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data"))
    std::filesystem::current_path(std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data");
  benchmark::Initialize(&argc, argv);
  gScene = new Heaviest;
  benchmark::RunSpecifiedBenchmarks();
  double load[1] = {0};
  getloadavg(load, 1);
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf(
      "median frame %.2f ms (glow pass %.2f ms, post-processing %.2f ms) over %zu frames; "
      "CPU time of all threads %.2f ms a frame; load average %.2f; LP_NUM_THREADS %s\n",
      Median(gFrames), Median(gGlow), Median(gPost), gFrames.size(), Median(gCpu), load[0],
      threads != nullptr ? threads : "unset");
  delete gScene;
  benchmark::Shutdown();
  return 0;
}
