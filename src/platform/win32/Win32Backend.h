// Choosing the window backend behind win32.h (called once, from platform/Backends.cpp), and what
// a backend provides. win32.cpp keeps what every backend shares (window classes, the window
// records, the message queue, frame metrics, cursor files, the font registry) and asks the
// backend only for what differs: the native window, its events, cursor images, the pointer and
// the clock.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/CursorFile.h"
#include "platform/win32/win32.h"

// SDL2: a real window, keyboard and mouse, colour cursors, the system clock.
void UseSdlWindowBackend();
// Scripted: tests queue messages, place the cursor and drive a fake millisecond clock
// (see scripted/ScriptedWindow.h).
void UseScriptedWindowBackend();

// A window as win32.cpp keeps it. Rectangles are in screen pixels.
struct HWND__ {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  RECT outer = {};
  bool visible = false;
  bool destroyed = false;
  HCURSOR classCursor = nullptr;
};

// A loaded cursor; each backend derives its own.
struct HCURSOR__ {
  virtual ~HCURSOR__() = default;
  std::string file;
};

class Win32Backend {
 public:
  virtual ~Win32Backend() = default;

  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual DWORD Milliseconds() = 0;
  // Pauses the calling thread.
  virtual void Pause(DWORD milliseconds) = 0;

  // Makes the native window of a new window record (title, style and outer rectangle are set);
  // false when it cannot be made.
  virtual bool CreateNative(HWND window) = 0;
  // The record's style, outer rectangle or visibility changed.
  virtual void UpdateNative(HWND window) = 0;
  // The window was destroyed: hide it, but keep what the graphics layer may still hold.
  virtual void DestroyNative(HWND window) = 0;

  // Turns pending native events into messages (QueueWindowMessage) and advances an animated
  // cursor; called by PeekMessageA when the queue is empty.
  virtual void PollEvents() = 0;

  // A cursor made from a parsed cursor file; null when its images cannot be made.
  virtual std::unique_ptr<HCURSOR__> MakeCursor(const CursorFile& file) = 0;
  // Shows the cursor over the game's windows; null shows the system's default arrow.
  virtual void ShowCursor(HCURSOR cursor) = 0;

  // The pointer in screen pixels.
  virtual POINT CursorScreenPosition() = 0;
  // A screen point in whole pixels of the window's 800 by 600 client area.
  virtual POINT ScreenToClientArea(HWND window, POINT screen) = 0;
};

// Makes the backend current and forgets every window, class, message, cursor and font of the
// previous one (the window registry owns the backend from here on).
void SelectWin32Backend(std::unique_ptr<Win32Backend> backend);

// Appends a message to the queue that PeekMessageA reads.
void QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The frame that AdjustWindowRect adds for a style, the same on every backend: decorated styles
// (a caption or a sizing frame) get 8 pixels left, right and bottom and 31 at the top (frame and
// title bar); WS_POPUP and other styles get none.
RECT FrameForStyle(DWORD style);
