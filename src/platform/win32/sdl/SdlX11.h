// The few things the window backend asks of the X server directly, where SDL does not serve.
#pragma once

#include <string>

struct SDL_Window;

// Asks the X server for the pointer (any window of the display serves to reach it); false when
// the window is not on X11. SDL's own global pointer state is only refreshed by raw device
// motion, so a warped pointer (as desktops and test drivers move it) would be missed there.
bool X11PointerPosition(SDL_Window* window, int* x, int* y);

// A window destroyed by another client (a window manager's kill, a test driver) makes the
// requests that still name it fail. Once installed, such errors (bad window or drawable) are
// noted instead of ending the process.
void ForgiveX11WindowErrors();
// After such an error: whether the window no longer exists on its X server. False when no such
// error was seen or the window is not on X11.
bool X11WindowGone(SDL_Window* window);
// Forgets the errors seen so far (call after checking every window).
void ForgetX11WindowErrors();

// Why no game window can be opened on the display named by DISPLAY, for the message that ends
// the game: no DISPLAY at all, an X display that refuses the connection, one without GLX (so
// without OpenGL), or else SDL's own reason (may be empty).
std::string WhyNoWindowOnDisplay(const std::string& sdlReason);
