// The scripted window backend, for tests: no real window. Tests queue the messages the window
// system would send, place the cursor and drive a fake millisecond clock. Windows made with
// CW_USEDEFAULT have their outer corner at (100, 100); their client area starts after the frame
// of their style (FrameForStyle), and the cursor maps into it as on a real window.
#pragma once

#include <string>

#include "platform/win32/win32.h"

// Queues a message for the window as if the window system had sent it.
void ScriptedPostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// The fake clock, kept in microseconds; timeGetTime reads whole milliseconds of it. Every reading
// moves it on by the read step (1 microsecond unless set), so that a busy wait on it ends; Sleep
// moves it on by its argument.
void ScriptedSetTime(DWORD milliseconds);
void ScriptedAdvanceTime(double milliseconds);
void ScriptedSetReadStep(double milliseconds);
// The clock in milliseconds, without reading it (and without the wrap of timeGetTime).
double ScriptedTime();

// Places the cursor, in screen pixels.
void ScriptedSetCursorPos(int x, int y);
// The file name (as given to LoadCursorFromFileA) of the cursor shown now; empty for the
// system's default arrow.
std::string ScriptedShownCursor();
