// What the X server shows, read back for tests (kept apart from Xlib's macros).
#pragma once

#include <vector>

struct SDL_Window;

// The X window behind an SDL window, or 0.
unsigned long XWindowOf(SDL_Window* window);

struct ShownCursor {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<unsigned long> pixels;
};

// A connection to the X server named by DISPLAY.
class XServerProbe {
 public:
  XServerProbe();
  ~XServerProbe();
  XServerProbe(const XServerProbe&) = delete;
  XServerProbe& operator=(const XServerProbe&) = delete;

  bool Connected() const { return display_ != nullptr; }
  // The cursor image the server shows now (through XFixes).
  ShownCursor Cursor();

 private:
  void* display_ = nullptr;
};
