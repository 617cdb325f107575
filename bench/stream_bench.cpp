// The cost of the heart of the simulation: one update of a 2,000-particle stream in a level with
// 4 planets, 2 black holes, 2 warps and 10 stars, and one draw of that stream on the recording
// device. Run: build/bench/stream_bench (from any folder; content is not needed).
#include <benchmark/benchmark.h>

#include "engine/GameFactory.h"
#include "engine/Random.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/Warp.h"
#include "platform/Backends.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/Direct3DObj.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// The level, made once for every benchmark of the run.
struct Level {
  Level() {
    UseNullBackends();
    SeedRandom(2024);
    new GameFactory;
    renderer = new Direct3DObj(nullptr);
    game = new Game;
    game->levelValue = 80;
    for (int i = 0; i < 4; ++i) {
      planets.push_back(new Planet(9, -45.0f + 30 * i, -35, 100));
      game->planets.push_back(planets.back());
    }
    holes[0] = new PBlackHole(-10, 40, 100, 10, 0.5f, 25, true);
    holes[1] = new PBlackHole(50, -5, 100, 10, 0.5f, 25, false);
    game->blackHoles = {holes[0], holes[1]};
    for (int i = 0; i < 2; ++i) {
      warps[i] = new Warp({-70.0f + 60 * i, 25, 100}, 6);
      warps[i]->exit = new Warp({-20.0f + 60 * i, 70, 100}, 6);
      game->warps.push_back(warps[i]);
    }
    stars = new PStarSky(0, false);
    for (int i = 0; i < 10; ++i) stars->AddStar({-75.0f + 16 * i, 6.0f * (i % 3), 100}, 0xFFFF2828);
    game->levelStars = stars;
    stream = new PStream({-100, 0, 100}, 2000);
    stream->Init("Textures\\glow.png");
    // Until the whole count is out, and the stream has settled into its recycling.
    for (int frame = 0; frame < 600; ++frame) stream->Update(kFrame);
    renderer->device->BeginScene();
    renderer->device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  }

  Direct3DObj* renderer;
  Game* game;
  std::vector<Planet*> planets;
  PBlackHole* holes[2];
  Warp* warps[2];
  PStarSky* stars;
  PStream* stream;
};

Level& TheLevel() {
  static Level* level = new Level;
  return *level;
}

void BM_StreamUpdate(benchmark::State& state) {
  Level& level = TheLevel();
  for (auto _ : state) {
    level.stream->Update(kFrame);
    benchmark::ClobberMemory();
  }
  state.counters["particles"] = static_cast<double>(level.stream->particles.size());
}
BENCHMARK(BM_StreamUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

void BM_StreamRender(benchmark::State& state) {
  Level& level = TheLevel();
  RecordingDeviceControl* recording = RecordingDevice();
  int frames = 0;
  for (auto _ : state) {
    level.stream->Render();
    if (++frames % 256 == 0) {
      state.PauseTiming();
      recording->ClearLog();  // the recording device keeps every draw until cleared
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_StreamRender)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
