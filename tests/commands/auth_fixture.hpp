#pragma once
// A fresh database with the demonstration accounts, a clock the test moves, a
// known audit key and a sender that records user changes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/auth/env.hpp"
#include "commands/auth/session.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::testing {

// Demonstration accounts (ids as seeded).
inline constexpr const char* kOwnerId = "user_default_owner";
inline constexpr const char* kManagerId = "user-mgr-1";
inline constexpr const char* kKitchenId = "user-kitchen-1";
inline constexpr const char* kBarId = "user-bar-1";
inline constexpr const char* kWaiterId = "user-waiter-1";
inline constexpr const char* kWaiter2Id = "user-waiter-2";
inline constexpr const char* kCashierId = "user-test-cashier";

class RecordingSender : public auth::UserChangeSender {
 public:
  void send_user_changed(auth::UserChange change) override { sent.push_back(std::move(change)); }
  std::vector<auth::UserChange> sent;
};

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs `f` with the connection locked; commands lock it themselves.
  template <class F>
  auto with_conn(F&& f) {
    auto c = db().lock();
    EXPECT_TRUE(c.ok());
    return f(**c);
  }
  db::Database& db() { return *test_db_->db; }

  // Opens a session for `user_id` without the bcrypt cost of a sign-in.
  std::string session_for(const std::string& user_id);
  std::int64_t count(const std::string& sql);
  void exec(const std::string& sql);
  void set_now(const std::string& local_text);
  void advance(std::chrono::seconds s) { now_ += s; }
  std::string now_text() const { return format_local(now_); }

  std::unique_ptr<TestDatabase> test_db_;
  SystemTime now_;
  auth::AuditKey key_{};
  bool key_loaded_ = true;
  RecordingSender sender_;
  auth::AuthEnv env_;
};

// Adds what the migrations add (when they have not run) and a small
// permission catalogue with the six system roles.
void ensure_auth_schema(db::Connection& conn);

}  // namespace tavolyn::testing
