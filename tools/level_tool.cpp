// Replays a recorded solution of one level and tells when the level was won.
//
//   level_tool LEVEL [SOLUTION] [--seconds S] [--seed N] [--trace] [--draw]
//              [--render] [--shot T FILE.png]...
//
// Run from the content folder (data/). LEVEL is a level index (0 to 17). The game starts as a
// player would reach the level: the level select is loaded, then the level, in level play. The
// frames run through the engine's own frame loop on the scripted clock, 17 ms each, and the
// solution's actions reach the game as the window messages and cursor positions of real input.
// Without a solution nothing is done. The run ends when the level completes (its last firework
// has died and the level select is back) or after S seconds (default 120).
//
// The graphics device is the recording one, and the renderer is left out of the frame unless
// --draw is given: what it draws changes nothing that the rules read, and drawing costs most of
// a run's time. --render draws every frame on the OpenGL device instead, on a window of SDL's
// offscreen driver, and --shot saves the frame shown at T seconds (the frame drawn first after
// T) as a PNG. --trace prints each planet's fill count every second.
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
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameStates.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "game/Gamestate.h"
#include "game/Planet.h"
#include "platform/Backends.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/PngFile.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "platform/win32/scripted/ScriptedWindow.h"
#include "render/Direct3DObj.h"

namespace {

constexpr DWORD kFrameMs = 17;

struct Action {
  double time;
  std::string verb;
  double x = 0, y = 0, seconds = 0;
};

struct Shot {
  double time;
  std::string file;
  bool taken = false;
};

struct Options {
  int level = 0;
  const char* solution = nullptr;
  double limit = 120;
  uint32_t seed = 1;
  bool trace = false;
  bool draw = false;
  bool render = false;
  std::vector<Shot> shots;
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

bool ReadOptions(int argc, char** argv, Options* options) {
  if (argc < 2) return false;
  options->level = std::atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--seconds" && i + 1 < argc) {
      options->limit = std::atof(argv[++i]);
    } else if (word == "--seed" && i + 1 < argc) {
      options->seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--trace") {
      options->trace = true;
    } else if (word == "--draw") {
      options->draw = true;
    } else if (word == "--render") {
      options->render = true;
    } else if (word == "--shot" && i + 2 < argc) {
      options->shots.push_back({std::atof(argv[i + 1]), argv[i + 2]});
      i += 2;
    } else if (word.rfind("--", 0) == 0 || options->solution != nullptr) {
      return false;
    } else {
      options->solution = argv[i];
    }
  }
  if (!options->shots.empty()) options->render = true;
  return true;
}

// The last system of the frame: moves the scripted clock on to the end of the frame, so that the
// engine's busy wait ends at its first reading instead of after thousands of them. Every frame is
// then exactly 17 ms, as the wait on a clock of whole milliseconds makes it.
class FrameEnd : public MasterSystem {
 public:
  void Update() override {
    const double end = gEngine->frameStartMs + kFrameMs;
    if (ScriptedTime() < end) ScriptedSetTime(static_cast<DWORD>(end));
  }
};

// The systems in the entry point's order, on the null backends; with a native window, the
// graphics device is the OpenGL one on that window, which the renderer finds through the game
// window's handle.
void CreateGameSystems(SDL_Window* native) {
  if (native == nullptr) {
    CreateSystems();
    return;
  }
  CreateSystems([native] { RegisterNativeWindow(gGameWindow->hwnd, native); });
}

SDL_Window* OpenOffscreenWindow() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "level_tool: no offscreen video: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow("level_tool", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
  if (window == nullptr) std::fprintf(stderr, "level_tool: no window: %s\n", SDL_GetError());
  return window;
}

// The frame the renderer drew last, from the back buffer, as an opaque PNG.
bool SaveFrame(const std::string& file) {
  IDirect3DSurface9* backBuffer = nullptr;
  gDirect3DObj->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  std::vector<float> rgba;
  UINT width = 0, height = 0;
  bool read = backBuffer != nullptr && ReadSurfacePixels(backBuffer, &rgba, &width, &height);
  if (backBuffer != nullptr) backBuffer->Release();
  return read && WritePixelsAsPng(file, rgba, width, height);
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

// Feeds the actions due at time t into the window's message queue and the cursor.
class Player {
 public:
  Player(HWND window, std::vector<Action> actions) : window_(window), actions_(std::move(actions)) {
    PlaceCursor(window_, cursor_.x, cursor_.y);
  }

  void Act(double t) {
    for (UINT up : pendingUps_) ScriptedPostMessage(window_, up);
    pendingUps_.clear();
    while (next_ < actions_.size() && actions_[next_].time <= t) Start(actions_[next_++], t);
    if (cursor_.dragging) {
      double f = cursor_.dragSeconds > 0 ? (t - cursor_.dragStart) / cursor_.dragSeconds : 1;
      if (f >= 1) {
        f = 1;
        cursor_.dragging = false;
      }
      cursor_.x = cursor_.fromX + (cursor_.toX - cursor_.fromX) * f;
      cursor_.y = cursor_.fromY + (cursor_.toY - cursor_.fromY) * f;
      PlaceCursor(window_, cursor_.x, cursor_.y);
    }
  }

 private:
  void Start(const Action& a, double t) {
    if (a.verb == "drag") {
      cursor_.dragging = true;
      cursor_.fromX = cursor_.x;
      cursor_.fromY = cursor_.y;
      cursor_.toX = a.x;
      cursor_.toY = a.y;
      cursor_.dragStart = t;
      cursor_.dragSeconds = a.seconds;
      return;
    }
    if (a.verb != "release") {
      cursor_.dragging = false;
      cursor_.x = a.x;
      cursor_.y = a.y;
      PlaceCursor(window_, cursor_.x, cursor_.y);
    }
    if (a.verb == "press") ScriptedPostMessage(window_, WM_LBUTTONDOWN);
    if (a.verb == "release") ScriptedPostMessage(window_, WM_LBUTTONUP);
    if (a.verb == "click") {
      ScriptedPostMessage(window_, WM_LBUTTONDOWN);
      pendingUps_.push_back(WM_LBUTTONUP);
    }
    if (a.verb == "rightclick") {
      ScriptedPostMessage(window_, WM_RBUTTONDOWN);
      pendingUps_.push_back(WM_RBUTTONUP);
    }
  }

  HWND window_;
  std::vector<Action> actions_;
  size_t next_ = 0;
  Cursor cursor_;
  std::vector<UINT> pendingUps_;  // button-up messages for the frame after a click
};

void Trace(double t) {
  std::printf("%6.2f", t);
  for (const Planet* planet : gGame->planets)
    std::printf("  %4d%s", planet->fillCount, planet->lit ? "*" : " ");
  std::printf("  charges %d\n", gGame->gunCharges);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: level_tool LEVEL [SOLUTION] [--seconds S] [--seed N] [--trace] [--draw]"
                 " [--render] [--shot T FILE.png]...\n");
    return 2;
  }
  std::vector<Action> actions;
  if (options.solution != nullptr && !ReadSolution(options.solution, &actions)) return 2;

  UseNullBackends();
  SDL_Window* native = nullptr;
  if (options.render) {
    native = OpenOffscreenWindow();
    if (native == nullptr) return 2;
    UseOpenGLDevice();
  }
  ScriptedSetTime(1000);
  CreateGameSystems(native);
  gEngine->systems.push_back(new FrameEnd());
  if (!options.render && !options.draw) gEngine->systems.remove(gDirect3DObj);
  gEngine->Prepare();
  SeedRandom(options.seed);  // the same run every time, whatever the calendar says

  // As a player reaches a level: the level select, then the zoom's end loads the level.
  gGame->LoadLevelSelect();
  gEngine->Frame();
  gGameState = kStatePlaying;
  gGame->currentLevel = options.level;
  gGame->LoadLevel(options.level);

  Player player(gGameWindow->hwnd, std::move(actions));
  bool won = false;
  const double start = ScriptedTime() * 0.001;
  double nextTrace = 0;
  int result = 1;
  for (;;) {
    const double t = ScriptedTime() * 0.001 - start;
    if (t > options.limit) break;
    player.Act(t);
    gEngine->Frame();

    for (Shot& shot : options.shots) {
      if (shot.taken || t < shot.time) continue;
      shot.taken = true;
      if (!SaveFrame(shot.file))
        std::fprintf(stderr, "level_tool: cannot save %s\n", shot.file.c_str());
    }
    if (options.trace && t >= nextTrace && gGameState == kStatePlaying) {
      Trace(t);
      nextTrace += 1;
    }
    if (!won && gGame->levelWon && gGameState == kStatePlaying) {
      won = true;
      std::printf("won at %.2f\n", t);
    }
    if (gGameState == kStateLevelSelect) {
      std::printf("completed at %.2f\n", t);
      result = 0;
      break;
    }
    if (gGameState != kStatePlaying) {
      std::printf("left the level (state %d) at %.2f\n", gGameState, t);
      break;
    }
  }
  if (result != 0) std::printf("not won within %.0f\n", options.limit);
  std::fflush(stdout);
  // The process ends here: the engine's systems are not shut down, as in the game.
  std::_Exit(result);
}
