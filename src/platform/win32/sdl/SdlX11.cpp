/*
 * Asks the X server things over the connection of an SDL window, and over one of its own to
 * explain a failed start. Lost windows are found in two stages: the error handler raises a
 * process-wide flag, and X11WindowGone queries the server about a window only while that flag is
 * up. ForgetX11WindowErrors lowers it once the round over the windows is done.
 */
#include "platform/win32/sdl/SdlX11.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdlib>

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window != nullptr && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

bool gWindowErrorSeen = false;
int (*gPreviousHandler)(Display*, XErrorEvent*) = nullptr;
bool gInstalled = false;

// Xlib forbids requests to the display from within an error handler, so this only raises the flag;
// other errors go on to the handler that was installed before.
int NoteWindowErrors(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    gWindowErrorSeen = true;
    return 0;
  }
  return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}

}  // namespace

bool X11PointerPosition(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return false;
  ::Window root, child;
  int windowX, windowY;
  unsigned int buttons;
  return XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root,
                       &child, x, y, &windowX, &windowY, &buttons) != 0;
}

void ForgiveX11WindowErrors() {
  // A second installation would make NoteWindowErrors its own previous handler, and any other
  // error would then recurse without end.
  if (gInstalled) return;
  gInstalled = true;
  gPreviousHandler = XSetErrorHandler(NoteWindowErrors);
}

bool X11WindowGone(SDL_Window* window) {
  SDL_SysWMinfo info;
  // Testing the flag first spares the round trips to the server in the usual case.
  if (!gWindowErrorSeen || !X11Info(window, &info)) return false;
  XWindowAttributes attributes;
  XSync(info.info.x11.display, False);
  // For a lost window this query raises BadWindow itself, which NoteWindowErrors absorbs, raising
  // the flag again; the zero status is the answer.
  bool exists = XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
  XSync(info.info.x11.display, False);
  return !exists;
}

void ForgetX11WindowErrors() {
  gWindowErrorSeen = false;
}

std::string WhyNoWindowOnDisplay(const std::string& sdlReason) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "no display found (is DISPLAY set?)";
  const std::string display = std::string("the X display \"") + name + "\"";
  // A separate connection, since SDL may have failed before it had one.
  Display* connection = XOpenDisplay(name);
  if (connection == nullptr)
    return display + " refuses the connection (no X server there, or one that does not let " +
           "this user in)";
  int opcode, event, error;
  bool glx = XQueryExtension(connection, "GLX", &opcode, &event, &error);
  XCloseDisplay(connection);
  if (!glx) return display + " has no GLX, so no OpenGL to draw with";
  return display + (sdlReason.empty() ? " cannot be used" : ": " + sdlReason);
}
