// The frame loop's pace on the real clock: one iteration is one Engine::Frame whose systems work
// for the given number of milliseconds. Frames with less than 17 ms of work should take 17 ms
// (58.8 frames a second); longer ones take their work's time.
//   build/bench/frame_loop_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/MasterSystem.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/win32.h"

namespace {

class Work : public MasterSystem {
 public:
  explicit Work(DWORD ms) : ms_(ms) {}
  void Update() override {
    DWORD start = timeGetTime();
    while (timeGetTime() - start < ms_) {
    }
  }

 private:
  DWORD ms_;
};

void FrameLoop(benchmark::State& state) {
  UseSdlWindowBackend();
  gGameState = kStateMainMenu;
  Engine engine;
  Work work(static_cast<DWORD>(state.range(0)));
  engine.systems.push_back(&work);
  engine.Frame();  // the first frame's dt is the time since boot
  for (auto _ : state) engine.Frame();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  engine.systems.clear();
}

BENCHMARK(FrameLoop)->Arg(0)->Arg(5)->Arg(16)->Arg(25)->Iterations(60)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
