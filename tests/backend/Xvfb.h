// A private X server for one test: Xvfb on a display number it picks itself (-displayfd), with
// DISPLAY pointing at it while the object lives. Tests skip when Xvfb is not installed.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

class Xvfb {
 public:
  static bool Installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

  // Starts the server, with any further options; Display() is empty when it could not be started.
  explicit Xvfb(const char* screen = "1280x1024x24", std::vector<std::string> options = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, even one that crashes
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      std::vector<std::string> words = {"Xvfb", "-displayfd", fd,          "-screen",
                                        "0",    screen,       "-nolisten", "tcp"};
      words.insert(words.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and a newline once it accepts clients.
    std::string number;
    char c;
    for (;;) {
      ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (pid_ < 0 || number.empty()) return;
    display_ = ":" + number;
    previous_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.c_str(), 1);
  }

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!display_.empty()) setenv("DISPLAY", previous_.c_str(), 1);
  }

  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string previous_;
};
