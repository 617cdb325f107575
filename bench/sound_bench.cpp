// What sound costs: the start-up sequence of loads on the SDL2_mixer backend (SDL's silent driver,
// so no device is needed), and decoding one second of each stream into the output format, which
// the audio thread does while the music plays. Run from the data folder.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/Audio.h"
#include "platform/sound/SoundBackend.h"
#include "platform/sound/mixer/MixerStream.h"

namespace {

void StartupSoundSequence(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  UseMixerSound();
  for (auto _ : state) {
    Audio audio;
    RunStartupSoundSequence();
    benchmark::DoNotOptimize(audio.sounds.size());
  }
}
BENCHMARK(StartupSoundSequence)->Unit(benchmark::kMillisecond)->Iterations(5);

// One second of output: 44100 stereo 16-bit frames, in buffers of 1024 frames.
void DecodeStreamSecond(benchmark::State& state, const char* name) {
  SDL_Init(0);
  const MixerOutput output{44100, AUDIO_S16SYS, 2, 0};
  auto stream = MixerStream::Open(name, true, output);
  if (stream == nullptr) {
    state.SkipWithError("cannot open the stream");
    return;
  }
  std::vector<Uint8> buffer(1024 * 4);
  for (auto _ : state) {
    for (int i = 0; i < 44100 / 1024; ++i)
      MixerStream::Effect(0, buffer.data(), static_cast<int>(buffer.size()), stream.get());
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK_CAPTURE(DecodeStreamSecond, SpaceThemeLong, "SpaceThemeLong.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeStreamSecond, theChords, "theChords.wav")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
