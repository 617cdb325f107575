// What every sound backend shares: the channel slots, the handles the game holds to them and the
// sounds a system owns. A backend only says how its output opens and closes, how a file becomes a
// sound, and how a voice starts, halts, changes volume and ends.
//
// A handle names one play of one slot (slot index and that play's generation), so a handle goes
// stale as soon as its play is stopped or has ended, and it never reaches a later play of the same
// slot. Handles are owned by the system and live as long as it does, because the game keeps them
// after their sound has stopped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

class ChannelSystem;

// A loaded sample or an opened stream; the system owns it until Sound::release or System::release.
class ChannelSound : public FMOD::Sound {
 public:
  ChannelSound(ChannelSystem& owner, std::string name, FMOD_MODE mode, bool stream)
      : owner(owner), name(std::move(name)), mode(mode), stream(stream) {}
  ~ChannelSound() override = default;
  FMOD_RESULT release() override;

  bool Loops() const { return (mode & FMOD_LOOP_NORMAL) != 0; }

  ChannelSystem& owner;
  const std::string name;
  const FMOD_MODE mode;
  // A stream has one decoder, so it plays on one channel at a time.
  const bool stream;
};

class ChannelHandle final : public FMOD::Channel {
 public:
  ChannelHandle(ChannelSystem& owner, int slot, uint32_t generation)
      : owner(owner), slot(slot), generation(generation) {}
  FMOD_RESULT stop() override;
  FMOD_RESULT setVolume(float volume) override;

  ChannelSystem& owner;
  const int slot;
  const uint32_t generation;
};

class ChannelSystem : public FMOD::System {
 public:
  FMOD_RESULT init(int maxChannels, FMOD_INITFLAGS flags, void* driverData) final;
  FMOD_RESULT update() final;
  FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
                          FMOD::Sound** sound) final;
  FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
                           FMOD::Sound** sound) final;
  FMOD_RESULT playSound(FMOD_CHANNELINDEX index, FMOD::Sound* sound, bool paused,
                        FMOD::Channel** channel) final;
  FMOD_RESULT release() final;

  FMOD_RESULT Stop(const ChannelHandle& handle);
  FMOD_RESULT SetVolume(const ChannelHandle& handle, float volume);
  FMOD_RESULT ReleaseSound(ChannelSound* sound);

  // The sound playing on a slot, or null when the slot is free.
  const ChannelSound* SoundOn(int slot) const;
  int ChannelCount() const { return static_cast<int>(slots.size()); }

 protected:
  ChannelSystem() = default;
  ~ChannelSystem() override;

  virtual FMOD_RESULT OpenOutput(int maxChannels) = 0;
  virtual void CloseOutput() = 0;
  // Reads or opens a file that exists; FMOD_ERR_FORMAT when it cannot.
  virtual FMOD_RESULT Load(const char* path, FMOD_MODE mode, bool stream,
                           std::unique_ptr<ChannelSound>* sound) = 0;
  // Starts the sound on a free slot at full volume.
  virtual FMOD_RESULT StartVoice(int slot, ChannelSound& sound) = 0;
  // Silences the slot at once.
  virtual void HaltVoice(int slot, ChannelSound& sound) = 0;
  virtual void SetVoiceVolume(int slot, ChannelSound& sound, float volume) = 0;
  // Whether the slot's sound has played to its end; called once a frame for every busy slot.
  virtual bool VoiceEnded(int slot, ChannelSound& sound) = 0;

 private:
  struct Slot {
    ChannelSound* sound = nullptr;
    uint32_t generation = 0;
  };

  FMOD_RESULT Create(const char* name, FMOD_MODE mode, bool stream, FMOD::Sound** sound);
  ChannelSound* Owned(FMOD::Sound* sound) const;
  bool Live(const ChannelHandle& handle) const;
  void Halt(int slot);
  int FreeSlot() const;

  bool ready = false;
  std::vector<Slot> slots;
  uint32_t plays = 0;
  std::deque<ChannelHandle> handles;
  std::vector<std::unique_ptr<ChannelSound>> sounds;
};
