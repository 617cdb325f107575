// The sound backend on SDL2_mixer.
//
// Every channel of the seam is one SDL_mixer channel with the same index. Samples are whole files
// decoded by SDL_mixer into chunks. Streams cannot use SDL_mixer's music slot, because two of them
// play at once and that slot holds one; and a chunk would decode the whole file up front. So a
// stream plays on an ordinary channel: the channel loops a short silent chunk, and a channel effect
// overwrites each buffer of it with the next stretch of the file, decoded by libsndfile as it is
// needed and converted to the output format by an SDL_AudioStream (see MixerStream). Volume, stop
// and the end of a sound therefore work alike for samples and streams, through the channel.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <cstdio>

#include "platform/sound/ChannelSystem.h"
#include "platform/sound/SoundBackend.h"
#include "platform/sound/mixer/MixerStream.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 23 ms: a stop or a volume change is heard within one buffer.
constexpr int kBufferFrames = 1024;
constexpr int kSilenceFrames = 4096;

class MixerSound final : public ChannelSound {
 public:
  MixerSound(ChannelSystem& owner, const char* name, FMOD_MODE mode, Mix_Chunk* chunk,
             std::unique_ptr<MixerStream> stream)
      : ChannelSound(owner, name, mode, stream != nullptr),
        chunk(chunk),
        decoder(std::move(stream)) {}
  ~MixerSound() override {
    if (chunk != nullptr) Mix_FreeChunk(chunk);
  }

  Mix_Chunk* const chunk;
  const std::unique_ptr<MixerStream> decoder;
};

// SDL's audio subsystem with SDL_mixer opened on it, or nothing.
bool OpenMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kBufferFrames) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

class MixerSystem final : public ChannelSystem {
 private:
  FMOD_RESULT OpenOutput(int maxChannels) override {
    if (!OpenMixer()) {
      std::fprintf(stderr, "sound: no audio device (%s); using SDL's silent \"dummy\" driver\n",
                   SDL_GetError());
      // Overrides SDL_AUDIODRIVER from the environment for this one attempt.
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      bool opened = OpenMixer();
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
      if (!opened) {
        std::fprintf(stderr, "sound: SDL's silent driver failed too (%s); no sound\n",
                     SDL_GetError());
        return FMOD_ERR_OUTPUT_INIT;
      }
    }
    Mix_Init(MIX_INIT_MP3);
    output = OpenedMixerOutput();
    if (Mix_AllocateChannels(maxChannels) != maxChannels) {
      CloseOutput();
      return FMOD_ERR_OUTPUT_INIT;
    }
    silenceData.assign(static_cast<size_t>(kSilenceFrames) * output.channels *
                           (SDL_AUDIO_BITSIZE(output.format) / 8),
                       output.silence);
    silence = Mix_QuickLoad_RAW(silenceData.data(), static_cast<Uint32>(silenceData.size()));
    if (silence == nullptr) {
      CloseOutput();
      return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
  }

  void CloseOutput() override {
    Mix_HaltChannel(-1);
    if (silence != nullptr) Mix_FreeChunk(silence);
    silence = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  FMOD_RESULT Load(const char* path, FMOD_MODE mode, bool stream,
                   std::unique_ptr<ChannelSound>* sound) override {
    bool loops = (mode & FMOD_LOOP_NORMAL) != 0;
    if (stream) {
      std::unique_ptr<MixerStream> decoder = MixerStream::Open(path, loops, output);
      if (decoder == nullptr) return FMOD_ERR_FORMAT;
      *sound = std::make_unique<MixerSound>(*this, path, mode, nullptr, std::move(decoder));
    } else {
      // The reader is closed here: asked to close it, SDL_mixer leaves it open on a file of no
      // kind it knows.
      SDL_RWops* file = SDL_RWFromFile(path, "rb");
      if (file == nullptr) return FMOD_ERR_FORMAT;
      Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
      SDL_RWclose(file);
      if (chunk == nullptr) return FMOD_ERR_FORMAT;
      *sound = std::make_unique<MixerSound>(*this, path, mode, chunk, nullptr);
    }
    return FMOD_OK;
  }

  FMOD_RESULT StartVoice(int slot, ChannelSound& sound) override {
    auto& mixerSound = static_cast<MixerSound&>(sound);
    Mix_Volume(slot, MIX_MAX_VOLUME);
    if (mixerSound.decoder == nullptr) {
      if (Mix_PlayChannel(slot, mixerSound.chunk, sound.Loops() ? -1 : 0) < 0)
        return FMOD_ERR_INVALID_PARAM;
      return FMOD_OK;
    }
    // The channel is free, so starting it keeps the effect registered just before.
    mixerSound.decoder->Rewind();
    if (Mix_RegisterEffect(slot, MixerStream::Effect, nullptr, mixerSound.decoder.get()) == 0)
      return FMOD_ERR_INVALID_PARAM;
    if (Mix_PlayChannel(slot, silence, -1) < 0) {
      Mix_UnregisterAllEffects(slot);
      return FMOD_ERR_INVALID_PARAM;
    }
    return FMOD_OK;
  }

  void HaltVoice(int slot, ChannelSound& sound) override {
    Mix_HaltChannel(slot);
    Mix_UnregisterAllEffects(slot);
  }

  void SetVoiceVolume(int slot, ChannelSound& sound, float volume) override {
    Mix_Volume(slot, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
  }

  bool VoiceEnded(int slot, ChannelSound& sound) override {
    auto& mixerSound = static_cast<MixerSound&>(sound);
    if (mixerSound.decoder != nullptr && mixerSound.decoder->Ended()) {
      HaltVoice(slot, sound);
      return true;
    }
    return Mix_Playing(slot) == 0;
  }

  MixerOutput output{};
  std::vector<Uint8> silenceData;
  Mix_Chunk* silence = nullptr;
};

FMOD::System* MakeMixerSystem() {
  return new MixerSystem();
}

}  // namespace

void UseMixerSound() {
  SelectSoundBackend(MakeMixerSystem);
}
