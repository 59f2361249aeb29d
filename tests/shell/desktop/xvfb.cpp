/*
 * Starts an Xvfb child process on a display number that looks free, and ends it again with the
 * object. The constructor waits for the server's socket before it sets pid_ and DISPLAY, so
 * windows may be opened as soon as running() is true; without the Xvfb binary it returns early and
 * running() stays false.
 */
#include "xvfb.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tavolyn::testing {

Xvfb::Xvfb(const std::string& screen) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  // The process id spreads the starting point, so test programs running side by side seldom try
  // the same number: id 1234 starts at 90 + 234 = 324, then tries 331.
  for (int n = 90 + static_cast<int>(getpid() % 500); n < 1200; n += 7) {
    if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    std::string display = ":" + std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
      execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once its socket exists.
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    // At most 100 waits of 50 ms, about five seconds for each number.
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(socket)) {
        pid_ = pid;
        display_ = display;
        setenv("DISPLAY", display.c_str(), 1);
        // GTK would otherwise prefer a Wayland session over DISPLAY.
        unsetenv("WAYLAND_DISPLAY");
        return;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the race for this number
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace tavolyn::testing
