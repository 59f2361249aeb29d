// KOTs' road through the browser host: sent to the kitchen, moved on, ticked,
// rushed, printed, picked up and cancelled over HTTP, while a page's event
// socket sees what each step announces.

#include <algorithm>

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/kots/kot.hpp"
#include "models/kots/results.hpp"

namespace tavolyn::kots {
namespace {

using KotsRoadTest = testing::HostRoadTest;

// The steps share one order and one event queue, so they cannot be reordered: each reads the
// events it caused before the next call, or a later next_event() would be given an earlier step's
// event.
TEST_F(KotsRoadTest, TicketsGoToTheKitchenAndBackWithTheirEvents) {
  auto created = invoke("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  ASSERT_EQ(created.first, 200u) << created.second;
  auto order = json::from_json<models::Order>(created.second);
  ASSERT_TRUE(order.ok()) << created.second;
  for (const char* line : {R"("itemId":"item-1","quantity":2,"idempotencyKey":"a")",
                           R"("itemId":"item-7","quantity":1,"idempotencyKey":"b")"}) {
    auto added = invoke("add_order_item", R"("orderId":")" + order->id + R"(","input":{)" + line + "}");
    ASSERT_EQ(added.first, 200u) << added.second;
  }
  // Opened after the order and its lines exist, so nothing announced while they were being made
  // can stand ahead of the tickets' own events.
  open_events();

  auto sent = invoke("create_kot", R"("input":{"orderId":")" + order->id + R"("})");
  ASSERT_EQ(sent.first, 200u) << sent.second;
  auto kots = json::from_json<std::vector<models::Kot>>(sent.second);
  ASSERT_TRUE(kots.ok()) << sent.second;
  ASSERT_EQ(kots->size(), 2u);
  // Sorted because the check does not depend on which station's ticket drew its number first.
  std::vector<std::string> numbers{(*kots)[0].kot_number, (*kots)[1].kot_number};
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"K-T1-001", "K-T1-002"}));
  for (int i = 0; i < 2; ++i) {
    auto [name, payload] = next_event();
    EXPECT_EQ(name, "kot:created");
    // Found at position 0, so the payload must begin with the ticket; the order's id and table
    // follow it and close the object.
    EXPECT_EQ(payload.find(R"({"kot":{"id":)"), 0u) << payload;
    EXPECT_NE(payload.find(R"(,"orderId":")" + order->id + R"(","tableNumber":"T1"})"), std::string::npos) << payload;
  }
  // Both lines went out with the first call, so a second one finds nothing pending and answers 400
  // with the message as a JSON string.
  EXPECT_EQ(invoke("create_kot", R"("input":{"orderId":")" + order->id + R"("})"),
            std::make_pair(400u, std::string(R"("No pending items found for KOT")")));

  // The answer's order is not assumed. With two tickets, whichever is not the kitchen's is taken
  // for the bar's, and the station in the later events confirms it.
  const auto& kitchen = (*kots)[0].station == "kitchen" ? (*kots)[0] : (*kots)[1];
  const auto& bar = (*kots)[0].station == "kitchen" ? (*kots)[1] : (*kots)[0];
  auto moved = invoke("update_kot_status", R"("id":")" + kitchen.id + R"(","input":{"status":"preparing"})");
  ASSERT_EQ(moved.first, 200u) << moved.second;
  EXPECT_EQ(next_event(), std::make_pair(std::string("kot:status_changed"),
                                         R"({"kotId":")" + kitchen.id + R"(","orderId":")" + order->id +
                                             R"(","kotNumber":")" + kitchen.kot_number +
                                             R"(","oldStatus":"pending","newStatus":"preparing","station":"kitchen"})"));

  // Two lines on two tickets leave one line each, so this single tick finishes the kitchen ticket.
  // It needs the move to preparing above, because a pending ticket refuses ticks.
  auto ticked = invoke("update_kot_item_status", R"("kotId":")" + kitchen.id + R"(","itemId":")" +
                                                     kitchen.items[0].id + R"(","input":{"status":"completed"})");
  ASSERT_EQ(ticked.first, 200u) << ticked.second;
  EXPECT_EQ(next_event(), std::make_pair(std::string("kot:item_status_changed"),
                                         R"({"kotId":")" + kitchen.id + R"(","itemId":")" + kitchen.items[0].id +
                                             R"(","oldStatus":"pending","newStatus":"completed","allItemsComplete":true})"));
  // The finishing tick also moves the ticket on, and that second event has to be taken here or the
  // priority check would read it.
  EXPECT_EQ(next_event().first, "kot:status_changed");

  auto rushed = invoke("update_kot_priority", R"("id":")" + bar.id + R"(","input":{"priority":"rush"})");
  ASSERT_EQ(rushed.first, 200u) << rushed.second;
  EXPECT_EQ(next_event(), std::make_pair(std::string("kot:priority_changed"),
                                         R"({"kotId":")" + bar.id + R"(","orderId":")" + order->id +
                                             R"(","oldPriority":"normal","newPriority":"rush","station":"bar"})"));

  ASSERT_EQ(invoke("mark_kot_printed", R"("id":")" + bar.id + R"(")").first, 200u);
  EXPECT_EQ(next_event().first, "kot:printed");

  // The ticket became ready through its tick, not through a status call, and pickup takes it from
  // there straight to completed.
  auto picked = invoke("pickup_kot_from_terminal", R"("kotId":")" + kitchen.id + R"(")");
  ASSERT_EQ(picked.first, 200u) << picked.second;
  EXPECT_NE(next_event().second.find(R"("oldStatus":"ready","newStatus":"completed")"), std::string::npos);

  // The bar ticket is still pending, so no manager PIN is sent with the reason.
  auto cancelled = invoke("cancel_kot", R"("id":")" + bar.id + R"(","input":{"reason":"Customer cancelled"})");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  auto result = json::from_json<models::CancelKotResult>(cancelled.second);
  ASSERT_TRUE(result.ok()) << cancelled.second;
  // The kitchen ticket was completed, not cancelled, so the order still has something to stand
  // for.
  EXPECT_FALSE(result->order_cancelled);
  EXPECT_NE(next_event().second.find(R"("newStatus":"cancelled","station":"bar")"), std::string::npos);

  // Start and end are the same day, so the log has to include both ends of its range.
  auto log = invoke("get_kot_cancellations", R"("startDate":")" + order->business_date.value_or("") +
                                                 R"(","endDate":")" + order->business_date.value_or("") + R"(")");
  ASSERT_EQ(log.first, 200u) << log.second;
  // The request names no user; the one recorded comes from the session that made the call.
  EXPECT_NE(log.second.find(R"("reason":"Customer cancelled","cancelledBy":"user_default_owner")"), std::string::npos)
      << log.second;

  auto listed = invoke("get_kots", R"("orderId":")" + order->id + R"(")");
  ASSERT_EQ(listed.first, 200u) << listed.second;
  auto history = invoke("get_kot_status_history", R"("kotId":")" + kitchen.id + R"(")");
  ASSERT_EQ(history.first, 200u) << history.second;
  EXPECT_NE(history.second.find(R"("oldStatus":"pending","newStatus":"preparing")"), std::string::npos);
  auto metrics = invoke("get_kds_metrics", "");
  ASSERT_EQ(metrics.first, 200u) << metrics.second;
  // One and not two: the picked up kitchen ticket counts, the cancelled bar ticket does not.
  EXPECT_EQ(metrics.second.find(R"({"completedToday":1,)"), 0u) << metrics.second;
  auto stale = invoke("auto_complete_stale_kots", "");
  // One ticket is completed and the other cancelled, so none is left in ready or served for this
  // call to finish.
  EXPECT_EQ(stale, std::make_pair(200u, std::string(R"({"completedCount":0,"completedKotIds":[]})")));
}

}  // namespace
}  // namespace tavolyn::kots
