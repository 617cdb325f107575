/*
 * Implements sound playback over a fixed set of channel slots, leaving decoding and output to the
 * backend's virtual calls. Nothing can be loaded or played until init has opened the output.
 * playSound picks a slot, starts the voice and returns a handle stamped with that play's number,
 * and calls on a handle come back here to be checked against the slot first. A slot is freed by a
 * stop, by releasing its sound, or by update noticing that the voice has ended.
 */
#include "platform/sound/ChannelSystem.h"

#include <algorithm>
#include <cstdio>

FMOD_RESULT ChannelSound::release() {
  return owner.ReleaseSound(this);
}

FMOD_RESULT ChannelHandle::stop() {
  return owner.Stop(*this);
}

FMOD_RESULT ChannelHandle::setVolume(float volume) {
  return owner.SetVolume(*this, volume);
}

ChannelSystem::~ChannelSystem() = default;

FMOD_RESULT ChannelSystem::init(int maxChannels, FMOD_INITFLAGS flags, void* driverData) {
  if (ready) return FMOD_ERR_INITIALIZATION;
  if (maxChannels <= 0) return FMOD_ERR_INVALID_PARAM;
  FMOD_RESULT result = OpenOutput(maxChannels);
  if (result != FMOD_OK) return result;
  // Slots are made only after the output has opened, so a failed init leaves the system not ready
  // and init may be called again.
  slots.assign(maxChannels, Slot{});
  ready = true;
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::update() {
  if (!ready) return FMOD_ERR_UNINITIALIZED;
  for (int slot = 0; slot < ChannelCount(); ++slot) {
    Slot& s = slots[slot];
    // Clearing the sound is enough to make the play's handle stale, since Live rejects an empty
    // slot.
    if (s.sound != nullptr && VoiceEnded(slot, *s.sound)) s.sound = nullptr;
  }
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::createSound(const char* name, FMOD_MODE mode,
                                       FMOD_CREATESOUNDEXINFO* info, FMOD::Sound** sound) {
  return Create(name, mode, false, sound);
}

FMOD_RESULT ChannelSystem::createStream(const char* name, FMOD_MODE mode,
                                        FMOD_CREATESOUNDEXINFO* info, FMOD::Sound** sound) {
  return Create(name, mode, true, sound);
}

FMOD_RESULT ChannelSystem::Create(const char* name, FMOD_MODE mode, bool stream,
                                  FMOD::Sound** sound) {
  if (sound == nullptr) return FMOD_ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!ready) return FMOD_ERR_UNINITIALIZED;
  if (name == nullptr) return FMOD_ERR_INVALID_PARAM;
  // Probing the file first lets a missing file report FMOD_ERR_FILENOTFOUND, whatever error Load
  // gives for a bad one.
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return FMOD_ERR_FILE_NOTFOUND;
  std::fclose(file);
  std::unique_ptr<ChannelSound> loaded;
  FMOD_RESULT result = Load(name, mode, stream, &loaded);
  if (result != FMOD_OK) return result;
  *sound = loaded.get();
  sounds.push_back(std::move(loaded));
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::playSound(FMOD_CHANNELINDEX index, FMOD::Sound* sound, bool paused,
                                     FMOD::Channel** channel) {
  if (channel == nullptr) return FMOD_ERR_INVALID_PARAM;
  // The argument is both input and output: the offered channel must be read before it is cleared.
  FMOD::Channel* offered = *channel;
  *channel = nullptr;
  if (!ready) return FMOD_ERR_UNINITIALIZED;
  ChannelSound* own = Owned(sound);
  // The seam has no way to unpause a channel, so a paused start could never be heard.
  if (own == nullptr || paused) return FMOD_ERR_INVALID_PARAM;

  int slot = -1;
  if (index == FMOD_CHANNEL_REUSE) {
    auto* handle = dynamic_cast<ChannelHandle*>(offered);
    // A stale or foreign handle is no error; slot stays -1 and a free slot is searched for below.
    if (handle != nullptr && &handle->owner == this && Live(*handle)) slot = handle->slot;
  } else if (index >= 0) {
    if (index >= ChannelCount()) return FMOD_ERR_INVALID_PARAM;
    slot = index;
  } else if (index != FMOD_CHANNEL_FREE) {
    return FMOD_ERR_INVALID_PARAM;
  }

  // Playing a stream again restarts it: its one decoder leaves the channel it played on.
  if (own->stream) {
    // This runs before FreeSlot so that the stream's old slot counts as free: with one slot, a
    // restart still succeeds.
    for (int s = 0; s < ChannelCount(); ++s)
      if (slots[s].sound == own) Halt(s);
  }
  if (slot < 0) slot = FreeSlot();
  if (slot < 0) return FMOD_ERR_CHANNEL_ALLOC;
  if (slots[slot].sound != nullptr) Halt(slot);

  // If this fails, whatever was halted above stays stopped and the slot stays empty.
  FMOD_RESULT result = StartVoice(slot, *own);
  if (result != FMOD_OK) return result;
  // If plays was 4, slot and handle both get 5, so a handle from play 4 no longer matches. The
  // deque keeps earlier handles at their addresses as it grows.
  slots[slot] = Slot{own, ++plays};
  *channel = &handles.emplace_back(*this, slot, plays);
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::release() {
  if (ready) {
    // Voices halt while their sounds and the output still exist, because HaltVoice is given both
    // the slot and the sound.
    for (int slot = 0; slot < ChannelCount(); ++slot)
      if (slots[slot].sound != nullptr) Halt(slot);
    sounds.clear();
    CloseOutput();
  }
  delete this;
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::Stop(const ChannelHandle& handle) {
  if (!Live(handle)) return FMOD_ERR_INVALID_HANDLE;
  Halt(handle.slot);
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::SetVolume(const ChannelHandle& handle, float volume) {
  if (!Live(handle)) return FMOD_ERR_INVALID_HANDLE;
  // Written so that NaN counts as silence.
  volume = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
  Slot& s = slots[handle.slot];
  SetVoiceVolume(handle.slot, *s.sound, volume);
  return FMOD_OK;
}

FMOD_RESULT ChannelSystem::ReleaseSound(ChannelSound* sound) {
  // Only addresses are compared, so an unknown pointer is rejected without being dereferenced.
  auto found = std::find_if(sounds.begin(), sounds.end(),
                            [sound](const auto& owned) { return owned.get() == sound; });
  if (found == sounds.end()) return FMOD_ERR_INVALID_HANDLE;
  for (int slot = 0; slot < ChannelCount(); ++slot)
    if (slots[slot].sound == sound) Halt(slot);
  sounds.erase(found);
  return FMOD_OK;
}

const ChannelSound* ChannelSystem::SoundOn(int slot) const {
  return slot >= 0 && slot < ChannelCount() ? slots[slot].sound : nullptr;
}

ChannelSound* ChannelSystem::Owned(FMOD::Sound* sound) const {
  for (const auto& owned : sounds)
    if (owned.get() == sound) return owned.get();
  return nullptr;
}

bool ChannelSystem::Live(const ChannelHandle& handle) const {
  if (!ready || handle.slot < 0 || handle.slot >= ChannelCount()) return false;
  const Slot& s = slots[handle.slot];
  return s.sound != nullptr && s.generation == handle.generation;
}

// The slot must hold a sound, as it is dereferenced here; callers check first.
void ChannelSystem::Halt(int slot) {
  Slot& s = slots[slot];
  HaltVoice(slot, *s.sound);
  s.sound = nullptr;
}

int ChannelSystem::FreeSlot() const {
  for (int slot = 0; slot < ChannelCount(); ++slot)
    if (slots[slot].sound == nullptr) return slot;
  return -1;
}
