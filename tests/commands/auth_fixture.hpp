#pragma once
// A fresh database with the demonstration accounts and a command context
// whose services are a clock the test moves, a known audit key and an outbox
// that records what commands announce.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/auth/session.hpp"
#include "commands/kit/context.hpp"
#include "sync/messages/sync_message.hpp"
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

class FixedClock final : public commands::Clock {
 public:
  explicit FixedClock(const SystemTime& now) : now_(now) {}
  SystemTime now() const override { return now_; }

 private:
  const SystemTime& now_;
};

class TestAuditKeys final : public commands::AuditKeySource {
 public:
  TestAuditKeys(const commands::AuditKey& key, const bool& loaded) : key_(key), loaded_(loaded) {}
  std::optional<commands::AuditKey> audit_key() const override {
    return loaded_ ? std::optional<commands::AuditKey>(key_) : std::nullopt;
  }

 private:
  const commands::AuditKey& key_;
  const bool& loaded_;
};

// Keeps what commands announce, for the test to look at: every sync
// payload, the user changes among them, and every event. The till's command
// threads and the web server's route threads announce into one outbox at
// once, as the program's own outbox takes them, so each record is kept under
// a lock; a test reads the lists once the calls it looks at have returned.
class RecordingOutbox final : public commands::Outbox {
 public:
  void emit(std::string_view event, json::Value payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), std::move(payload));
  }
  bool send_sync_message(sync::SyncPayload payload) override {
    std::lock_guard lock(mutex_);
    if (auto* change = std::get_if<sync::UserChangedEvent>(&payload)) sent.push_back(*change);
    payloads.push_back(std::move(payload));
    return true;
  }
  std::vector<sync::UserChangedEvent> sent;            // guarded by mutex_ while calls run
  std::vector<sync::SyncPayload> payloads;             // guarded by mutex_ while calls run
  std::vector<std::pair<std::string, json::Value>> events;  // guarded by mutex_ while calls run

 private:
  std::mutex mutex_;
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
  // The clock as the rows that travel are stamped with it.
  std::string now_stamp() const { return format_local_rfc3339(now_); }

  const commands::Services& services() const { return ctx_.services; }

  std::unique_ptr<TestDatabase> test_db_;
  SystemTime now_;
  commands::AuditKey key_{};
  bool key_loaded_ = true;
  FixedClock clock_{now_};
  TestAuditKeys audit_keys_{key_, key_loaded_};
  RecordingOutbox sender_;
  // What command bodies receive: the test's database and the services above.
  commands::CommandContext ctx_;
};

// Adds what the migrations add (when they have not run) and a small
// permission catalogue with the six system roles.
void ensure_auth_schema(db::Connection& conn);

}  // namespace tavolyn::testing
