/*
 * Queries the pointer against the root window of the display's default screen, which makes the
 * result screen pixels, not window pixels.
 */
#include "platform/win32/sdl/SdlPointer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

bool X11PointerPosition(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the version.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  ::Window root, child;
  int windowX, windowY;
  unsigned int buttons;
  return XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root,
                       &child, x, y, &windowX, &windowY, &buttons) != 0;
}
