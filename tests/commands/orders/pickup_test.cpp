#include <algorithm>

#include <gtest/gtest.h>

#include "commands/orders/orders.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

class PickupTest : public OrdersTest {
 protected:
  std::vector<std::string> ids(const Result<std::vector<Order>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    std::vector<std::string> out;
    if (list.ok()) {
      for (const auto& o : *list) out.push_back(o.id);
    }
    return out;
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sender_.events) out.push_back(name);
    return out;
  }
};

TEST_F(PickupTest, APaidOrderWithEverythingReadyIsCompletedOnPickup) {
  auto order = insert_order("o", "takeaway", "paid");
  insert_line(order, "l1", 100, 5, 0, "ready");
  insert_kot(order, "k1", "ready", {"l1"});
  insert_kot(order, "k2", "ready");
  auto picked = mark_order_picked_up_command(ctx_, {owner_, order});
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(picked->status, "completed");
  ASSERT_TRUE(picked->picked_up_at.has_value());
  EXPECT_EQ(picked->picked_up_at->substr(0, 19), "2025-03-14T09:15:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE status = 'completed' AND completed_at = '" + *picked->picked_up_at +
                  "'"),
            2);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"order:picked_up", "kot:status_changed", "kot:status_changed"}));
  EXPECT_EQ(json::to_string(sender_.events[0].second),
            R"({"orderId":"o","pickedUpAt":")" + *picked->picked_up_at + "\"}");
  EXPECT_EQ(json::to_string(sender_.events[1].second).find(R"({"kotId":"k)"), 0u);
  auto messages = sync_sent();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find(R"("type":"kot_status_changed")"), std::string::npos);
  EXPECT_NE(messages[0].find(R"("oldStatus":"ready","newStatus":"completed")"), std::string::npos);
  EXPECT_EQ(messages[2], R"({"type":"order_updated","orderId":"o","changedFields":["picked_up"],"status":"completed",)"
                         R"("grandTotal":null,"tableNumber":null})");
  EXPECT_NE(json::to_string(sender_.events[1].second).find(R"("oldStatus":"ready","newStatus":"completed")"),
            std::string::npos);
}

TEST_F(PickupTest, ASecondPickupKeepsTheFirstStampAndCompletesWhatBecameReady) {
  auto order = insert_order("o", "takeaway");
  insert_kot(order, "k-ready", "ready");
  insert_kot(order, "k-prep", "preparing");
  auto first = mark_order_picked_up_command(ctx_, {owner_, order});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->status, "active");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-prep'"), "preparing");

  sender_.events.clear();
  advance(std::chrono::minutes(5));
  exec("UPDATE kots SET status = 'ready' WHERE id = 'k-prep'");
  auto second = mark_order_picked_up_command(ctx_, {owner_, order});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->picked_up_at, first->picked_up_at);
  EXPECT_EQ(event_names(), std::vector<std::string>{"kot:status_changed"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE status = 'completed'"), 2);
}

TEST_F(PickupTest, UnknownOrdersAndDineIn) {
  EXPECT_EQ(mark_order_picked_up_command(ctx_, {owner_, "nobody"}).error(), "Order not found: Query returned no rows");
  EXPECT_TRUE(sender_.events.empty());
  EXPECT_EQ(mark_order_picked_up_command(ctx_, {"", "nobody"}).error(), "Invalid or expired session");

  // Any order may be marked; a dine-in order frees its table when it completes.
  auto order = insert_order("d", "dine_in", "paid");
  exec("UPDATE tables SET status = 'occupied', current_order_id = 'd', covers = 3, notes = 'x' WHERE table_number = 'T1'");
  ASSERT_TRUE(mark_order_picked_up_command(ctx_, {owner_, order}).ok());
  EXPECT_EQ(text("SELECT status || '/' || COALESCE(current_order_id, '-') || '/' || COALESCE(covers, '-') FROM tables "
                 "WHERE table_number = 'T1'"),
            "available/-/-");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'd'"), "completed");
  EXPECT_TRUE(ids(list_ready_for_pickup_orders_command(ctx_, {owner_})).empty());
}

TEST_F(PickupTest, APaidOrderWithAPendingLineStaysPaid) {
  auto order = insert_order("o", "takeaway", "paid");
  insert_line(order, "l1", 100, 5, 0, "pending");
  insert_kot(order, "k1", "ready");
  auto picked = mark_order_picked_up_command(ctx_, {owner_, order});
  ASSERT_TRUE(picked.ok());
  EXPECT_EQ(picked->status, "paid");
}

// Collected at the counter, a platform's order tells its platform once;
// an order of the till's own queues nothing.
TEST_F(PickupTest, CollectingAPlatformOrderQueuesItsPickedUpNoticeOnce) {
  auto platform_order = insert_order("o-sw", "delivery", "paid");
  insert_kot(platform_order, "k1", "ready");
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES "
       "('ag', 'o-sw', 'swiggy', 'SW-7', 'accepted')");
  auto own = insert_order("o-pos", "takeaway", "paid");
  auto notices = [&] {
    return text("SELECT group_concat(platform || ' ' || event_type || ' ' || status || ' ' || payload, '; ') "
                "FROM aggregator_events");
  };
  ASSERT_TRUE(mark_order_picked_up_command(ctx_, {owner_, own}).ok());
  EXPECT_EQ(notices(), "<null>");
  ASSERT_TRUE(mark_order_picked_up_command(ctx_, {owner_, platform_order}).ok());
  const std::string queued = R"(swiggy order_picked pending {"platformOrderId":"SW-7","posOrderId":"o-sw"})";
  EXPECT_EQ(notices(), queued);
  ASSERT_TRUE(mark_order_picked_up_command(ctx_, {owner_, platform_order}).ok());
  EXPECT_EQ(notices(), queued);
}

TEST_F(PickupTest, CashOnDeliveryLists) {
  // Created 59, 60 and 61 minutes before the test's clock, and one of another form.
  auto created = [&](int minutes_ago) {
    return format_local_rfc3339(now_ - std::chrono::minutes(minutes_ago));
  };
  exec("INSERT INTO orders (id, order_number, order_type, payment_mode, status, business_date, created_at) VALUES "
       "('m59', '1', 'delivery', 'cod', 'active', 'd', '" + created(59) + "'),"
       "('m60', '2', 'delivery', 'cod', 'active', 'd', '" + created(60) + "'),"
       "('m61', '3', 'delivery', 'cod', 'active', 'd', '" + created(61) + "'),"
       "('paid', '4', 'delivery', 'cod', 'paid', 'd', '" + created(90) + "'),"
       "('prepaid', '5', 'delivery', 'prepaid', 'active', 'd', '" + created(90) + "'),"
       "('takeaway', '6', 'takeaway', 'cod', 'active', 'd', '" + created(90) + "')");
  EXPECT_EQ(ids(list_pending_cod_orders_command(ctx_, {owner_})), (std::vector<std::string>{"m61", "m60", "m59"}));
  EXPECT_EQ(ids(list_aging_cod_orders_command(ctx_, {owner_, std::nullopt})), (std::vector<std::string>{"m61", "m60"}));
  EXPECT_EQ(ids(list_aging_cod_orders_command(ctx_, {owner_, 0})), (std::vector<std::string>{"m61", "m60", "m59"}));
  EXPECT_TRUE(ids(list_aging_cod_orders_command(ctx_, {owner_, -5})).empty());
  EXPECT_EQ(list_aging_cod_orders_command(ctx_, {"", -5}).error(), "Invalid or expired session");
}

TEST_F(PickupTest, NeedsRepaymentAndReadyForPickup) {
  exec("INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at, source, "
       "picked_up_at) VALUES "
       "('a-cancelled-pay', '1', 'dine_in', 'active', 'd', 't', '2025-03-14T09:01:00+00:00', 'pos', NULL),"
       "('partial', '2', 'delivery', 'partially_paid', 'd', 't', '2025-03-14T09:02:00+00:00', 'pos', NULL),"
       "('paid-cancelled-pay', '3', 'dine_in', 'paid', 'd', 't', 't', 'pos', NULL),"
       "('done-no-kots', '4', 'takeaway', 'completed', 'd', '2025-03-14T08:00:00+00:00', 't', 'pos', NULL),"
       "('paid-no-kots', '5', 'takeaway', 'paid', 'd', '2025-03-14T08:01:00+00:00', 't', 'pos', NULL),"
       "('paid-ready', '6', 'delivery', 'paid', 'd', '2025-03-14T08:02:00+00:00', 't', 'swiggy', NULL),"
       "('paid-cooking', '7', 'takeaway', 'paid', 'd', '2025-03-14T08:03:00+00:00', 't', 'pos', NULL),"
       "('collected', '8', 'takeaway', 'completed', 'd', '2025-03-14T08:04:00+00:00', 't', 'pos', 'x'),"
       "('paid-after-ready', '9', 'takeaway', 'completed', 'd', '2025-03-13T21:00:00+00:00', 't', 'pos', NULL),"
       "('waiter-took', '10', 'takeaway', 'paid', 'd', '2025-03-14T08:05:00+00:00', 't', 'pos', NULL),"
       "('yesterday-ready', '11', 'takeaway', 'completed', 'd', '2025-03-13T22:00:00+05:30', 't', 'zomato', NULL),"
       "('active-ready', '12', 'takeaway', 'active', 'd', '2025-03-14T08:06:00+00:00', 't', 'pos', NULL),"
       "('dine-in-ready', '13', 'dine_in', 'paid', 'd', '2025-03-14T08:07:00+00:00', 't', 'pos', NULL),"
       "('taken-back', '14', 'takeaway', 'completed', 'd', '2025-03-14T08:08:00+00:00', 't', 'pos', NULL);"
       "INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES "
       "('p1', 'a-cancelled-pay', 10, 'cash', 'cancelled'), ('p2', 'a-cancelled-pay', 10, 'cash', 'completed'),"
       "('p3', 'paid-cancelled-pay', 10, 'cash', 'cancelled');"
       "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status) VALUES "
       "('ag', 'paid-ready', 'swiggy', 'SW-9', NULL, 'accepted')");
  insert_kot("paid-ready", "k1", "ready");
  insert_kot("paid-ready", "k2", "cancelled");
  insert_kot("paid-cooking", "k3", "preparing");
  insert_kot("paid-cooking", "k4", "ready");
  insert_kot("collected", "k5", "ready");
  // Paid once the ticket was ready: the payment completed the ticket, and nobody has collected the food.
  insert_kot("paid-after-ready", "k6", "completed");
  insert_kot("waiter-took", "k7", "served");
  // Ready since before the day's close, and still at the pass: the wait is the kitchen's, not the day's.
  insert_kot("yesterday-ready", "k8", "ready");
  insert_kot("active-ready", "k9", "ready");
  insert_kot("dine-in-ready", "k10", "ready");
  // Its only ticket taken back: nothing of it went to the kitchen.
  insert_kot("taken-back", "k11", "cancelled");
  EXPECT_EQ(ids(list_needs_repayment_orders_command(ctx_, {owner_})),
            (std::vector<std::string>{"partial", "a-cancelled-pay"}));
  auto ready = list_ready_for_pickup_orders_command(ctx_, {owner_});
  // Oldest first by the instant: 16:30 UTC of the 13th before 21:00 UTC of the 13th and 08:02 UTC of the 14th.
  EXPECT_EQ(ids(ready), (std::vector<std::string>{"yesterday-ready", "paid-after-ready", "paid-ready", "waiter-took"}));
  ASSERT_EQ(ready->size(), 4u);
  EXPECT_EQ((*ready)[2].aggregator_platform, "swiggy");
  EXPECT_FALSE((*ready)[2].aggregator_order_number.has_value());
  EXPECT_EQ(json::to_json((*ready)[2]).find("aggregatorOrderNumber"), std::string::npos);

  // Only its collection ends an order's wait.
  ASSERT_TRUE(mark_order_picked_up_command(ctx_, {owner_, "paid-after-ready"}).ok());
  EXPECT_EQ(ids(list_ready_for_pickup_orders_command(ctx_, {owner_})),
            (std::vector<std::string>{"yesterday-ready", "paid-ready", "waiter-took"}));
}

// A bill its refunds gave back line by line waits for nobody: its guest has
// the money back. One refunded in part still waits for its food.
TEST_F(PickupTest, ABillRefundedWholeLeavesTheReadyList) {
  for (const char* id : {"refunded-whole", "refunded-part", "not-refunded"}) {
    insert_order(id, "takeaway", "completed");
    insert_line(id, std::string(id) + "-1", 100, 5, 0, "ready");
    insert_line(id, std::string(id) + "-2", 100, 5, 0, "ready");
    insert_kot(id, std::string(id) + "-k", "completed", {std::string(id) + "-1", std::string(id) + "-2"});
  }
  exec("UPDATE order_items SET refunded_qty = quantity WHERE order_id = 'refunded-whole'");
  exec("UPDATE order_items SET refunded_qty = quantity WHERE id = 'refunded-part-1'");
  auto listed = ids(list_ready_for_pickup_orders_command(ctx_, {owner_}));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"not-refunded", "refunded-part"}));
}

TEST_F(PickupTest, ListsStopAtFifty) {
  std::string values;
  for (int i = 0; i < 60; ++i) {
    char created[40];
    std::snprintf(created, sizeof created, "2025-03-14T08:%02d:00+00:00", i);
    values += (i ? "," : "") + std::string("('o") + std::to_string(i) + "', 'N" + std::to_string(i) +
              "', 'delivery', 'cod', 'active', 'd', '" + created + "')";
  }
  exec("INSERT INTO orders (id, order_number, order_type, payment_mode, status, business_date, created_at) VALUES " +
       values);
  auto pending = ids(list_pending_cod_orders_command(ctx_, {owner_}));
  ASSERT_EQ(pending.size(), 50u);
  EXPECT_EQ(pending.front(), "o0");
  EXPECT_EQ(pending.back(), "o49");
}

}  // namespace
}  // namespace tavolyn::orders
