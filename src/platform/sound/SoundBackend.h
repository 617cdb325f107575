// Choosing the sound backend behind sound.h (called once, from platform/Backends.cpp).
#pragma once

namespace FMOD {
class System;
}

// SDL2_mixer on the audio device, or SDL's silent driver when there is none.
void UseMixerSound();
// Silent: plays nothing and records plays, stops and volumes for tests
// (see silent/SilentSound.h).
void UseSilentSound();

// Makes a new system object of a backend, or null when it cannot.
using SoundSystemMaker = FMOD::System* (*)();
// The maker FMOD_System_Create calls from now on; null leaves the game without sound.
void SelectSoundBackend(SoundSystemMaker maker);
