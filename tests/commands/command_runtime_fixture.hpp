#pragma once
// A command runtime on its own io_context with two threads, and a way to
// call a command by name and wait for its one reply.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "commands/dispatch/dispatcher.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::commands::testing {

struct Reply {
  bool ok = false;
  std::string json;
};

inline InvocationBody body_from_text(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  json::Value v = parsed.ok() ? std::move(*parsed) : json::Value();
  json::merge_keys(v);
  return v;
}

class RuntimeFixture : public ::testing::Test {
 protected:
  explicit RuntimeFixture(CommandContext context = {}) : runtime_(io_, std::move(context)) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~RuntimeFixture() override {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  // Delivers a call like a window would and waits for its reply.
  Reply call(std::string name, InvocationBody body) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    runtime_.deliver(Invocation{std::move(name), std::move(body), ReplyChannel([promise](bool ok, std::string json) {
                                  promise->set_value(Reply{ok, std::move(json)});
                                })});
    if (future.wait_for(tavolyn::testing::kPatience) != std::future_status::ready) return Reply{false, "<no reply>"};
    return future.get();
  }
  Reply call(std::string name, std::string_view body_text) { return call(std::move(name), body_from_text(body_text)); }

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  CommandRuntime runtime_;
  std::vector<std::thread> threads_;
};

}  // namespace tavolyn::commands::testing
