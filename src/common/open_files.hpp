#pragma once
// The process's limit of open files. Many systems start a program with a
// soft limit of 1,024 under a much higher hard one; the till holds database
// files, the browser host's sockets and every LAN client's connection, so
// the program raises its soft limit to the hard one once, at its start.

#include <cstdint>

namespace tavolyn {

// Raises the soft RLIMIT_NOFILE to the hard limit (when the system refuses,
// the limit stays as it was). Returns the soft limit now in force.
std::uint64_t raise_open_file_limit();

}  // namespace tavolyn
