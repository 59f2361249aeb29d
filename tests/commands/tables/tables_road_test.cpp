// The floor's road through the browser host on a new data folder: an order
// sent to the kitchen occupies T1, gets covers and a note, moves to T4, takes
// T3's bill in a merge onto T2, and gives lines to a fresh table in a split;
// each operation leaves one log entry with its details' keys in byte order.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/floor/reservation.hpp"
#include "models/floor/table.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::tables {
namespace {

using FloorRoadTest = testing::HostRoadTest;

// Table operations take ids such as tbl-1, while reads here go by number such as T1, so the tests
// use both names for one table. Each command goes through invoke, which gives a status code and
// the raw body as a pair; checks compare either the parsed model or the exact JSON text.
class FloorRoad : public FloorRoadTest {
 protected:
  // A dine-in order on `table` with `items`, sent to the kitchen; its id and its lines' ids.
  std::pair<std::string, std::vector<std::string>> send(const std::string& table, std::vector<std::string> items) {
    // The checks in this helper are EXPECT, since a fatal ASSERT compiles only in a function
    // returning void and this one returns the ids.
    auto created = invoke("create_order", R"("input":{"orderType":"dine_in","tableNumber":")" + table + R"("})");
    EXPECT_EQ(created.first, 200u) << created.second;
    auto order = json::from_json<models::Order>(created.second);
    EXPECT_TRUE(order.ok()) << created.second;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The key is the table number followed by the line's index: T10 and T11 for two lines on T1,
      // T20 for the first on T2. Keys stay distinct within a test as long as it sends to each
      // table once.
      auto added = invoke("add_order_item", R"("orderId":")" + order->id + R"(","input":{"itemId":")" + items[i] +
                                                R"(","quantity":1,"idempotencyKey":")" + table + std::to_string(i) +
                                                R"("})");
      EXPECT_EQ(added.first, 200u) << added.second;
      auto line = json::from_json<models::OrderItem>(added.second);
      // A line that does not parse is left out, so ids match items by position only when each add
      // succeeded. The tests index into this list.
      if (line.ok()) lines.push_back(line->id);
    }
    auto sent = invoke("create_kot", R"("input":{"orderId":")" + order->id + R"("})");
    EXPECT_EQ(sent.first, 200u) << sent.second;
    return {order->id, lines};
  }
  models::TableStatusView table(const std::string& number) {
    auto read = invoke("get_table_by_number", R"("tableNumber":")" + number + R"(")");
    EXPECT_EQ(read.first, 200u) << read.second;
    // A body that does not parse gives a default view, so the caller's own comparisons report the
    // mismatch.
    return json::from_json<models::TableStatusView>(read.second).value_or(models::TableStatusView{});
  }
};

// The steps build on each other and cannot be reordered freely: the transfer to T4 frees T1, which
// the split later needs as its target, and the split takes a line from the order that the transfer
// brought to T4.
TEST_F(FloorRoad, OrdersMoveMergeAndSplitAcrossTheFloorWithTheirLog) {
  auto [order, lines] = send("T1", {"item-1", "item-7"});
  auto t1 = table("T1");
  EXPECT_EQ(t1.status, "occupied");
  EXPECT_EQ(t1.current_order_id, std::optional<std::string>(order));

  // Covers and note are set on T1 before the move, so the values read from T4 afterwards can only
  // have come along with the transfer.
  ASSERT_EQ(invoke("update_covers", R"("id":"tbl-1","covers":3)").first, 200u);
  ASSERT_EQ(invoke("update_table_notes", R"("id":"tbl-1","notes":"Birthday")").first, 200u);
  auto moved = invoke("transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-4")");
  ASSERT_EQ(moved.first, 200u) << moved.second;
  auto t4 = table("T4");
  EXPECT_EQ(t4.current_order_id, std::optional<std::string>(order));
  EXPECT_EQ(t4.covers, std::optional<std::int32_t>(3));
  EXPECT_EQ(t4.notes, std::optional<std::string>("Birthday"));
  EXPECT_EQ(table("T1").status, "available");
  // The order keeps its own table number besides the table's link to it, so both sides of the move
  // are checked.
  auto fetched = invoke("get_order", R"("id":")" + order + R"(")");
  EXPECT_NE(fetched.second.find(R"("tableNumber":"T4")"), std::string::npos) << fetched.second;

  auto [target, target_lines] = send("T2", {"item-1"});
  auto [source, source_lines] = send("T3", {"item-7"});
  // The target's order number is fetched because the cancelled order's reason quotes it.
  std::string target_number = json::from_json<models::Order>(invoke("get_order", R"("id":")" + target + R"(")").second)
                                  .value_or(models::Order{})
                                  .order_number;
  auto merged = invoke("merge_tables", R"("input":{"sourceTableIds":["tbl-3"],"targetTableId":"tbl-2"})");
  ASSERT_EQ(merged.first, 200u) << merged.second;
  auto cancelled = json::from_json<models::Order>(invoke("get_order", R"("id":")" + source + R"(")").second);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(cancelled->status, "cancelled");
  EXPECT_EQ(cancelled->cancel_reason, std::optional<std::string>("Merged into order #" + target_number + " (Table T2)"));
  auto items = invoke("get_order_items", R"("orderId":")" + target + R"(")");
  // The source's line shows up under the target order with the id it had before, so the merge
  // moves lines and does not recreate them.
  EXPECT_NE(items.second.find(source_lines[0]), std::string::npos);

  // lines[1] is the item-7 line from the first send. Taking one of two lines leaves T4's order
  // with the other.
  auto split = invoke("split_table", R"("input":{"tableId":"tbl-4","orderItemIds":[")" + lines[1] +
                                         R"("],"targetTableId":"tbl-1"})");
  ASSERT_EQ(split.first, 200u) << split.second;
  // Position 0 means the body starts with originalOrder, so this also fixes which key comes first.
  EXPECT_EQ(split.second.find(R"({"originalOrder":{)"), 0u) << split.second;
  EXPECT_EQ(table("T1").status, "occupied");

  auto log = invoke("get_table_operations_audit", "");
  ASSERT_EQ(log.first, 200u) << log.second;
  auto entries = json::from_json<std::vector<models::SyncTableOperationsAudit>>(log.second);
  ASSERT_TRUE(entries.ok()) << log.second;
  // The map keeps one entry per operation type and would hide a repeated one, which is why the
  // count of 5 is taken from the list itself. The sends above add nothing to this log.
  std::map<std::string, std::string> details;
  for (const auto& e : *entries) details[e.operation_type] = e.details.value_or("");
  EXPECT_EQ(entries->size(), 5u);
  // Details are compared as whole strings, so a changed key order fails too: items_moved,
  // source_table, target_table. They name tables by number although the calls passed ids.
  EXPECT_EQ(details["update_covers"], R"({"covers":3,"table":"T1"})");
  EXPECT_EQ(details["update_notes"], R"({"notes":"Birthday","table":"T1"})");
  EXPECT_EQ(details["transfer"], R"({"from_table":"T1","to_table":"T4"})");
  EXPECT_EQ(details["merge"], R"({"source_tables":["T3"],"target_table":"T2"})");
  EXPECT_EQ(details["split"], R"({"items_moved":1,"source_table":"T4","target_table":"T1"})");
}

TEST_F(FloorRoad, BookingsAndWalkInsTakeTheirTablesThroughTheHost) {
  auto booked = invoke("create_reservation",
                       R"("input":{"customerName":"Asha","customerPhone":"+91 98450 12907","partySize":4,)"
                       R"("reservationDate":"2026-12-18","reservationTime":"19:00","tableId":"tbl-3"})");
  ASSERT_EQ(booked.first, 200u) << booked.second;
  auto reservation = json::from_json<models::Reservation>(booked.second);
  ASSERT_TRUE(reservation.ok()) << booked.second;
  EXPECT_EQ(table("T3").status, "reserved");
  // The first booking holds T3 from 19:00 for 90 + 15 minutes, until 20:45, so one at 20:00
  // overlaps. The refusal's body is a JSON string, hence the escaped quotes around the text.
  EXPECT_EQ(invoke("create_reservation",
                   R"("input":{"customerName":"Ben","customerPhone":"9845012908","partySize":2,)"
                   R"("reservationDate":"2026-12-18","reservationTime":"20:00","tableId":"tbl-3"})"),
            std::make_pair(400u, std::string("\"Table already has a reservation on 2026-12-18 at 19:00 (conflicts "
                                             "with your 20:00 booking; 90min slot + 15min buffer)\"")));
  ASSERT_EQ(invoke("update_reservation_status", R"("id":")" + reservation->id + R"(","input":{"status":"confirmed"})")
                .first,
            200u);
  // No table is passed: the booking's own table, T3, is the one that becomes occupied.
  auto seated = invoke("seat_reservation", R"("id":")" + reservation->id + R"(","input":{})");
  ASSERT_EQ(seated.first, 200u) << seated.second;
  EXPECT_NE(seated.second.find(R"("status":"seated")"), std::string::npos) << seated.second;
  EXPECT_EQ(table("T3").status, "occupied");
  auto listed = invoke("get_reservations", R"("date":"2026-12-18")");
  EXPECT_NE(listed.second.find(R"("tableNumber":"T3","section":"main")"), std::string::npos) << listed.second;

  // Nobody is queued yet, so a new party would be first, with no wait.
  auto estimate = invoke("get_waitlist_estimate", R"("partySize":2)");
  EXPECT_EQ(estimate, std::make_pair(200u, std::string(R"({"position":1,"estimatedWaitMinutes":0})")));
  auto queued = invoke("add_to_waitlist", R"("input":{"customerName":"Ravi","partySize":2})");
  ASSERT_EQ(queued.first, 200u) << queued.second;
  auto entry = json::from_json<models::WaitlistEntry>(queued.second);
  ASSERT_TRUE(entry.ok()) << queued.second;
  auto walked_in = invoke("seat_from_waitlist", R"("id":")" + entry->id + R"(","tableId":"tbl-4")");
  ASSERT_EQ(walked_in.first, 200u) << walked_in.second;
  EXPECT_EQ(table("T4").status, "occupied");
  // Once seated, the entry no longer counts as waiting, and the list is an empty array, not an
  // error.
  auto waiting = invoke("get_waitlist", R"("status":"waiting")");
  EXPECT_EQ(waiting, std::make_pair(200u, std::string("[]")));
}

}  // namespace
}  // namespace tavolyn::tables
