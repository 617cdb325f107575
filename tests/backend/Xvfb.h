// A private X server for the backend tests that need a real window system: Xvfb on a display
// number it picks itself (-displayfd), 1280 by 1024, started once per process and stopped at
// exit; DISPLAY points at it from then on.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Starts the server on the first call; false when Xvfb cannot be started (not installed, or it
// failed), and the test should skip.
inline bool StartXServer() {
  static int display = -1;
  static pid_t server = -1;
  if (display >= 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  server = fork();
  if (server == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, even one that crashes
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (server < 0) {
    close(fds[0]);
    return false;
  }
  // The server writes its display number and a newline once it accepts clients.
  char buffer[32] = {};
  size_t got = 0;
  while (got < sizeof buffer - 1 && std::strchr(buffer, '\n') == nullptr) {
    ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  if (std::strchr(buffer, '\n') == nullptr) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    server = -1;
    return false;
  }
  display = std::atoi(buffer);
  std::string name = ":" + std::to_string(display);
  setenv("DISPLAY", name.c_str(), 1);
  std::atexit([] {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  });
  return true;
}
