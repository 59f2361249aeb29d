#pragma once
// The asynchronous runtime: one io_context run by a pool of threads. It keeps
// running while idle until stop(), which ends it and joins the pool.

#include <algorithm>
#include <memory>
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

// Event loops that each run on one thread of their own, for the browser
// host's connections (BrowserHostOptions::connection_loops). Many threads
// running one io_context hand each step of a call from thread to thread and
// wake idle ones to take over the polling: at one client that cost about a
// dozen thread switches per call, most of the host's processor time. A loop
// of one thread wakes nobody but itself. The loops run until stop() (or the
// destructor), which ends them and joins their threads.
class EventLoops {
 public:
  // One loop per two cores, at least one and at most eight: each connection's
  // HTTP and argument parsing run on its loop (and the writing of an answer
  // the replying thread could not finish), and at 64 connections four loops
  // held the host to two thirds of what eight gave.
  static unsigned default_count() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u); }

  explicit EventLoops(unsigned count = default_count()) {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
      auto loop = std::make_unique<Loop>();
      Loop* l = loop.get();
      l->thread = std::thread([l] { l->io.run(); });
      loops_.push_back(std::move(loop));
    }
  }
  ~EventLoops() { stop(); }
  EventLoops(const EventLoops&) = delete;
  EventLoops& operator=(const EventLoops&) = delete;

  std::vector<boost::asio::io_context*> contexts() const {
    std::vector<boost::asio::io_context*> out;
    for (const auto& l : loops_) out.push_back(&l->io);
    return out;
  }

  void stop() {
    for (auto& l : loops_) {
      l->work.reset();
      l->io.stop();
    }
    for (auto& l : loops_) {
      if (l->thread.joinable()) l->thread.join();
    }
  }

 private:
  struct Loop {
    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{io.get_executor()};
    std::thread thread;
  };
  std::vector<std::unique_ptr<Loop>> loops_;
};

}  // namespace tavolyn::app
