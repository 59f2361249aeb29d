#include "lib/relaunch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tavolyn::app {

Status relaunch_self(char** argv) {
  // /proc/self/exe is the executable that is running, even when argv[0] was
  // a bare name looked up in PATH or a path relative to another folder.
  ::execv("/proc/self/exe", argv);
  return err(std::string("cannot start the program again: ") + std::strerror(errno));
}

}  // namespace tavolyn::app
