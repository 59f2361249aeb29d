// The outbound queue of notices to the platforms, the payloads it carries,
// and the hooks that queue them when the kitchen or the counter changes a
// platform's order.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/event_payloads.hpp"
#include "commands/aggregator/status_hooks.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::aggregator {
namespace {

using std::chrono::days;
using std::chrono::hours;

// Calls into the queue are given their time explicitly, as now() or an offset from it, so ages and
// written timestamps can be compared exactly.
class EventQueue : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    t0_ = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + hours(12);
  }
  SystemTime now() const { return t0_; }

  std::int64_t queue(std::string_view platform, std::string_view type, std::string_view payload = "{}",
                     SystemTime at = {}) {
    return with_conn([&](db::Connection& c) {
      // A default-constructed time stands for "use now()", so the epoch itself cannot be queued
      // through this helper. Every event made here is allowed five attempts.
      auto id = queue_aggregator_event(c, platform, type, payload, 5, at == SystemTime{} ? now() : at);
      EXPECT_TRUE(id.ok());
      return id.value_or(-1);
    });
  }
  std::vector<models::AggregatorEvent> pending(std::int32_t limit = 50) {
    return with_conn([&](db::Connection& c) {
      auto events = fetch_pending_aggregator_events(c, limit);
      EXPECT_TRUE(events.ok());
      // A failed fetch is recorded as a test failure above and then reads as an empty list, so the
      // test can run on without touching a missing value.
      return events.value_or(std::vector<models::AggregatorEvent>{});
    });
  }
  std::vector<std::int64_t> pending_ids(std::int32_t limit = 50) {
    std::vector<std::int64_t> ids;
    for (const auto& e : pending(limit)) ids.push_back(e.id);
    return ids;
  }
  std::int64_t counted(const std::optional<std::string>& platform = std::nullopt) {
    // A failed count gives -1, which no real count can be, so it is not mistaken for an empty
    // queue.
    return with_conn([&](db::Connection& c) { return count_aggregator_events(c, platform).value_or(-1); });
  }
  std::string column(std::int64_t id, const std::string& name) {
    return with_conn([&](db::Connection& c) {
      // A column name cannot be bound as a parameter, so it is joined into the SQL and should only
      // be a literal from a test. The cast lets number and text columns be compared alike: NULL
      // reads "<null>", and a missing row or a failed query reads "<no row>".
      return c.query_one<std::string>("SELECT CAST(COALESCE(" + name + ", '<null>') AS TEXT) FROM aggregator_events WHERE id = ?1", id)
          .value_or("<no row>");
    });
  }

  SystemTime t0_;
};

TEST_F(EventQueue, ANewEventIsPendingUntriedAndKeepsItsAttemptsThroughFailures) {
  auto id = queue("zomato", "order_ready", R"({"platformOrderId":"Z-1","posOrderId":"o-1"})");
  auto listed = pending();
  ASSERT_EQ(listed.size(), 1u);
  const auto& e = listed.front();
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(e.status, "pending");
  EXPECT_EQ(e.attempts, 0);
  EXPECT_EQ(e.max_attempts, 5);
  EXPECT_FALSE(e.last_attempt);
  EXPECT_FALSE(e.error_message);
  EXPECT_EQ(e.created_at, "2026-03-14T12:00:00+00:00");

  with_conn([&](db::Connection& c) {
    // Each failure adds one attempt and overwrites the previous message and time, but the status
    // stays pending. After these three, attempts is 3 of 5 and only the timeout text remains.
    for (const char* why : {"Network error: a", "Network error: b", "Request timed out after 30000ms"}) {
      ASSERT_TRUE(mark_aggregator_event_failed(c, id, why, now() + hours(1)).ok());
    }
  });
  listed = pending();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].attempts, 3);
  EXPECT_EQ(listed[0].error_message, "Request timed out after 30000ms");
  EXPECT_EQ(listed[0].last_attempt, "2026-03-14T13:00:00+00:00");

  // Expiry is what takes the event out of the pending list; its message replaces the one from the
  // last failure.
  with_conn([&](db::Connection& c) { ASSERT_TRUE(mark_aggregator_event_expired(c, id, "Event too old", now()).ok()); });
  EXPECT_EQ(column(id, "status"), "expired");
  EXPECT_EQ(column(id, "error_message"), "Event too old");
  EXPECT_TRUE(pending().empty());
  // A mark of an id that is not there changes nothing and is no error.
  with_conn([&](db::Connection& c) { EXPECT_TRUE(mark_aggregator_event_sent(c, id + 100, now()).ok()); });
}

TEST_F(EventQueue, FetchTakesTheOldestPendingRowsAndSkipsRowsThatDoNotRead) {
  // Queued out of time order on purpose: insertion order is third, first, second, while their ages
  // are one, three and two hours. A fetch sorted by id would give a different list.
  auto third = queue("zomato", "order_ready", "{}", now() - hours(1));
  auto first = queue("swiggy", "order_ready", "{}", now() - hours(3));
  auto second = queue("zomato", "order_picked", "{}", now() - hours(2));
  // This row and the next are the oldest of all, five and four hours, so a fetch that ignored the
  // status would put them at the front.
  auto sent = queue("zomato", "order_ready", "{}", now() - hours(5));
  auto expired = queue("urbanpiper", "order_ready", "{}", now() - hours(4));
  with_conn([&](db::Connection& c) {
    ASSERT_TRUE(mark_aggregator_event_sent(c, sent, now()).ok());
    ASSERT_TRUE(mark_aggregator_event_expired(c, expired, "gone", now()).ok());
  });
  EXPECT_EQ(pending_ids(2), (std::vector<std::int64_t>{first, second}));
  EXPECT_EQ(pending_ids(), (std::vector<std::int64_t>{first, second, third}));
  // A negative limit means no limit, while zero really means no rows.
  EXPECT_EQ(pending_ids(-1), (std::vector<std::int64_t>{first, second, third}));
  EXPECT_TRUE(pending_ids(0).empty());

  // A row without its time is left out of the list, yet still counted.
  exec("INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at) "
       "VALUES ('swiggy', 'order_ready', '{}', 'pending', 0, 5, NULL)");
  EXPECT_EQ(pending_ids(), (std::vector<std::int64_t>{first, second, third}));
  // Nor does it take the place of a readable row within the limit (a NULL sorts first).
  EXPECT_EQ(pending_ids(1), (std::vector<std::int64_t>{first}));
  // The count includes the unreadable row: three readable ones plus that one make 4. Swiggy has
  // the three-hour-old row and the one without a time, zomato the other two. The platform is
  // compared with its case, so "Swiggy" matches nothing.
  EXPECT_EQ(counted(), 4);
  EXPECT_EQ(counted("swiggy"), 2);
  EXPECT_EQ(counted("zomato"), 2);
  EXPECT_EQ(counted("Swiggy"), 0);
}

TEST_F(EventQueue, CleanUpDeletesOnlyFinishedRowsOlderThanItsAge) {
  // With an age of 7 days the cut-off is noon UTC on 7 March. Eight days old falls before it and
  // six days after it; the thirty-day-old row is far past it but still pending, so it has to
  // survive.
  auto sent_old = queue("zomato", "order_ready", "{}", now() - days(8));
  auto sent_recent = queue("zomato", "order_ready", "{}", now() - days(6));
  auto expired_old = queue("zomato", "order_ready", "{}", now() - days(8));
  auto pending_old = queue("zomato", "order_ready", "{}", now() - days(30));
  // Written with another offset: older than the cut-off as an instant though
  // later as text, so a comparison of texts would keep it.
  exec("INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at) "
       "VALUES ('zomato', 'order_ready', '{}', 'sent', 0, 5, '2026-03-07T15:00:00+05:30')");
  with_conn([&](db::Connection& c) {
    for (auto id : {sent_old, sent_recent}) ASSERT_TRUE(mark_aggregator_event_sent(c, id, now()).ok());
    ASSERT_TRUE(mark_aggregator_event_expired(c, expired_old, "x", now()).ok());
  });
  testing::LogCapture log("tavolyn_lib::aggregator::queue");
  auto deleted = with_conn([&](db::Connection& c) { return cleanup_aggregator_events(c, 7, now()); });
  ASSERT_TRUE(deleted.ok());
  // The three are sent_old, expired_old and the row with the offset: 15:00 at +05:30 is 09:30 UTC,
  // two and a half hours before the cut-off, although "15:00" sorts after "12:00" as text.
  EXPECT_EQ(*deleted, 3);
  EXPECT_TRUE(log.has("info Cleaned up 3 old aggregator events"));
  EXPECT_EQ(column(sent_recent, "status"), "sent");
  EXPECT_EQ(column(pending_old, "status"), "pending");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events"), 2);

  // A new capture is needed because the first one already holds the line from the run that deleted
  // rows. A run that deletes nothing must write no such line.
  testing::LogCapture quiet("tavolyn_lib::aggregator::queue");
  auto none = with_conn([&](db::Connection& c) { return cleanup_aggregator_events(c, 7, now()); });
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, 0);
  EXPECT_FALSE(quiet.has("Cleaned up"));
}

TEST_F(EventQueue, TypedNoticesWriteTheirPayloadsCompactlyWithNullForWhatIsAbsent) {
  struct Case {
    const char* name;
    // Wrapping each call in a function lets one table cover notices with different arguments; the
    // connection is supplied when the case runs.
    std::function<Result<std::int64_t, models::AggregatorError>(db::Connection&)> queue;
    const char* type;
    // Only the accepted notice takes its number of attempts from the caller, here 5 and then 3.
    // The others set their own: 3 for a rejection and 5 for the rest.
    int max_attempts;
    const char* payload;
  };
  // Payloads are compared as exact text, so key order, the lack of spaces and an explicit null for
  // an absent value are all part of what is checked. The quote inside the urbanpiper order id must
  // come out escaped.
  const std::vector<Case> cases = {
      {"accepted without a time",
       [&](db::Connection& c) { return enqueue_order_accepted(c, "zomato", "ZO-601", "o-1", std::nullopt, 5, now()); },
       "order_accepted", 5, R"({"platformOrderId":"ZO-601","posOrderId":"o-1","prepTimeMins":null})"},
      {"accepted with a time",
       [&](db::Connection& c) { return enqueue_order_accepted(c, "zomato", "ZO-601", "o-1", 25u, 3, now()); },
       "order_accepted", 3, R"({"platformOrderId":"ZO-601","posOrderId":"o-1","prepTimeMins":25})"},
      {"rejected without a POS order",
       [&](db::Connection& c) { return enqueue_order_rejected(c, "swiggy", "SW-1", std::nullopt, "Too busy", now()); },
       "order_rejected", 3, R"({"platformOrderId":"SW-1","posOrderId":null,"reason":"Too busy"})"},
      {"ready", [&](db::Connection& c) { return enqueue_order_ready(c, "swiggy", "SW-1", "o-2", now()); },
       "order_ready", 5, R"({"platformOrderId":"SW-1","posOrderId":"o-2"})"},
      {"picked", [&](db::Connection& c) { return enqueue_order_picked(c, "urbanpiper", "U\"1", "o-3", now()); },
       "order_picked", 5, R"({"platformOrderId":"U\"1","posOrderId":"o-3"})"},
      {"outlet busy",
       [&](db::Connection& c) {
         return enqueue_outlet_status_changed(c, "swiggy", models::OutletStatus::Busy, std::nullopt, now());
       },
       "outlet_status_changed", 5, R"({"status":"busy","reason":null})"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto id = with_conn([&](db::Connection& c) { return k.queue(c); });
    ASSERT_TRUE(id.ok());
    // The row is looked up by the id the call returned, which also proves that the id belongs to
    // the row just written.
    EXPECT_EQ(column(*id, "event_type"), k.type);
    EXPECT_EQ(column(*id, "max_attempts"), std::to_string(k.max_attempts));
    EXPECT_EQ(column(*id, "payload"), k.payload);
  }
}

TEST_F(EventQueue, AFailedInsertIsAnInternalErrorAndLeavesNoRow) {
  // The trigger aborts every insert into the table, and its message has to appear at the end of
  // the error text.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON aggregator_events BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  auto id = with_conn([&](db::Connection& c) { return enqueue_order_ready(c, "zomato", "Z-1", "o-1", now()); });
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(models::error_text(id.error()), "Internal error: Failed to queue event: disk says no");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events"), 0);
}

// ---- Payload readers ----

template <class P>
std::string read_back(std::string_view text) {
  // Reading and then writing back shows a success in normal form: keys in the record's own order,
  // unknown keys gone, and absent optional fields as null. A refusal becomes "error: " and the
  // reader's message.
  auto read = read_event_payload<P>(text);
  return read ? json::to_json(*read) : "error: " + read.error();
}

TEST(EventPayloads, EachReaderTakesObjectsInAnyOrderAndArraysAndNamesWhatIsWrong) {
  struct Case {
    const char* text;
    // Each instance of read_back has this same signature, so payload types can be mixed in one
    // table.
    std::string (*read)(std::string_view);
    const char* expected;  // the record written back, or the start of the error
  };
  // An unknown key is skipped, even with nested content, but a repeated known key is an error. An
  // absent or null optional field is accepted; a negative or fractional preparation time is not.
  // An array is read by position and must have the full number of elements. The outlet status is
  // kept as written, so "BUSY" is not lowered or refused here.
  const std::vector<Case> cases = {
      {R"({"posOrderId":"o","platformOrderId":"p"})", &read_back<OrderAcceptedPayload>,
       R"({"platformOrderId":"p","posOrderId":"o","prepTimeMins":null})"},
      {R"({"platformOrderId":"p","posOrderId":"o","prepTimeMins":null,"extra":[1,{"a":2}]})",
       &read_back<OrderAcceptedPayload>, R"({"platformOrderId":"p","posOrderId":"o","prepTimeMins":null})"},
      {R"({"platformOrderId":"p","posOrderId":"o","prepTimeMins":-5})", &read_back<OrderAcceptedPayload>,
       "error: invalid value"},
      {R"({"platformOrderId":"p","posOrderId":"o","prepTimeMins":2.5})", &read_back<OrderAcceptedPayload>,
       "error: invalid type"},
      {R"({"platformOrderId":"p","platformOrderId":"q","posOrderId":"o"})", &read_back<OrderAcceptedPayload>,
       "error: duplicate field `platformOrderId`"},
      {R"({"platformOrderId":"p","reason":"busy"})", &read_back<OrderRejectedPayload>,
       R"({"platformOrderId":"p","posOrderId":null,"reason":"busy"})"},
      {R"({"platformOrderId":"p","posOrderId":"o"})", &read_back<OrderRejectedPayload>,
       "error: missing field `reason`"},
      {R"({"platformOrderId":"p","posOrderId":"o"} x)", &read_back<OrderReadyPayload>, "error: trailing characters"},
      {R"(  {"platformOrderId":"p","posOrderId":"o"}  )", &read_back<OrderReadyPayload>,
       R"({"platformOrderId":"p","posOrderId":"o"})"},
      {R"(["p","o"])", &read_back<OrderPickedPayload>, R"({"platformOrderId":"p","posOrderId":"o"})"},
      {R"(["p"])", &read_back<OrderPickedPayload>,
       "error: invalid length 1, expected struct OrderPickedPayload with 2 elements"},
      {R"({"platformItemId":"i","localItemId":"m","available":"yes"})", &read_back<ItemAvailabilityPayload>,
       "error: invalid type"},
      {R"({"platformItemId":"i","localItemId":"m","available":false})", &read_back<ItemAvailabilityPayload>,
       R"({"platformItemId":"i","localItemId":"m","available":false})"},
      {R"({"status":"BUSY"})", &read_back<OutletStatusChangedPayload>, R"({"status":"BUSY","reason":null})"},
      {R"(7)", &read_back<OutletStatusChangedPayload>, "error: invalid type: integer `7`, expected struct OutletStatusChangedPayload"},
  };
  for (const auto& k : cases) {
    auto got = k.read(k.text);
    // Only the start has to match, so an error may continue with details not listed in the table.
    // A written-back object is still checked whole, because the expected text includes its closing
    // brace.
    EXPECT_EQ(got.rfind(k.expected, 0), 0u) << k.text << "\n  got: " << got;
  }
}

// ---- Status hooks ----

class StatusHooks : public EventQueue {
 protected:
  // The base SetUp must come first, since it prepares the database and the clock that the helpers
  // use. Each test then starts with order o-1, known to zomato as ZX-5XA.
  void SetUp() override {
    EventQueue::SetUp();
    platform_order("o-1", "ZX-5XA");
  }
  // The second row links a POS order to the platform's own id for it. An order without such a row
  // is an ordinary one to the hooks.
  void platform_order(const std::string& order_id, const std::string& platform_order_id,
                      const std::string& platform = "zomato") {
    exec("INSERT INTO orders (id, order_number) VALUES ('" + order_id + "', 'N-" + order_id + "')");
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES ('a-" + order_id +
         "', '" + order_id + "', '" + platform + "', '" + platform_order_id + "', 'accepted')");
  }
  void kot(const std::string& id, const std::string& order_id, const std::string& status) {
    exec("INSERT INTO kots (id, order_id, kot_number, station, status) VALUES ('" + id + "', '" + order_id +
         "', 'K-" + id + "', 'kitchen', '" + status + "')");
  }
  // The hook returns nothing, so tests judge it by the rows it queued and the lines it logged.
  void ready(const std::string& order_id) {
    with_conn([&](db::Connection& c) { queue_order_ready_if_all_kots_ready(c, order_id, now()); });
  }
  std::vector<std::string> payloads(const std::string& type) {
    return with_conn([&](db::Connection& c) {
      return c.query_column<std::string>("SELECT payload FROM aggregator_events WHERE event_type = ?1 ORDER BY id", type)
          .value_or(std::vector<std::string>{});
    });
  }
};

TEST_F(StatusHooks, ReadyIsQueuedOnceWhenEveryKotIsReadyOrCompleted) {
  // One kot still being prepared is enough to hold the notice back, whatever the state of the
  // others.
  kot("k1", "o-1", "ready");
  kot("k2", "o-1", "preparing");
  testing::LogCapture log("tavolyn_lib::aggregator::status_sync");
  ready("o-1");
  EXPECT_TRUE(payloads("order_ready").empty());
  EXPECT_TRUE(log.has("debug Not all KOTs ready for order o-1, skipping ORDER_READY event"));

  exec("UPDATE kots SET status = 'completed' WHERE id = 'k2'");
  // The first call queues the notice; the second finds it still pending and only logs that it is
  // already there. Two calls therefore leave one payload.
  ready("o-1");
  ready("o-1");
  EXPECT_EQ(payloads("order_ready"), (std::vector<std::string>{R"({"platformOrderId":"ZX-5XA","posOrderId":"o-1"})"}));
  EXPECT_TRUE(log.has("info Queued ORDER_READY event (id=1) for aggregator order ZX-5XA (POS: o-1)"));
  EXPECT_TRUE(log.has("debug ORDER_READY event already queued for platform order ZX-5XA"));

  // Once the notice has expired, the next change queues a fresh one.
  with_conn([&](db::Connection& c) { ASSERT_TRUE(mark_aggregator_event_expired(c, 1, "Event too old", now()).ok()); });
  // An expired notice does not count as a duplicate, so the total becomes two: the expired row and
  // the new one.
  ready("o-1");
  EXPECT_EQ(payloads("order_ready").size(), 2u);
}

TEST_F(StatusHooks, ReadyWaitsForKotsThatAreServedOrCancelledAndForAnOrderWithNone) {
  // Served and cancelled are neither ready nor completed, so each of them blocks the notice in
  // turn. An order with no kots at all does not pass as "all ready" either.
  kot("k1", "o-1", "ready");
  kot("k2", "o-1", "served");
  ready("o-1");
  exec("UPDATE kots SET status = 'cancelled' WHERE id = 'k2'");
  ready("o-1");
  platform_order("o-2", "ZX-6");
  ready("o-2");
  EXPECT_TRUE(payloads("order_ready").empty());
}

// A notice for one platform order never stands in for another's: ids that
// differ in an underscore, a percent sign or the case of a letter are other orders.
TEST_F(StatusHooks, TheDuplicateCheckComparesThePlatformOrderIdExactly) {
  // Each id here would collide with ZX-5XA under a looser comparison. In an SQL LIKE, "_" matches
  // the X, "%" matches any ending, and the case of ASCII letters is ignored. The last order has
  // the very same id but belongs to another platform.
  platform_order("o-2", "ZX-5_A");
  platform_order("o-3", "zx-5xa");
  platform_order("o-4", "ZX-%");
  platform_order("o-5", "ZX-5XA", "swiggy");
  for (const char* order : {"o-1", "o-2", "o-3", "o-4", "o-5"}) {
    kot(std::string("k-") + order, order, "ready");
    ready(order);
  }
  // Five orders give five notices; any false match in the duplicate check would make this number
  // smaller.
  EXPECT_EQ(payloads("order_ready").size(), 5u);
  // The picked notice of the same order is a different report.
  with_conn([&](db::Connection& c) { queue_order_picked_status_event(c, "o-1", now()); });
  // Asked for twice, the picked notice is written once, so its duplicate check works like the one
  // for ready but looks only at its own event type.
  with_conn([&](db::Connection& c) { queue_order_picked_status_event(c, "o-1", now()); });
  EXPECT_EQ(payloads("order_picked"), (std::vector<std::string>{R"({"platformOrderId":"ZX-5XA","posOrderId":"o-1"})"}));
}

TEST_F(StatusHooks, RejectedCarriesThePosOrderAndTheReasonAndOtherOrdersQueueNothing) {
  // This order has no aggregator_orders row, and its only kot is ready, so the missing platform
  // link is the one thing that can stop the ready notice.
  exec("INSERT INTO orders (id, order_number) VALUES ('till', 'N-till')");
  kot("k-till", "till", "ready");
  testing::LogCapture log("tavolyn_lib::aggregator::status_sync");
  with_conn([&](db::Connection& c) {
    queue_order_rejected_status_event(c, "o-1", "KOT cancelled: out of paneer", now());
    queue_order_rejected_status_event(c, "till", "no", now());
    queue_order_picked_status_event(c, "till", now());
    queue_order_ready_if_all_kots_ready(c, "till", now());
  });
  EXPECT_EQ(payloads("order_rejected"),
            (std::vector<std::string>{
                R"({"platformOrderId":"ZX-5XA","posOrderId":"o-1","reason":"KOT cancelled: out of paneer"})"}));
  // Four hook calls leave a single row: the three for the ordinary order end without queuing
  // anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events"), 1);
  EXPECT_TRUE(log.has("Queued ORDER_REJECTED event (id=1) for aggregator order ZX-5XA (POS: o-1): KOT cancelled: "
                      "out of paneer"));
  // Ordinary orders pass through these hooks as well, so they must not leave a log line at any
  // level captured here.
  EXPECT_EQ(log.text().find("till"), std::string::npos);
}

TEST_F(StatusHooks, AFailureToQueueIsLoggedAndNeverThrownAtTheCaller) {
  exec("CREATE TRIGGER refuse BEFORE INSERT ON aggregator_events BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  testing::LogCapture log("tavolyn_lib::aggregator::status_sync");
  // The hook gives its caller no result to check, so the error line, with the order id and the
  // cause, is the only sign that the notice was lost.
  with_conn([&](db::Connection& c) { queue_order_picked_status_event(c, "o-1", now()); });
  EXPECT_TRUE(log.has("error Failed to queue ORDER_PICKED event for order o-1: Internal error: Failed to queue "
                      "event: disk says no"));
}

}  // namespace
}  // namespace tavolyn::aggregator
