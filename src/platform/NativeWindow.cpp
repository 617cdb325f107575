/*
 * Keeps one process-wide map from window handles to SDL windows, without owning them; registering
 * a handle again replaces its entry.
 */
#include "platform/NativeWindow.h"

#include <map>

namespace {
std::map<HWND, SDL_Window*>& Registry() {
  static std::map<HWND, SDL_Window*> registry;
  return registry;
}
}  // namespace

void RegisterNativeWindow(HWND window, SDL_Window* native) {
  if (native == nullptr)
    Registry().erase(window);
  else
    Registry()[window] = native;
}

SDL_Window* NativeWindow(HWND window) {
  auto found = Registry().find(window);
  return found == Registry().end() ? nullptr : found->second;
}
