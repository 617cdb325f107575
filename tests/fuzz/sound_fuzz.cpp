// Arbitrary bytes as a sound file through the game's sound backend on SDL's silent "dummy" audio
// driver: loaded whole as a sample (SDL2_mixer decodes it at once), then opened as a stream and
// decoded stretch by stretch as the mixer's channel effect does while it plays (libsndfile, and
// SDL's converter to the output format), played through to its end, looped and rewound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/SoundBackend.h"
#include "platform/sound/mixer/MixerStream.h"
#include "platform/sound/sound.h"

namespace {

// Bytes of output asked of a stream per mixer buffer, and buffers decoded at most per play.
constexpr int kBufferBytes = 4096;
constexpr int kMaxBuffers = 64;

FMOD::System* gSystem = nullptr;
MixerOutput gOutput{};
std::string gPath;

void StartOnce() {
  if (gSystem != nullptr) return;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  UseMixerSound();
  if (FMOD_System_Create(&gSystem) != FMOD_OK ||
      gSystem->init(8, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    std::abort();
  gOutput = OpenedMixerOutput();
  gPath = (std::filesystem::temp_directory_path() /
           ("tessivane_sound_fuzz_" + std::to_string(getpid()) + ".snd"))
              .string();
  std::atexit([] { std::filesystem::remove(gPath); });
}

// Decodes as the channel effect does, buffer after buffer, until the stream has ended.
void Play(MixerStream& stream) {
  std::vector<Uint8> buffer(kBufferBytes);
  for (int i = 0; i < kMaxBuffers && !stream.Ended(); ++i) {
    MixerStream::Effect(0, buffer.data(), kBufferBytes, &stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  std::ofstream(gPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  FMOD::Sound* sample = nullptr;
  if (gSystem->createSound(gPath.c_str(), FMOD_DEFAULT, nullptr, &sample) == FMOD_OK) {
    sample->release();
  }
  for (bool loops : {false, true}) {
    std::unique_ptr<MixerStream> stream = MixerStream::Open(gPath.c_str(), loops, gOutput);
    if (stream == nullptr) break;
    Play(*stream);
    stream->Rewind();
    Play(*stream);
  }
  return 0;
}
