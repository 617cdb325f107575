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
