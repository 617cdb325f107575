// Stand-in for the scripted window backend of branch foundation: the window record as tests read
// it (the same fields as the foundation's), until that backend lands.
#pragma once

#include <string>

#include "platform/win32/win32.h"

struct HWND__ {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  RECT outer = {};
  bool visible = false;
  bool destroyed = false;
  HCURSOR classCursor = nullptr;
};
