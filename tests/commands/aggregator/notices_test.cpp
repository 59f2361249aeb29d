// The commands around the notices to the platforms: the outlet status set
// and read, the pending queue listed and counted, and the processor's flag
// and statistics as a client sees them.

#include <gtest/gtest.h>

#include <string>

#include "auth_fixture.hpp"
#include "commands/aggregator/commands.hpp"
#include "commands/kit/event_processor.hpp"
#include "json/json.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::aggregator {
namespace {

using testing::kOwnerId;
using testing::kWaiterId;

class Notices : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    owner_ = session_for(kOwnerId);
    // Swiggy is disabled and open, zomato enabled and closed, and urbanpiper has no row. The
    // timestamps 'x' and 'y' are no dates, so any write that stamps a row is easy to spot.
    exec("INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, "
         "outlet_status, created_at, updated_at) VALUES ('cfg-s', 'swiggy', 0, 0, 30, 'open', 'x', 'x'), "
         "('cfg-z', 'zomato', 1, 0, 30, 'closed', 'y', 'y')");
  }
  std::string set(const std::string& platform, const std::string& status, std::optional<std::string> reason = {},
                  std::string token = {}) {
    auto done = set_aggregator_outlet_status_command(
        ctx_, {token.empty() ? owner_ : token, platform, status, std::move(reason)});
    // Success and failure share one string, so a whole outcome can be checked by a single
    // comparison.
    return done ? "ok" : done.error();
  }
  std::string listed(std::optional<std::string> platform, std::string token = {}) {
    auto r = get_aggregator_outlet_status_command(ctx_, {token.empty() ? owner_ : token, std::move(platform)});
    return r ? json::to_json(*r) : r.error();
  }
  std::vector<std::string> payloads() {
    return with_conn([&](db::Connection& c) {
      // Taken in id order, which is the order in which the notices were queued. A failed query
      // reads as an empty list.
      return c.query_column<std::string>("SELECT payload FROM aggregator_events ORDER BY id").value_or(std::vector<std::string>{});
    });
  }
  std::string owner_;
};

TEST_F(Notices, SettingTheStatusStoresItAndQueuesOneNoticeEachTime) {
  testing::LogCapture log("tavolyn_lib::commands::aggregator");
  // The case of both names is ignored. Swiggy is disabled in the fixture, yet its status can still
  // be set and a notice is still queued.
  EXPECT_EQ(set("SWIGGY", "BUSY"), "ok");
  EXPECT_EQ(set("swiggy", "busy", std::string("")), "ok");
  EXPECT_EQ(set("zomato", "open", std::string("lunch rush over")), "ok");
  // The second call repeats a status already stored and queues another notice all the same: there
  // is no duplicate check here. A missing reason is written as null, and an empty one stays an
  // empty text.
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"status":"busy","reason":null})",
                                                  R"({"status":"busy","reason":""})",
                                                  R"({"status":"open","reason":"lunch rush over"})"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE event_type = 'outlet_status_changed' AND "
                  "status = 'pending' AND max_attempts = 5"),
            3);
  // The log repeats the names as the caller typed them, not in their stored form. An empty reason
  // still prints its brackets, while a missing one prints none.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"info Set outlet status for SWIGGY to BUSY",
                                                   "info Set outlet status for swiggy to busy ()",
                                                   "info Set outlet status for zomato to open (lunch rush over)"}));
  auto stored = listed(std::nullopt);
  // The stored status is in lower case, the disabled flag is untouched, and updatedAt has moved
  // from 'x' to the clock's date. Only the date is compared, not the time.
  EXPECT_NE(stored.find(R"({"platform":"swiggy","enabled":false,"outletStatus":"busy","updatedAt":"2025-03-14T)"),
            std::string::npos)
      << stored;
}

TEST_F(Notices, SettingTheStatusChecksPermissionPlatformStatusAndConfigurationInThatOrder) {
  auto waiter = session_for(kWaiterId);
  struct Case {
    std::string platform, status, token, expected;
  };
  // Each case fails one check later than the one before, and the earlier ones carry later faults
  // too: the waiter's call also has an unknown platform and a bad status. "Closed" passes despite
  // its capital, so only the missing configuration is left to report. The last case shows that
  // blanks around a platform name are not trimmed.
  const std::vector<Case> cases = {
      {"Deliveroo", "paused", waiter, "Permission denied"},
      {"Deliveroo", "paused", "", "Unknown platform: Deliveroo"},
      {"UrbanPiper", "paused", "", "Unknown outlet status: paused"},
      {"UrbanPiper", "Closed", "", "Platform UrbanPiper is not configured"},
      {"zomato ", "open", "", "Unknown platform: zomato "},
  };
  for (const auto& k : cases) {
    auto got = set(k.platform, k.status, std::nullopt, k.token);
    // Only the beginning is compared because the permission message goes on to name the
    // permission.
    EXPECT_EQ(got.rfind(k.expected, 0), 0u) << k.platform << "/" << k.status << ": " << got;
  }
  EXPECT_TRUE(payloads().empty());
}

TEST_F(Notices, AStatusSavedWithTheConfigurationIsStoredButNotSent) {
  commands::UpdateAggregatorConfigInput change;
  // Only this one field is filled in; the change reaches the stored status by way of the
  // configuration command and not the status command.
  change.outlet_status = "busy";
  ASSERT_TRUE(update_aggregator_config_command(ctx_, {owner_, "zomato", change}).ok());
  EXPECT_NE(listed("zomato").find(R"("outletStatus":"busy")"), std::string::npos);
  EXPECT_TRUE(payloads().empty());
}

TEST_F(Notices, TheStatusListIsOrderedByPlatformAndLeavesOutRowsThatDoNotRead) {
  EXPECT_EQ(listed(std::nullopt), R"([{"platform":"swiggy","enabled":false,"outletStatus":"open","updatedAt":"x"},)"
                                  R"({"platform":"zomato","enabled":true,"outletStatus":"closed","updatedAt":"y"}])");
  EXPECT_EQ(listed("ZOMATO"), R"([{"platform":"zomato","enabled":true,"outletStatus":"closed","updatedAt":"y"}])");
  // A known platform without a configuration gives an empty list here, whereas setting its status
  // is refused.
  EXPECT_EQ(listed("urbanpiper"), "[]");
  // The platform is read before the session: a stranger learns only that the name is wrong.
  EXPECT_EQ(listed("talabat", "not-a-session"), "Unknown platform: talabat");
  // With a valid platform name the session does matter: an invalid one gets a different answer
  // from the owner's.
  EXPECT_NE(listed("zomato", "not-a-session"), listed("zomato"));
  // A row without a status cannot be read, so it is dropped from the list without failing the
  // whole call.
  exec("UPDATE aggregator_configs SET outlet_status = NULL WHERE platform = 'swiggy'");
  EXPECT_EQ(listed(std::nullopt), R"([{"platform":"zomato","enabled":true,"outletStatus":"closed","updatedAt":"y"}])");
}

TEST_F(Notices, ThePendingQueueIsListedOldestFirstAndCounted) {
  // Two more rows than the default limit of 50, one second apart, with ids running from 1 to 52.
  // Even values of i go to zomato and odd ones to swiggy, 26 each.
  for (int i = 0; i < 52; ++i) {
    exec("INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at) "
         "VALUES ('" + std::string(i % 2 ? "swiggy" : "zomato") + "', 'order_ready', '{}', 'pending', 0, 5, "
         "'2026-03-01T10:00:" + (i < 10 ? "0" : "") + std::to_string(i) + "+00:00')");
  }
  // Two finished rows older than all the others, which must not appear, and a pending one without
  // a time, which is counted but not listed.
  exec("INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at) "
       "VALUES ('zomato', 'order_ready', '{}', 'sent', 0, 5, '2026-03-01T09:00:00+00:00'), "
       "('zomato', 'order_ready', '{}', 'expired', 5, 5, '2026-03-01T09:00:00+00:00'), "
       "('swiggy', 'order_ready', '{}', 'pending', 0, 5, NULL)");
  auto list = [&](std::optional<std::int32_t> limit) {
    auto r = get_pending_aggregator_events_command(ctx_, {owner_, limit});
    EXPECT_TRUE(r.ok());
    return r.value_or(std::vector<models::AggregatorEvent>{});
  };
  auto all = list(std::nullopt);
  // Without a limit the command stops at 50, so the oldest, ids 1 to 50, are returned and the
  // newest two are left out.
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front().id, 1);
  EXPECT_EQ(all.back().id, 50);
  EXPECT_TRUE(list(0).empty());
  // A negative limit lifts the cap and gives all 52 readable rows; the one without a time is still
  // missing.
  EXPECT_EQ(list(-1).size(), 52u);
  EXPECT_EQ(json::to_json(list(1)),
            R"([{"id":1,"platform":"zomato","eventType":"order_ready","payload":"{}","status":"pending","attempts":0,)"
            R"("maxAttempts":5,"lastAttempt":null,"errorMessage":null,"createdAt":"2026-03-01T10:00:00+00:00"}])");

  auto counted = [&](std::optional<std::string> platform) {
    return get_pending_event_count_command(ctx_, {owner_, std::move(platform)}).value_or(-1);
  };
  // The 52 listed rows and the one without a time make 53. That extra row is swiggy's, so its
  // count is 26 + 1 = 27. Upper case finds nothing, because the filter is compared exactly.
  EXPECT_EQ(counted(std::nullopt), 53);
  EXPECT_EQ(counted("swiggy"), 27);
  EXPECT_EQ(counted("SWIGGY"), 0);
  EXPECT_FALSE(get_pending_event_count_command(ctx_, {"not-a-session", std::nullopt}).ok());
}

class FixedView final : public commands::EventProcessorView {
 public:
  commands::EventProcessorStats stats() const override {
    // The values are given by position: processed, sent, failed, expired, last poll, last error,
    // running. The four counts all differ, so two swapped fields would show in the JSON.
    return {7, 4, 2, 1, std::string("2026-03-14T06:30:00+00:00"), std::string("Internal error: x"), true};
  }
  bool running() const override { return true; }
};

TEST_F(Notices, TheProcessorReadsFindItOrAnEmptySlot) {
  // The checks below fall back to the opposite of the expected value, so a command that fails
  // cannot pass for a right answer.
  auto running = [&] { return is_event_processor_running_command(ctx_, {owner_}); };
  auto stats = [&] {
    auto r = get_event_processor_stats_command(ctx_, {owner_});
    return r ? json::to_json(*r) : r.error();
  };
  // A terminal whose host keeps no processor, and one whose slot is empty.
  EXPECT_EQ(running().value_or(true), false);
  commands::EventProcessorSlot slot;
  // The context is given the slot's address, so a processor put into the slot later is seen
  // without setting up the context again.
  ctx_.services.event_processor = &slot;
  EXPECT_EQ(running().value_or(true), false);
  // An empty slot is no error: it reads as zero counts, no poll, no error and not running.
  EXPECT_EQ(stats(), R"({"eventsProcessed":0,"eventsSent":0,"eventsFailed":0,"eventsExpired":0,)"
                     R"("lastPollAt":null,"lastError":null,"isRunning":false})");
  slot.fill(std::make_shared<FixedView>());
  EXPECT_EQ(running().value_or(false), true);
  EXPECT_EQ(stats(), R"({"eventsProcessed":7,"eventsSent":4,"eventsFailed":2,"eventsExpired":1,)"
                     R"("lastPollAt":"2026-03-14T06:30:00+00:00","lastError":"Internal error: x","isRunning":true})");
  EXPECT_FALSE(is_event_processor_running_command(ctx_, {"not-a-session"}).ok());

  // The owner and an invalid session get the same refusal, so the answer does not depend on who is
  // asking.
  for (const std::string& token : {owner_, std::string("not-a-session")}) {
    auto triggered = trigger_event_processing_command(ctx_, {token});
    ASSERT_FALSE(triggered.ok());
    EXPECT_EQ(triggered.error(), "Debug commands are only available in debug builds");
  }
}

}  // namespace
}  // namespace tavolyn::aggregator
