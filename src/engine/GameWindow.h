// The game's window, its procedure, its eleven cursors and the per-frame message pump.
#pragma once

#include "engine/MasterSystem.h"
#include "platform/win32/win32.h"

class GameWindow : public MasterSystem {
 public:
  GameWindow();
  // Key snapshot, then the message pump.
  void Update() override;

  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Shows the cursor of the game's gun charges (0 to 10); others leave it unchanged.
  static void UpdateCursor();

  HWND hwnd = nullptr;
  HINSTANCE hInstance = nullptr;
  HCURSOR cursors[11] = {};
};

extern GameWindow* gGameWindow;
