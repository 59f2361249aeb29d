#pragma once
// Consecutive wrong manager PINs, counted per source (this terminal's own
// window, or a network client by its address), in memory: after five in a row
// the source is refused for 60 s, twice as long at each further failure, at
// most 15 minutes; a right PIN clears the count; a restart clears every
// count. An attempt counts as it begins, so that checks made side by side can
// never get more tries than the limit.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"

namespace tavolyn::commands {

class AttemptLimiter {
 public:
  using TimePoint = SystemTime;  // the commands' clock (Services::now)

  // This terminal's own window, as a source.
  static constexpr std::string_view kThisTerminal{};

  // Refuses with "Too many incorrect PIN attempts. Try again in N seconds."
  // while the source is held back; otherwise counts the attempt.
  Status begin(std::string_view source, TimePoint now);
  // A right PIN: the source starts afresh.
  void succeeded(std::string_view source);

 private:
  struct Entry {
    int failures = 0;
    TimePoint blocked_until{};
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;  // guarded by mutex_
};

}  // namespace tavolyn::commands
