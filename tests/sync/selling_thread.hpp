#pragma once
// A till selling from a thread of its own until stopped, for the road tests
// whose tills sell on through what they test (a restore, a lost primary):
// the ids of what it sold, in order. The thread ends with the object.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavolyn::sync::testing {

class SellingThread {
 public:
  // `sell_one(n)` makes the n-th sale (from 0) and answers its id; an empty
  // one ends the selling. At most one sale begins every `pace`.
  explicit SellingThread(std::function<std::string(int)> sell_one, std::chrono::milliseconds pace = {})
      : sell_one_(std::move(sell_one)), pace_(pace), thread_([this] { run(); }) {}
  ~SellingThread() { stop(); }
  SellingThread(const SellingThread&) = delete;
  SellingThread& operator=(const SellingThread&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return sold_.size();
  }
  std::vector<std::string> sold() {
    std::lock_guard lock(mutex_);
    return sold_;
  }

 private:
  void run() {
    for (int n = 0; !stop_; ++n) {
      const auto began = std::chrono::steady_clock::now();
      const std::string id = sell_one_(n);
      if (id.empty()) return;
      {
        std::lock_guard lock(mutex_);
        sold_.push_back(id);
      }
      if (pace_.count() > 0) std::this_thread::sleep_until(began + pace_);
    }
  }

  std::function<std::string(int)> sell_one_;
  std::chrono::milliseconds pace_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> sold_;
  std::thread thread_;  // last: it starts once every member above is made
};

}  // namespace tavolyn::sync::testing
