// A stream for the SDL2_mixer backend: a file decoded a little at a time while it plays, converted
// to the mixer's output format and written into one mixer channel by a channel effect.
#pragma once

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <atomic>
#include <memory>
#include <vector>

struct MixerOutput {
  int rate;
  SDL_AudioFormat format;
  int channels;
  Uint8 silence;  // the byte value of silence in the output format
};

// The format SDL_mixer opened its output in; only while it is open.
MixerOutput OpenedMixerOutput();

class MixerStream {
 public:
  // Opens the file and reads its header only; null when the file is not a sound it can decode
  // (a sample rate above 768 kHz or more than 8 channels included).
  static std::unique_ptr<MixerStream> Open(const char* path, bool loops, const MixerOutput& output);
  ~MixerStream();

  // Back to the start; only while no channel plays the stream.
  void Rewind();
  // Whether a stream that does not loop has played to its end.
  bool Ended() const { return ended.load(); }

  // The SDL_mixer channel effect that writes the stream over the channel's silent chunk; runs on
  // the audio thread with the mixer locked.
  static void Effect(int channel, void* buffer, int bytes, void* stream);

 private:
  MixerStream(SNDFILE* file, const SF_INFO& info, SDL_AudioStream* converter, bool loops,
              Uint8 silence);
  void Fill(Uint8* out, int bytes);

  SNDFILE* file;
  SF_INFO info;
  SDL_AudioStream* converter;
  const bool loops;
  const Uint8 silence;
  std::vector<float> decoded;
  bool drained = false;
  std::atomic<bool> ended{false};
};
