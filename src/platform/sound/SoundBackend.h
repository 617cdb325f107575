// Choosing the sound backend behind sound.h (called once, from platform/Backends.cpp).
#pragma once

// SDL2_mixer on the audio device, or SDL's silent driver when there is none.
void UseMixerSound();
// Silent: plays nothing and records plays, stops and volumes for tests
// (see silent/SilentSound.h).
void UseSilentSound();
