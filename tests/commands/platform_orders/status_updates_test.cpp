// What a platform's status and rider news does to the stored platform order
// and, for a cancellation, to its POS order; and what the windows hear.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/platform_orders/processor.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "sync/messages/order_events.hpp"
#include "sync/messages/utc_time.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::platform_orders {
namespace {

using aggregator::AggregatorStatusUpdate;
using models::AggregatorError;

// Stored rows carry this stamp in both time columns, so reading it back from updated_at shows that
// an update wrote nothing. That works only while the fixture's clock, which stamp() formats, reads
// some other time. It is written with the numeric offset so that both kinds of stamp compare as
// plain text.
constexpr const char* kStoredStamp = "2025-03-14T09:00:00+00:00";

// Holds one order in three places: the POS order o-1, its kitchen ticket k-1 and the platform row
// ag-1, known to the platform as zomato Z-77. A test builds an update with update_of(), sends it
// through apply(), then reads the rows back as joined text and looks in sender_ for what was
// announced.
class StatusUpdates : public testing::OrdersTest {
 protected:
  // The base fixture comes first because the inserts need its database. The rest follows the
  // references: the line belongs to the order, the ticket lists the line, and the platform row
  // points at the order.
  void SetUp() override {
    OrdersTest::SetUp();
    insert_order("o-1", "delivery");
    insert_line("o-1", "l-1", 250, 5);
    insert_kot("o-1", "k-1", "preparing", {"l-1"});
    platform_order("ag-1", "o-1", "zomato", "Z-77");
  }

  // The rider's name and phone start filled while rider_status starts NULL, so a test can tell a
  // column that was overwritten or emptied from one left alone. The arguments are pasted into the
  // SQL as they are, so a value with a single quote would break the statement.
  void platform_order(const std::string& id, const std::string& order_id, const std::string& platform,
                      const std::string& platform_order_id) {
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, rider_name, rider_phone, "
         "rider_status, created_at, updated_at) VALUES ('" + id + "', '" + order_id + "', '" + platform + "', '" +
         platform_order_id + "', 'accepted', 'Old Rider', '9000000000', NULL, '" + kStoredStamp + "', '" +
         kStoredStamp + "')");
  }

  Result<void, AggregatorError> apply(const AggregatorStatusUpdate& update) {
    return with_conn([&](db::Connection& c) { return process_aggregator_status_update(c, services(), update); });
  }

  // status|rider_name|rider_phone|rider_status|updated_at of a platform row, NULL as "-".
  std::string platform_row(const std::string& id = "ag-1") {
    // In SQLite a NULL operand makes the whole || result NULL, hence COALESCE around the three
    // rider columns. Neither status nor updated_at is wrapped, so both must hold a value for the
    // row to be readable here.
    return text("SELECT status || '|' || COALESCE(rider_name, '-') || '|' || COALESCE(rider_phone, '-') || '|' || "
                "COALESCE(rider_status, '-') || '|' || updated_at FROM aggregator_orders WHERE id = '" + id + "'");
  }
  // A NULL reason reads as "-" and an empty one as nothing after the bar, so "cancelled|-" and
  // "cancelled|" are different outcomes.
  std::string pos_order() {
    return text("SELECT status || '|' || COALESCE(cancel_reason, '-') FROM orders WHERE id = 'o-1'");
  }
  // Formats the fixture's clock at the moment of the call. To compare with a row's updated_at,
  // call it before advance() moves the clock past the update that wrote the row.
  std::string stamp() const { return sync::format_utc_time_offset(sync::UtcTime::from(now_)); }
};

// Sets only the key (platform and platform order id) and the type. The other fields keep their
// defaults, so a reason that was never given stays distinct from one given as an empty string.
AggregatorStatusUpdate update_of(std::string type) {
  AggregatorStatusUpdate u;
  u.platform = "zomato";
  u.platform_order_id = "Z-77";
  u.update_type = std::move(type);
  return u;
}

TEST_F(StatusUpdates, EachTypeWritesItsColumnsAndTheWindowsHearTheUpdateAsReceived) {
  struct Case {
    const char* what;
    AggregatorStatusUpdate update;
    std::string platform_after;  // with "{now}" for the update's stamp
    std::string pos_after;
  };
  auto assigned = update_of("rider_assigned");
  assigned.rider_name = "Ravi";  // no phone: the stored one goes
  // No column checked here holds the estimate; it is seen only in the announced JSON, which must
  // equal the update as it came in. The same goes for the data field of the cancellation below.
  assigned.estimated_time = "12 mins";
  auto cancelled_empty = update_of("order_cancelled");
  // An empty reason is kept as it is and ends as "cancelled|". Only an absent one falls back to
  // "Cancelled by aggregator".
  cancelled_empty.cancel_reason = "";
  auto cancelled_reason = update_of("order_cancelled");
  cancelled_reason.cancel_reason = "Customer unreachable";
  cancelled_reason.data = "R-12";
  const Case cases[] = {
      {"picked", update_of("order_picked"), "picked|Old Rider|9000000000|picked|{now}", "active|-"},
      {"rider assigned without a phone", assigned, "accepted|Ravi|-|assigned|{now}", "active|-"},
      {"rider arrived", update_of("rider_arrived"), "accepted|Old Rider|9000000000|arrived|{now}", "active|-"},
      {"delivered", update_of("order_delivered"), "delivered|Old Rider|9000000000|-|{now}", "active|-"},
      {"cancelled without a reason", update_of("order_cancelled"), "cancelled|Old Rider|9000000000|-|{now}",
       "cancelled|Cancelled by aggregator"},
      {"cancelled with an empty reason", cancelled_empty, "cancelled|Old Rider|9000000000|-|{now}", "cancelled|"},
      {"cancelled with a reason", cancelled_reason, "cancelled|Old Rider|9000000000|-|{now}",
       "cancelled|Customer unreachable"},
      // Types are matched exactly; the others change nothing but are still told.
      {"upper case", update_of("ORDER_PICKED"), std::string("accepted|Old Rider|9000000000|-|") + kStoredStamp,
       "active|-"},
      {"a type this terminal does not apply", update_of("order_ready"),
       std::string("accepted|Old Rider|9000000000|-|") + kStoredStamp, "active|-"},
  };
  // The cases share one set of rows, so each begins by putting the platform order, the POS order
  // and the ticket back. Without that, the first case would leave the order picked, and the later
  // rider cases would be ignored as late news.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("UPDATE aggregator_orders SET status = 'accepted', rider_name = 'Old Rider', rider_phone = '9000000000', "
         "rider_status = NULL, updated_at = '" + std::string(kStoredStamp) + "'");
    exec("UPDATE orders SET status = 'active', cancel_reason = NULL WHERE id = 'o-1'");
    exec("UPDATE kots SET status = 'preparing' WHERE id = 'k-1'");
    sender_.events.clear();
    testing::LogCapture log("tavolyn_lib::aggregator::order_processor");
    auto done = apply(c.update);
    ASSERT_TRUE(done.ok()) << models::error_text(done.error());
    std::string expected = c.platform_after;
    // The marker's five characters give way to the current stamp: "picked|Old
    // Rider|9000000000|picked|{now}" ends in the fixture's time. The clock does not move inside
    // the loop, so this equals the time apply() saw.
    if (auto at = expected.find("{now}"); at != std::string::npos) expected.replace(at, 5, stamp());
    EXPECT_EQ(platform_row(), expected);
    EXPECT_EQ(pos_order(), c.pos_after);
    // An assertion and not an expectation, because back() on an empty vector is undefined. The
    // last event is the one to look at, since a cancellation announces the ticket's change before
    // the status update.
    ASSERT_FALSE(sender_.events.empty());
    EXPECT_EQ(sender_.events.back().first, "aggregator-status-update");
    EXPECT_EQ(json::to_string(sender_.events.back().second), json::to_json(c.update));
    // A cancellation takes the kitchen's ticket back; nothing else touches it.
    const bool cancelled = c.pos_after.starts_with("cancelled");
    EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-1'"), cancelled ? "cancelled" : "preparing");
    // A case expecting a fresh stamp is one whose type is applied, so the marker doubles as the
    // flag for known types. Exactly the others must log the warning, with the type spelled as
    // received: ORDER_PICKED is reported in capitals.
    const bool known = c.platform_after.find("{now}") != std::string::npos;
    EXPECT_EQ(log.has("warning Unknown status update type: " + c.update.update_type), !known) << log.text();
  }
}

// A platform order is found by platform and platform order id together. The unknown id fails
// before anything is written, and with two rows sharing Z-77 only the one of the named platform
// moves.
TEST_F(StatusUpdates, AnOrderNeverStoredChangesNothingAndIsNotTold) {
  platform_order("ag-2", "o-1", "urbanpiper", "Z-77");  // the same id on another platform
  auto never = update_of("order_delivered");
  never.platform_order_id = "Z-404";
  auto missing = apply(never);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(models::error_text(missing.error()), "Order not found: zomato:Z-404");

  auto other = update_of("order_delivered");
  other.platform = "urbanpiper";
  ASSERT_TRUE(apply(other).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders WHERE status = 'delivered'"), 1);
  EXPECT_EQ(text("SELECT id FROM aggregator_orders WHERE status = 'delivered'"), "ag-2");
  // Two updates were sent but one event exists, the one for urbanpiper. The failed lookup
  // announced nothing.
  EXPECT_EQ(sender_.events.size(), 1u);
}

TEST_F(StatusUpdates, ACancellationThatCannotCloseThePosOrderLeavesThePlatformOrderAsItWas) {
  // The trigger makes the write to the POS order fail in the middle of the cancellation. Its
  // message comes back behind "Internal error: ", which shows that the failure came from this
  // statement and not from an earlier check.
  exec("CREATE TRIGGER refuse_order_cancel BEFORE UPDATE OF status ON orders "
       "BEGIN SELECT RAISE(ABORT, 'orders are read-only here'); END");
  auto done = apply(update_of("order_cancelled"));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, AggregatorError::Kind::Internal);
  EXPECT_EQ(models::error_text(done.error()), "Internal error: orders are read-only here");
  // Both halves must be as before, stamp included. If the platform row alone had become cancelled,
  // the redelivery below would count as a replay and the POS order would stay active for good.
  EXPECT_EQ(platform_row(), std::string("accepted|Old Rider|9000000000|-|") + kStoredStamp);
  EXPECT_EQ(pos_order(), "active|-");
  EXPECT_TRUE(sender_.events.empty());
  // Once the POS order can move again, the redelivered cancellation moves both.
  exec("DROP TRIGGER refuse_order_cancel");
  // The same update sent again now finds the order still accepted, so it is applied in full.
  ASSERT_TRUE(apply(update_of("order_cancelled")).ok());
  EXPECT_EQ(pos_order(), "cancelled|Cancelled by aggregator");
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'ag-1'"), "cancelled");
}

// What the till still owed the platform on an order it cancelled (an
// acceptance refused once and waiting for its retry, a ready notice) goes
// no further: it is given up, untried ones with no attempt, and says why;
// what was sent stays sent, and other orders' notices wait as before.
TEST_F(StatusUpdates, ACancellationGivesUpTheNoticesTheOrderStillWaitedFor) {
  // All notices name the same POS order and differ in the platform order id inside the payload.
  // That is how the Z-78 notice shows that sharing o-1 is not enough to be given up. A notice with
  // attempts behind it also carries the error of its last try.
  auto notice = [&](const std::string& type, const std::string& platform_order, const std::string& status,
                    int attempts) {
    exec("INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, "
         "error_message, created_at) VALUES ('zomato', '" + type + "', '{\"platformOrderId\":\"" + platform_order +
         "\",\"posOrderId\":\"o-1\"}', '" + status + "', " + std::to_string(attempts) + ", 5, " +
         (attempts > 0 ? "'API error: status 503, message: busy'" : "NULL") + ", '" + kStoredStamp + "')");
  };
  // One notice for each situation: tried once and waiting, never tried, already sent, and waiting
  // for another order. Inserted into an empty table they get the ids 1 to 4, which the expected
  // eventId values below rely on.
  notice("order_accepted", "Z-77", "pending", 1);
  notice("order_ready", "Z-77", "pending", 0);
  notice("order_picked", "Z-77", "sent", 0);
  notice("order_ready", "Z-78", "pending", 0);
  ASSERT_TRUE(apply(update_of("order_cancelled")).ok());
  // The inner query sorts by id so that the joined text follows the order of insertion. The
  // attempts stay 1 and 0, and the new reason replaces the 503 error of the first notice.
  EXPECT_EQ(text("SELECT group_concat(event_type || ' ' || status || ' ' || attempts || ' ' || "
                 "COALESCE(error_message, '-'), '; ') FROM (SELECT * FROM aggregator_events ORDER BY id)"),
            "order_accepted expired 1 Not sent: the platform cancelled the order; "
            "order_ready expired 0 Not sent: the platform cancelled the order; "
            "order_picked sent 0 -; order_ready pending 0 -");
  // Giving up is not an attempt, so last_attempt stays unset on all four rows. The appended empty
  // string turns the count into text for the text() helper.
  EXPECT_EQ(text("SELECT COUNT(*) || '' FROM aggregator_events WHERE last_attempt IS NOT NULL"), "0");
  // The till says so, for each.
  std::vector<std::string> told;
  // The ticket's change and the status update are announced through the same sender, so the
  // failures are picked out by name.
  for (const auto& [name, payload] : sender_.events) {
    if (name == "aggregator-event-failed") told.push_back(json::to_json(payload));
  }
  EXPECT_EQ(told, (std::vector<std::string>{
                      R"({"eventId":1,"platform":"zomato","eventType":"order_accepted",)"
                      R"("errorMessage":"Not sent: the platform cancelled the order","attempts":1})",
                      R"({"eventId":2,"platform":"zomato","eventType":"order_ready",)"
                      R"("errorMessage":"Not sent: the platform cancelled the order","attempts":0})"}));
}

// Statuses only move forward: news that arrives late, or again, after the
// order moved past it changes nothing, and is still answered as applied.
TEST_F(StatusUpdates, LateOrReplayedNewsNeverMovesAnOrderBack) {
  struct Case {
    const char* what;
    // Update types in order of arrival, each sent as its own update. The expectations describe the
    // rows after the last one.
    std::vector<const char*> sequence;
    std::string platform_after;  // status|rider_status
    std::string pos_after;
  } cases[] = {
      {"delivered replayed after the cancellation", {"order_cancelled", "order_delivered"}, "cancelled|-",
       "cancelled|Cancelled by aggregator"},
      {"a cancellation after the delivery", {"order_delivered", "order_cancelled"}, "delivered|-", "active|-"},
      {"a rider assigned after the pick-up", {"order_picked", "rider_assigned"}, "picked|picked", "active|-"},
      {"an arrival after the pick-up", {"order_picked", "rider_arrived"}, "picked|picked", "active|-"},
      {"a pick-up after the delivery", {"order_delivered", "order_picked"}, "delivered|-", "active|-"},
      {"an assignment after the rider arrived", {"rider_arrived", "rider_assigned"}, "accepted|arrived", "active|-"},
      {"the rider's whole road", {"rider_assigned", "rider_arrived", "order_picked", "order_delivered"},
       "delivered|picked", "active|-"},
  };
  // Every step must answer ok, the ignored ones too. In the first case the order is cancelled, the
  // late delivery is accepted without effect, and the row still reads "cancelled|-". On the
  // rider's whole road the final delivery leaves rider_status at picked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("UPDATE aggregator_orders SET status = 'accepted', rider_status = NULL, updated_at = '" +
         std::string(kStoredStamp) + "'");
    exec("UPDATE orders SET status = 'active', cancel_reason = NULL WHERE id = 'o-1'");
    std::string last_stamp;
    for (const char* type : c.sequence) {
      advance(std::chrono::seconds(30));
      ASSERT_TRUE(apply(update_of(type)).ok()) << type;
      if (type == c.sequence.front()) last_stamp = stamp();
    }
    EXPECT_EQ(text("SELECT status || '|' || COALESCE(rider_status, '-') FROM aggregator_orders WHERE id = 'ag-1'"),
              c.platform_after);
    EXPECT_EQ(pos_order(), c.pos_after);
  }
  // A replay stamps nothing: the row keeps the time of the change it had.
  exec("UPDATE aggregator_orders SET status = 'accepted', rider_status = NULL");
  ASSERT_TRUE(apply(update_of("order_delivered")).ok());
  // Taken before the clock moves on. The replay arrives 90 seconds later, so a write by it would
  // show as a different updated_at.
  const std::string delivered_at = stamp();
  advance(std::chrono::seconds(90));
  ASSERT_TRUE(apply(update_of("order_delivered")).ok());
  EXPECT_EQ(text("SELECT updated_at FROM aggregator_orders WHERE id = 'ag-1'"), delivered_at);
}

// Rejected at the counter, the order waits only for its platform to close
// it: a rider's or a delivery's news is no answer to the rejection.
TEST_F(StatusUpdates, AnOrderRejectedHereTakesOnlyThePlatformsCancellation) {
  // The state after a rejection at the counter: the POS order is already cancelled with its own
  // reason, while the platform row waits in rejecting.
  exec("UPDATE aggregator_orders SET status = 'rejecting'");
  exec("UPDATE orders SET status = 'cancelled', cancel_reason = 'Rejected: Item unavailable' WHERE id = 'o-1'");
  for (const char* type : {"rider_assigned", "rider_arrived", "order_picked", "order_delivered"}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(apply(update_of(type)).ok());
    EXPECT_EQ(platform_row(), std::string("rejecting|Old Rider|9000000000|-|") + kStoredStamp);
  }
  // The cancellation moves the platform row out of rejecting and stamps it. The POS order is
  // cancelled already, so neither its status nor its reason is written over with the platform's
  // default.
  ASSERT_TRUE(apply(update_of("order_cancelled")).ok());
  EXPECT_EQ(platform_row(), "cancelled|Old Rider|9000000000|-|" + stamp());
  EXPECT_EQ(pos_order(), "cancelled|Rejected: Item unavailable") << "the restaurant's own reason stays";
}

// The platform's cancellation reaches the kitchen, the other terminals and
// the audit log as a cancellation at the till does; a ticket already done
// stays done.
TEST_F(StatusUpdates, APlatformsCancellationWithdrawsTheKitchensTicketsAndIsAudited) {
  // The second ticket is completed before the cancellation, so the order has one ticket to
  // withdraw and one to leave alone.
  insert_line("o-1", "l-2", 120, 5);
  insert_kot("o-1", "k-2", "completed", {"l-2"});
  auto cancelled = update_of("order_cancelled");
  cancelled.cancel_reason = "Rider unavailable";
  ASSERT_TRUE(apply(cancelled).ok());

  EXPECT_EQ(text("SELECT group_concat(id || ':' || status, ',') FROM (SELECT id, status FROM kots ORDER BY id)"),
            "k-1:cancelled,k-2:completed");
  EXPECT_EQ(text("SELECT old_status || '>' || new_status FROM kot_status_changes WHERE kot_id = 'k-1'"),
            "preparing>cancelled");
  // No user stands behind the cancellation, so user_id is NULL and the name is system, while the
  // details name the platform. kots_cancelled is 1 because only k-1 was withdrawn; the completed
  // k-2 does not count.
  EXPECT_EQ(text("SELECT action || '|' || COALESCE(user_id, '-') || '|' || username || '|' || entity_id || '|' || "
                 "details FROM audit_logs WHERE action = 'order_cancel'"),
            R"(order_cancel|-|system|o-1|{"reason":"Rider unavailable","cancelled_by":"zomato",)"
            R"("platform_order_id":"Z-77","kots_cancelled":1})");

  // The other terminals and the kitchen's screens hear of the order and of its ticket.
  std::vector<std::string> sent;
  // The sender keeps two lists: payloads holds the typed sync messages and events the named ones
  // with their JSON. The payloads are put into short texts here so that their content and order
  // can be compared at once, the order's change before its ticket's.
  for (const auto& payload : sender_.payloads) {
    if (auto* order = std::get_if<sync::OrderStatusChangedEvent>(&payload)) {
      sent.push_back("order " + order->order_id + " " + order->old_status + ">" + order->new_status);
    } else if (auto* kot = std::get_if<sync::KotStatusChangedEvent>(&payload)) {
      sent.push_back("kot " + kot->kot_id + " " + kot->old_status + ">" + kot->new_status);
    }
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"order o-1 active>cancelled", "kot k-1 preparing>cancelled"}));
  ASSERT_EQ(sender_.events.size(), 2u);
  EXPECT_EQ(sender_.events[0].first, "kot:status_changed");
  EXPECT_EQ(sender_.events[1].first, "aggregator-status-update");

  // Told again, nothing more happens.
  sender_.payloads.clear();
  // The replay is answered as applied but sends no sync message and writes no second audit row.
  ASSERT_TRUE(apply(cancelled).ok());
  EXPECT_TRUE(sender_.payloads.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'order_cancel'"), 1);
}

}  // namespace
}  // namespace tavolyn::platform_orders
