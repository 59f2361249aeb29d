#pragma once
// The lines ("level message") that some log targets write while a capture
// lives. Safe while other threads still log: the capture listens through
// log::Tap, so once it is gone nothing writes into what it kept, whichever
// of it and the servers of a test goes first.

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/log_tap.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::testing {

// A sink that keeps what it is given, readable while others log: in a
// string of its own, or in `borrowed`, which its owner may free once no
// logger can reach the sink any more.
class KeepingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  KeepingSink() : out_(&own_) {}
  explicit KeepingSink(std::string& borrowed) : out_(&borrowed) {}
  std::string text() {
    std::lock_guard lock(mutex_);
    return *out_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    out_->append(buf.data(), buf.size());
  }
  void flush_() override {}

 private:
  std::string own_;
  std::string* out_;
};

class LogCapture {
 public:
  // `level`: the level the targets log at while captured (restored after);
  // none leaves them as they are.
  explicit LogCapture(std::vector<std::string> targets,
                      std::optional<spdlog::level::level_enum> level = spdlog::level::debug,
                      const std::string& pattern = "%l %v")
      : sink_(std::make_shared<KeepingSink>()) {
    sink_->set_pattern(pattern);
    for (const auto& target : targets) {
      auto& tap = taps_.emplace_back(std::make_unique<log::Tap>(target, sink_));
      saved_.push_back(tap->logger()->level());
      if (level) tap->logger()->set_level(*level);
    }
  }
  explicit LogCapture(const char* target, std::optional<spdlog::level::level_enum> level = spdlog::level::debug)
      : LogCapture(std::vector<std::string>{target}, level) {}
  ~LogCapture() {
    for (std::size_t i = 0; i < taps_.size(); ++i) taps_[i]->logger()->set_level(saved_[i]);
    taps_.clear();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() { return sink_->text(); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has(std::string_view piece) { return text().find(piece) != std::string::npos; }
  bool contains(std::string_view piece) { return has(piece); }
  // Waits up to `limit` for a line containing `piece`.
  bool wait_for(std::string_view piece, std::chrono::milliseconds limit = kPatience) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!has(piece)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::shared_ptr<KeepingSink> sink_;
  std::vector<std::unique_ptr<log::Tap>> taps_;
  std::vector<spdlog::level::level_enum> saved_;
};

}  // namespace tavolyn::testing
