// The sound-engine seam: a system object with channels, sounds loaded as samples or streams,
// and channels that are played, stopped and given a volume, under the names and modes the game
// was written against. Backends (see SoundBackend.h): SDL2_mixer for the game, a silent one that
// records what is asked of it for tests.
#pragma once

#include <cstdint>

namespace FMOD {
class System;
class Sound;
class Channel;
}  // namespace FMOD

enum FMOD_RESULT : int {
  FMOD_OK = 0,
  FMOD_ERR_CHANNEL_ALLOC = 2,
  FMOD_ERR_CHANNEL_STOLEN = 3,
  FMOD_ERR_FILE_NOTFOUND = 23,
  FMOD_ERR_FORMAT = 25,
  FMOD_ERR_INITIALIZATION = 32,
  FMOD_ERR_INVALID_HANDLE = 36,
  FMOD_ERR_INVALID_PARAM = 37,
  FMOD_ERR_OUTPUT_INIT = 60,
  FMOD_ERR_UNINITIALIZED = 80,
};

using FMOD_MODE = unsigned int;
constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;  // plays once
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_2D = 0x00000008;
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;

using FMOD_INITFLAGS = unsigned int;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

enum FMOD_CHANNELINDEX : int {
  FMOD_CHANNEL_FREE = -1,   // any free channel
  FMOD_CHANNEL_REUSE = -2,  // the live channel passed in, or a free one when none is passed
};

// Extended creation information; the game never passes any.
struct FMOD_CREATESOUNDEXINFO;

// Makes a system object of the selected backend.
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD {

// The sound engine: channels, loading and the per-frame update.
class System {
 public:
  // Opens the output with this many channels; FMOD_ERR_OUTPUT_INIT when there is no output.
  virtual FMOD_RESULT init(int maxChannels, FMOD_INITFLAGS flags, void* driverData) = 0;
  // Per-frame processing: channels whose sound ended are freed (their handles go stale).
  virtual FMOD_RESULT update() = 0;
  // Loads a whole file as a sample (FMOD_DEFAULT or FMOD_LOOP_NORMAL).
  virtual FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
                                  Sound** sound) = 0;
  // Opens a file that is decoded while it plays; several streams may play at once, each on one
  // channel at a time (playing a stream again restarts it and leaves its earlier channel).
  virtual FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
                                   Sound** sound) = 0;
  // Starts a sound at once on a channel (FMOD_CHANNEL_FREE, FMOD_CHANNEL_REUSE or an index); the
  // channel handle comes back in *channel, null on failure. FMOD_ERR_CHANNEL_ALLOC when every
  // channel is busy; a paused start is refused, as nothing can unpause it.
  virtual FMOD_RESULT playSound(FMOD_CHANNELINDEX index, Sound* sound, bool paused,
                                Channel** channel) = 0;
  // Stops everything and closes the engine; the object is gone afterwards.
  virtual FMOD_RESULT release() = 0;

 protected:
  virtual ~System() = default;
};

// A loaded sample or an opened stream.
class Sound {
 public:
  // Frees the sound; channels playing it stop.
  virtual FMOD_RESULT release() = 0;

 protected:
  virtual ~Sound() = default;
};

// A handle to one playing sound. It goes stale when the sound ends or is stopped: calls on a
// stale handle return FMOD_ERR_INVALID_HANDLE and never touch a sound started later.
class Channel {
 public:
  // Silences the channel at once.
  virtual FMOD_RESULT stop() = 0;
  // Volume from 0 (silent) to 1 (full), heard at once.
  virtual FMOD_RESULT setVolume(float volume) = 0;

 protected:
  virtual ~Channel() = default;
};

}  // namespace FMOD
