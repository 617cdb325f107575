// The one place where the platform backends are chosen, once, at start-up: the real ones (SDL2,
// OpenGL, SDL2_mixer) in the game and the backend tests, the null ones (scripted window, recording
// graphics, silent sound) in unit tests and tools.
#pragma once

// Window, graphics and sound over SDL2, OpenGL and SDL2_mixer.
void UseRealBackends();
// Scripted window and clock, recording graphics device, silent sound.
void UseNullBackends();
