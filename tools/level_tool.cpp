// Replays a recorded solution of one level on the null backends and tells when the level was won.
//
//   level_tool LEVEL [SOLUTION] [--seconds S] [--seed N]
//
// Run from the content folder (data/). LEVEL is a level index (0 to 17). The game starts as a
// player would reach the level: the level select is loaded, then the level, in level play. The
// frames run through the engine's own frame loop on the scripted clock (17 ms each), and the
// solution's actions reach the game as the window messages and cursor positions of real input.
// Without a solution nothing is done. The run ends when the level completes (its last firework
// has died and the level select is back) or after S seconds (default 120).
//
// A solution is a text file of lines "TIME ACTION ARGS", TIME in seconds from the first frame of
// the level, in window pixels of the 800 x 600 client area; "#" starts a comment:
//   1.0 press X Y          left button down at (X, Y)
//   1.2 drag X Y SECONDS   move the cursor to (X, Y) in a straight line over SECONDS
//   2.0 release            left button up where the cursor is
//   3.0 click X Y          left button down and, a frame later, up, at (X, Y)
//   4.0 rightclick X Y     right button down and, a frame later, up, at (X, Y)
//   5.0 move X Y           the cursor jumps to (X, Y)
//
// Prints "won at T" when every planet is first lit together, "completed at T" when the level
// completes, or "not won within S"; exits 0 when it completed, 1 when it did not, 2 on bad input.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameWindow.h"
#include "engine/Random.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "platform/Backends.h"
#include "platform/win32/scripted/ScriptedWindow.h"

namespace {

struct Action {
  double time;
  std::string verb;
  double x = 0, y = 0, seconds = 0;
};

bool ReadSolution(const char* path, std::vector<Action>* actions) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "level_tool: cannot read %s\n", path);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Action action;
    if (!(words >> action.time)) continue;  // blank or comment line
    words >> action.verb;
    bool ok = true;
    if (action.verb == "press" || action.verb == "click" || action.verb == "rightclick" ||
        action.verb == "move")
      ok = static_cast<bool>(words >> action.x >> action.y);
    else if (action.verb == "drag")
      ok = static_cast<bool>(words >> action.x >> action.y >> action.seconds);
    else if (action.verb != "release")
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "level_tool: %s:%d: cannot read \"%s\"\n", path, number, line.c_str());
      return false;
    }
    actions->push_back(action);
  }
  return true;
}

// The cursor, in client pixels, and where it is heading during a drag.
struct Cursor {
  double x = 400, y = 300;
  double fromX = 400, fromY = 300, toX = 400, toY = 300;
  double dragStart = 0, dragSeconds = 0;
  bool dragging = false;
};

void PlaceCursor(HWND window, double x, double y) {
  POINT origin = {0, 0};
  ScreenToClient(window, &origin);  // origin is now minus the client area's screen corner
  ScriptedSetCursorPos(static_cast<int>(std::lround(x)) - origin.x,
                       static_cast<int>(std::lround(y)) - origin.y);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: level_tool LEVEL [SOLUTION] [--seconds S] [--seed N]\n");
    return 2;
  }
  const int level = std::atoi(argv[1]);
  const char* solutionPath = nullptr;
  double limit = 120;
  uint32_t seed = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else
      solutionPath = argv[i];
  }
  std::vector<Action> actions;
  if (solutionPath != nullptr && !ReadSolution(solutionPath, &actions)) return 2;

  UseNullBackends();
  ScriptedSetTime(1000);
  CreateSystems();
  gEngine->Prepare();
  SeedRandom(seed);  // the same run every time, whatever the calendar says
  HWND window = gGameWindow->hwnd;

  // As a player reaches a level: the level select, then the zoom's end loads the level.
  gGameState = 10;
  gGame->UnloadLevel();
  gGame->ReadLevelFile("Levels\\level_select.txt");
  gGame->PostLoadLevel();
  gEngine->Frame();
  gGameState = 2;
  gGame->currentLevel = level;
  gGame->LoadLevel(level);

  Cursor cursor;
  PlaceCursor(window, cursor.x, cursor.y);
  size_t next = 0;
  std::vector<UINT> pendingUps;  // button-up messages for the frame after a click
  bool won = false;
  const double start = ScriptedTime() * 0.001;
  int result = 1;
  for (;;) {
    const double t = ScriptedTime() * 0.001 - start;
    if (t > limit) break;
    for (UINT up : pendingUps) ScriptedPostMessage(window, up);
    pendingUps.clear();
    while (next < actions.size() && actions[next].time <= t) {
      const Action& a = actions[next++];
      if (a.verb == "drag") {
        cursor.dragging = true;
        cursor.fromX = cursor.x;
        cursor.fromY = cursor.y;
        cursor.toX = a.x;
        cursor.toY = a.y;
        cursor.dragStart = t;
        cursor.dragSeconds = a.seconds;
        continue;
      }
      if (a.verb != "release") {
        cursor.dragging = false;
        cursor.x = a.x;
        cursor.y = a.y;
        PlaceCursor(window, cursor.x, cursor.y);
      }
      if (a.verb == "press") ScriptedPostMessage(window, WM_LBUTTONDOWN);
      if (a.verb == "release") ScriptedPostMessage(window, WM_LBUTTONUP);
      if (a.verb == "click") {
        ScriptedPostMessage(window, WM_LBUTTONDOWN);
        pendingUps.push_back(WM_LBUTTONUP);
      }
      if (a.verb == "rightclick") {
        ScriptedPostMessage(window, WM_RBUTTONDOWN);
        pendingUps.push_back(WM_RBUTTONUP);
      }
    }
    if (cursor.dragging) {
      double f = cursor.dragSeconds > 0 ? (t - cursor.dragStart) / cursor.dragSeconds : 1;
      if (f >= 1) {
        f = 1;
        cursor.dragging = false;
      }
      cursor.x = cursor.fromX + (cursor.toX - cursor.fromX) * f;
      cursor.y = cursor.fromY + (cursor.toY - cursor.fromY) * f;
      PlaceCursor(window, cursor.x, cursor.y);
    }

    gEngine->Frame();

    if (!won && gGame->levelWon && gGameState == 2) {
      won = true;
      std::printf("won at %.2f\n", t);
    }
    if (gGameState == 10) {
      std::printf("completed at %.2f\n", t);
      result = 0;
      break;
    }
    if (gGameState != 2) {
      std::printf("left the level (state %d) at %.2f\n", gGameState, t);
      break;
    }
  }
  if (result != 0) std::printf("not won within %.0f\n", limit);
  std::fflush(stdout);
  // The process ends here: the engine's systems are not shut down, as in the game.
  std::_Exit(result);
}
