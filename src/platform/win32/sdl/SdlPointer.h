// The pointer's screen position, read from the window system itself.
#pragma once

struct SDL_Window;

// Asks the X server for the pointer (any window of the display serves to reach it); false when
// the window is not on X11. SDL's own global pointer state is only refreshed by raw device
// motion, so a warped pointer (as desktops and test drivers move it) would be missed there.
bool X11PointerPosition(SDL_Window* window, int* x, int* y);
