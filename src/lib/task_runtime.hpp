#pragma once
// The asynchronous runtime: one io_context run by a pool of threads. It keeps
// running while idle until stop(), which ends it and joins the pool.

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace tavolyn::app {

class TaskRuntime {
 public:
  TaskRuntime() : work_(io_.get_executor()) {}
  ~TaskRuntime() { stop(); }
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // One thread per core, at least two and at most eight.
  static unsigned default_threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

  boost::asio::io_context& io() { return io_; }
  void start(unsigned threads = default_threads()) {
    for (unsigned i = 0; i < threads; ++i) pool_.emplace_back([this] { io_.run(); });
  }
  void stop() {
    work_.reset();
    io_.stop();
    for (auto& t : pool_) t.join();
    pool_.clear();
  }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> pool_;
};

}  // namespace tavolyn::app
