#include <gtest/gtest.h>

#include "commands/orders/orders.hpp"
#include "json/json.hpp"
#include "orders_fixture.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

class QueriesTest : public OrdersTest {
 protected:
  std::vector<std::string> numbers(const Result<std::vector<Order>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    std::vector<std::string> out;
    if (list.ok()) {
      for (const auto& o : *list) out.push_back(o.id);
    }
    return out;
  }
};

// A row stored with amounts no command writes (an infinite subtotal, a
// round-off lost to NaN) never stops the lists or the order's read: the
// order is there, its unreadable amounts as 0.
TEST_F(QueriesTest, AnOrderWithAmountsNoCommandWritesIsStillListedAndRead) {
  auto order = create("delivery");
  exec("UPDATE orders SET subtotal = 9e999, grand_total = -9e999, round_off = NULL WHERE id = '" + order.id + "'");
  auto got = get_order_command(ctx_, {owner_, order.id});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->subtotal, 0);
  EXPECT_EQ(got->grand_total, 0);
  EXPECT_EQ(got->round_off, 0);
  for (std::optional<std::string> status : {std::optional<std::string>(), std::optional<std::string>("active")}) {
    auto listed = list_orders_command(ctx_, {owner_, status, std::nullopt});
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(numbers(listed), (std::vector<std::string>{order.id}));
  }
}

TEST_F(QueriesTest, GetOrderAndItsLines) {
  auto order = create("takeaway");
  auto got = get_order_command(ctx_, {owner_, order.id});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(json::to_json(*got), json::to_json(order));
  EXPECT_EQ(get_order_command(ctx_, {owner_, "nobody"}).error(), "Order not found: Query returned no rows");
  EXPECT_EQ(get_order_command(ctx_, {"", order.id}).error(), "Invalid or expired session");

  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1", std::nullopt, std::vector<std::string>{"a-cheese", "a-onion"}).ok());
  ASSERT_TRUE(add(order.id, "m-dal", 2, "k2").ok());
  // Any signed-in user may look.
  auto lines = get_order_items_command(ctx_, {session_for(testing::kKitchenId), order.id});
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  // In the order chosen, the names beside the ids.
  EXPECT_EQ((*lines)[0].addon_ids, (std::vector<std::string>{"a-cheese", "a-onion"}));
  EXPECT_EQ((*lines)[0].addon_names, (std::vector<std::string>{"Cheese", "Onion"}));
  EXPECT_TRUE((*lines)[1].addon_ids.empty());
  EXPECT_TRUE((*lines)[1].addon_names.empty());
  std::string json = json::to_json(*lines);
  EXPECT_EQ(json.find("kotNumber"), std::string::npos);
  EXPECT_NE(json.find("\"addonIds\":[],\"addonNames\":[]"), std::string::npos);
  EXPECT_TRUE(get_order_items_command(ctx_, {owner_, "nobody"})->empty());

  // is_comp reads true only for 1; a NULL discount spoils the list.
  exec("UPDATE order_items SET is_comp = 2 WHERE idempotency_key = 'k2'");
  EXPECT_FALSE(get_order_items_command(ctx_, {owner_, order.id})->at(1).is_comp);
  exec("UPDATE order_items SET discount_amount = NULL WHERE idempotency_key = 'k2'");
  EXPECT_EQ(get_order_items_command(ctx_, {owner_, order.id}).error().substr(0, 24), "Invalid column type Null");
}

TEST_F(QueriesTest, TheOrderReaderRules) {
  auto id = insert_order("o", "delivery");
  exec("UPDATE orders SET source = X'706F73', version = NULL, synced = 2, sc_refunded = 5, pkg_refunded = NULL, "
       "payment_locked = 3, covers = 6, billing_apply_sc_dine_in = 0, billing_apply_pkg_dine_in = 7 WHERE id = 'o'");
  auto order = with_conn([&](db::Connection& c) { return fetch_order(c, id); });
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->source, "pos");
  EXPECT_EQ(order->version, 1);
  EXPECT_FALSE(order->synced);
  EXPECT_TRUE(order->sc_refunded);
  EXPECT_FALSE(order->pkg_refunded);
  EXPECT_TRUE(order->payment_locked);
  EXPECT_FALSE(order->covers.has_value());
  EXPECT_EQ(order->billing_apply_sc_dine_in, false);
  EXPECT_EQ(order->billing_apply_pkg_dine_in, true);
  EXPECT_FALSE(order->billing_tax_inclusive.has_value());

  exec("UPDATE orders SET version = 'x', source = 'swiggy' WHERE id = 'o'");
  order = with_conn([&](db::Connection& c) { return fetch_order(c, id); });
  EXPECT_EQ(order->version, 1);
  EXPECT_EQ(order->source, "swiggy");

  exec("UPDATE orders SET token_number = 2147483648 WHERE id = 'o'");
  EXPECT_EQ(with_conn([&](db::Connection& c) { return fetch_order(c, id); }).error(),
            "Order not found: Integer 2147483648 out of range at index 41");
  // An amount no command writes reads as 0 rather than hiding the order.
  exec("UPDATE orders SET token_number = NULL, service_charge = NULL WHERE id = 'o'");
  order = with_conn([&](db::Connection& c) { return fetch_order(c, id); });
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->service_charge, 0);
}

TEST_F(QueriesTest, ListOrdersLimitsFiltersAndOrder) {
  // Created in three text forms: the list orders them by instant.
  exec("INSERT INTO orders (id, order_number, status, business_date, created_at) VALUES "
       "('a', 'A', 'active', '2025-03-14', '2025-03-14T10:00:00+05:30'),"   // 04:30 UTC
       "('b', 'B', 'held', '2025-03-14', '2025-03-14 05:00:00'),"           // read as UTC
       "('c', 'C', 'active', '2025-03-14', '2025-03-14T04:45:00Z'),"
       "('d', 'D', 'partially_paid', '2025-03-14', '2025-03-14T06:00:00+00:00')");
  EXPECT_EQ(numbers(list_orders_command(ctx_, {owner_, std::nullopt, std::nullopt})),
            (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_EQ(numbers(list_orders_command(ctx_, {owner_, "active", std::nullopt})), (std::vector<std::string>{"c", "a"}));
  for (int limit : {0, -5}) {
    EXPECT_EQ(list_orders_command(ctx_, {owner_, std::nullopt, limit})->size(), 1u) << limit;
  }
  for (const char* bad : {"Active", "partially_paid", ""}) {
    EXPECT_EQ(list_orders_command(ctx_, {owner_, std::string(bad), std::nullopt}).error(),
              std::string("Invalid status: ") + bad +
                  R"(. Must be one of: ["active", "held", "completed", "cancelled", "paid"])");
  }
  EXPECT_EQ(list_orders_command(ctx_, {"", std::string("Active"), std::nullopt}).error(), "Invalid or expired session");
}

TEST_F(QueriesTest, ListOrdersReturnsAtMostItsLimit) {
  std::string values;
  for (int i = 0; i < 1005; ++i) {
    values += (i ? "," : "") + std::string("('o") + std::to_string(i) + "', 'N" + std::to_string(i) +
              "', '2025-03-14', '2025-03-14T09:00:00+00:00')";
  }
  exec("INSERT INTO orders (id, order_number, business_date, created_at) VALUES " + values);
  EXPECT_EQ(list_orders_command(ctx_, {owner_, std::nullopt, std::nullopt})->size(), 100u);
  EXPECT_EQ(list_orders_command(ctx_, {owner_, std::nullopt, 5000})->size(), 1000u);
  EXPECT_EQ(list_orders_command(ctx_, {owner_, std::nullopt, 7})->size(), 7u);
}

TEST_F(QueriesTest, PlatformOrdersCarryTheirPlatform) {
  exec("INSERT INTO orders (id, order_number, business_date, source, created_at) VALUES "
       "('sw', 'S1', '2025-03-14', 'swiggy', '2025-03-14T09:00:01+00:00'),"
       "('zo', 'Z1', '2025-03-14', 'zomato', '2025-03-14T09:00:02+00:00'),"
       "('pos', 'P1', '2025-03-14', 'pos', '2025-03-14T09:00:03+00:00');"
       "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status) VALUES "
       "('ag1', 'sw', 'swiggy', 'SW-1', '#4411', 'accepted'), ('ag2', 'pos', 'zomato', 'ZO-1', '#1', 'accepted')");
  auto list = list_orders_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].aggregator_platform, std::nullopt);  // "pos" is never looked up
  EXPECT_EQ((*list)[1].aggregator_platform, std::nullopt);  // no platform row
  EXPECT_EQ((*list)[2].aggregator_platform, "swiggy");
  EXPECT_EQ((*list)[2].aggregator_order_number, "#4411");
}

TEST_F(QueriesTest, ItemKotStatusAndOpenCount) {
  insert_order("o", "dine_in");
  for (const char* l : {"l-ready", "l-served", "l-cancelled", "l-none"}) insert_line("o", l, 100, 5);
  insert_kot("o", "k1", "ready", {"l-ready"});
  insert_kot("o", "k2", "served", {"l-served"});
  insert_kot("o", "k3", "cancelled", {"l-cancelled"});
  auto status = [&](const char* line) { return *get_item_kot_status_command(ctx_, {owner_, line}); };
  EXPECT_EQ(status("l-ready"), "ready");
  EXPECT_EQ(status("l-served"), "served");
  EXPECT_EQ(status("l-cancelled"), "cancelled");
  EXPECT_EQ(status("l-none"), std::nullopt);
  EXPECT_EQ(json::to_json(status("l-none")), "null");

  exec("INSERT INTO orders (id, order_number, status, business_date) VALUES "
       "('h', 'H', 'held', '2025-03-14'), ('p', 'P', 'paid', '2025-01-01'), ('pp', 'PP', 'partially_paid', '2025-03-14'),"
       "('done', 'D', 'completed', '2025-03-14'), ('x', 'X', 'cancelled', '2025-03-14')");
  // The open orders without their own copy of the billing settings: the active and the
  // held one (a paid order takes no more changes); an order made now keeps its copy.
  EXPECT_EQ(*get_open_order_count_command(ctx_, {owner_}), 2);
  create("takeaway");
  EXPECT_EQ(*get_open_order_count_command(ctx_, {owner_}), 2);
  exec("UPDATE orders SET billing_vat_rate = NULL WHERE order_type = 'takeaway'");
  EXPECT_EQ(*get_open_order_count_command(ctx_, {owner_}), 3);
  EXPECT_EQ(get_open_order_count_command(ctx_, {"bad"}).error(), "Invalid or expired session");
}

}  // namespace
}  // namespace tavolyn::orders
