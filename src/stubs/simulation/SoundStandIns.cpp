// Stand-ins for branch sound (the Audio statics) until it lands: nothing plays.
#include "engine/Audio.h"

Audio* gAudio = nullptr;

void Audio::Play(std::string) {}
void Audio::PlayTracked(std::string) {}
void Audio::Stop(std::string) {}
void Audio::SetVolume(std::string, float) {}
