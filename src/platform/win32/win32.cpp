// What every window backend shares: window classes, window records, the message queue, the
// window procedure calls that the platform makes at once, frame metrics, cursor files and the
// font registry. The backend serves the native window, events, cursor images, pointer and clock.
#include "platform/win32/win32.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fatal.h"
#include "platform/Path.h"
#include "platform/Report.h"
#include "platform/win32/Win32Backend.h"

namespace {

// Where CW_USEDEFAULT puts a window (outer top-left corner, screen pixels).
constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;

// Handles are plain pointers into this state: a window handle is the address of its list element,
// a cursor handle that of an object owned by cursors. Queued messages hold such handles too and
// may outlive their window, so the window is checked again at dispatch.
struct Registry {
  std::unique_ptr<Win32Backend> backend;
  std::map<std::string, WNDCLASSEXA> classes;
  std::list<HWND__> windows;  // a list keeps the handles (addresses) stable
  // Kept outside windows, so IsLiveWindow is false for it and the window calls refuse it.
  HWND__ desktop;
  std::deque<MSG> queue;
  std::vector<std::unique_ptr<HCURSOR__>> cursors;
  HCURSOR current = nullptr;
  // Set by the first SetCursor, even one with null; from then on WM_SETCURSOR no longer brings
  // back the class cursor.
  bool programSetCursor = false;
  std::string lastFont;
};

// Never destroyed: windows, cursors and the backend stay valid until the process ends, and the
// exit does not depend on the order in which static objects of other layers go away.
Registry& State() {
  static Registry* registry = new Registry();
  return *registry;
}

Win32Backend& Backend() {
  Registry& state = State();
  if (!state.backend) FatalError("no window backend was selected");
  return *state.backend;
}

// Only its address matters: it is the non-null module handle that GetModuleHandleA gives out.
const char kModuleTag = 0;

// Compares addresses without reading through the handle, so an unknown pointer is simply refused.
// Destroyed windows keep their record, which stops a later window from taking over an old handle's
// address.
bool IsLiveWindow(HWND window) {
  if (window == nullptr) return false;
  for (HWND__& record : State().windows)
    if (&record == window) return !record.destroyed;
  return false;
}

// Calls the procedure directly, past the queue, so its effects are complete on return. The window
// must not be null.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window->procedure(window, message, wParam, lParam);
}

void Destroy(HWND window) {
  if (window->destroyed) return;
  // Marked before WM_DESTROY goes out, so that calls the procedure makes on this handle meanwhile
  // find it dead, and a nested Destroy returns at once.
  window->destroyed = true;
  window->visible = false;
  Backend().DestroyNative(window);
  Send(window, WM_DESTROY, 0, 0);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

void SelectWin32Backend(std::unique_ptr<Win32Backend> backend) {
  Registry& state = State();
  // Cursors are released while the backend that made them still exists. After this call all
  // earlier window and cursor handles are invalid.
  state.cursors.clear();
  state.backend = std::move(backend);
  state.classes.clear();
  state.windows.clear();
  state.queue.clear();
  state.current = nullptr;
  state.programSetCursor = false;
  state.lastFont.clear();
}

// Time and pointer position stay zero here; PeekMessageA fills them in when the message is read.
void QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  State().queue.push_back(msg);
}

RECT FrameForStyle(DWORD style) {
  // Any one bit of the two masks gives the full frame: left 8, top 31, right 8, bottom 8.
  if (style & (WS_CAPTION | WS_THICKFRAME)) return {8, 31, 8, 8};
  return {0, 0, 0, 0};
}

DWORD timeGetTime() {
  return Backend().Milliseconds();
}

void Sleep(DWORD milliseconds) {
  Backend().Pause(milliseconds);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName != nullptr) return nullptr;
  return reinterpret_cast<HMODULE>(const_cast<char*>(&kModuleTag));
}

WORD RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      windowClass->lpfnWndProc == nullptr)
    return 0;
  auto& classes = State().classes;
  // A name already taken keeps its first class and the call answers 0. Otherwise the result is the
  // number of classes so far, so the first gets 1.
  if (!classes.emplace(windowClass->lpszClassName, *windowClass).second) return 0;
  return static_cast<WORD>(classes.size());
}

// The procedure receives WM_NCCREATE, WM_CREATE and, for a visible style, WM_SHOWWINDOW before
// this returns, so it cannot rely on a handle the caller stores from the result. The extended
// style, parent, menu, instance and param have no effect.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  Registry& state = State();
  if (className == nullptr) return nullptr;
  auto found = state.classes.find(className);
  if (found == state.classes.end()) return nullptr;

  // The default in x decides for both coordinates; y is then ignored.
  if (x == CW_USEDEFAULT) {
    x = kDefaultX;
    y = kDefaultY;
  }
  // Sized so that the client area is 800 by 600: with a frame the rectangle becomes (-8, -31, 808,
  // 608), which makes the window 816 by 639. The height passed in is ignored.
  if (width == CW_USEDEFAULT) {
    RECT rect = {0, 0, 800, 600};
    AdjustWindowRect(&rect, style, FALSE);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }

  HWND__& window = state.windows.emplace_back();
  window.procedure = found->second.lpfnWndProc;
  window.className = className;
  window.title = title != nullptr ? title : "";
  window.style = style;
  window.outer = {x, y, x + width, y + height};
  window.classCursor = found->second.hCursor;
  if (!Backend().CreateNative(&window)) {
    // The new record is the last one, so this takes back just this window, before its procedure
    // has been called from here.
    state.windows.pop_back();
    return nullptr;
  }
  // As on the desktop platform, the procedure's answers to these two are not needed here.
  Send(&window, WM_NCCREATE, 0, 0);
  Send(&window, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(&window, SW_SHOWDEFAULT);
  return &window;
}

// The result is whether the window was visible before, not whether the call worked. A call that
// changes nothing sends no message.
BOOL ShowWindow(HWND window, int showCommand) {
  if (!IsLiveWindow(window)) return FALSE;
  bool wasVisible = window->visible;
  bool show = showCommand != 0;  // 0 is the hide command
  if (show != wasVisible) {
    // The procedure is told while visible still has its old value; the native update has to follow
    // the change because the backend reads that field.
    Send(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    window->visible = show;
    Backend().UpdateNative(window);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu) {
  if (rect == nullptr) return FALSE;
  RECT frame = FrameForStyle(style);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return TRUE;
}

HWND GetDesktopWindow() {
  return &State().desktop;
}

// The backend is polled only when the queue is empty, so events already translated are used up
// first. A filter of 0 to 0 lets every message through, and a window filter passes over messages
// without a window, such as WM_QUIT.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  Registry& state = State();
  if (state.queue.empty()) Backend().PollEvents();
  for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
    if (window != nullptr && it->hwnd != window) continue;
    if ((filterMin != 0 || filterMax != 0) && (it->message < filterMin || it->message > filterMax))
      continue;
    *message = *it;
    // Time and position are those of the reading, not of the queueing. On the scripted backend
    // this also moves the fake clock on by its read step.
    message->time = timeGetTime();
    GetCursorPos(&message->pt);
    // Erasing invalidates the iterator, so the loop must end here. Without PM_REMOVE the same
    // message is found again by the next call.
    if (removeFlags & PM_REMOVE) state.queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* message) {
  // The game reads key-down and key-up messages only, so no character messages are made.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
  // Drops WM_QUIT, which has no window, and messages whose window was destroyed after they were
  // queued.
  if (message == nullptr || !IsLiveWindow(message->hwnd)) return 0;
  return Send(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window)) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      // WM_DESTROY reaches the procedure inside this call, before DefWindowProcA returns.
      Destroy(window);
      return 0;
    case WM_SETCURSOR:
      // The class cursor shows until the program sets one of its own. (The desktop platform
      // would put it back on every move, undoing the program's choice until its next SetCursor.)
      if (!State().programSetCursor && window->classCursor != nullptr) {
        // Done without SetCursor, which would set programSetCursor and so end the class cursor's
        // turn.
        State().current = window->classCursor;
        Backend().ShowCursor(window->classCursor);
        return TRUE;
      }
      return FALSE;
    default:
      return 0;
  }
}

void PostQuitMessage(int exitCode) {
  // Joins the end of the queue, so messages already waiting are read before it.
  QueueWindowMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

HCURSOR LoadCursorFromFileA(LPCSTR fileName) {
  if (fileName == nullptr) return nullptr;
  std::string path = GamePath(fileName);
  std::vector<uint8_t> bytes;
  CursorFile file;
  if (!ReadFile(path, &bytes)) {
    ReportOnce("tessivane: cannot read the cursor file " + path);
    return nullptr;
  }
  if (!ParseCursorFile(bytes, &file)) {
    ReportOnce("tessivane: " + path + " is not a cursor file");
    return nullptr;
  }
  std::unique_ptr<HCURSOR__> cursor = Backend().MakeCursor(file);
  if (!cursor) {
    ReportOnce("tessivane: cannot make a cursor from " + path);
    return nullptr;
  }
  // The name as the caller gave it, not the resolved path.
  cursor->file = fileName;
  // The registry owns the cursor until another backend is selected. Growth of the vector moves the
  // owning pointers, not the cursors, so handles stay valid.
  State().cursors.push_back(std::move(cursor));
  return State().cursors.back().get();
}

// Null is a choice too: it counts as the program's own cursor and is passed to the backend if
// another one was current.
HCURSOR SetCursor(HCURSOR cursor) {
  Registry& state = State();
  HCURSOR previous = state.current;
  state.programSetCursor = true;
  // Setting the shown cursor again must not restart its animation.
  if (cursor != previous) {
    state.current = cursor;
    Backend().ShowCursor(cursor);
  }
  return previous;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = Backend().CursorScreenPosition();
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (point == nullptr || !IsLiveWindow(window)) return FALSE;
  *point = Backend().ScreenToClientArea(window, *point);
  return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  // Only the style can be set. The 0 for a refused call looks the same as a previous style of 0.
  if (!IsLiveWindow(window) || index != GWL_STYLE) return 0;
  LONG previous = static_cast<LONG>(window->style);
  // The outer rectangle stays, so a changed frame changes the client area: a framed 816 by 639
  // window made frameless has a client area of 816 by 639 until SetWindowPos.
  window->style = static_cast<DWORD>(value);
  Backend().UpdateNative(window);
  Send(window, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), 0);
  return previous;
}

// The rectangle is the outer one, frame included, and applies whatever the flags; insertAfter is
// ignored. Position and visibility are both stored before UpdateNative, so one native update
// carries them, and WM_WINDOWPOSCHANGED follows when it is done.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!IsLiveWindow(window)) return FALSE;
  window->outer = {x, y, x + width, y + height};
  if ((flags & SWP_SHOWWINDOW) && !window->visible) {
    Send(window, WM_SHOWWINDOW, TRUE, 0);
    window->visible = true;
  }
  Backend().UpdateNative(window);
  Send(window, WM_WINDOWPOSCHANGED, 0, 0);
  return TRUE;
}

// Checks only that the file opens, not that it holds a font. A failure leaves the font registered
// before in place.
int AddFontResourceA(LPCSTR fileName) {
  if (fileName == nullptr) return 0;
  std::string path = GamePath(fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  State().lastFont = path;
  return 1;
}

// The pointer is into lastFont, so it holds only until the next successful AddFontResourceA or a
// change of backend.
const char* LastRegisteredFontFile() {
  const std::string& font = State().lastFont;
  return font.empty() ? nullptr : font.c_str();
}

// Claims no message: the answer is 0 for each one.
int TwEventWin(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return 0;
}
