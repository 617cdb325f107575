// The SDL2 window backend: one SDL window per window record, SDL events translated into window
// messages, colour cursors decoded with SDL2_image, the pointer and the system's monotonic clock.
#include <SDL2/SDL.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Fatal.h"
#include "platform/Letterbox.h"
#include "platform/NativeWindow.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/WindowPlacement.h"
#include "platform/win32/sdl/SdlCursorImage.h"
#include "platform/win32/sdl/SdlKeys.h"
#include "platform/win32/sdl/SdlX11.h"

namespace {

constexpr LPARAM HTCLIENT = 1;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

struct SdlCursor : HCURSOR__ {
  ~SdlCursor() override {
    for (SDL_Cursor* frame : frames) SDL_FreeCursor(frame);
  }
  CursorFile file;  // the sequence and rates; images are in frames
  std::vector<SDL_Cursor*> frames;
};

// A hang-up (the terminal that started the game closed) is handled as SIGTERM is: once SDL's
// video is up, SDL turns that into a quit event and the game closes as through its close button.
// Raising SIGTERM from the handler keeps the two alike at every moment, before SDL takes SIGTERM
// over and after it gives it back. A hang-up that is ignored (nohup) stays ignored.
void HandleHangUpAsTerminate() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction hangUp {};
  hangUp.sa_handler = [](int) { raise(SIGTERM); };
  sigemptyset(&hangUp.sa_mask);
  hangUp.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &hangUp, nullptr);
}

// Ends the game, saying what display was found and why it cannot be used.
[[noreturn]] void NoGameWindow(const std::string& sdlReason) {
  FatalError("cannot open the game window: %s", WhyNoWindowOnDisplay(sdlReason).c_str());
}

void EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) NoGameWindow(SDL_GetError());
  // Without a display SDL falls back to drivers that show nothing; only an explicit
  // SDL_VIDEODRIVER (headless tests) may choose them.
  std::string driver = SDL_GetCurrentVideoDriver();
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && (driver == "offscreen" || driver == "dummy"))
    NoGameWindow("");
  // Keys arrive as key events only; no text input is wanted.
  SDL_StopTextInput();
}

// Packs a client point into a message's lParam (low word x, high word y, both signed).
LPARAM PointParam(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint16_t>(x) |
                             static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

class SdlBackend : public Win32Backend {
 public:
  DWORD Milliseconds() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<DWORD>(ms);
  }

  void Pause(DWORD milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  bool CreateNative(HWND window) override {
    EnsureVideo();
    RECT client = ClientRect(window);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!Decorated(window)) flags |= SDL_WINDOW_BORDERLESS;
    POINT origin = PlacedClientOrigin(nullptr, client);
    SDL_Window* native =
        SDL_CreateWindow(window->title.c_str(), origin.x, origin.y, client.right - client.left,
                         client.bottom - client.top, flags);
    if (native == nullptr) NoGameWindow(SDL_GetError());
    RegisterNativeWindow(window, native);
    ForgiveX11WindowErrors();
    windows_[SDL_GetWindowID(native)] = window;
    return true;
  }

  void UpdateNative(HWND window) override {
    SDL_Window* native = NativeWindow(window);
    if (native == nullptr) return;
    SDL_SetWindowBordered(native, Decorated(window) ? SDL_TRUE : SDL_FALSE);
    // In desktop full-screen the graphics layer then covers the display with the window.
    RECT client = ClientRect(window);
    SDL_SetWindowSize(native, client.right - client.left, client.bottom - client.top);
    POINT origin = PlacedClientOrigin(native, client);
    SDL_SetWindowPosition(native, origin.x, origin.y);
    if (window->visible)
      SDL_ShowWindow(native);
    else
      SDL_HideWindow(native);
  }

  // The SDL window stays as it is (shown, and registered) so that the graphics layer's context
  // on it stays valid until the program has shut down; it goes with the process. (Hiding it
  // would block for an unmap notice from the X server, a tenth of a second or more.)
  void DestroyNative(HWND window) override {}

  void PollEvents() override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Translate(event);
    // A window destroyed by another client is closed as if by its close button.
    for (auto& [id, window] : windows_)
      if (!window->destroyed && X11WindowGone(NativeWindow(window)))
        QueueWindowMessage(window, WM_CLOSE, 0, 0);
    ForgetX11WindowErrors();
    AnimateCursor();
  }

  std::unique_ptr<HCURSOR__> MakeCursor(const CursorFile& file) override {
    EnsureVideo();
    auto cursor = std::make_unique<SdlCursor>();
    cursor->file = file;
    for (const CursorImage& image : file.frames) {
      SDL_Surface* surface = DecodeCursorImage(image);
      if (surface == nullptr) return nullptr;
      SDL_Cursor* frame = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
      SDL_FreeSurface(surface);
      if (frame == nullptr) return nullptr;
      cursor->frames.push_back(frame);
    }
    for (auto& image : cursor->file.frames) image.cur.clear();  // decoded; keep only the timing
    return cursor;
  }

  void ShowCursor(HCURSOR cursor) override {
    EnsureVideo();
    shown_ = static_cast<SdlCursor*>(cursor);
    shownStep_ = 0;
    animationStartMs_ = Milliseconds();
    if (shown_ == nullptr)
      SDL_SetCursor(SDL_GetDefaultCursor());
    else
      SDL_SetCursor(shown_->frames[shown_->file.sequence[0]]);
  }

  POINT CursorScreenPosition() override {
    int x = 0, y = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return {x, y};
    SDL_Window* any = windows_.empty() ? nullptr : SDL_GetWindowFromID(windows_.begin()->first);
    if (!X11PointerPosition(any, &x, &y)) SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
  }

  POINT ScreenToClientArea(HWND window, POINT screen) override {
    SDL_Window* native = NativeWindow(window);
    if (native == nullptr) return screen;
    int x = 0, y = 0;
    SDL_GetWindowPosition(native, &x, &y);
    return WindowToClient(native, screen.x - x, screen.y - y);
  }

 private:
  static bool Decorated(HWND window) { return FrameForStyle(window->style).top != 0; }

  static RECT ClientRect(HWND window) {
    RECT frame = FrameForStyle(window->style);
    return {window->outer.left + frame.left, window->outer.top + frame.top,
            window->outer.right - frame.right, window->outer.bottom - frame.bottom};
  }

  // Where the SDL window's client area goes for the client rectangle asked for: there when the
  // window, with the decorations the window system reports for it, fits the work area of its
  // display (panels and docks left out); otherwise moved just enough to fit. A window not made
  // yet, or one the window system has not framed, counts as having no decorations.
  static POINT PlacedClientOrigin(SDL_Window* native, const RECT& client) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (native != nullptr) SDL_GetWindowBordersSize(native, &top, &left, &bottom, &right);
    SDL_Rect outer = {client.left - left, client.top - top,
                      client.right - client.left + left + right,
                      client.bottom - client.top + top + bottom};
    int display = SDL_GetRectDisplayIndex(&outer);
    SDL_Rect area;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0)
      return {client.left, client.top};
    POINT placed = FitWindowToWorkArea({outer.x, outer.y}, outer.w, outer.h,
                                       {area.x, area.y, area.x + area.w, area.y + area.h});
    return {placed.x + left, placed.y + top};
  }

  // A point in the SDL window's pixels, in pixels of the 800 by 600 picture shown in it.
  static POINT WindowToClient(SDL_Window* native, int x, int y) {
    int width = 0, height = 0;
    SDL_GetWindowSize(native, &width, &height);
    POINT client;
    WindowToBackBuffer(LetterboxFor(width, height), x, y, &client.x, &client.y);
    return client;
  }

  HWND WindowFor(Uint32 id) {
    auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second;
  }

  void Translate(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        TranslateKey(event.key);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button);
        break;
      case SDL_MOUSEMOTION:
        if (HWND window = WindowFor(event.motion.windowID)) {
          SDL_Window* native = NativeWindow(window);
          POINT client = WindowToClient(native, event.motion.x, event.motion.y);
          QueueWindowMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                             HTCLIENT | static_cast<LPARAM>(WM_MOUSEMOVE) << 16);
          QueueWindowMessage(window, WM_MOUSEMOVE, ButtonFlags(event.motion.state),
                             PointParam(client.x, client.y));
        }
        break;
      case SDL_WINDOWEVENT:
        if (HWND window = WindowFor(event.window.windowID)) {
          if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            QueueWindowMessage(window, WM_CLOSE, 0, 0);
          else if (event.window.event == SDL_WINDOWEVENT_ENTER)
            QueueWindowMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                               HTCLIENT | static_cast<LPARAM>(WM_MOUSEMOVE) << 16);
        }
        break;
      case SDL_QUIT:
        // The last window's close button, or SIGINT / SIGTERM: a close request to every window
        // (one already destroyed ignores it).
        for (auto& [id, window] : windows_) QueueWindowMessage(window, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  void TranslateKey(const SDL_KeyboardEvent& key) {
    HWND window = WindowFor(key.windowID);
    if (window == nullptr) window = FirstWindow();
    int code = VirtualKeyFor(key.keysym.sym, key.keysym.scancode);
    if (window == nullptr || code == 0) return;
    bool down = key.type == SDL_KEYDOWN;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    bool system = alt || IsSystemKey(code);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, the scan code, the Alt bit, the previous state and the transition bit.
    uint32_t bits = 1u | (static_cast<uint32_t>(key.keysym.scancode) & 0xFF) << 16;
    if (alt) bits |= 1u << 29;
    if (!down || key.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    QueueWindowMessage(window, message, static_cast<WPARAM>(code),
                       static_cast<LPARAM>(static_cast<int32_t>(bits)));
  }

  void TranslateButton(const SDL_MouseButtonEvent& button) {
    HWND window = WindowFor(button.windowID);
    if (window == nullptr) return;
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    if (button.button == SDL_BUTTON_LEFT)
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (button.button == SDL_BUTTON_RIGHT)
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
      return;
    Uint32 mask = SDL_BUTTON(button.button);
    buttons_ = down ? buttons_ | mask : buttons_ & ~mask;
    POINT client = WindowToClient(NativeWindow(window), button.x, button.y);
    QueueWindowMessage(window, message, ButtonFlags(buttons_), PointParam(client.x, client.y));
  }

  static WPARAM ButtonFlags(Uint32 buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    return flags;
  }

  HWND FirstWindow() {
    for (auto& [id, window] : windows_)
      if (!window->destroyed) return window;
    return nullptr;
  }

  // Animated cursors advance here, from the message pump, at their file's own rate.
  void AnimateCursor() {
    if (shown_ == nullptr || !shown_->file.Animated()) return;
    size_t step = CursorStepAt(shown_->file, Milliseconds() - animationStartMs_);
    if (step == shownStep_) return;
    shownStep_ = step;
    SDL_SetCursor(shown_->frames[shown_->file.sequence[step]]);
  }

  std::map<Uint32, HWND> windows_;
  // The buttons down as of the last translated button event (SDL's own state is already ahead).
  Uint32 buttons_ = 0;
  SdlCursor* shown_ = nullptr;
  size_t shownStep_ = 0;
  DWORD animationStartMs_ = 0;
};

}  // namespace

void UseSdlWindowBackend() {
  HandleHangUpAsTerminate();
  SelectWin32Backend(std::make_unique<SdlBackend>());
}
