// Choosing the window backend behind win32.h (called once, from platform/Backends.cpp).
#pragma once

// SDL2: a real window, keyboard and mouse, colour cursors, the system clock.
void UseSdlWindowBackend();
// Scripted: tests queue messages, place the cursor and drive a fake millisecond clock
// (see scripted/ScriptedWindow.h).
void UseScriptedWindowBackend();
