// The SDL2 window backend on a private X server: the real window, keys and clicks sent through
// the X server, the pointer in client pixels, cursors as the X server shows them, and the window's
// place on screens of several sizes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/GameTeardown.h"
#include "XServerProbe.h"
#include "Xvfb.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> gSeen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back({message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Runs the message pump until done() holds or the time runs out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

unsigned long XWindowOf(HWND window) {
  return XWindowOf(NativeWindow(window));
}

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<Xvfb>();
    if (server_->Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    UseSdlWindowBackend();
    gSeen.clear();
  }
  void TearDown() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    server_.reset();
  }

  HWND MakeWindow() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "Recording";
    RegisterClassExA(&windowClass);
    RECT rect = {0, 0, 800, 600};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "Recording", "Recording", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                                  GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);
    PumpUntil([] { return false; }, 100);
    return window;
  }

  std::unique_ptr<Xvfb> server_;
};

TEST_F(SdlWindowTest, GameWindowHasAnEightHundredBySixHundredClientAreaAndItsTitle) {
  Input input;
  GameWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  for (HCURSOR cursor : window.cursors) EXPECT_NE(cursor, nullptr);
  window.Update();

  std::string info = Shell("xwininfo -name Tessivane 2>&1");
  EXPECT_NE(info.find("\"Tessivane\""), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 800\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 600\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  EXPECT_TRUE(SDL_GetWindowFlags(NativeWindow(window.hwnd)) & SDL_WINDOW_OPENGL);
}

// The wait status of a child process of this test that is sent the signal once it is ready:
// before any window exists, or with a window open, pumping messages until a close request comes.
int StatusAfterSignal(int signal, bool windowOpen, const std::function<HWND()>& makeWindow) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (windowOpen) makeWindow();
    if (write(ready[1], "r", 1) != 1) _exit(5);
    if (!windowOpen) {
      for (;;) pause();
    }
    gSeen.clear();
    bool closed = PumpUntil(
        [] {
          for (const Seen& s : gSeen)
            if (s.message == WM_CLOSE) return true;
          return false;
        },
        10000);
    _exit(closed ? 0 : 3);
  }
  close(ready[1]);
  char byte;
  bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (started) kill(child, signal);
  int status = -1;
  waitpid(child, &status, 0);
  return started ? status : -1;
}

// SIGTERM with a window open is a close request to every window, so the game ends as through its
// close button, with status 0. A hang-up ends it in the same way, whenever it comes.
TEST_F(SdlWindowTest, AHangUpEndsTheProgramAsTerminateDoes) {
  auto makeWindow = [this] { return MakeWindow(); };
  for (bool windowOpen : {false, true}) {
    SCOPED_TRACE(windowOpen ? "with a window open" : "before any window");
    int terminated = StatusAfterSignal(SIGTERM, windowOpen, makeWindow);
    int hungUp = StatusAfterSignal(SIGHUP, windowOpen, makeWindow);
    ASSERT_NE(terminated, -1);
    EXPECT_EQ(hungUp, terminated);
    if (windowOpen) {
      EXPECT_TRUE(WIFEXITED(hungUp) && WEXITSTATUS(hungUp) == 0) << hungUp;
    }
  }
}

// Puts an environment variable back as it was when this was made.
class EnvironmentValue {
 public:
  explicit EnvironmentValue(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    set_ = value != nullptr;
    if (set_) value_ = value;
  }
  ~EnvironmentValue() {
    if (set_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool set_;
  std::string value_;
};

// Opens a window as the game does and exits 0 if that worked.
[[noreturn]] void OpenAWindowAndExit() {
  unsetenv("SDL_VIDEODRIVER");
  UseSdlWindowBackend();
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "Plain";
  RegisterClassExA(&windowClass);
  HWND window = CreateWindowExA(0, "Plain", "Plain", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(window, SW_SHOWDEFAULT);
  std::exit(0);
}

// An X authority file with one cookie for every display: a server started with it lets in only
// clients that show that cookie.
std::string CookieFile(const std::string& path) {
  std::string entry;
  auto counted = [&entry](const std::string& field) {
    entry += static_cast<char>(field.size() >> 8);
    entry += static_cast<char>(field.size() & 0xFF);
    entry += field;
  };
  entry += "\xFF\xFF";  // any address family
  counted("");          // any address
  counted("");          // any display number
  counted("MIT-MAGIC-COOKIE-1");
  counted("0123456789abcdef");
  std::ofstream(path, std::ios::binary) << entry;
  return path;
}

// A display number that no X server serves here.
std::string UnservedDisplay() {
  for (int number = 900;; ++number) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(socket.c_str(), F_OK) != 0) return ":" + std::to_string(number);
  }
}

// Where the game window cannot be opened, the message says what was found and why it cannot
// be used: no display named, an X display that refuses the connection, one without OpenGL.
TEST(SdlWindowDisplayTest, NoUsableDisplayIsSaidForWhatItIs) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string cookies = CookieFile(testing::TempDir() + "tessivane-cookies");
  // DISPLAY names nothing, a display no X server serves, or a server started for the case.
  enum class Named { kUnset, kUnserved, kServer };
  struct Case {
    const char* what;
    Named display;
    std::vector<std::string> options;  // of the server
    const char* authority;             // XAUTHORITY for the game, or null to leave it
    std::string message;               // a regular expression
  };
  const Case cases[] = {
      {"no DISPLAY", Named::kUnset, {}, nullptr, "no display found \\(is DISPLAY set\\?\\)"},
      {"a display no server serves",
       Named::kUnserved,
       {},
       nullptr,
       "the X display \":[0-9]+\" refuses the connection"},
      {"a display that does not let this user in",
       Named::kServer,
       {"-auth", cookies},
       "/dev/null",
       "the X display \":[0-9]+\" refuses the connection"},
      {"a display without GLX",
       Named::kServer,
       {"-extension", "GLX"},
       nullptr,
       "the X display \":[0-9]+\" has no GLX, so no OpenGL"},
  };
  const std::string unserved = UnservedDisplay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EnvironmentValue keptDisplay("DISPLAY"), keptAuthority("XAUTHORITY");
    std::unique_ptr<Xvfb> server;
    if (c.display == Named::kServer) {
      server = std::make_unique<Xvfb>("1280x1024x24", c.options);
      ASSERT_FALSE(server->Display().empty());
    } else if (c.display == Named::kUnserved) {
      setenv("DISPLAY", unserved.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    if (c.authority != nullptr) setenv("XAUTHORITY", c.authority, 1);
    EXPECT_EXIT(OpenAWindowAndExit(), testing::ExitedWithCode(1),
                "tessivane: cannot open the game window: " + c.message);
  }
  std::remove(cookies.c_str());
}

std::vector<Seen> KeysAndButtons() {
  std::vector<Seen> out;
  for (const Seen& s : gSeen)
    if (s.message != WM_SETCURSOR && s.message != WM_MOUSEMOVE && s.message != WM_SHOWWINDOW &&
        s.message != WM_WINDOWPOSCHANGED)
      out.push_back(s);
  return out;
}

TEST_F(SdlWindowTest, KeysAndClicksArriveAsWindowMessages) {
  HWND window = MakeWindow();
  std::string id = std::to_string(XWindowOf(window));
  Shell("xdotool windowfocus --sync " + id + " mousemove --window " + id + " 120 80");
  ASSERT_TRUE(PumpUntil([] {
    for (const Seen& s : gSeen)
      if (s.message == WM_SETCURSOR) return true;
    return false;
  })) << "no WM_SETCURSOR for the pointer over the window";

  gSeen.clear();
  Shell(
      "xdotool key q key Escape key Left key Down keydown alt key f keyup alt key F10 click 1 "
      "click 3");
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'Q'},       {WM_KEYUP, 'Q'},       {WM_KEYDOWN, VK_ESCAPE},
      {WM_KEYUP, VK_ESCAPE},   {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT},
      {WM_KEYDOWN, VK_DOWN},   {WM_KEYUP, VK_DOWN},   {WM_SYSKEYDOWN, 0x12},
      {WM_SYSKEYDOWN, 'F'},    {WM_SYSKEYUP, 'F'},    {WM_SYSKEYUP, 0x12},
      {WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}, {WM_LBUTTONDOWN, 1},
      {WM_LBUTTONUP, 0},       {WM_RBUTTONDOWN, 2},   {WM_RBUTTONUP, 0},  // wParam: buttons down
  };
  PumpUntil([&] { return KeysAndButtons().size() >= expected.size(); });
  std::vector<Seen> seen = KeysAndButtons();
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].message, expected[i].first);
    EXPECT_EQ(seen[i].wParam, expected[i].second);
  }
  // The click is reported at its client pixel.
  EXPECT_EQ(seen[14].lParam, 120 | 80 << 16);
}

// Key repeat from the keyboard gives further key-downs, marked as repeats.
TEST_F(SdlWindowTest, KeyRepeatGivesMoreKeyDowns) {
  HWND window = MakeWindow();
  SDL_Event event = {};
  event.type = SDL_KEYDOWN;
  event.key.windowID = SDL_GetWindowID(NativeWindow(window));
  event.key.keysym.sym = SDLK_w;
  event.key.keysym.scancode = SDL_SCANCODE_W;
  SDL_PushEvent(&event);
  event.key.repeat = 1;
  SDL_PushEvent(&event);
  SDL_PushEvent(&event);
  gSeen.clear();
  PumpUntil([] { return KeysAndButtons().size() >= 3; });
  std::vector<Seen> seen = KeysAndButtons();
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.message, WM_KEYDOWN);
    EXPECT_EQ(s.wParam, WPARAM('W'));
  }
  EXPECT_FALSE(seen[0].lParam & (1 << 30));
  EXPECT_TRUE(seen[1].lParam & (1 << 30));
}

POINT ClientCursor(HWND window) {
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(window, &point);
  return point;
}

TEST_F(SdlWindowTest, PointerIsInClientPixelsOfTheEightHundredBySixHundredPicture) {
  HWND window = MakeWindow();
  std::string id = std::to_string(XWindowOf(window));
  Shell("xdotool mousemove --window " + id + " 10 20");
  PumpUntil([] { return false; }, 50);
  POINT windowed = ClientCursor(window);
  EXPECT_EQ(windowed.x, 10);
  EXPECT_EQ(windowed.y, 20);

  // Desktop full-screen, as the graphics layer makes it: the window covers the 1280 by 1024
  // screen and the picture is letter-boxed, 32 pixels from the top.
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
  SDL_SetWindowSize(NativeWindow(window), 1280, 1024);
  SDL_SetWindowPosition(NativeWindow(window), 0, 0);
  PumpUntil([&] {
    int w, h;
    SDL_GetWindowSize(NativeWindow(window), &w, &h);
    return w == 1280 && Shell("xwininfo -id " + id).find("Width: 1280") != std::string::npos;
  });
  struct Case {
    int screenX, screenY, clientX, clientY;
  };
  for (Case c : {Case{640, 512, 400, 300}, Case{1279, 991, 799, 599}, Case{0, 32, 0, 0},
                 Case{0, 0, 0, -20}}) {
    Shell("xdotool mousemove " + std::to_string(c.screenX) + " " + std::to_string(c.screenY));
    PumpUntil([] { return false; }, 30);
    POINT client = ClientCursor(window);
    EXPECT_EQ(client.x, c.clientX) << c.screenX << "," << c.screenY;
    EXPECT_EQ(client.y, c.clientY) << c.screenX << "," << c.screenY;
  }
}

TEST_F(SdlWindowTest, AnimatedCursorShowsItsFramesAtTheFileRate) {
  HWND window = MakeWindow();
  std::string id = std::to_string(XWindowOf(window));
  Shell("xdotool mousemove --window " + id + " 200 200");
  XServerProbe server;
  ASSERT_TRUE(server.Connected());

  HCURSOR star = LoadCursorFromFileA("Cursors\\star_cursor.ani");
  ASSERT_NE(star, nullptr);
  SetCursor(star);
  SetCursor(nullptr);
  PumpUntil([] { return false; }, 50);
  ShownCursor arrow = server.Cursor();

  SetCursor(star);
  std::set<std::vector<unsigned long>> frames;
  ShownCursor last;
  int changes = 0;
  PumpUntil(
      [&] {
        ShownCursor now = server.Cursor();
        if (now.pixels != last.pixels) ++changes;
        last = now;
        frames.insert(last.pixels);
        return false;
      },
      1500);
  // Six frames played forth and back, ten steps in 0.9 s: all frames show within 1.5 s, and the
  // shape changes about 16 times.
  EXPECT_GE(frames.size(), 6u);
  EXPECT_GE(changes, 10);
  EXPECT_LE(changes, 22);
  EXPECT_EQ(last.width, 32);
  EXPECT_EQ(last.hotX, 12);
  EXPECT_EQ(last.hotY, 12);
  EXPECT_NE(last.pixels, arrow.pixels);

  HCURSOR three = LoadCursorFromFileA("Cursors\\star_cursor_static3.cur");
  ASSERT_NE(three, nullptr);
  SetCursor(three);
  PumpUntil([] { return false; }, 100);
  ShownCursor fixed = server.Cursor();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(server.Cursor().pixels, fixed.pixels);
  EXPECT_EQ(fixed.hotX, 12);
  EXPECT_EQ(frames.count(fixed.pixels), 0u);

  // A cursor that could not be loaded is null and shows the default arrow.
  SetCursor(nullptr);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(server.Cursor().pixels, arrow.pixels);
}

// The window's client area as the X server shows it, in screen pixels.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};
ScreenArea ShownArea(HWND window) {
  std::string info = Shell("xwininfo -id " + std::to_string(XWindowOf(window)));
  auto field = [&](const char* name) {
    size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
          field("Height:")};
}

// The game starts full-screen and switches to a window as its full-screen buttons and F do. With
// no window manager there is no frame, so the client area is asked for at (508, 131), inside the
// (500, 100) frame the game places: it stays there where it fits, and otherwise moves just enough
// that all of it, the pause menu's Credits and Full screen buttons on the right included, is on
// the screen, where the pointer still finds its client pixels.
TEST(SdlWindowPlacement, SwitchingToAWindowKeepsTheWholeClientAreaOnTheScreen) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* screen;
    int width, height;
    int x, y;  // where the client area shows
  } cases[] = {{"1600x1200x24", 1600, 1200, 508, 131},
               {"1024x768x24", 1024, 768, 224, 131},
               {"1280x720x24", 1280, 720, 480, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Xvfb server(c.screen);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb cannot be started";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    UseSdlWindowBackend();
    UseOpenGLDevice();  // before the window is made for OpenGL
    {
      Input input;
      GameWindow window;
      Direct3DObj* renderer = new Direct3DObj(window.hwnd);
      ASSERT_TRUE(PumpUntil([&] { return ShownArea(window.hwnd).width == c.width; }))
          << "the game did not start full-screen";
      renderer->ToggleFullscreen(window.hwnd);
      ASSERT_TRUE(PumpUntil([&] { return ShownArea(window.hwnd).width == 800; }));
      ScreenArea shown = ShownArea(window.hwnd);
      EXPECT_EQ(shown.height, 600);
      EXPECT_GE(shown.x, 0);
      EXPECT_GE(shown.y, 0);
      EXPECT_LE(shown.x + shown.width, c.width);
      EXPECT_LE(shown.y + shown.height, c.height);
      EXPECT_EQ(shown.x, c.x);
      EXPECT_EQ(shown.y, c.y);

      // The Full screen button's centre, (696, 416) in client pixels.
      Shell("xdotool mousemove " + std::to_string(shown.x + 696) + " " +
            std::to_string(shown.y + 416));
      PumpUntil([] { return false; }, 30);
      POINT client = ClientCursor(window.hwnd);
      EXPECT_EQ(client.x, 696);
      EXPECT_EQ(client.y, 416);
      DestroyGameParts(nullptr, nullptr, renderer);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

}  // namespace
