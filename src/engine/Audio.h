// All sound and music, addressed by file name. Names are taken by reference: the planets set
// volumes hundreds of times a frame, and a copy of a name longer than the short-string buffer is
// an allocation.
#pragma once

#include <map>
#include <string>

#include "engine/MasterSystem.h"
#include "platform/sound/sound.h"

class Audio : public MasterSystem {
 public:
  Audio();
  ~Audio() override;
  void Update() override;

  static void LoadSound(const std::string& name);
  static void LoadLoopingSound(const std::string& name);
  static void LoadStream(const std::string& name);
  static void Play(const std::string& name);
  static void PlayTracked(const std::string& name);
  static void Stop(const std::string& name);
  static void SetVolume(const std::string& name, float volume);
  static FMOD::Sound* FindSound(const std::string& name);
  static FMOD::Channel* FindChannel(const std::string& name);

  FMOD::System* system = nullptr;
  std::map<std::string, FMOD::Sound*> sounds;
  std::map<std::string, FMOD::Channel*> channels;
  FMOD_RESULT result = FMOD_OK;
};

extern Audio* gAudio;

// The start-up sequence of loads and the two music starts, in its order (run by Engine::Run).
void RunStartupSoundSequence();
