// Where the 800 by 600 back buffer appears in a window of another size (desktop full-screen):
// scaled by the largest factor that fits, centred, with black bars. The graphics backend presents
// into this rectangle and the window backend maps the cursor back through it, so both agree.
#pragma once

constexpr int kBackBufferWidth = 800;
constexpr int kBackBufferHeight = 600;

struct Letterbox {
  int x, y, width, height;  // in window pixels
};

// The rectangle of the back buffer in a window of the given size.
inline Letterbox LetterboxFor(int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return {0, 0, kBackBufferWidth, kBackBufferHeight};
  // Compare 800 * h with 600 * w to pick the limiting side without rounding.
  if (static_cast<long>(windowWidth) * kBackBufferHeight <=
      static_cast<long>(windowHeight) * kBackBufferWidth) {
    int height = windowWidth * kBackBufferHeight / kBackBufferWidth;
    return {0, (windowHeight - height) / 2, windowWidth, height};
  }
  int width = windowHeight * kBackBufferWidth / kBackBufferHeight;
  return {(windowWidth - width) / 2, 0, width, windowHeight};
}

// A window pixel mapped to a back-buffer pixel (may fall outside 0..799, 0..599 on the bars).
inline void WindowToBackBuffer(const Letterbox& box, int wx, int wy, int* bx, int* by) {
  // Floor division keeps points left of or above the picture negative.
  auto floorDiv = [](long a, long b) {
    return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
  };
  *bx = floorDiv(static_cast<long>(wx - box.x) * kBackBufferWidth, box.width);
  *by = floorDiv(static_cast<long>(wy - box.y) * kBackBufferHeight, box.height);
}
