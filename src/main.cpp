// The game's process: the real platform backends, then the game's own entry point. Content is
// read relative to the working directory (the data folder).
#include "engine/Startup.h"
#include "platform/Backends.h"

int main() {
  UseRealBackends();
  return WinMain(nullptr, nullptr, nullptr, 0);
}
