#pragma once
// The run's long-lived loops that sleep for seconds to hours (the scheduled
// backup, the cloud pushes, the platforms' event processor): each on a thread of its own, for they block
// through a copy or a request, and each owned by the run that started it,
// so that a restart of the program's services ends them instead of leaving
// one more behind, and the program never exits with one still writing.
//
// A loop runs once: starting one under a name that still runs does nothing.
// stop() wakes every wait and joins every thread; nothing starts afterwards.
// Thread safety: any thread but the loops' own may call either.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tavolyn::app {

class BackgroundLoops {
 public:
  // Waits the period; false once the loops are to end.
  using Wait = std::function<bool(std::chrono::milliseconds)>;

  BackgroundLoops() = default;
  ~BackgroundLoops() { stop(); }
  BackgroundLoops(const BackgroundLoops&) = delete;
  BackgroundLoops& operator=(const BackgroundLoops&) = delete;

  // False when a loop of `name` still runs or the loops were stopped.
  bool start(const std::string& name, std::function<void(const Wait&)> body) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    if (auto found = loops_.find(name); found != loops_.end()) {
      if (!found->second.done) return false;
      found->second.thread.join();
      loops_.erase(found);
    }
    auto& loop = loops_[name];
    loop.thread = std::thread([this, &loop, body = std::move(body)] {
      body([this](std::chrono::milliseconds period) { return wait(period); });
      std::lock_guard done(mutex_);
      loop.done = true;
    });
    return true;
  }

  void stop() {
    std::lock_guard stopping(stop_mutex_);
    std::map<std::string, Loop> loops;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      wake_.notify_all();
    }
    // Joined outside the lock, which a loop takes once more as it ends;
    // `loops_` is not touched again once stopped_ is set.
    for (auto& [name, loop] : loops_) loop.thread.join();
    std::lock_guard lock(mutex_);
    loops_.swap(loops);
  }

  // The loops whose threads have not ended.
  std::size_t running() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [name, loop] : loops_) n += loop.done ? 0 : 1;
    return n;
  }

 private:
  struct Loop {
    std::thread thread;
    bool done = false;  // guarded by mutex_
  };
  bool wait(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, period, [this] { return stopped_; });
  }

  std::mutex stop_mutex_;  // one stop at a time
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;            // guarded by mutex_
  std::map<std::string, Loop> loops_;  // guarded by mutex_ until stopped
};

}  // namespace tavolyn::app
