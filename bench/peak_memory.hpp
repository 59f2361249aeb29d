#pragma once
// How much memory a piece of work adds to the process at its peak (Linux):
// the high-water mark of the resident set, reset before the work.

#include <fstream>
#include <string>

namespace tavolyn::bench {

// The process's resident memory and its high-water mark since the last
// reset, in kB (Linux).
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}
inline long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Peak memory that `work` adds above what the process holds before it.
template <class Work>
double added_peak_mb(Work work) {
  reset_peak();
  const long before = rss_kb();
  work();
  return static_cast<double>(peak_kb() - before) / 1024.0;
}

}  // namespace tavolyn::bench
