// Stand-ins for branch foundation (window backends, entry point, game state) until it lands: a
// scripted window with a fake clock that Sleep advances.
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Startup.h"
#include "platform/Path.h"
#include "platform/win32/Win32Backend.h"
#include "stubs/d3d-recording/ScriptedWindowStandIn.h"

int gGameState = 0;

namespace {
DWORD gClock = 0;
std::map<std::string, WNDCLASSEXA> gClasses;
// Owns the windows. The handles given out are plain pointers to these records, which stay put when
// the vector grows because it moves only the owning pointers.
std::vector<std::unique_ptr<HWND__>> gWindows;
HWND__ gDesktop;
std::string gLastFont;
}  // namespace

void UseSdlWindowBackend() {}
void UseScriptedWindowBackend() {}

int WinMain(HINSTANCE, HINSTANCE, char*, int) { return 0; }

// Repeated reads give the same value until Sleep is called, so a loop that polls this without
// sleeping makes no progress.
DWORD timeGetTime() { return gClock; }
void Sleep(DWORD milliseconds) { gClock += milliseconds; }
HMODULE GetModuleHandleA(LPCSTR) { return nullptr; }

WORD RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr) return 0;
  gClasses[windowClass->lpszClassName] = *windowClass;
  // The result is the number of classes known: 1 for the first, and unchanged when a name is
  // registered again, which replaces its record.
  return static_cast<WORD>(gClasses.size());
}

// The class must be registered first, otherwise the result is null. The procedure is copied into
// the window here but not called, so creation sends it no messages.
HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
  auto found = gClasses.find(className != nullptr ? className : "");
  if (found == gClasses.end()) return nullptr;
  auto window = std::make_unique<HWND__>();
  window->procedure = found->second.lpfnWndProc;
  window->className = className;
  window->title = title != nullptr ? title : "";
  window->style = style;
  // The record keeps edges, not a size: 800 x 600 at (100, 50) is stored as {100, 50, 900, 650}.
  window->outer = {x, y, x + width, y + height};
  gWindows.push_back(std::move(window));
  return gWindows.back().get();
}

BOOL ShowWindow(HWND window, int) {
  if (window == nullptr) return FALSE;
  window->visible = true;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
  if (rect == nullptr) return FALSE;
  // One bit of either style is enough for the frame to be added: {0, 0, 800, 600} becomes {-8,
  // -31, 808, 608}, an outer size of 816 x 639. Other styles leave the rectangle as it is.
  if (style & (WS_CAPTION | WS_THICKFRAME)) {
    rect->left -= 8;
    rect->top -= 31;
    rect->right += 8;
    rect->bottom += 8;
  }
  return TRUE;
}

HWND GetDesktopWindow() { return &gDesktop; }
BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL TranslateMessage(const MSG*) { return TRUE; }
LRESULT DispatchMessageA(const MSG*) { return 0; }
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
void PostQuitMessage(int) {}
HCURSOR LoadCursorFromFileA(LPCSTR) { return nullptr; }
HCURSOR SetCursor(HCURSOR) { return nullptr; }
BOOL GetCursorPos(POINT* point) {
  if (point != nullptr) *point = {0, 0};
  return TRUE;
}
BOOL ScreenToClient(HWND, POINT*) { return TRUE; }

LONG SetWindowLongA(HWND window, int index, LONG value) {
  if (window == nullptr || index != GWL_STYLE) return 0;
  LONG old = static_cast<LONG>(window->style);
  window->style = static_cast<DWORD>(value);
  return old;
}

// Position and size are applied whatever the flags say; the one flag looked at can show the window
// but none hides it.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  if (window == nullptr) return FALSE;
  window->outer = {x, y, x + width, y + height};
  if (flags & SWP_SHOWWINDOW) window->visible = true;
  return TRUE;
}

int AddFontResourceA(LPCSTR fileName) {
  // Opening the file is the whole test, its content is not read; a failure keeps the font recorded
  // earlier.
  if (fileName == nullptr || !std::ifstream(GamePath(fileName))) return 0;
  gLastFont = GamePath(fileName);
  return 1;
}

// The pointer refers to gLastFont's own storage, so use it before the next successful
// AddFontResourceA.
const char* LastRegisteredFontFile() { return gLastFont.empty() ? nullptr : gLastFont.c_str(); }

int TwEventWin(HWND, UINT, WPARAM, LPARAM) { return 0; }
