// The window side of desktop full-screen (see NativeWindow.h): what a window looked like before
// it covered its display, kept per window, so that it can be given back.
#include <SDL2/SDL.h>

#include <map>

#include "platform/NativeWindow.h"

namespace {
struct Cover {
  SDL_Rect covered = {};   // the display bounds the window was given
  SDL_Rect windowed = {};  // its place and size before
  bool bordered = true;
};

// By SDL window id, which SDL never gives to a second window of the run.
std::map<Uint32, Cover>& Covers() {
  static std::map<Uint32, Cover> covers;
  return covers;
}
}  // namespace

void CoverDisplay(SDL_Window* window) {
  int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
  auto [entry, first] = Covers().try_emplace(SDL_GetWindowID(window));
  Cover& cover = entry->second;
  if (first) {
    SDL_GetWindowPosition(window, &cover.windowed.x, &cover.windowed.y);
    SDL_GetWindowSize(window, &cover.windowed.w, &cover.windowed.h);
    cover.bordered = !(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
  }
  cover.covered = bounds;
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_RaiseWindow(window);
}

void UncoverDisplay(SDL_Window* window) {
  auto found = Covers().find(SDL_GetWindowID(window));
  if (found == Covers().end()) return;
  const Cover cover = found->second;
  Covers().erase(found);
  SDL_Rect now;
  SDL_GetWindowPosition(window, &now.x, &now.y);
  SDL_GetWindowSize(window, &now.w, &now.h);
  bool untouched = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) &&
                   now.x == cover.covered.x && now.y == cover.covered.y &&
                   now.w == cover.covered.w && now.h == cover.covered.h;
  if (!untouched) return;
  SDL_SetWindowBordered(window, cover.bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowSize(window, cover.windowed.w, cover.windowed.h);
  SDL_SetWindowPosition(window, cover.windowed.x, cover.windowed.y);
}
