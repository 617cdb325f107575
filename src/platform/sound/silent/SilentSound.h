// The silent sound backend's record, for tests. It plays nothing: a file loads when it can be
// opened (its contents are not read), a one-shot sound ends at the first update after it starts,
// and a looping sound or stream plays until it is stopped.
#pragma once

#include <string>
#include <vector>

#include "platform/sound/sound.h"

struct SilentSoundLoad {
  std::string name;
  FMOD_MODE mode;
  bool stream;
};

struct SilentSoundEvent {
  enum Kind { Play, Stop, Volume };
  Kind kind;
  std::string name;
  int channel;
  float volume;  // for Volume: the volume set, after clamping to 0..1
};

struct SilentSoundRecord {
  int maxChannels = 0;                 // what init was given; 0 until it succeeds
  std::vector<SilentSoundLoad> loads;  // every successful load, in order
  // Every play, every stop of a playing channel and every volume change of one, in order.
  // Calls on stale handles change nothing and are not recorded.
  std::vector<SilentSoundEvent> events;
};

struct SilentChannel {
  std::string name;
  int channel;
  float volume;
};

// The record of the silent system made last; cleared when the next one is made.
const SilentSoundRecord& SilentSoundLog();
// What plays now on the silent system that is alive, in channel order.
std::vector<SilentChannel> SilentSoundPlaying();
// With false, init fails as it does when no output can be opened (until set back to true).
void SilentSoundSetOutputAvailable(bool available);
