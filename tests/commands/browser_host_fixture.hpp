#pragma once
// The program's browser host on a real database: a test sends commands as a
// window in a browser would, over HTTP with the host key, and reads the
// status and body of each reply.

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/event_bus.hpp"
#include "commands/kit/outbox.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::testing {

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // POST /__host/invoke/<command> with `body`: the status and the reply's JSON text.
  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body);
  // The session token of a password sign-in.
  std::string sign_in(const std::string& username, const std::string& password);
  // Runs statements on the test's database (fails the test when they fail).
  void sql(const std::string& statements) {
    auto c = test_db_->db->lock();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->execute_batch(statements).ok()) << statements;
  }
  // The reply of a refusal with `text`.
  static std::pair<unsigned, std::string> refused(const std::string& text) { return {400u, "\"" + text + "\""}; }

  TempDir dir_;
  std::unique_ptr<TestDatabase> test_db_;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  commands::EventBus bus_;
  commands::LiveOutbox outbox_{&bus_};
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::unique_ptr<shell::FrontendCalls> calls_;
  std::unique_ptr<shell::BrowserHost> host_;
};

}  // namespace tavolyn::testing
