/*
 * Stands in for a desktop with a clock and pointer that are plain variables. The free functions at
 * the end set or read the backend's fields, and window code sees the result through the overridden
 * methods. Time is held in microseconds and moves on by pauses, by explicit calls and by a small
 * step at each reading.
 */
#include "platform/win32/scripted/ScriptedWindow.h"

#include <memory>

#include "platform/Letterbox.h"
#include "platform/win32/Win32Backend.h"

namespace {

struct ScriptedCursor : HCURSOR__ {};

class ScriptedBackend : public Win32Backend {
 public:
  // The reading wraps as the real one does, at 2^32 milliseconds.
  DWORD Milliseconds() override {
    // Going through 64 bits makes the wrap well defined, as converting a too large double straight
    // to DWORD is not: 4294967297 ms reads as 1.
    auto reading = static_cast<DWORD>(static_cast<uint64_t>(micros_ / 1000));
    // By default 1000 readings add one millisecond, so a loop that waits by polling the clock
    // still finishes.
    micros_ += readStepMicros_;
    return reading;
  }
  void Pause(DWORD milliseconds) override { micros_ += milliseconds * 1000.0; }

  bool CreateNative(HWND) override { return true; }
  void UpdateNative(HWND) override {}
  void DestroyNative(HWND) override {}
  void PollEvents() override {}

  std::unique_ptr<HCURSOR__> MakeCursor(const CursorFile&) override {
    return std::make_unique<ScriptedCursor>();
  }
  void ShowCursor(HCURSOR cursor) override { shown_ = cursor; }

  POINT CursorScreenPosition() override { return cursor_; }
  POINT ScreenToClientArea(HWND window, POINT screen) override {
    // A decorated window with outer corner (500, 100) and size 816 by 639 has its client area at
    // (508, 131), sized 800 by 600.
    RECT frame = FrameForStyle(window->style);
    int left = window->outer.left + frame.left;
    int top = window->outer.top + frame.top;
    int width = window->outer.right - frame.right - left;
    int height = window->outer.bottom - frame.bottom - top;
    POINT client;
    WindowToBackBuffer(LetterboxFor(width, height), screen.x - left, screen.y - top, &client.x,
                       &client.y);
    return client;
  }

  void SetMicros(double micros) { micros_ = micros; }
  double micros_ = 0;
  double readStepMicros_ = 1;
  POINT cursor_ = {0, 0};
  HCURSOR shown_ = nullptr;
};

ScriptedBackend* gScripted = nullptr;

ScriptedBackend& Scripted() {
  // The first scripted call selects this backend if that has not been done, which also drops
  // existing windows and queued messages.
  if (gScripted == nullptr) UseScriptedWindowBackend();
  return *gScripted;
}

}  // namespace

void UseScriptedWindowBackend() {
  auto backend = std::make_unique<ScriptedBackend>();
  // Taken before the move, which hands ownership to the window registry and leaves the local
  // pointer null.
  gScripted = backend.get();
  SelectWin32Backend(std::move(backend));
}

void ScriptedPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueWindowMessage(window, message, wParam, lParam);
}

void ScriptedSetTime(DWORD milliseconds) {
  Scripted().SetMicros(milliseconds * 1000.0);
}

void ScriptedAdvanceTime(double milliseconds) {
  Scripted().SetMicros(Scripted().micros_ + milliseconds * 1000.0);
}

void ScriptedSetReadStep(double milliseconds) {
  Scripted().readStepMicros_ = milliseconds * 1000.0;
}

double ScriptedTime() {
  return Scripted().micros_ / 1000.0;
}

void ScriptedSetCursorPos(int x, int y) {
  Scripted().cursor_ = {x, y};
}

std::string ScriptedShownCursor() {
  HCURSOR shown = Scripted().shown_;
  return shown != nullptr ? shown->file : std::string();
}
