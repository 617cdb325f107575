// Where a window goes on the desktop. The game places its window at (500, 100) with an 800 by 600
// client area, which runs off screens narrower or lower than that (1024 by 768, 1280 by 720) and
// hides the menus' right-hand buttons there; the window backend keeps the place asked for when
// the window fits and otherwise moves the window just enough to fit. Rectangles are in screen
// pixels.
#pragma once

#include <algorithm>

#include "platform/win32/win32.h"

// The top-left corner for a window of the given outer size asked for at position: unchanged when
// the window lies inside the work area there; otherwise moved on each axis just far enough to lie
// inside, or to the work area's left or top edge on an axis where the window is larger than the
// work area (so that its title bar and left edge stay reachable).
inline POINT FitWindowToWorkArea(POINT position, LONG width, LONG height, RECT workArea) {
  auto fit = [](LONG at, LONG length, LONG low, LONG high) {
    return std::max(low, std::min(at, high - length));
  };
  return {fit(position.x, width, workArea.left, workArea.right),
          fit(position.y, height, workArea.top, workArea.bottom)};
}
