/*
 * Reads X server state back for tests over a connection of its own, opened with the probe and
 * closed with it. Without a connection the cursor comes back as the default, empty one.
 */
#include "XServerProbe.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

XServerProbe::XServerProbe() : display_(XOpenDisplay(nullptr)) {}

XServerProbe::~XServerProbe() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

ShownCursor XServerProbe::Cursor() {
  ShownCursor shown;
  if (display_ == nullptr) return shown;
  if (XFixesCursorImage* image = XFixesGetCursorImage(static_cast<Display*>(display_))) {
    shown.width = image->width;
    shown.height = image->height;
    shown.hotX = image->xhot;
    shown.hotY = image->yhot;
    shown.pixels.assign(image->pixels, image->pixels + image->width * image->height);
    XFree(image);
  }
  return shown;
}

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version before filling the struct, so it has to be set first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return 0;
  return info.info.x11.window;
}
