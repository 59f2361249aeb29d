// A setting the primary changes just as it answers a till's catch-up: the
// answer, read before the change, reaches the till after the change's live
// entry has. The till keeps the settings as they stand on the primary.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands/loyalty/commands.hpp"
#include "joined_terminals.hpp"
#include "sync/full_sync/lan_client.hpp"

namespace tavolyn::sync {
namespace {

using testing::scalar;
using testing::JoinedTerminals;
using testing::Till;

// The program's HTTP client, with the answer to the catch-up's pull held
// once it has come, until the test lets it on.
class HeldPullAnswer final : public net::HttpClient {
 public:
  Result<net::HttpResponse> send(const net::HttpRequest& request) const override {
    auto answer = net::system_http_client().send(request);
    if (request.url.find("/api/sync/pull") == std::string::npos) return answer;
    std::unique_lock lock(mutex_);
    answered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return answer;
  }
  bool wait_until_answered() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return answered_; });
  }
  void release() const {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool answered_ = false;
  mutable bool released_ = false;
};

// The terrace's catch-up on a thread of its own, over `http`; let on and
// joined before the test's terminals go, whatever the test came to.
class CatchUp {
 public:
  CatchUp(Till& till, std::uint16_t web_port, const HeldPullAnswer& http) : http_(http) {
    full_sync::LanSyncOptions options;
    options.primary_port = web_port;
    options.http = &http;
    thread_ = std::thread([&till, options, this] {
      const EventEmitter no_events;
      ran_ = full_sync::run_lan_full_sync(FullSyncRun{till.db(), till.slot(), no_events, till.shared_db().get()},
                                          options);
    });
  }
  ~CatchUp() { (void)finish(); }
  Status finish() {
    http_.release();
    if (thread_.joinable()) thread_.join();
    return ran_;
  }

 private:
  const HeldPullAnswer& http_;
  std::thread thread_;
  Status ran_;
};

std::int64_t loyalty_switch(Till& till) {
  return scalar<std::int64_t>(till.db(), "SELECT COALESCE(loyalty_enabled, 0) FROM settings WHERE id = 1", -1);
}

TEST_F(JoinedTerminals, ASettingChangedAsTheCatchUpIsAnsweredStaysOnTheTillThatHeardItLive) {
  ASSERT_EQ(loyalty_switch(*primary_), 0);
  ASSERT_EQ(loyalty_switch(*terrace_), 0);

  HeldPullAnswer http;
  CatchUp catching_up(*terrace_, web_->server->port(), http);
  // The primary has read its answer: loyalty switched off.
  ASSERT_TRUE(http.wait_until_answered());

  commands::UpdateLoyaltySettingsInput on;
  on.loyalty_enabled = true;
  auto changed = loyalty::update_loyalty_settings_command(primary_->ctx(), {primary_->token(), on});
  ASSERT_TRUE(changed.ok()) << changed.error();
  ASSERT_TRUE(tavolyn::testing::eventually([&] { return loyalty_switch(*terrace_) == 1; }, std::chrono::seconds(30)));

  // Then the answer comes, older than what the terrace holds.
  Status ran = catching_up.finish();
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(loyalty_switch(*terrace_), 1);
  EXPECT_EQ(loyalty_switch(*primary_), 1);
}

}  // namespace
}  // namespace tavolyn::sync
