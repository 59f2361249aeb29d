/*
 * Runs the broadcast helpers against a RecordingSender and compares the JSON handed over, and the
 * debug line logged, with literal text. A table pairs one helper call with its expected payload
 * and log line, and two tests walk it: one with a running sender, one with a stopped sender and a
 * null one. Changes to special instructions stand apart from the table, because their time is
 * taken inside the helper and can't be written down beforehand. A new sender and a new log capture
 * per row keep one case's output out of the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "sync/messages/broadcast.hpp"
#include "sync_testing.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::ElementsAre;
using testing::LogCapture;
using testing::RecordingSender;

// One row of the table both walks share. The members are filled by position, so a new member
// belongs at the end or every row has to change with it.
struct HelperCase {
  const char* name;
  // Takes the sender as an argument, so the same row can be run against a recording sender, a
  // stopped one or null.
  std::function<void(SyncSender*)> call;
  // Compared as whole text, so the order of keys, a null against a missing key, and 500.0 against
  // 500 all count.
  const char* payload;   // what the sender is handed
  // Carries the level in front of the message, as LogCapture gives its lines.
  const char* log_line;  // the debug line once it is handed over
};

// Built on the first call and shared by reference afterwards. The rows hold plain literals and
// lambdas without captures, so one test can't alter what the other reads.
const std::vector<HelperCase>& helper_cases() {
  static const std::vector<HelperCase> cases = {
      {"order_created",
       [](SyncSender* s) {
         // The two std::nullopt are the customer's name and the table lock. Both are written as
         // null here rather than left out, and the creation time goes through as it was given.
         broadcast_order_created(s, "o1", "A-0042", "dine_in", "active", "12", std::nullopt, std::nullopt, 1180.5,
                                 "2025-03-01T18:45:07.120+05:30");
       },
       R"({"type":"order_created","orderId":"o1","orderNumber":"A-0042","orderType":"dine_in","status":"active",)"
       R"("tableNumber":"12","customerName":null,"tableLockId":null,"grandTotal":1180.5,)"
       R"("createdAt":"2025-03-01T18:45:07.120+05:30"})",
       "debug Broadcast OrderCreated event for order o1"},
      {"order_updated",
       [](SyncSender* s) { broadcast_order_updated(s, "o1", {"items", "totals"}, std::nullopt, std::nullopt, std::nullopt); },
       R"({"type":"order_updated","orderId":"o1","changedFields":["items","totals"],"status":null,)"
       R"("grandTotal":null,"tableNumber":null})",
       "debug Broadcast OrderUpdated event for order o1"},
      {"order_updated by update_order",
       [](SyncSender* s) { broadcast_order_updated(s, "o1", {"updated", "status"}, "held", 0.0, std::nullopt); },
       R"({"type":"order_updated","orderId":"o1","changedFields":["updated","status"],"status":"held",)"
       R"("grandTotal":0.0,"tableNumber":null})",
       "debug Broadcast OrderUpdated event for order o1"},
      {"order_status_changed",
       [](SyncSender* s) { broadcast_order_status_changed(s, "o1", "paid", "active", "payment_cancelled"); },
       R"({"type":"order_status_changed","orderId":"o1","oldStatus":"paid","newStatus":"active",)"
       R"("reason":"payment_cancelled"})",
       "debug Broadcast OrderStatusChanged event"},
      {"order_item_added", [](SyncSender* s) { broadcast_order_item_added(s, "o1", "m7", "Paneer Tikka", 2, 120); },
       R"({"type":"order_item_added","orderId":"o1","itemId":"m7","itemName":"Paneer Tikka","quantity":2,)"
       R"("unitPrice":120.0})",
       "debug Broadcast OrderItemAdded event for order o1 (item: Paneer Tikka)"},
      {"kot_created", [](SyncSender* s) { broadcast_kot_created(s, testing::sample_kot(false), "o1", std::nullopt); },
       R"({"type":"kot_created","kot":{"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen",)"
       R"("status":"pending","priority":"normal","printed":false,"printedAt":null,"terminalId":null,"version":1,)"
       R"("createdAt":"2025-03-01 18:45:07","items":[]},"orderId":"o1","tableNumber":null})",
       "debug Broadcast KotCreated event"},
      {"kot_status_changed",
       [](SyncSender* s) {
         // The two std::nullopt between the station and the table number leave no key at all in
         // the payload, unlike the empty fields of order_created, which are written as null. A
         // reader of this event has to cope with keys that aren't there.
         broadcast_kot_status_changed(s, "k1", "o1", "K-7", "ready", "completed", "grill", std::nullopt, std::nullopt,
                                      "12");
       },
       R"({"type":"kot_status_changed","kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready",)"
       R"("newStatus":"completed","station":"grill","tableNumber":"12"})",
       "debug Broadcast KotStatusChanged event"},
      {"kot_printed", [](SyncSender* s) { broadcast_kot_printed(s, "k1", "o1", "2025-03-01T18:45:07.120+05:30"); },
       R"({"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"2025-03-01T18:45:07.120+05:30"})",
       "debug Broadcast KotPrinted event for KOT k1"},
      {"kot_priority_changed", [](SyncSender* s) { broadcast_kot_priority_changed(s, "k1", "o1", "normal", "rush", "grill"); },
       R"({"type":"kot_priority_changed","kotId":"k1","orderId":"o1","oldPriority":"normal","newPriority":"rush",)"
       R"("station":"grill"})",
       "debug Broadcast KotPriorityChanged event"},
      {"kot_item_status_changed",
       [](SyncSender* s) { broadcast_kot_item_status_changed(s, "k1", "ki1", "o1", "pending", "completed", "grill"); },
       R"({"type":"kot_item_status_changed","kotId":"k1","kotItemId":"ki1","orderId":"o1","oldStatus":"pending",)"
       R"("newStatus":"completed","station":"grill"})",
       "debug Broadcast KotItemStatusChanged event"},
      {"table_handed_over",
       [](SyncSender* s) { broadcast_table_handed_over(s, "t1", "12", "u1", "Ravi", "u2", "Unknown"); },
       R"({"type":"table_handed_over","tableId":"t1","tableNumber":"12","fromUserId":"u1","fromUserName":"Ravi",)"
       R"("toUserId":"u2","toUserName":"Unknown"})",
       "debug Broadcast TableHandedOver: table 12 from Ravi to Unknown"},
      {"payment_created", [](SyncSender* s) { broadcast_payment_created(s, "p1", "o1", 500, "credit", true); },
       R"({"type":"payment_created","paymentId":"p1","orderId":"o1","amount":500.0,"paymentMethod":"credit",)"
       R"("orderCompleted":true})",
       "debug Broadcast PaymentCreated event for payment p1"},
      {"payment_cancelled", [](SyncSender* s) { broadcast_payment_cancelled(s, "p1", "o1", std::nullopt); },
       R"({"type":"payment_cancelled","paymentId":"p1","orderId":"o1","reason":null})",
       "debug Broadcast PaymentCancelled event for payment p1"},
      {"credit_charged", [](SyncSender* s) { broadcast_credit_charged(s, "c1", "o1", 500, 1500); },
       R"({"type":"credit_charged","customerId":"c1","orderId":"o1","amount":500.0,"balanceAfter":1500.0})",
       "debug Broadcast CreditCharged for customer c1"},
      {"credit_payment_recorded", [](SyncSender* s) { broadcast_credit_payment_recorded(s, "c1", 250.5, 0); },
       R"({"type":"credit_payment_recorded","customerId":"c1","amount":250.5,"balanceAfter":0.0})",
       "debug Broadcast CreditPaymentRecorded for customer c1"},
      {"user_changed",
       [](SyncSender* s) {
         // The kind of change and the active flag are separate arguments: "deactivated" doesn't
         // set isActive by itself, the false after it does.
         broadcast_user_changed(s, "u1", "meera", "Meera K", "cashier", "deactivated", false, "2025-03-01 18:45:07");
       },
       R"({"type":"user_changed","userId":"u1","username":"meera","displayName":"Meera K","role":"cashier",)"
       R"("changeType":"deactivated","isActive":false,"updatedAt":"2025-03-01 18:45:07"})",
       "debug Broadcast UserChanged event: deactivated (meera) for user u1"},
  };
  return cases;
}

TEST(BroadcastHelpers, EachBuildsItsRecordFromItsArgumentsAndLogsOnce) {
  for (const auto& c : helper_cases()) {
    // New for each row, so the match below sees what this one call sent and nothing left from an
    // earlier row.
    RecordingSender sender;
    LogCapture log({"tavolyn_lib::sync::broadcast"});
    c.call(&sender);
    // ElementsAre with one element also fails on a second message, so a helper that sent twice
    // would be caught. The case's name tells which row failed, as the loop goes on after a
    // mismatch.
    EXPECT_THAT(sender.sent_json(), ElementsAre(c.payload)) << c.name;
    EXPECT_THAT(log.lines(), ElementsAre(c.log_line)) << c.name;
  }
}

TEST(BroadcastHelpers, WithoutASyncManagerNothingIsSentOrLogged) {
  for (const auto& c : helper_cases()) {
    RecordingSender idle;
    // There is a sender, but it isn't running: the helper has to ask it before it sends or logs.
    idle.running = false;
    LogCapture log({"tavolyn_lib::sync::broadcast"});
    c.call(&idle);
    // Null stands for no sender at all. Both calls share one log capture, so a line from either
    // fails the row.
    c.call(nullptr);
    EXPECT_TRUE(idle.sent.empty()) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
  }
}

TEST(BroadcastHelpers, SpecialInstructionChangesAreStampedWithTheTimeOfTheBroadcast) {
  RecordingSender sender;
  LogCapture log({"tavolyn_lib::sync::broadcast"});
  // Taken on both sides of the two calls, so that a stamp made inside a call must lie between
  // them.
  auto before = UtcTime::now();
  broadcast_special_instructions_changed(&sender, "added", "chip-9");
  broadcast_special_instructions_changed(&sender, "reset", std::nullopt);
  auto after = UtcTime::now();
  // Stops the test here if a message is missing, since the lines below index sent[0] and sent[1].
  ASSERT_EQ(sender.sent.size(), 2u);
  for (const auto& p : sender.sent) {
    const auto& e = std::get<SpecialInstructionsChangedEvent>(p);
    // The helper's own stamp is in UTC with a written offset, whereas the times in the table above
    // are the caller's text.
    EXPECT_THAT(e.changed_at, ::testing::EndsWith("+00:00"));
    // Read back into a time, so the bounds compare moments rather than strings.
    auto stamped = parse_utc_time(e.changed_at);
    ASSERT_TRUE(stamped.ok()) << e.changed_at;
    // Equality is allowed at both ends, since two readings of the clock may give the same value.
    EXPECT_LE(before, *stamped);
    EXPECT_LE(*stamped, after);
  }
  EXPECT_EQ(std::get<SpecialInstructionsChangedEvent>(sender.sent[0]).instruction_id, "chip-9");
  // "reset" concerns the whole list and names no instruction, so its id is written as null, where
  // "added" carries "chip-9".
  EXPECT_THAT(serialize_sync_payload(sender.sent[1]), ::testing::HasSubstr(R"("changeType":"reset","instructionId":null,)"));
  EXPECT_THAT(log.lines(), ElementsAre("debug Broadcast SpecialInstructionsChanged event: added",
                                       "debug Broadcast SpecialInstructionsChanged event: reset"));
}

}  // namespace
}  // namespace tavolyn::sync
