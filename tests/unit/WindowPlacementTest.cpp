// The window placement rule: the game's window at (500, 100), 816 by 639 with its frame, stays
// there on a desktop it fits and otherwise moves just enough to fit the work area.
#include <gtest/gtest.h>

#include "platform/win32/WindowPlacement.h"

namespace {

TEST(WindowPlacement, KeepsThePlaceAskedForWhenItFitsAndOtherwiseMovesJustEnoughToFit) {
  struct Case {
    const char* desktop;
    POINT asked;
    RECT workArea;
    POINT placed;
  } cases[] = {
      {"1600x1200: fits", {500, 100}, {0, 0, 1600, 1200}, {500, 100}},
      {"fits exactly, touching the right and bottom edges",
       {500, 100},
       {0, 0, 1316, 739},
       {500, 100}},
      {"1024x768: too narrow", {500, 100}, {0, 0, 1024, 768}, {208, 100}},
      {"1280x720: too narrow and too low", {500, 100}, {0, 0, 1280, 720}, {464, 81}},
      {"a panel above and a dock on the left", {20, 10}, {70, 28, 1600, 1200}, {70, 28}},
      {"a second screen right of the first", {2100, 100}, {1600, 0, 2624, 768}, {1808, 100}},
      {"a screen left of the first, origin negative", {-300, 100}, {-1024, 0, 0, 768}, {-816, 100}},
      {"640x480: smaller than the window", {500, 100}, {0, 0, 640, 480}, {0, 0}},
      {"smaller than the window, offset origin", {500, 100}, {100, 50, 740, 530}, {100, 50}},
      {"wide but too low", {500, 100}, {0, 0, 1600, 600}, {500, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    POINT placed = FitWindowToWorkArea(c.asked, 816, 639, c.workArea);
    EXPECT_EQ(placed.x, c.placed.x);
    EXPECT_EQ(placed.y, c.placed.y);
  }
}

}  // namespace
