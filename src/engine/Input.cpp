/*
 * Keeps the input state that the other systems read, sampling the mouse each frame and comparing
 * the two key tables to find fresh presses.
 */
#include "engine/Input.h"

#include <cstring>

#include "engine/GameWindow.h"
#include "platform/win32/win32.h"

Input* gInput = nullptr;

Input::Input() {
  gInput = this;
  std::memset(keys, 0, sizeof keys);
  std::memset(prevKeys, 0, sizeof prevKeys);
}

void Input::Update() {
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(gGameWindow->hwnd, &point);
  auto x = static_cast<float>(point.x);
  auto y = static_cast<float>(point.y);
  // Taken before the stored position is overwritten; the first movement is measured from (0, 0).
  mouseDX = x - mouseX;
  mouseDY = y - mouseY;
  mouseX = x;
  mouseY = y;
}

bool KeyTriggered(int key) {
  return gInput->keys[key] != 0 && gInput->prevKeys[key] == 0;
}
