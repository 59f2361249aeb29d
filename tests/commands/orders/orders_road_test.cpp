// An order's road through the browser host: created, filled and edited over
// HTTP, while a page's event socket sees what the edits announce.


#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::orders {
namespace {

using OrdersRoadTest = testing::HostRoadTest;

TEST_F(OrdersRoadTest, EditsOfATakeawayOrderReachThePagesEventSocket) {
  open_events();

  auto created = invoke("create_order", R"("input":{"orderType":"takeaway","customerName":"Asha"})");
  ASSERT_EQ(created.first, 200u) << created.second;
  auto order = json::from_json<models::Order>(created.second);
  ASSERT_TRUE(order.ok()) << created.second;
  EXPECT_EQ(order->order_number, "T1-001");
  EXPECT_EQ(order->terminal_id, "T1");

  auto line = invoke("add_order_item", R"("orderId":")" + order->id +
                                           R"(","input":{"itemId":"item-1","quantity":2,"idempotencyKey":"1-a"})");
  ASSERT_EQ(line.first, 200u) << line.second;
  auto item = json::from_json<models::OrderItem>(line.second);
  ASSERT_TRUE(item.ok()) << line.second;
  EXPECT_EQ(invoke("add_order_item", R"("orderId":")" + order->id + R"(","input":{"itemId":"item-1","quantity":100,)"
                                                                     R"("idempotencyKey":"1-b"})"),
            std::make_pair(400u, std::string(R"("Quantity cannot exceed 99")")));

  // The kitchen has two printed tickets: one not started, one cooking.
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, printed) VALUES "
       "('k-wait', '" + order->id + "', 'K-001', 'kitchen', 'pending', 1), "
       "('k-cook', '" + order->id + "', 'K-002', 'tandoor', 'preparing', 1);"
       "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES "
       "('ki', 'k-cook', '" + item->id + "', 'Paneer Tikka', 2)");

  auto renamed = invoke("update_order", R"("id":")" + order->id + R"(","input":{"customerName":"Ravi"})");
  ASSERT_EQ(renamed.first, 200u) << renamed.second;
  EXPECT_EQ(next_event(), std::make_pair(std::string("kot:customer_changed"),
                                         R"({"orderId":")" + order->id + R"(","orderNumber":"T1-001",)"
                                         R"("customerName":"Ravi","customerPhone":null,"kotsReprinted":2})"));

  auto cancelled = invoke("update_order", R"("id":")" + order->id + R"(","input":{"status":"cancelled","notes":"Left"})");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  EXPECT_NE(cancelled.second.find(R"("status":"cancelled")"), std::string::npos);
  std::vector<std::pair<std::string, std::string>> seen{next_event(), next_event()};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"kot:status_changed", R"({"kotId":"k-cook","orderId":")" + order->id +
                                                 R"(","kotNumber":"K-002","oldStatus":"preparing",)"
                                                 R"("newStatus":"cancelled","station":"tandoor"})"},
                      {"kot:status_changed", R"({"kotId":"k-wait","orderId":")" + order->id +
                                                 R"(","kotNumber":"K-001","oldStatus":"pending",)"
                                                 R"("newStatus":"cancelled","station":"kitchen"})"}}));

  // The order's figures as the list shows them.
  auto listed = invoke("list_orders", R"("status":"cancelled")");
  ASSERT_EQ(listed.first, 200u);
  EXPECT_NE(listed.second.find(order->id), std::string::npos);
  EXPECT_EQ(invoke("get_open_order_count", ""), std::make_pair(200u, std::string("0")));
}

}  // namespace
}  // namespace tavolyn::orders
