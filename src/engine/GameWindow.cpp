/*
 * Creates the window and turns its messages into the shared key table. Each frame Update copies
 * the current keys over the previous ones, then dispatches the waiting messages to WindowProc,
 * which sets or clears entries in gInput->keys. A key that goes down during the pump therefore
 * differs from the snapshot, which is the difference KeyTriggered tests.
 */
#include "engine/GameWindow.h"

#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Input.h"
#include "game/Game.h"

GameWindow* gGameWindow = nullptr;

namespace {

constexpr int kCursorCount = 11;

// The cursor of the game's gun charges (0 to 10); more charges leave the cursor as it is.
void SetCursorForCharges() {
  // The window is created before the Game, so a cursor message can arrive while there are no
  // charges to read.
  if (gGame == nullptr) return;
  int charges = gGame->gunCharges;
  if (charges >= 0 && charges < kCursorCount) SetCursor(gGameWindow->cursors[charges]);
}

void SnapshotKeys() {
  std::memcpy(gInput->prevKeys, gInput->keys, sizeof gInput->keys);
}

}  // namespace

GameWindow::GameWindow() {
  gGameWindow = this;

  cursors[0] = LoadCursorFromFileA("Cursors\\star_cursor.ani");
  // Slot n takes the file numbered n, so slot 1 loads star_cursor_static1.cur; slot 0 holds the
  // animated cursor.
  for (int n = 1; n < kCursorCount; ++n) {
    std::string file = "Cursors\\star_cursor_static" + std::to_string(n) + ".cur";
    cursors[n] = LoadCursorFromFileA(file.c_str());
  }

  hInstance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_CLASSDC;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = hInstance;
  windowClass.hCursor = cursors[0];
  windowClass.lpszClassName = "Tessivane";
  RegisterClassExA(&windowClass);

  RECT rect = {0, 0, 800, 600};
  // Grows the rectangle by the frame and caption, so that the client area, not the whole window,
  // is 800 by 600. Left and top become negative, hence the subtractions for width and height
  // below.
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  hwnd = CreateWindowExA(0, "Tessivane", "Tessivane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                         GetDesktopWindow(), nullptr, hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWDEFAULT);
}

void GameWindow::Update() {
  // Must come before the pump: a snapshot taken afterwards would already hold this frame's
  // presses, and KeyTriggered would miss them.
  SnapshotKeys();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

LRESULT GameWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // AntTweakBar sees each message first; one that it handles goes no further and leaves the key
  // table unchanged.
  if (TwEventWin(hwnd, message, wParam, lParam)) return 0;

  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      // The pump in Update does not look for WM_QUIT, so this state is what ends the frame loop.
      gGameState = kStateQuit;
      return 0;
    case WM_SETCURSOR:
      SetCursorForCharges();
      break;
    // Virtual-key codes are below 256; anything else would write outside the table.
    case WM_KEYDOWN:
      if (wParam < sizeof gInput->keys) gInput->keys[wParam] = 1;
      break;
    case WM_KEYUP:
      if (wParam < sizeof gInput->keys) gInput->keys[wParam] = 0;
      break;
    case WM_LBUTTONDOWN:
      // Keys that went down earlier in the same pump count as held from here on, while the button
      // set next counts as new.
      SnapshotKeys();
      gInput->keys[VK_LBUTTON] = 1;
      break;
    case WM_RBUTTONDOWN:
      SnapshotKeys();
      gInput->keys[VK_RBUTTON] = 1;
      break;
    case WM_LBUTTONUP:
      gInput->keys[VK_LBUTTON] = 0;
      break;
    case WM_RBUTTONUP:
      gInput->keys[VK_RBUTTON] = 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void GameWindow::UpdateCursor() {
  SetCursorForCharges();
}
