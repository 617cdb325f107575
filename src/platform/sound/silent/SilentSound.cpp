/*
 * Keeps a log of sound requests in place of output. Making a system clears the shared record and
 * becomes the live one; the overrides below then append loads, starts, stops and volume changes to
 * that record as they are called. Current volumes live per slot in the system itself, so the
 * playing list is built by asking the live system which slots hold a sound.
 */
#include "platform/sound/silent/SilentSound.h"

#include <vector>

#include "platform/sound/ChannelSystem.h"
#include "platform/sound/SoundBackend.h"

namespace {

SilentSoundRecord gRecord;
bool gOutputAvailable = true;

class SilentSystem;
SilentSystem* gLive = nullptr;

class SilentSystem final : public ChannelSystem {
 public:
  SilentSystem() {
    gRecord = SilentSoundRecord{};
    gLive = this;
  }
  ~SilentSystem() override {
    // A newer system may already have taken over gLive, and destroying an older one must not clear
    // that.
    if (gLive == this) gLive = nullptr;
  }

  float VolumeOn(int slot) const { return volumes[slot]; }

 private:
  FMOD_RESULT OpenOutput(int maxChannels) override {
    if (!gOutputAvailable) return FMOD_ERR_OUTPUT_INIT;
    volumes.assign(maxChannels, 1.0f);
    gRecord.maxChannels = maxChannels;
    return FMOD_OK;
  }

  void CloseOutput() override {}

  FMOD_RESULT Load(const char* path, FMOD_MODE mode, bool stream,
                   std::unique_ptr<ChannelSound>* sound) override {
    *sound = std::make_unique<ChannelSound>(*this, path, mode, stream);
    gRecord.loads.push_back({path, mode, stream});
    return FMOD_OK;
  }

  FMOD_RESULT StartVoice(int slot, ChannelSound& sound) override {
    volumes[slot] = 1.0f;
    gRecord.events.push_back({SilentSoundEvent::Play, sound.name, slot, 1.0f});
    return FMOD_OK;
  }

  void HaltVoice(int slot, ChannelSound& sound) override {
    // The event carries the volume the slot had when it was halted.
    gRecord.events.push_back({SilentSoundEvent::Stop, sound.name, slot, volumes[slot]});
  }

  void SetVoiceVolume(int slot, ChannelSound& sound, float volume) override {
    volumes[slot] = volume;
    gRecord.events.push_back({SilentSoundEvent::Volume, sound.name, slot, volume});
  }

  // Nothing measures time, so a sound that does not loop counts as ended the first time this is
  // asked.
  bool VoiceEnded(int slot, ChannelSound& sound) override { return !sound.Loops(); }

  std::vector<float> volumes;
};

FMOD::System* MakeSilentSystem() {
  return new SilentSystem();
}

}  // namespace

void UseSilentSound() {
  SelectSoundBackend(MakeSilentSystem);
}

// The reference stays valid, but making another system resets the record behind it; copy it to
// compare two runs.
const SilentSoundRecord& SilentSoundLog() {
  return gRecord;
}

std::vector<SilentChannel> SilentSoundPlaying() {
  std::vector<SilentChannel> playing;
  if (gLive == nullptr) return playing;
  for (int slot = 0; slot < gLive->ChannelCount(); ++slot)
    if (const ChannelSound* sound = gLive->SoundOn(slot))
      playing.push_back({sound->name, slot, gLive->VolumeOn(slot)});
  return playing;
}

void SilentSoundSetOutputAvailable(bool available) {
  gOutputAvailable = available;
}
