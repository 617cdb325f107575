// Where the graphics backend finds the real window behind a window handle. The SDL window
// backend registers every window it makes; tests of the graphics backend may register one they
// made themselves. The scripted window backend registers nothing.
#pragma once

#include "platform/win32/win32.h"

struct SDL_Window;

// Remembers the SDL window behind a handle (null removes it).
void RegisterNativeWindow(HWND window, SDL_Window* native);
// The SDL window behind a handle, or null.
SDL_Window* NativeWindow(HWND window);

// Desktop full-screen, which the graphics backend asks for when it presents full-screen: the
// window becomes a borderless cover of its whole display. The window side makes it rather than
// asking a window manager: without one (a bare X server) a full-screen request leaves the window
// at its size while the picture is scaled for the display, so the two would disagree.
void CoverDisplay(SDL_Window* window);
// Back to a window: when nothing has shaped the window since it covered the display (the window
// system's style and position calls normally have, just before the reset), it gets back the
// place and size it had.
void UncoverDisplay(SDL_Window* window);
