// All sound and music, addressed by file name.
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

  static void LoadSound(std::string name);
  static void LoadLoopingSound(std::string name);
  static void LoadStream(std::string name);
  static void Play(std::string name);
  static void PlayTracked(std::string name);
  static void Stop(std::string name);
  static void SetVolume(std::string name, float volume);
  static FMOD::Sound* FindSound(std::string name);
  static FMOD::Channel* FindChannel(std::string name);

  FMOD::System* system = nullptr;
  std::map<std::string, FMOD::Sound*> sounds;
  std::map<std::string, FMOD::Channel*> channels;
  FMOD_RESULT result = FMOD_OK;
};

extern Audio* gAudio;

// The start-up sequence of loads and the two music starts, in its order (run by Engine::Run).
void RunStartupSoundSequence();
