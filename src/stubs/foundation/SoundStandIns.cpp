// Stand-ins for the audio system and the sound backends until they land.
#include "engine/Audio.h"
#include "platform/sound/SoundBackend.h"

Audio* gAudio = nullptr;

Audio::Audio() {
  gAudio = this;
}
Audio::~Audio() {}
void Audio::Update() {}

void RunStartupSoundSequence() {}

void UseMixerSound() {}
void UseSilentSound() {}
