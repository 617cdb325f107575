// The window-system seam: the few operations of the desktop platform that the game calls, under
// the names and with the arguments the game was written against. Two backends serve it (see
// Win32Backend.h): SDL2 for the game, a scripted one for tests.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using LPCSTR = const char*;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
using HANDLE = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
  LONG left, top, right, bottom;
};

struct POINT {
  LONG x, y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// Messages the window procedure sees.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;

// Virtual-key codes used by the game (letters are their upper-case character codes).
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F10 = 0x79;

// Window and class styles.
constexpr UINT CS_CLASSDC = 0x0040;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr int SW_SHOWDEFAULT = 10;
constexpr int GWL_STYLE = -16;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT PM_REMOVE = 0x0001;

// Multimedia timer: milliseconds since the system started, wrapping at 2^32.
DWORD timeGetTime();
// Pauses the calling thread for about the given number of milliseconds.
void Sleep(DWORD milliseconds);

// The program's own instance handle when given null.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// Registers a window class; returns a non-zero atom on success.
WORD RegisterClassExA(const WNDCLASSEXA* windowClass);
// Creates a window of a registered class; its procedure gets WM_NCCREATE/WM_CREATE at once.
// CW_USEDEFAULT puts the outer corner at (100, 100); a real window is kept on the desktop as
// SetWindowPos keeps it.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Shows the window; its procedure is called at once on this thread.
BOOL ShowWindow(HWND window, int showCommand);
// Widens a client rectangle to the outer rectangle of a window of that style.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu);
// The desktop's window handle, used as a parent.
HWND GetDesktopWindow();

// Takes the next queued message (any window with null, PM_REMOVE); FALSE when none is queued.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Key translation; the game's procedure reads key-down and key-up messages only.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure of the message's window; returns its result.
LRESULT DispatchMessageA(const MSG* message);
// The default handling of a message: WM_CLOSE destroys the window (WM_DESTROY follows at once);
// WM_SETCURSOR shows the class cursor until the program has set a cursor of its own.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT.
void PostQuitMessage(int exitCode);

// Loads a ".cur" or animated ".ani" cursor file; null when it cannot be loaded.
HCURSOR LoadCursorFromFileA(LPCSTR fileName);
// Shows the cursor over the window (null: the system's default arrow); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor position in screen coordinates.
BOOL GetCursorPos(POINT* point);
// Turns a screen point into whole client pixels of the window's 800 by 600 area.
BOOL ScreenToClient(HWND window, POINT* point);

// Sets a window long (GWL_STYLE); the procedure sees the style change at once. Returns the old
// value.
LONG SetWindowLongA(HWND window, int index, LONG value);
// Moves and sizes the window (outer size); the procedure sees the change at once. A real window
// that would run off the desktop's work area there moves just enough to fit (WindowPlacement.h).
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// Registers a font file whose face can then be named when a font is made; returns the number of
// faces added (0 when the file cannot be read).
int AddFontResourceA(LPCSTR fileName);
// The font file registered last, or null; the graphics layer's font falls back to it when the
// face it is asked for is not installed.
const char* LastRegisteredFontFile();

// The event hook of the tweak-bar library that the window procedure offers every message first.
// The game never initialises that library, so no message is ever handled by it.
int TwEventWin(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
