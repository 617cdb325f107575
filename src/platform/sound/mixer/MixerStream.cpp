#include "platform/sound/mixer/MixerStream.h"

#include <SDL2/SDL_mixer.h>

#include <cstring>

namespace {
// Frames decoded per read: about 23 ms at 44.1 kHz, the size of one mixer buffer.
constexpr int kDecodeFrames = 1024;
// The highest sample rate a stream may have. SDL's converter sizes its resampling buffer from
// 512 times the rate in an int, which overflows above 4194304 Hz; the game's sounds are 44.1 kHz
// and no recording goes beyond 768 kHz.
constexpr int kMaxSampleRate = 768000;
// SDL's converter takes 1 to 8 channels, in an 8-bit argument: a count of 256 would reach it as 0
// and divide by zero, 257 as 1.
constexpr int kMaxChannels = 8;
}  // namespace

MixerOutput OpenedMixerOutput() {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  return {frequency, format, channels,
          static_cast<Uint8>(SDL_AUDIO_ISSIGNED(format) || SDL_AUDIO_ISFLOAT(format) ? 0 : 0x80)};
}

std::unique_ptr<MixerStream> MixerStream::Open(const char* path, bool loops,
                                               const MixerOutput& output) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) return nullptr;
  if (info.samplerate <= 0 || info.samplerate > kMaxSampleRate || info.channels <= 0 ||
      info.channels > kMaxChannels) {
    sf_close(file);
    return nullptr;
  }
  SDL_AudioStream* converter = SDL_NewAudioStream(AUDIO_F32SYS, info.channels, info.samplerate,
                                                  output.format, output.channels, output.rate);
  if (converter == nullptr) {
    sf_close(file);
    return nullptr;
  }
  return std::unique_ptr<MixerStream>(
      new MixerStream(file, info, converter, loops, output.silence));
}

MixerStream::MixerStream(SNDFILE* file, const SF_INFO& info, SDL_AudioStream* converter, bool loops,
                         Uint8 silence)
    : file(file),
      info(info),
      converter(converter),
      loops(loops),
      silence(silence),
      decoded(static_cast<size_t>(kDecodeFrames) * info.channels) {}

MixerStream::~MixerStream() {
  SDL_FreeAudioStream(converter);
  sf_close(file);
}

void MixerStream::Rewind() {
  sf_seek(file, 0, SEEK_SET);
  SDL_AudioStreamClear(converter);
  drained = false;
  ended = false;
}

void MixerStream::Effect(int channel, void* buffer, int bytes, void* stream) {
  static_cast<MixerStream*>(stream)->Fill(static_cast<Uint8*>(buffer), bytes);
}

void MixerStream::Fill(Uint8* out, int bytes) {
  // Looping seeks back to the first frame and keeps feeding the same converter, so the seam is
  // as smooth as the file's own start and end. Two empty reads in a row mean an empty file.
  int emptyReads = 0;
  while (!drained && SDL_AudioStreamAvailable(converter) < bytes) {
    sf_count_t frames = sf_readf_float(file, decoded.data(), kDecodeFrames);
    if (frames > 0) {
      SDL_AudioStreamPut(converter, decoded.data(),
                         static_cast<int>(frames * info.channels * sizeof(float)));
      emptyReads = 0;
    } else if (loops && ++emptyReads < 2 && sf_seek(file, 0, SEEK_SET) == 0) {
      continue;
    } else {
      SDL_AudioStreamFlush(converter);
      drained = true;
    }
  }
  int got = SDL_AudioStreamGet(converter, out, bytes);
  if (got < 0) got = 0;
  if (got < bytes) {
    std::memset(out + got, silence, bytes - got);
    if (drained) ended = true;
  }
}
