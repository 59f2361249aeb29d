// The event processor: what becomes of one queued notice, the loop around
// it and which notices each cycle sends, the client kept per platform (and
// its breaker, renewed by a saved change), and the KOTs an accepted
// platform order gets, at once and again once its platform has heard.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auth_fixture.hpp"
#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/configs.hpp"
#include "commands/aggregator/platform_order_desk.hpp"
#include "commands/aggregator/swiggy_client.hpp"
#include "commands/aggregator/zomato_client.hpp"
#include "commands/platform_orders/event_processor.hpp"
#include "commands/platform_orders/processor.hpp"
#include "crypto/secrets.hpp"
#include "json/json.hpp"
#include "keys/keys.hpp"
#include "sync/messages/utc_time.hpp"
#include "testing/eventually.hpp"
#include "testing/log_capture.hpp"
#include "testing/loopback_http_server.hpp"
#include "testing/no_keychain.hpp"

namespace tavolyn::platform_orders {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using Done = models::AggregatorPlatform::Done;
using std::chrono::hours;
using std::chrono::minutes;

// A platform that answers from a script (success when it runs out) and
// writes down each call as "<operation> <arguments>"; `while_out`, when set,
// runs while the call is out, before its answer.
class ScriptedPlatform final : public models::AggregatorPlatform {
 public:
  // The vectors, the script and the hook are held by reference because the processor keeps one
  // client across notices. A test can therefore fill the script or set the hook after the client
  // was built, and the next call sees it. The referenced objects must outlive the client.
  ScriptedPlatform(models::Platform platform, std::vector<std::string>& calls, std::deque<Done>& script,
                   const std::function<void()>& while_out)
      : platform_(platform), calls_(calls), script_(script), while_out_(while_out) {}
  models::Platform platform() const override { return platform_; }
  // Both this and the health check answer yes whatever the test does, so a "Platform is disabled"
  // outcome in the tests comes from the configuration row or the settings switch, not from this
  // client.
  bool is_enabled() const override { return true; }
  Done accept_order(std::string_view id) override { return answer("accept " + std::string(id)); }
  Done accept_order_with_prep_time(std::string_view id, std::uint32_t mins) override {
    return answer("accept " + std::string(id) + " " + std::to_string(mins));
  }
  Done reject_order(std::string_view id, std::string_view reason) override {
    return answer("reject " + std::string(id) + " " + std::string(reason));
  }
  Done mark_order_ready(std::string_view id) override { return answer("ready " + std::string(id)); }
  Done mark_order_picked(std::string_view id) override { return answer("picked " + std::string(id)); }
  Done set_outlet_status(models::OutletStatus status) override {
    return answer("outlet " + models::outlet_status_name(status));
  }
  Result<models::OutletStatus, AggregatorError> get_outlet_status() override { return models::OutletStatus::Open; }
  Done update_item_stock(std::string_view id, bool in_stock) override {
    return answer("stock " + std::string(id) + (in_stock ? " in" : " out"));
  }
  Result<bool, AggregatorError> health_check() override { return true; }

 private:
  // The order matters: the call is written down first, then the hook runs, then the script is
  // read. A hook thus finds the call already recorded, and what it changes in the database is in
  // place before the processor sees the answer. With one error in the script, the first call gets
  // that error and the second gets success.
  Done answer(std::string call) {
    calls_.push_back(std::move(call));
    if (while_out_) while_out_();
    if (script_.empty()) return {};
    // Copied before the pop, since the reference front() gives is no longer valid once the element
    // is removed.
    Done next = script_.front();
    script_.pop_front();
    return next;
  }
  models::Platform platform_;
  std::vector<std::string>& calls_;
  std::deque<Done>& script_;
  const std::function<void()>& while_out_;
};

// Waits that a test can cut short, as the run's stop does.
class Stopper {
 public:
  // Returns true when the whole time passed and false when the stop came. The predicate is tested
  // before sleeping and after each wake-up, so a stop made before the wait ends it at once and a
  // spurious wake-up does not cut it short.
  bool wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, d, [this] { return stopped_; });
  }
  // The flag is set under the mutex so that a waiter which has just found it false cannot go to
  // sleep and miss the notification. Nothing resets it: after one stop, later waits on the same
  // object return false immediately.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

// A primary terminal with the integration switched on, Zomato configured and enabled, UrbanPiper
// configured but off, and no row for Swiggy, so the three reasons a platform can or cannot be
// reached are at hand. Time stands at now_ until a test advances it. Tests build the processor
// themselves, then either push single notices through process_event or let run_cycle choose them.
class EventProcessorTest : public testing::AuthTest {
 protected:
  // The base comes first because it provides the database and clock used below. The encryption key
  // must exist before configure() runs, as that seals the API key with the current data key, and
  // the services must point at the same custody or the processor could not open what was sealed
  // here.
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-03-14 12:00:00");
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    ctx_.services.keys = &keys_;
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    exec("UPDATE settings SET aggregator_enabled = 1 WHERE id = 1");
    configure("zomato", 1);
    configure("urbanpiper", 0);
  }

  // Seals "key-" plus the platform's name, so a test that finds "key-zomato" in last_key_ knows
  // the stored value was decrypted on its way to the client. An ASSERT that fails here leaves only
  // this helper: the row is then missing while the caller goes on.
  void configure(const std::string& platform, int enabled) {
    auto key = keys_.current_data_key();
    ASSERT_TRUE(key.ok());
    auto sealed = crypto::encrypt_secret(*key, "key-" + platform);
    ASSERT_TRUE(sealed.ok());
    exec("INSERT INTO aggregator_configs (id, platform, enabled, api_key, restaurant_id, auto_accept, "
         "auto_accept_delay_seconds, outlet_status, created_at, updated_at) VALUES ('cfg-" + platform + "', '" +
         platform + "', " + std::to_string(enabled) + ", '" + *sealed + "', 'R1', 0, 0, 'open', 'x', 'x')");
  }

  // Builds the processor under test and replaces the one before, so a reference returned earlier
  // must not be used after a second call. An empty factory stands for the scripted one. A test
  // that needs real HTTP clients or a different configuration passes its own.
  EventProcessor& processor(PlatformClientFactory factory = {}, EventProcessorConfig config = {}) {
    if (!factory) {
      factory = [this](models::Platform p, models::AggregatorCredentials credentials,
                       const aggregator::RetryPause&) -> std::unique_ptr<models::AggregatorPlatform> {
        // Counts clients, not calls. The tests read it to tell whether a client was kept between
        // notices or built anew after a saved change.
        ++built_;
        last_key_ = credentials.api_key;
        return std::make_unique<ScriptedPlatform>(p, calls_, script_, while_out_);
      };
    }
    processor_ = std::make_unique<EventProcessor>(test_db_->db, ctx_.services, std::move(factory), config);
    return *processor_;
  }

  // Stamps the notice with the test's clock and returns its id, or -1 when queueing failed. Five
  // attempts are allowed unless the test says otherwise.
  std::int64_t queue(const std::string& platform, const std::string& type, const std::string& payload,
                     std::int32_t max_attempts = 5) {
    return with_conn([&](db::Connection& c) {
      return aggregator::queue_aggregator_event(c, platform, type, payload, max_attempts, now_).value_or(-1);
    });
  }
  // Reads the notice anew from the pending rows, so changes a test made to attempts or created_at
  // by SQL are seen. A notice that is sent or expired is not found: that records a failure and
  // returns an empty event, and the test continues with it.
  models::AggregatorEvent event(std::int64_t id) {
    return with_conn([&](db::Connection& c) {
      auto all = aggregator::fetch_pending_aggregator_events(c, -1).value_or(std::vector<models::AggregatorEvent>{});
      for (auto& e : all) {
        if (e.id == id) return e;
      }
      ADD_FAILURE() << "event " << id << " is not pending";
      return models::AggregatorEvent{};
    });
  }
  // Processes the pending notice; its row afterwards as "status attempts error".
  std::string process(std::int64_t id) {
    // Goes straight to process_event, past run_cycle's choice of what is due. Two calls in a row
    // are therefore two looks at the notice with no need to advance the clock. A refused notice is
    // still an ok result here, since the outcome is in the row and not in the return value.
    auto done = processor_->process_event(event(id));
    EXPECT_TRUE(done.ok()) << (done.ok() ? "" : models::error_text(done.error()));
    return row(id);
  }
  // The COALESCE is needed because in SQL joining text with NULL gives NULL, which would lose the
  // status and the attempts of a notice without an error. A notice tried once and refused for now
  // reads "pending 1 API error: status 503, message: busy"; a deleted one reads "<no row>".
  std::string row(std::int64_t id) {
    return with_conn([&](db::Connection& c) {
      return c
          .query_one<std::string>(
              "SELECT status || ' ' || attempts || ' ' || COALESCE(error_message, '-') FROM aggregator_events "
              "WHERE id = ?1",
              id)
          .value_or("<no row>");
    });
  }
  // Backdates a notice after it was queued. Callers compute the time from now_, which stands
  // still, so an age of 24 hours is exactly that and the limits can be tested to the minute.
  void created(std::int64_t id, SystemTime at) {
    exec("UPDATE aggregator_events SET created_at = '" + sync::format_utc_time_offset(sync::UtcTime::from(at)) +
         "' WHERE id = " + std::to_string(id));
  }
  // Reads one text value, which is why the counting queries passed to it end in `|| ''`: that
  // turns the number into text.
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<no row>"); });
  }
  // Gives each event as its name, a space and its JSON, in the order sent. Comparing the whole
  // string also fixes the order of the fields in the payload.
  std::vector<std::string> emitted() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sender_.events) out.push_back(name + " " + json::to_json(payload));
    return out;
  }

  // Declared before keys_, whose initialiser takes a reference to it.
  testing::NoKeychain store_;
  crypto::KeyCustody keys_{store_};
  std::vector<std::string> calls_;
  std::deque<Done> script_;
  // Empty means no hook. A test that sets it must clear it again before its next unrelated call,
  // or the hook would run there too.
  std::function<void()> while_out_;
  int built_ = 0;
  // The key given to the client built last. It does not change when a kept client is reused.
  std::string last_key_;
  // Declared last so that it is destroyed first. The clients it owns refer to the calls, script
  // and hook above, and those must still exist while it goes.
  std::unique_ptr<EventProcessor> processor_;
};

// Three fates for an answer. A platform that took the call makes the notice sent. A passing
// trouble (network, 503, rate limit) keeps it pending and counts one attempt. A refusal, or a
// notice that cannot be understood, expires it with its attempts unchanged. An open breaker is
// none of these: the notice stays pending with no attempt and no reason, because the platform was
// not asked.
TEST_F(EventProcessorTest, EachNoticeBecomesOnePlatformCallAndItsOutcomeIsWrittenBack) {
  struct Case {
    const char* type;
    const char* payload;
    std::optional<AggregatorError> answer;  // none: the platform took it
    const char* call;                       // "" when none is made
    const char* row;
  };
  // The two acceptances differ in the method they reach: a prepTimeMins of 25 goes through the
  // call with a time, null through the one without. "BUSY" is understood as busy, while "paused"
  // is no outlet status and is given up before a call is made.
  const std::vector<Case> cases = {
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", {}, "ready ZO-1", "sent 0 -"},
      {"order_picked", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", {}, "picked ZO-1", "sent 0 -"},
      {"order_accepted", R"({"platformOrderId":"ZO-601","posOrderId":"o","prepTimeMins":25})", {}, "accept ZO-601 25",
       "sent 0 -"},
      {"order_accepted", R"({"platformOrderId":"ZO-602","posOrderId":"o","prepTimeMins":null})", {}, "accept ZO-602",
       "sent 0 -"},
      {"order_rejected", R"({"platformOrderId":"ZO-3","posOrderId":null,"reason":"Kitchen closed"})", {},
       "reject ZO-3 Kitchen closed", "sent 0 -"},
      {"outlet_status_changed", R"({"status":"BUSY","reason":"rush"})", {}, "outlet busy", "sent 0 -"},
      {"item_availability_changed", R"({"platformItemId":"z-9","localItemId":"m-9","available":false})", {},
       "stock z-9 out", "sent 0 -"},
      {"outlet_status_changed", R"({"status":"paused","reason":null})", {}, "",
       "expired 0 Invalid request: Invalid outlet status: paused"},
      {"order_teleported", R"({})", {}, "", "expired 0 Invalid request: Unknown event type: order_teleported"},
      {"order_ready", R"({"platformOrderId":"ZO-1"})", {}, "",
       "expired 0 Invalid request: Invalid payload: missing field `posOrderId`"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})",
       AggregatorError::of(Kind::Network, "Connection failed: refused"), "ready ZO-1",
       "pending 1 Network error: Connection failed: refused"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", AggregatorError::api(503, "busy"),
       "ready ZO-1", "pending 1 API error: status 503, message: busy"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", AggregatorError::rate_limited(60),
       "ready ZO-1", "pending 1 Rate limited, retry after 60 seconds"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", AggregatorError::api(400, "bad request"),
       "ready ZO-1", "expired 0 API error: status 400, message: bad request"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})",
       AggregatorError::of(Kind::Authentication, "bad token"), "ready ZO-1",
       "expired 0 Authentication failed: bad token"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})", AggregatorError::of(Kind::OrderNotFound, "gone"),
       "ready ZO-1", "expired 0 Order not found: gone"},
      {"order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})",
       AggregatorError::of(Kind::CircuitOpen, "zomato"), "ready ZO-1", "pending 0 -"},
  };
  processor();
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.type) + " " + k.payload);
    calls_.clear();
    script_.clear();
    // Cases without an answer leave the script empty, which the scripted platform takes as
    // success.
    if (k.answer) script_.push_back(err(*k.answer));
    auto id = queue("zomato", k.type, k.payload);
    auto got = process(id);
    // rfind(text, 0) == 0 asks whether the row begins with the expected text, so a longer error
    // message after it would pass as well.
    EXPECT_EQ(got.rfind(k.row, 0), 0u) << got;
    EXPECT_EQ(calls_, std::string(k.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{k.call});
  }
  // The platform's name as another writer spelled it is still the same platform.
  EXPECT_EQ(process(queue("Zomato", "order_picked", R"({"platformOrderId":"ZO-9","posOrderId":"o"})")), "sent 0 -");
  EXPECT_EQ(built_, 1) << "one client for every notice to the platform";
  EXPECT_EQ(last_key_, "key-zomato");
  auto stats = processor_->stats();
  // The counts follow the table. Sent: its seven accepted calls and the "Zomato" one after it, 8.
  // Failed: network, 503 and rate limit, 3. Expired: three unreadable notices and three refusals,
  // 6. That makes 17 of 18 notices; the one held by the open breaker is in none of the counters.
  EXPECT_EQ(stats.events_sent, 8u);
  EXPECT_EQ(stats.events_failed, 3u);
  EXPECT_EQ(stats.events_expired, 6u);
}

// A rejection the platform took settles the order the counter rejected;
// one it refused, or one of an order that moved on meanwhile, changes no
// order.
TEST_F(EventProcessorTest, ARejectionThePlatformTookSettlesTheOrderStillAwaitingIt) {
  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-1', 'N-1', 'delivery', 'cancelled')");
  auto platform_order = [&](const std::string& id, const std::string& status) {
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
         "VALUES ('a-" + id + "', 'o-1', 'zomato', '" + id + "', '" + status +
         "', '2026-03-14T11:00:00+00:00', '2026-03-14T11:00:00+00:00')");
  };
  auto status = [&](const std::string& id) {
    return text("SELECT status || ' ' || updated_at FROM aggregator_orders WHERE id = 'a-" + id + "'");
  };
  auto rejection = [](const std::string& id) {
    return R"({"platformOrderId":")" + id + R"(","posOrderId":"o-1","reason":"Restaurant too busy"})";
  };
  platform_order("ZR-1", "rejecting");
  platform_order("ZR-2", "rejecting");
  platform_order("ZR-3", "cancelled");
  // The same platform order id under another platform. It catches an update that looks for the id
  // alone and would settle this row along with Zomato's.
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
       "VALUES ('s-1', 'o-1', 'swiggy', 'ZR-1', 'rejecting', 'x', 'x')");
  processor();
  // Built with the formatter and the clock the processor has, so a settled order's updated_at can
  // be compared exactly. Orders that were not touched keep their 11:00 stamp.
  const std::string stamp = sync::format_utc_time_offset(sync::UtcTime::from(now_));

  EXPECT_EQ(process(queue("zomato", "order_rejected", rejection("ZR-1"))), "sent 0 -");
  EXPECT_EQ(status("ZR-1"), "rejected " + stamp);
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 's-1'"), "rejecting") << "another platform's order";

  script_.push_back(err(AggregatorError::api(400, "order already accepted")));
  EXPECT_EQ(process(queue("zomato", "order_rejected", rejection("ZR-2"))).rfind("expired 0", 0), 0u);
  EXPECT_EQ(status("ZR-2"), "rejecting 2026-03-14T11:00:00+00:00") << "still marked, for Send Again";

  // The script is empty, so the platform takes this rejection and the notice is sent. The order
  // was no longer "rejecting", though, and both its status and its time stay as they were.
  EXPECT_EQ(process(queue("zomato", "order_rejected", rejection("ZR-3"))), "sent 0 -");
  EXPECT_EQ(status("ZR-3"), "cancelled 2026-03-14T11:00:00+00:00");
}

// Of the three notices, one is sent, one fails a first try and one has used its attempts. Two of
// them raise an event for the windows; the failed try is told to the log alone. The ids 1 and 3 in
// the expected payloads come from queueing into an empty table in this order.
TEST_F(EventProcessorTest, TheWindowsHearOfASentNoticeAndOfOneGivenUpButNotOfOneFailedTry) {
  processor();
  auto sent = queue("zomato", "order_picked", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  auto retried = queue("zomato", "order_picked", R"({"platformOrderId":"ZO-2","posOrderId":"o"})");
  auto given_up = queue("zomato", "order_picked", R"({"platformOrderId":"ZO-3","posOrderId":"o"})", 3);
  process(sent);
  script_.push_back(err(AggregatorError::timeout(30000)));
  testing::LogCapture log("tavolyn_lib::aggregator::event_processor");
  process(retried);
  // Raises the attempts to the notice's own limit of 3, so the next look gives it up without
  // calling the platform.
  exec("UPDATE aggregator_events SET attempts = 3 WHERE id = " + std::to_string(given_up));
  process(given_up);
  EXPECT_EQ(emitted(), (std::vector<std::string>{
                           R"(aggregator-event-sent {"eventId":1,"platform":"zomato","eventType":"order_picked"})",
                           R"(aggregator-event-failed {"eventId":3,"platform":"zomato","eventType":"order_picked",)"
                           R"("errorMessage":"Max retries (3) exceeded","attempts":3})"}));
  EXPECT_TRUE(log.has("warning Event 2 (order_picked) failed (attempt 1): Request timed out after 30000ms. Next retry "
                      "in 2000ms"));
}

// A notice is given up for its attempts or its age only once it was tried:
// an untried one (a till that stood still, a restored one) goes out once,
// however old, and is judged by what the platform answers.
TEST_F(EventProcessorTest, OnlyATriedNoticeIsGivenUpForItsAttemptsOrItsAge) {
  processor();
  const std::string payload = R"({"platformOrderId":"ZO-1","posOrderId":"o"})";
  struct Case {
    const char* what;
    std::int32_t max_attempts;
    std::int32_t attempts;
    std::optional<std::chrono::minutes> age;
    const char* row;
  } cases[] = {
      {"attempts used up", 5, 5, {}, "expired 5 Max retries (5) exceeded"},
      {"tried once, a day old", 5, 1, hours(24), "expired 1 Event too old"},
      {"tried once, a minute short of a day", 5, 1, hours(24) - minutes(1), "sent 1 -"},
      {"untried, a day old", 5, 0, hours(24), "sent 0 -"},
      {"untried, three days old", 5, 0, hours(72), "sent 0 -"},
      {"untried, allowed no attempt", 0, 0, {}, "sent 0 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls_.clear();
    auto id = queue("zomato", "order_ready", payload, c.max_attempts);
    exec("UPDATE aggregator_events SET attempts = " + std::to_string(c.attempts) + " WHERE id = " + std::to_string(id));
    if (c.age) created(id, now_ - *c.age);
    const std::string got = process(id);
    EXPECT_EQ(got.rfind(c.row, 0), 0u) << got;
    EXPECT_EQ(calls_.size(), std::string(c.row).starts_with("sent") ? 1u : 0u);
  }
  auto unreadable_time = queue("zomato", "order_ready", payload);
  // A creation time that cannot be parsed gives no age. The notice has one attempt, so the age
  // check applies to it, and it is sent all the same rather than dropped as too old.
  exec("UPDATE aggregator_events SET attempts = 1, created_at = 'yesterday' WHERE id = " + std::to_string(unreadable_time));
  EXPECT_EQ(process(unreadable_time).rfind("sent 1", 0), 0u);
}

// What keeps a notice from its platform is the owner's to mend (the switch,
// the configuration, keys this machine cannot read): the notice waits,
// untried and with its reason, said once, and goes once the cause is mended.
// Only a platform no text names is given up.
TEST_F(EventProcessorTest, ANoticeItsPlatformCannotBeReachedForWaitsWithItsReason) {
  processor();
  const std::string payload = R"({"platformOrderId":"P-1","posOrderId":"o"})";
  // Swiggy is a platform the program knows but has no configuration row here; UrbanPiper has a row
  // that is switched off. Both can be mended by the owner, so their notices wait. "deliveroo"
  // names no known platform, which no setting can change, so that notice expires.
  EXPECT_EQ(process(queue("swiggy", "order_ready", payload)), "pending 0 Platform not configured: swiggy");
  EXPECT_EQ(process(queue("urbanpiper", "order_ready", payload)), "pending 0 Platform is disabled: urbanpiper");
  EXPECT_EQ(process(queue("deliveroo", "order_ready", payload)), "expired 0 Invalid request: Unknown platform: deliveroo");

  // Keys another machine sealed: the reason names them.
  crypto::Key other{};
  other.fill(7);
  // Sealed with a key that is not the till's data key. Opening it fails the cipher's
  // authentication check and gives an error, not a wrong key that would be sent to the platform.
  auto foreign = crypto::encrypt_secret(other, "key-zomato");
  ASSERT_TRUE(foreign.ok());
  exec("UPDATE aggregator_configs SET api_key = '" + *foreign + "' WHERE platform = 'zomato'");
  auto unreadable = queue("zomato", "order_accepted", payload);
  testing::LogCapture log("tavolyn_lib::aggregator::event_processor");
  EXPECT_EQ(process(unreadable),
            "pending 0 Encryption error: Failed to decrypt API key: Decryption failed: authentication failed");
  EXPECT_EQ(process(unreadable).rfind("pending 0 Encryption error", 0), 0u);
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("waits unsent") != std::string::npos; }),
            1)
      << "said once, not at every look";
  // Waiting does not count as a try. With last_attempt empty and attempts at 0, the notice stays
  // exempt from the limits on attempts and age, however long the owner takes to mend the cause.
  EXPECT_EQ(text("SELECT COALESCE(last_attempt, '-') FROM aggregator_events WHERE id = " + std::to_string(unreadable)),
            "-");
  EXPECT_TRUE(calls_.empty());
  // Without a readable key no client is built at all. The one expired notice counted below is the
  // unknown platform's.
  EXPECT_EQ(built_, 0);
  EXPECT_EQ(processor_->stats().events_expired, 1u);

  // The owner enters the key again: the acceptance goes, as it was queued.
  with_conn([&](db::Connection& c) {
    commands::UpdateAggregatorConfigInput again;
    again.api_key = "key-again";
    ASSERT_TRUE(aggregator::update_aggregator_config(c, services(), commands::Actor{}, "zomato", again).ok());
  });
  // Compared by its beginning only, because a sent row may still carry the reason it waited for
  // earlier.
  EXPECT_EQ(process(unreadable).rfind("sent 0", 0), 0u);
  EXPECT_EQ(calls_, std::vector<std::string>{"accept P-1"});
  EXPECT_EQ(last_key_, "key-again");

  // The switch for the whole installation. Zomato itself is still enabled, so the text names the
  // integration and not the platform.
  exec("UPDATE settings SET aggregator_enabled = 0 WHERE id = 1");
  EXPECT_EQ(process(queue("zomato", "order_ready", payload)),
            "pending 0 Platform is disabled: Aggregator integration is disabled");
}

// A held notice takes no place of another platform's in a cycle: the batch
// is each platform's own.
TEST_F(EventProcessorTest, NoticesHeldForOnePlatformLeaveTheOthersTheirPlaceInTheCycle) {
  EventProcessorConfig config;
  // Three Swiggy notices, all older than Zomato's, would fill a shared batch of two and keep
  // Zomato's out. Counted per platform, Zomato's goes in the same cycle and two of Swiggy's three
  // are looked at, which the count of reasons below confirms.
  config.batch_size = 2;
  processor({}, config);
  for (int i = 0; i < 3; ++i) {
    queue("swiggy", "order_ready", R"({"platformOrderId":"S-)" + std::to_string(i) + R"(","posOrderId":"o"})");
  }
  auto zomato = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(zomato), "sent 0 -");
  EXPECT_EQ(text("SELECT COUNT(*) || '' FROM aggregator_events WHERE platform = 'swiggy' AND error_message IS NOT NULL"),
            "2");
}

// An acceptance the platform refused once, then the platform's cancel: the
// retry never comes. Nor does a notice a cycle had already taken in hand
// when the cancel landed. (An order cancelled at the till still sends its
// rejection: ARejectionThePlatformTookSettlesTheOrderStillAwaitingIt.)
TEST_F(EventProcessorTest, NothingReachesThePlatformOfAnOrderItCancelled) {
  processor();
  auto order = [&](const std::string& n) {
    exec("INSERT INTO orders (id, order_number, order_type, status, source, created_at, updated_at) VALUES ('o-" + n +
         "', 'N-" + n + "', 'delivery', 'active', 'zomato', 'x', 'x')");
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
         "VALUES ('a-" + n + "', 'o-" + n + "', 'zomato', 'ZO-" + n + "', 'accepted', 'x', 'x')");
  };
  order("7");
  order("8");
  auto accepted = queue("zomato", "order_accepted", R"({"platformOrderId":"ZO-7","posOrderId":"o-7"})");
  script_.push_back(err(AggregatorError::api(503, "busy")));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(accepted), "pending 1 API error: status 503, message: busy");

  aggregator::AggregatorStatusUpdate cancel;
  cancel.platform = "zomato";
  cancel.platform_order_id = "ZO-7";
  cancel.update_type = "order_cancelled";
  with_conn([&](db::Connection& c) { ASSERT_TRUE(process_aggregator_status_update(c, services(), cancel).ok()); });
  // Well past the 2 seconds the failed acceptance had to wait. The retry would be due by now, so
  // the silence that follows comes from the cancel and not from the waiting time.
  advance(std::chrono::seconds(30));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, std::vector<std::string>{"accept ZO-7"}) << "one refused try, and none after the cancel";
  EXPECT_EQ(row(accepted), "expired 1 Not sent: the platform cancelled the order");

  // Taken in hand by a cycle before the cancel, sent after it: it is not.
  auto ready = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-8","posOrderId":"o-8"})");
  // A copy of the notice from before the cancel, still saying "pending", as a cycle holds it once
  // its batch is read. process_event must therefore ask the database again just before it calls,
  // and not trust the event it was given.
  const auto in_hand = event(ready);
  cancel.platform_order_id = "ZO-8";
  with_conn([&](db::Connection& c) { ASSERT_TRUE(process_aggregator_status_update(c, services(), cancel).ok()); });
  ASSERT_TRUE(processor_->process_event(in_hand).ok());
  EXPECT_EQ(row(ready), "expired 0 Not sent: the platform cancelled the order");
  EXPECT_EQ(calls_.size(), 1u);
  // And the cashier cannot send the dropped acceptance again.
  with_conn([&](db::Connection& c) {
    // The notice was expired by the cancel itself, and sending it again is refused with a text
    // that says so.
    auto again = aggregator::retry_aggregator_event(c, services(), commands::Actor{}, accepted);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "The platform cancelled this order: its notice is not sent again");
  });
}

// The platform cancels an order whose notice was already given up, or
// while its call is out: the till never sends it again and keeps what the
// cancel wrote. An acceptance given up for its tries is refused "Send
// Again" once the order is cancelled; a late refusal of the platform
// leaves the cancel's reason; a late success says when the call went and
// nothing else (no acceptance's kitchen tickets, no rejection settled).
TEST_F(EventProcessorTest, ANoticeOfAnOrderThePlatformCancelledIsNeverSentAgainWhateverItsLastAnswer) {
  processor();
  const auto order = [&](const std::string& n) {
    exec("INSERT INTO orders (id, order_number, order_type, status, source, created_at, updated_at) VALUES ('o-" + n +
         "', 'N-" + n + "', 'delivery', 'active', 'zomato', 'x', 'x')");
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
         "VALUES ('a-" + n + "', 'o-" + n + "', 'zomato', 'ZO-" + n + "', 'accepted', 'x', 'x')");
  };
  const auto cancel = [&](const std::string& n) {
    aggregator::AggregatorStatusUpdate update;
    update.platform = "zomato";
    update.platform_order_id = "ZO-" + n;
    update.update_type = "order_cancelled";
    with_conn([&](db::Connection& c) { ASSERT_TRUE(process_aggregator_status_update(c, services(), update).ok()); });
  };
  const auto send_again = [&](std::int64_t id) {
    return with_conn([&](db::Connection& c) {
      auto again = aggregator::retry_aggregator_event(c, services(), commands::Actor{}, id);
      return again ? "queued again" : again.error();
    });
  };
  // The refusal for a notice that had expired for a reason of its own before the cancel. One that
  // the cancel expired gets the other text, "The platform cancelled this order", checked further
  // down.
  const std::string refused = "This order is cancelled: its notice is not sent again";

  // Given up for its tries; the platform cancels; Send Again is refused.
  order("20");
  // One attempt allowed. The first look makes the call and leaves "pending 1"; the second finds 1
  // of 1 used and expires the notice without calling, so "accept ZO-20" appears once in the list
  // of calls at the end.
  auto tried_out = queue("zomato", "order_accepted", R"({"platformOrderId":"ZO-20","posOrderId":"o-20"})", 1);
  script_.push_back(err(AggregatorError::api(503, "busy")));
  EXPECT_EQ(process(tried_out), "pending 1 API error: status 503, message: busy");
  EXPECT_EQ(process(tried_out), "expired 1 Max retries (1) exceeded");
  cancel("20");
  EXPECT_EQ(send_again(tried_out), refused);
  EXPECT_EQ(text("SELECT COUNT(*) || '' FROM aggregator_events"), "1") << "nothing queued again";
  EXPECT_EQ(row(tried_out), "expired 1 Max retries (1) exceeded");

  // Refused by the platform after its cancel landed: the cancel's reason stands.
  order("21");
  auto refused_late = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-21","posOrderId":"o-21"})");
  script_.push_back(err(AggregatorError::api(400, "bad request")));
  // The cancel is written between the recorded call and its answer. The 400 arrives afterwards and
  // would give the row "API error: status 400" as its reason if the processor wrote its outcome
  // without checking that the notice is still pending.
  while_out_ = [&] { cancel("21"); };
  EXPECT_EQ(process(refused_late), "expired 0 Not sent: the platform cancelled the order");
  while_out_ = nullptr;
  EXPECT_EQ(send_again(refused_late), "The platform cancelled this order: its notice is not sent again");

  // Taken by the platform after its cancel landed: only the call's time is written.
  order("22");
  auto taken_late = queue("zomato", "order_accepted", R"({"platformOrderId":"ZO-22","posOrderId":"o-22"})");
  // The same timing with an empty script, so the platform takes the acceptance. The notice stays
  // expired, and the checks that follow cover what a success would normally bring about: a sent
  // row, an accepted order and its kitchen tickets.
  while_out_ = [&] { cancel("22"); };
  EXPECT_EQ(process(taken_late), "expired 0 Not sent: the platform cancelled the order");
  while_out_ = nullptr;
  EXPECT_NE(text("SELECT COALESCE(last_attempt, '-') FROM aggregator_events WHERE id = " + std::to_string(taken_late)),
            "-");
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'a-22'"), "cancelled");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-22'"), "cancelled");
  EXPECT_EQ(text("SELECT COUNT(*) || '' FROM kots WHERE order_id = 'o-22'"), "0");
  EXPECT_EQ(send_again(taken_late), "The platform cancelled this order: its notice is not sent again");
  EXPECT_EQ(calls_, (std::vector<std::string>{"accept ZO-20", "ready ZO-21", "accept ZO-22"}));
}

// The breaker belongs to the one client of the platform, so the failures of
// five notices open it for the sixth, which waits untouched until it closes.
TEST_F(EventProcessorTest, FiveFailedNoticesOpenThePlatformsBreakerForTheNext) {
  using Server = testing::LoopbackHttpServer;
  // Changed by the test while the server's handler reads it on another thread, hence atomic.
  std::atomic<bool> healthy{false};
  Server platform([&](const Server::Request&, const std::string&) {
    return healthy ? Server::answer(200, R"({"success":true,"data":{}})")
                   : Server::answer(400, "bad request", "text/plain");
  });
  class NoPause final : public aggregator::RetryPause {
   public:
    // Reports each pause as fully waited without sleeping, so attempts inside the HTTP client
    // follow one another at once.
    bool pause(std::chrono::milliseconds) const override { return true; }
  };
  // Static so that it outlives the client using it: the processor belongs to the fixture and is
  // destroyed after the test body has ended.
  static const NoPause no_pause;
  // A real partner client against the loopback server. It is given the fixture's clock, so the
  // breaker's open time passes by advance() and not by waiting.
  processor([&](models::Platform, models::AggregatorCredentials credentials, const aggregator::RetryPause&) {
    ++built_;
    return std::make_unique<aggregator::PartnerClient>(
        aggregator::zomato_api(), std::move(credentials),
        aggregator::AggregatorHttpClient(models::Platform::Zomato, {}, net::system_http_client(), clock_, no_pause),
        platform.origin(), 20);
  });
  std::vector<std::int64_t> ids;
  for (int i = 1; i <= 6; ++i) {
    ids.push_back(queue("zomato", "order_ready", R"({"platformOrderId":"ZO-)" + std::to_string(i) + R"(","posOrderId":"o"})"));
  }
  // A 400 expires its notice and still counts as a failure for the breaker, so five different
  // notices together open it. The platform is healthy again before the sixth, yet no sixth request
  // arrives. At 59 seconds the breaker still holds; at 61 the notice goes, with its attempts at 0
  // because the waiting cost it none.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(process(ids[i]), "expired 0 API error: status 400, message: bad request");
  healthy = true;
  EXPECT_EQ(process(ids[5]), "pending 0 -");
  EXPECT_EQ(platform.requests().size(), 5u);
  advance(std::chrono::seconds(59));
  EXPECT_EQ(process(ids[5]), "pending 0 -");
  advance(std::chrono::seconds(2));
  EXPECT_EQ(process(ids[5]), "sent 0 -");
  EXPECT_EQ(std::string(platform.requests().back().target()), "/order/ready");
  EXPECT_EQ(built_, 1);
}

// A notice that failed waits its own time; the next one goes on meanwhile,
// and the failure is the statistics' last error.
TEST_F(EventProcessorTest, AFailedNoticeWaitsItsOwnTimeWhileTheOthersGoOn) {
  processor();
  auto first = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  auto second = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-2","posOrderId":"o"})");
  // A network error, unlike a time-out, does not end the platform's turn: the second notice is
  // sent in the same cycle, and its success does not clear last_error.
  script_.push_back(err(AggregatorError::of(Kind::Network, "Connection failed: refused")));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, (std::vector<std::string>{"ready ZO-1", "ready ZO-2"}));
  EXPECT_EQ(row(first), "pending 1 Network error: Connection failed: refused");
  EXPECT_EQ(row(second), "sent 0 -");
  EXPECT_EQ(processor_->stats().last_error,
            "Event 1 (order_ready) for zomato: Network error: Connection failed: refused");

  // Its next try is due 2 s after this one (then 4 s, 8 s, ...).
  calls_.clear();
  advance(std::chrono::seconds(1));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_TRUE(calls_.empty());
  advance(std::chrono::seconds(1));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, std::vector<std::string>{"ready ZO-1"});
  // A sent row keeps its attempt count and the error of the earlier try, so "sent 1" with a
  // message means it went at the second try.
  EXPECT_EQ(row(first), "sent 1 Network error: Connection failed: refused");

  // A rate limit's wait is longer than the doubling's.
  auto limited = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-3","posOrderId":"o"})");
  // After one attempt the doubling would ask for 2 seconds. The platform asked for 60, and the
  // longer of the two holds: nothing at 59 seconds, the call at 60.
  script_.push_back(err(AggregatorError::rate_limited(60)));
  EXPECT_TRUE(processor_->run_cycle());
  calls_.clear();
  advance(std::chrono::seconds(59));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_TRUE(calls_.empty());
  advance(std::chrono::seconds(1));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, std::vector<std::string>{"ready ZO-3"});
  EXPECT_EQ(row(limited).rfind("sent 1", 0), 0u);
}

// A platform that lets a call run out of time is left for this cycle: its
// next notice goes first in the next one, rather than wait a time-out now.
TEST_F(EventProcessorTest, ACallThatRunsOutOfTimeEndsItsPlatformsTurnForTheCycle) {
  processor();
  auto slow = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  auto next = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-2","posOrderId":"o"})");
  script_.push_back(err(AggregatorError::timeout(30000)));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, std::vector<std::string>{"ready ZO-1"});
  EXPECT_EQ(row(slow), "pending 1 Request timed out after 30000ms");
  EXPECT_EQ(row(next), "pending 0 -");
  EXPECT_EQ(processor_->stats().events_processed, 1u);
  // The clock has not moved, so the slow notice is still inside its 2 second wait and the second
  // one, which the first cycle left untouched, is the one that goes.
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, (std::vector<std::string>{"ready ZO-1", "ready ZO-2"}));
  EXPECT_EQ(row(next), "sent 0 -");
}

// The platform hears of one order in the order its notices were queued: a
// ready notice waits while the acceptance before it is still pending; other
// orders' notices do not wait for it.
TEST_F(EventProcessorTest, AnOrdersNoticesGoInTheirOrderAndOtherOrdersDoNotWait) {
  processor();
  // Both notices carry platform order ZO-1, which is what ties them together. No till order has
  // the id "o-gone", and the acceptance still ends as sent once the platform takes it.
  auto accepted = queue("zomato", "order_accepted", R"({"platformOrderId":"ZO-1","posOrderId":"o-gone"})");
  auto ready = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o-gone"})");
  auto other = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-2","posOrderId":"o"})");
  script_.push_back(err(AggregatorError::api(503, "busy")));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, (std::vector<std::string>{"accept ZO-1", "ready ZO-2"}));
  EXPECT_EQ(row(ready), "pending 0 -");
  EXPECT_EQ(row(other), "sent 0 -");
  advance(std::chrono::seconds(2));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(accepted), "sent 1 API error: status 503, message: busy");
  // One more cycle gives the ready notice its turn in case the cycle that sent the acceptance left
  // it out. The test fixes the order of the calls, not the cycle in which the second one goes.
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(calls_, (std::vector<std::string>{"accept ZO-1", "ready ZO-2", "accept ZO-1", "ready ZO-1"}));
  EXPECT_EQ(row(ready), "sent 0 -");
}

// A saved configuration is the one the next notice goes out with: a new key
// builds a new client, a platform switched off is sent nothing.
TEST_F(EventProcessorTest, ASavedKeyOrSwitchTakesEffectWithTheNextNotice) {
  processor();
  const std::string payload = R"({"platformOrderId":"ZO-1","posOrderId":"o"})";
  EXPECT_EQ(process(queue("zomato", "order_ready", payload)), "sent 0 -");
  EXPECT_EQ(last_key_, "key-zomato");
  EXPECT_EQ(process(queue("zomato", "order_picked", payload)), "sent 0 -");
  EXPECT_EQ(built_, 1) << "an unchanged configuration keeps its client";

  auto save = [&](commands::UpdateAggregatorConfigInput input) {
    with_conn([&](db::Connection& c) {
      auto saved = aggregator::update_aggregator_config(c, services(), commands::Actor{}, "zomato", input);
      EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
    });
  };
  // Only the key is set in the input; the other settings are left alone. The processor is not told
  // of the save: it must notice the changed configuration by itself when it takes the next notice.
  commands::UpdateAggregatorConfigInput new_key;
  new_key.api_key = "key-fixed";
  save(new_key);
  EXPECT_EQ(process(queue("zomato", "order_ready", payload)), "sent 0 -");
  EXPECT_EQ(last_key_, "key-fixed");
  EXPECT_EQ(built_, 2);

  // Another platform stays on, so the installation's switch does too.
  exec("UPDATE aggregator_configs SET enabled = 1 WHERE platform = 'urbanpiper'");
  commands::UpdateAggregatorConfigInput off;
  off.enabled = false;
  save(off);
  calls_.clear();
  auto while_off = queue("zomato", "order_ready", payload);
  EXPECT_EQ(process(while_off), "pending 0 Platform is disabled: zomato");
  EXPECT_TRUE(calls_.empty());
  commands::UpdateAggregatorConfigInput on;
  on.enabled = true;
  save(on);
  // The look made while the platform was off dropped its client, so the same key now goes to a
  // third one. The notice that waited is sent with no attempt counted.
  EXPECT_EQ(process(while_off).rfind("sent 0", 0), 0u);
  EXPECT_EQ(built_, 3) << "switched off, the platform lost its client";
}

// With the default configuration the wait is 1000 ms doubled once per attempt: 2000 for the first,
// 16000 for the fourth, and 32000 for the fifth, cut to the cap of 30000. Attempts 63, 64 and 1000
// are beyond what a 64-bit number can hold, so the calculation must saturate and not wrap round to
// a short wait or shift by the whole width.
TEST(ReportedRetryDelay, DoublesFromTwiceTheBaseAndStopsAtTheCap) {
  EventProcessorConfig config;
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {1, 2000}, {2, 4000}, {3, 8000}, {4, 16000}, {5, 30000}, {6, 30000}, {63, 30000}, {64, 30000}, {1000, 30000}};
  for (auto [attempt, ms] : cases) EXPECT_EQ(reported_retry_delay_ms(config, attempt), ms) << attempt;
  // With the cap at the largest value nothing hides an overflow. Attempt 70 must give exactly that
  // largest value and not what is left after wrapping.
  config.retry_max_delay_ms = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(reported_retry_delay_ms(config, 70), std::numeric_limits<std::uint64_t>::max());
}

// Follows three cycles with a batch of two. The first takes the two notices with the earliest
// creation times, the second takes the one left over, and the third also clears out old sent
// notices. A notice of unknown type counts as processed just as a sent one does.
TEST_F(EventProcessorTest, ACycleTakesTheOldestBatchAndCountsEveryNoticeWhateverItsFate) {
  EventProcessorConfig config;
  config.batch_size = 2;
  config.cleanup_every_polls = 2;
  processor({}, config);
  auto first = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  auto second = queue("zomato", "order_teleported", "{}");
  auto third = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-3","posOrderId":"o"})");
  // Queued last but dated an hour earlier, so a batch chosen by id and one chosen by creation time
  // differ. The notice is untried, so its age does not matter.
  created(third, now_ - hours(1));

  EXPECT_TRUE(processor_->run_cycle());
  // The oldest two: the third (queued long ago) and the first.
  EXPECT_EQ(calls_, (std::vector<std::string>{"ready ZO-3", "ready ZO-1"}));
  EXPECT_EQ(row(second), "pending 0 -");
  auto stats = processor_->stats();
  EXPECT_EQ(stats.events_processed, 2u);
  ASSERT_TRUE(stats.last_poll_at);
  EXPECT_EQ(stats.last_poll_at->rfind("2026-03-14T", 0), 0u) << *stats.last_poll_at;

  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(second), "expired 0 Invalid request: Unknown event type: order_teleported");
  EXPECT_EQ(processor_->stats().events_processed, 3u);
  // The third counted cycle cleans up: a sent notice queued 8 days ago goes.
  EXPECT_EQ(row(third), "sent 0 -");
  created(third, now_ - std::chrono::days(8));
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(third), "<no row>");
  EXPECT_EQ(row(first), "sent 0 -");
}

// The cycle stops before it reads the queue, so unlike a direct process_event with the switch off,
// it writes no reason into the row. The statistics stay equal to fresh ones, which means that not
// even the time of the poll is noted.
TEST_F(EventProcessorTest, WithTheSwitchOffACycleLeavesTheQueueAndTheStatisticsAlone) {
  processor();
  auto id = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  exec("UPDATE settings SET aggregator_enabled = 0 WHERE id = 1");
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(row(id), "pending 0 -");
  EXPECT_EQ(processor_->stats(), commands::EventProcessorStats{});
}

// Renaming the table makes the fetch fail with a real SQL error. The cycle returns true just as a
// good one does, so a passing database error does not end the processor. The good poll afterwards
// leaves the error to be read.
TEST_F(EventProcessorTest, AFailedFetchIsKeptAsTheLastErrorThroughLaterGoodPolls) {
  processor();
  exec("ALTER TABLE aggregator_events RENAME TO aggregator_events_away");
  EXPECT_TRUE(processor_->run_cycle());
  exec("ALTER TABLE aggregator_events_away RENAME TO aggregator_events");
  EXPECT_TRUE(processor_->run_cycle());
  auto stats = processor_->stats();
  ASSERT_TRUE(stats.last_error);
  EXPECT_EQ(stats.last_error->rfind("Internal error: Failed to prepare query: no such table", 0), 0u)
      << *stats.last_error;
  EXPECT_TRUE(stats.last_poll_at);
}

// The stopper is never stopped in this test, so the loop can end only by finding that the
// terminal's role in the database has changed. The short poll interval makes it look often enough
// for the test's patience.
TEST_F(EventProcessorTest, TheLoopRunsUntilTheTerminalIsNoLongerThePrimary) {
  EventProcessorConfig config;
  config.poll_interval = std::chrono::milliseconds(5);
  processor({}, config);
  queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  Stopper stopper;
  EventProcessor::Wait wait = [&](std::chrono::milliseconds d) { return stopper.wait(d); };
  std::thread loop([&] { processor_->run(wait); });
  EXPECT_TRUE(testing::eventually([&] { return processor_->stats().events_sent == 1; }));
  EXPECT_TRUE(processor_->running());
  EXPECT_TRUE(processor_->stats().is_running);
  testing::LogCapture log("tavolyn_lib::aggregator::event_processor");
  // Called on the test's own thread: if the second run were not refused, this line would block.
  // The checks after it show that the first loop goes on and is still the one to end at the change
  // of role.
  processor_->run(wait);  // a second loop is refused and leaves the first alone
  EXPECT_TRUE(log.has("warning Event processor is already running"));
  exec("UPDATE terminal_config SET role = 'client' WHERE id = 1");
  EXPECT_TRUE(testing::eventually([&] { return !processor_->running(); }));
  loop.join();
  EXPECT_FALSE(processor_->stats().is_running);
  // The three escaped bytes are an em dash in UTF-8. The space after the last one ends the escape.
  EXPECT_TRUE(log.has("Terminal role changed from Primary \xE2\x80\x94 stopping aggregator event processor"));
  EXPECT_TRUE(log.has("info Aggregator event processor stopped"));
}

// The loop sits in a client's one minute pause when the stop comes. Both the pause handed to the
// factory and the loop's own waiting end through the function given to run(), so a single stop
// must reach the client inside its call and then the loop.
TEST_F(EventProcessorTest, AStopCutsARetryPauseShortAndEndsTheLoop) {
  EventProcessorConfig config;
  // Long enough that the loop cannot come round again during the test. The notice is queued before
  // the loop starts, so the first poll finds it.
  config.poll_interval = std::chrono::hours(1);
  std::atomic<bool> paused{false};
  processor(
      [&](models::Platform p, models::AggregatorCredentials, const aggregator::RetryPause& pause)
          -> std::unique_ptr<models::AggregatorPlatform> {
        // A client whose first call waits a whole minute between attempts.
        class Pausing final : public models::AggregatorPlatform {
         public:
          Pausing(models::Platform p, const aggregator::RetryPause& pause, std::atomic<bool>& paused)
              : p_(p), pause_(pause), paused_(paused) {}
          models::Platform platform() const override { return p_; }
          bool is_enabled() const override { return true; }
          Done accept_order(std::string_view) override { return wait(); }
          Done accept_order_with_prep_time(std::string_view, std::uint32_t) override { return wait(); }
          Done reject_order(std::string_view, std::string_view) override { return wait(); }
          Done mark_order_ready(std::string_view) override { return wait(); }
          Done mark_order_picked(std::string_view) override { return wait(); }
          Done set_outlet_status(models::OutletStatus) override { return wait(); }
          Result<models::OutletStatus, AggregatorError> get_outlet_status() override { return models::OutletStatus::Open; }
          Done update_item_stock(std::string_view, bool) override { return wait(); }
          Result<bool, AggregatorError> health_check() override { return true; }

         private:
          // Raises the flag before pausing, so the test knows the call is under way when it stops
          // the loop. A pause that was cut returns false, and the client then gives up with a 503
          // as one that ran out of attempts would; a completed pause gives success.
          Done wait() {
            paused_ = true;
            if (!pause_.pause(std::chrono::minutes(1))) return err(AggregatorError::api(503, "down"));
            return {};
          }
          models::Platform p_;
          const aggregator::RetryPause& pause_;
          std::atomic<bool>& paused_;
        };
        return std::make_unique<Pausing>(p, pause, paused);
      },
      config);
  auto id = queue("zomato", "order_ready", R"({"platformOrderId":"ZO-1","posOrderId":"o"})");
  Stopper stopper;
  EventProcessor::Wait wait = [&](std::chrono::milliseconds d) { return stopper.wait(d); };
  std::thread loop([&] { processor_->run(wait); });
  // Stopping earlier could end the loop before the call was made, and the test would show nothing
  // about the pause.
  EXPECT_TRUE(testing::eventually([&] { return paused.load(); }));
  stopper.stop();
  loop.join();
  EXPECT_FALSE(processor_->running());
  // The interrupted call counts as a failed try: the notice stays in the queue, with one attempt
  // and the reason, for a later run.
  EXPECT_EQ(row(id), "pending 1 API error: status 503, message: down");
}

// ---- A platform that is down, then refuses the key, then answers ----

// Ten platform orders are booked and accepted while the platform cannot be
// reached: each has its KOT at once, and every acceptance is tried in turn
// (the breaker's trials go to the least recently tried). The platform comes
// back refusing the old key: the notice it refused is given up and shows on
// the panel. Once the corrected key is saved, every notice reaches the
// platform exactly once, the given-up one after the cashier sends it again.
TEST_F(EventProcessorTest, AcceptedOrdersCookWhileThePlatformIsDownAndEachNoticeArrivesOnceItIsBack) {
  using Server = testing::LoopbackHttpServer;
  exec("INSERT INTO categories (id, name) VALUES ('c-main', 'Mains')");
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
       "('bc', 'c-main', 'Butter Chicken', 300, 5, 'kitchen')");
  // Ties the platform's item id to the local dish. The orders below name only "z-bc", and the
  // dish's station is what places them on a kitchen ticket.
  exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, created_at, updated_at) "
       "VALUES ('m-bc', 'zomato', 'z-bc', 'bc', 'x', 'x')");
  // Each booked order is then accepted on its own and its acceptance queued, so the test queues no
  // notice by hand.
  exec("UPDATE aggregator_configs SET auto_accept = 1 WHERE platform = 'zomato'");
  // Where the platform will answer; nothing listens there yet.
  std::uint16_t port = 0;
  {
    // Binding to port 0 lets the system choose a free port. The acceptor is closed at the end of
    // this block, so connections to the port are refused until the server further down listens on
    // the same number.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  processor([&](models::Platform, models::AggregatorCredentials credentials, const aggregator::RetryPause& pause)
                -> std::unique_ptr<models::AggregatorPlatform> {
    ++built_;
    return std::make_unique<aggregator::PartnerClient>(
        aggregator::zomato_api(), std::move(credentials),
        aggregator::AggregatorHttpClient(models::Platform::Zomato, processor_http_config(), net::system_http_client(),
                                         clock_, pause),
        base, 20);
  });

  std::vector<std::string> pos_orders;
  for (int i = 1; i <= 10; ++i) {
    commands::IncomingAggregatorOrder in;
    in.platform_order_id = "ZO-" + std::to_string(i);
    in.platform = "zomato";
    in.payment_mode = "prepaid";
    commands::IncomingOrderItem item;
    item.platform_item_id = "z-bc";
    item.name = "Butter Chicken";
    item.quantity = 1;
    item.unit_price = 300;
    in.items.push_back(item);
    auto booked = with_conn([&](db::Connection& c) { return process_aggregator_order(c, services(), in); });
    ASSERT_TRUE(booked.ok()) << models::error_text(booked.error());
    ASSERT_TRUE(booked->auto_accepted);
    pos_orders.push_back(booked->order.id);
    // No cycle has run yet, so this ticket comes from the booking and does not depend on the
    // platform having heard the acceptance.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE order_id = '" + booked->order.id + "'"), 1) << in.platform_order_id;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE status <> 'sent_to_kitchen'"), 0);
  // Asks the database afresh at each call, since the alerts are compared while the platform is
  // down, after its refusal and at the end.
  auto alerts = [&] {
    return with_conn([&](db::Connection& c) {
      return aggregator::get_aggregator_order_alerts(c, services(), commands::Actor{})
          .value_or(std::vector<models::AggregatorOrderAlert>{});
    });
  };

  // Down: every acceptance is tried, none is given up.
  for (int cycle = 0; cycle < 20 && count("SELECT COUNT(*) FROM aggregator_events WHERE last_attempt IS NULL") > 0;
       ++cycle) {
    EXPECT_TRUE(processor_->run_cycle());
    advance(std::chrono::seconds(61));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE last_attempt IS NULL"), 0);
  // Exactly one attempt on each of the ten shows that the breaker's trials went to notices not
  // tried before. Had they gone to the oldest again, one would have two attempts while others
  // still had none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE status = 'pending' AND attempts = 1 AND "
                  "error_message LIKE 'Network error: Connection failed%'"),
            10);
  ASSERT_TRUE(processor_->stats().last_error.has_value());
  EXPECT_EQ(processor_->stats().last_error->rfind("Event ", 0), 0u) << *processor_->stats().last_error;
  EXPECT_EQ(alerts().size(), 10u) << "each order is marked while its acceptance has not arrived";

  // Back, refusing the key: the one notice it refused is given up.
  std::atomic<int> fixed_key_answers{0};
  Server platform(
      [&](const Server::Request& request, const std::string&) {
        if (request[boost::beast::http::field::authorization] == "Bearer key-fixed") {
          ++fixed_key_answers;
          return Server::answer(200, R"({"success":true,"data":{}})");
        }
        return Server::answer(401, "invalid key", "text/plain");
      },
      "127.0.0.1", port);
  // The last advance of the loop above has left the breaker ready for one trial. The 401 opens it
  // again at once, which protects the other nine acceptances from being refused, and given up, for
  // the same wrong key.
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(platform.requests().size(), 1u) << "the breaker's trial, then it is open again";
  auto refused = with_conn([&](db::Connection& c) {
    return c.query_one<std::int64_t>("SELECT id FROM aggregator_events WHERE status = 'expired'").value_or(-1);
  });
  // The one attempt is from the time the platform was down. A refusal for the key expires the
  // notice without adding another.
  EXPECT_EQ(row(refused), "expired 1 Authentication failed: invalid key");
  auto marked = alerts();
  auto given_up = std::find_if(marked.begin(), marked.end(), [&](const auto& a) { return a.event_id == refused; });
  ASSERT_NE(given_up, marked.end());
  EXPECT_EQ(given_up->event_status, "expired");
  EXPECT_EQ(given_up->error_message, "Authentication failed: invalid key");

  // The corrected key, saved: the next cycle sends with it.
  with_conn([&](db::Connection& c) {
    commands::UpdateAggregatorConfigInput input;
    input.api_key = "key-fixed";
    ASSERT_TRUE(aggregator::update_aggregator_config(c, services(), commands::Actor{}, "zomato", input).ok());
  });
  // The saved key brings a new client and with it a new breaker, so the nine waiting acceptances
  // go in this one cycle with no further advance of the clock.
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(fixed_key_answers.load(), 9);
  auto again = with_conn([&](db::Connection& c) {
    return aggregator::retry_aggregator_event(c, services(), commands::Actor{}, refused);
  });
  ASSERT_TRUE(again.ok()) << again.error();
  // The first cycle sends the acceptance queued again. The second must find nothing to do, so the
  // count of answers stays at 10.
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_TRUE(processor_->run_cycle());
  EXPECT_EQ(fixed_key_answers.load(), 10);
  for (int i = 1; i <= 10; ++i) {
    // The quotation marks are part of the search text: without them "ZO-1" would also be found in
    // the body for "ZO-10".
    const std::string id = "\"ZO-" + std::to_string(i) + "\"";
    int arrived = 0;
    for (const auto& request : platform.requests()) {
      // The acceptance that was refused reached the server once with the old key as well. Only
      // requests with the corrected key count as arrived.
      if (request[boost::beast::http::field::authorization] == "Bearer key-fixed" &&
          request.body().find(id) != std::string::npos) {
        ++arrived;
      }
    }
    EXPECT_EQ(arrived, 1) << id;
  }
  EXPECT_TRUE(alerts().empty());
  // When the acceptances finally arrived, their lines were already with the kitchen, so no second
  // set of tickets was made.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 10) << "the kitchen got each order once";
}

// ---- Two platforms, one of which does not answer ----

// A platform's partner API on a loopback port that holds every request until
// the test opens it (or the test's patience runs out), then takes it.
class HeldPlatform {
 public:
  using Server = testing::LoopbackHttpServer;
  // Lets held requests finish before the members are destroyed; the server could otherwise be left
  // waiting for a handler that is still held.
  ~HeldPlatform() { open(); }
  std::string origin() const { return server_.origin(); }
  std::vector<Server::Request> requests() const { return server_.requests(); }
  // The requests it holds now.
  int holding() const {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void open() { set_open(true); }
  void close() { set_open(false); }

 private:
  // The flag changes under the mutex and all held requests are woken, as there may be several.
  // Closing affects requests that come afterwards.
  void set_open(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  // The wait releases the mutex, so the test can read the count and open the platform while a
  // request is held. When the patience runs out the request gets the same success as when opened,
  // so a broken test ends with failed checks and does not hang.
  Server::Response hold() {
    std::unique_lock lock(mutex_);
    ++holding_;
    changed_.wait_for(lock, testing::kPatience, [this] { return open_; });
    --holding_;
    return Server::answer(200, R"({"success":true,"data":{}})");
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;  // guarded by mutex_
  int holding_ = 0;    // guarded by mutex_
  Server server_{[this](const Server::Request&, const std::string&) { return hold(); }};  // last: goes first
};

// The loop on a thread of its own, stopped and joined however the test ends.
class RunningLoop {
 public:
  // The members are initialised in the order they are declared, so the stopper and the wait
  // function exist before the thread that uses them starts. The lambdas keep `this`, so the object
  // must stay where it was built.
  explicit RunningLoop(EventProcessor& processor)
      : wait_([this](std::chrono::milliseconds d) { return stopper_.wait(d); }),
        thread_([this, &processor] { processor.run(wait_); }) {}
  ~RunningLoop() { stop(); }
  // May be called more than once: the destructor calls it again after a test has stopped the loop
  // itself, and joinable() skips the second join.
  void stop() {
    stopper_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  Stopper stopper_;
  EventProcessor::Wait wait_;
  std::thread thread_;
};

// Zomato holds each request while Swiggy answers at once, both over real
// loopback sockets and the processor's own clients: Swiggy's notices queued
// meanwhile go out on Swiggy's schedule, Zomato's wait their turn and go, in
// their order, once it answers; a stop does not wait for a held request.
TEST_F(EventProcessorTest, APlatformThatDoesNotAnswerHoldsUpOnlyItsOwnNotices) {
  using Server = testing::LoopbackHttpServer;
  configure("swiggy", 1);
  HeldPlatform zomato;
  Server swiggy([](const Server::Request&, const std::string&) {
    return Server::answer(200, R"({"success":true,"data":{}})");
  });
  EventProcessorConfig config;
  config.poll_interval = std::chrono::milliseconds(100);
  processor(
      [&](models::Platform p, models::AggregatorCredentials credentials, const aggregator::RetryPause& pause)
          -> std::unique_ptr<models::AggregatorPlatform> {
        // The factory serves both platforms and picks the API and the address by the platform
        // asked for.
        bool held = p == models::Platform::Zomato;
        return std::make_unique<aggregator::PartnerClient>(
            held ? aggregator::zomato_api() : aggregator::swiggy_api(), std::move(credentials),
            aggregator::AggregatorHttpClient(p, processor_http_config(), net::system_http_client(), clock_, pause),
            held ? zomato.origin() : swiggy.origin(), 20);
      },
      config);
  auto ready = [](const std::string& id) { return R"({"platformOrderId":")" + id + R"(","posOrderId":"o"})"; };
  auto sent = [&](const std::vector<std::int64_t>& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) { return row(id).rfind("sent", 0) == 0; });
  };
  // Declared after the two servers, so it is stopped and joined before they go, even when an
  // ASSERT leaves the test early.
  RunningLoop loop(*processor_);

  auto first = queue("zomato", "order_ready", ready("ZO-1"));
  // Waits until the first request is really held. Swiggy's notices are queued only after that, so
  // their sending proves that the held call does not block them.
  ASSERT_TRUE(testing::eventually([&] { return zomato.holding() == 1; }));
  auto second = queue("zomato", "order_ready", ready("ZO-2"));
  auto started = std::chrono::steady_clock::now();
  std::vector<std::int64_t> prompt;
  for (const char* id : {"SW-1", "SW-2", "SW-3"}) prompt.push_back(queue("swiggy", "order_ready", ready(id)));
  EXPECT_TRUE(testing::eventually([&] { return sent(prompt); }));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Still one and not two: ZO-2 waits for its platform's call to end and is not sent beside it.
  EXPECT_EQ(zomato.holding(), 1);
  EXPECT_EQ(row(first), "pending 0 -") << "Swiggy's notices waited for Zomato's request to end";
  EXPECT_EQ(row(second), "pending 0 -");
  // The times are printed and not checked, so a slow machine does not fail the test.
  std::cout << "Swiggy's three notices went in " << took.count() << " ms while Zomato held its request\n";

  zomato.open();
  EXPECT_TRUE(testing::eventually([&] { return sent({first, second}); }));
  auto arrived = zomato.requests();
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_NE(arrived[0].body().find("ZO-1"), std::string::npos);
  EXPECT_NE(arrived[1].body().find("ZO-2"), std::string::npos);
  EXPECT_EQ(swiggy.requests().size(), 3u);

  // Holds requests again, so that the stop below comes while a call to the platform is out.
  zomato.close();
  auto last = queue("zomato", "order_ready", ready("ZO-3"));
  ASSERT_TRUE(testing::eventually([&] { return zomato.holding() == 1; }));
  auto stopping = std::chrono::steady_clock::now();
  loop.stop();
  auto stop_took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopping);
  // The platform has not answered, so the stop must have broken off the call from the till's side.
  // That counts as a failed try, and the notice remains pending for the next run.
  EXPECT_EQ(zomato.holding(), 1) << "the stop waited for Zomato to answer";
  EXPECT_FALSE(processor_->running());
  EXPECT_EQ(row(last), "pending 1 Network error: Request cancelled");
  std::cout << "The processor stopped in " << stop_took.count() << " ms while Zomato held a request\n";
}

// ---- The KOTs of an accepted platform order ----

class AcceptedOrderKots : public EventProcessorTest {
 protected:
  // The order exists in the till without a platform order row, and its lines are added by each
  // test. The default processor has an empty script, so acceptances succeed and what varies is
  // what the kitchen gets.
  void SetUp() override {
    EventProcessorTest::SetUp();
    exec("INSERT INTO categories (id, name) VALUES ('c-main', 'Mains')");
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
         "('bc', 'c-main', 'Butter Chicken', 300, 5, 'kitchen'), ('mj', 'c-main', 'Mojito', 150, 5, 'bar'), "
         "('gone', 'c-main', 'Old Dish', 90, 5, 'kitchen')");
    exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-1', 'ORD-1', 'delivery', 'active')");
    processor();
  }
  // A "pending" line is in no KOT yet. The item must be on the menu when the line is inserted,
  // because of the foreign key.
  void line(const std::string& id, const std::string& item, const std::string& status = "pending") {
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "status) VALUES ('" + id + "', 'o-1', '" + item + "', 'Dish " + item + "', 1, 100, 5, 100, '" + status + "')");
  }
  // Each call queues a new acceptance, so calling it twice sends the order's lines to the kitchen
  // step twice.
  std::string accept(const std::string& order_id = "o-1") {
    return process(queue("zomato", "order_accepted",
                         R"({"platformOrderId":"ZO-601","posOrderId":")" + order_id + R"(","prepTimeMins":25})"));
  }
  std::vector<std::string> kots() {
    return with_conn([&](db::Connection& c) {
      return c
          .query_column<std::string>(
              "SELECT kot_number || ' ' || station || ' ' || terminal_id FROM kots WHERE order_id = 'o-1' ORDER BY "
              "kot_number")
          .value_or(std::vector<std::string>{});
    });
  }
  std::vector<std::string> emitted_named(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : emitted()) {
      // The space after the name keeps an event out whose name merely begins with the one asked
      // for.
      if (e.rfind(name + " ", 0) == 0) out.push_back(e);
    }
    return out;
  }
};

// The lines are split by station, one KOT for the bar and one for the kitchen. The terminal's id
// goes into the KOT's number and its own column. The id is changed after the processor was built,
// so it must be read when the KOT is made and not when the processor starts.
TEST_F(AcceptedOrderKots, LinesInNoKotReachTheKitchenOnceThePlatformHasTheAcceptance) {
  exec("UPDATE terminal_config SET terminal_id = 'T2' WHERE id = 1");
  line("l1", "bc");
  line("l2", "mj");
  line("l3", "bc", "sent_to_kitchen");
  EXPECT_EQ(accept(), "sent 0 -");
  EXPECT_EQ(kots(), (std::vector<std::string>{"K-T2-001 bar T2", "K-T2-002 kitchen T2"}));
  EXPECT_EQ(emitted_named("kot:created").size(), 2u);
  EXPECT_TRUE(emitted_named("aggregator-kot-creation-failed").empty());
  // A second acceptance finds nothing left to send.
  EXPECT_EQ(accept(), "sent 0 -");
  EXPECT_EQ(kots().size(), 2u);
}

// The lines that can be sent are sent, and the rest are reported by their number in one event. The
// notice itself stays sent: the platform has the acceptance, and sending it again for a kitchen
// trouble would only repeat it.
TEST_F(AcceptedOrderKots, ALineThatCannotReachAKitchenIsReportedAndTheNoticeStaysSent) {
  line("l1", "bc");
  line("l2", "gone");
  exec("PRAGMA foreign_keys = OFF");
  exec("DELETE FROM menu_items WHERE id = 'gone'");
  exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(accept(), "sent 0 -");
  EXPECT_EQ(kots(), (std::vector<std::string>{"K-T1-001 kitchen T1"}));
  EXPECT_EQ(emitted_named("aggregator-kot-creation-failed"),
            (std::vector<std::string>{R"(aggregator-kot-creation-failed {"posOrderId":"o-1","error":)"
                                      R"("Internal error: 1 item(s) could not be sent to the kitchen"})"}));
}

// A dish whose station was never set is the kitchen's, as the column's default.
TEST_F(AcceptedOrderKots, AStationlessDishGoesToTheKitchen) {
  exec("UPDATE menu_items SET station = NULL WHERE id = 'mj'");
  line("l1", "mj");
  EXPECT_EQ(accept(), "sent 0 -");
  EXPECT_EQ(kots(), (std::vector<std::string>{"K-T1-001 kitchen T1"}));
  EXPECT_TRUE(emitted_named("aggregator-kot-creation-failed").empty());
}

// A missing order is an error and is reported, though the acceptance still went to the platform.
// An order that is no longer active is an ordinary case: it gets no KOT and no report, so the
// single failure counted at the end is the missing order's.
TEST_F(AcceptedOrderKots, AnOrderThatIsMissingOrNoLongerActiveGetsNoKot) {
  EXPECT_EQ(accept("o-missing"), "sent 0 -");
  auto failed = emitted_named("aggregator-kot-creation-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find(R"({"posOrderId":"o-missing","error":"Internal error: Order not found: )"),
            std::string::npos)
      << failed[0];

  line("l1", "bc");
  exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o-1'");
  EXPECT_EQ(accept(), "sent 0 -");
  EXPECT_TRUE(kots().empty());
  EXPECT_EQ(emitted_named("aggregator-kot-creation-failed").size(), 1u);
}

}  // namespace
}  // namespace tavolyn::platform_orders
