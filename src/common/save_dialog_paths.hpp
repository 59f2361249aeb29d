#pragma once
// The paths that this run's save dialogs handed to the front end, kept for a
// few minutes. A command that writes a file at a path the page names can ask
// whether the owner chose that path in a save dialog just now, rather than
// trusting whatever the page sends.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace tavolyn {

class SaveDialogPaths {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kLifetime{5};
  static constexpr std::size_t kCapacity = 32;  // the oldest go first beyond it

  explicit SaveDialogPaths(Clock::duration lifetime = kLifetime, std::function<Clock::time_point()> now = Clock::now);

  // A path that a save dialog has just returned.
  void remember(const std::filesystem::path& path);

  // True when a save dialog of this run returned `path` (compared after
  // lexical normalisation) no longer than the lifetime ago.
  bool was_chosen(const std::filesystem::path& path) const;

 private:
  struct Entry {
    std::string path;
    Clock::time_point at;
  };
  void drop_expired(Clock::time_point now) const;

  Clock::duration lifetime_;
  std::function<Clock::time_point()> now_;
  mutable std::mutex mutex_;
  mutable std::deque<Entry> entries_;  // oldest first; guarded by mutex_
};

}  // namespace tavolyn
