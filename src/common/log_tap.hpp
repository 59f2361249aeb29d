#pragma once
// Listening to a logger from outside: a test's capture, a diagnostic view.
//
// A logger's list of sinks is never changed once made, because the threads
// that log read it without a lock; taps are kept beside it, under a lock of
// their own that every line holds while it goes out. Loggers and their sinks
// are never freed, so a thread that still logs while the program exits (or
// a test ends) writes to a live logger.

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace tavolyn::log {

// Feeds `sink` every line that the logger of `target` writes while the tap
// lives (at the logger's own level). Once the destructor returns no thread
// writes to `sink` any more, so whatever the sink writes into may go right
// after, whichever threads still log.
class Tap {
 public:
  Tap(std::string_view target, spdlog::sink_ptr sink);
  ~Tap();
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;

  const std::shared_ptr<spdlog::logger>& logger() const { return logger_; }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::sink_ptr sink_;
};

}  // namespace tavolyn::log
