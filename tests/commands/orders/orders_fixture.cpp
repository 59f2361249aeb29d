#include "orders_fixture.hpp"

namespace tavolyn::testing {

void OrdersTest::SetUp() {
  AuthTest::SetUp();
  owner_ = session_for(kOwnerId);
  exec(R"SQL(
    INSERT INTO categories (id, name, parent_id, is_alcohol) VALUES
      ('c-food', 'Food', NULL, 0), ('c-spirits', 'Spirits', NULL, 1), ('c-whisky', 'Whisky', 'c-spirits', NULL);
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, hsn_code) VALUES
      ('m-paneer', 'c-food', 'Paneer Tikka', 200, 5, 'kitchen', '996331'),
      ('m-dal', 'c-food', 'Dal Makhani', 250, 18, 'kitchen', NULL),
      ('m-whisky', 'c-whisky', 'House Whisky', 300, 18, 'bar', NULL),
      ('m-rum', 'c-spirits', 'Kitchen Rum Cake Shot', 150, 18, 'kitchen', NULL);
    INSERT INTO item_variants (id, item_id, name, price_modifier, is_active) VALUES
      ('v-half', 'm-paneer', 'Half', -80, 1), ('v-gone', 'm-paneer', 'Gone', -50, 0),
      ('v-large', 'm-dal', 'Large', 100, 1), ('v-peg', 'm-whisky', '60 ml', 250, 1);
    INSERT INTO item_addons (id, item_id, name, price, addon_group, max_selection, is_active) VALUES
      ('a-cheese', 'm-paneer', 'Cheese', 50, 'extras', 2, 1),
      ('a-chutney', 'm-paneer', 'Chutney', 20, 'extras', 1, 1),
      ('a-onion', 'm-paneer', 'Onion', 10, NULL, 1, 1),
      ('a-free', 'm-paneer', 'Lemon', 0, NULL, 1, 1),
      ('a-gone', 'm-paneer', 'Old sauce', 30, NULL, 1, 0),
      ('a-butter', 'm-dal', 'Butter', 25, NULL, 1, 1);
  )SQL");
}

models::Order OrdersTest::create(const std::string& type, std::optional<std::string> table) {
  models::CreateOrderInput in;
  in.order_type = type;
  in.table_number = std::move(table);
  auto order = orders::create_order_command(ctx_, {in, owner_});
  EXPECT_TRUE(order.ok()) << order.error();
  return order.ok() ? *order : models::Order{};
}

Result<models::OrderItem> OrdersTest::add(const std::string& order_id, const std::string& item, int quantity,
                                          const std::string& key, std::optional<std::string> variant,
                                          std::optional<std::vector<std::string>> addons) {
  commands::AddOrderItemInput in;
  in.item_id = item;
  in.quantity = quantity;
  in.idempotency_key = key;
  in.variant_id = std::move(variant);
  in.addon_ids = std::move(addons);
  return orders::add_order_item_command(ctx_, {order_id, in, owner_});
}

Result<models::Order> OrdersTest::update(const std::string& order_id, models::UpdateOrderInput input) {
  return orders::update_order_command(ctx_, {order_id, std::move(input), owner_});
}

std::string OrdersTest::insert_order(const std::string& id, const std::string& type, const std::string& status) {
  exec("INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at) VALUES ('" +
       id + "', 'X-" + id + "', '" + type + "', '" + status + "', '2025-03-14', '2025-03-14T09:00:00+00:00', " +
       "'2025-03-14T09:00:00+00:00')");
  return id;
}

void OrdersTest::insert_line(const std::string& order_id, const std::string& line_id, double total, double rate,
                             int is_liquor, const std::string& status) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto r = (*c)->execute(
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "is_liquor, status) VALUES (?1, ?2, 'm-paneer', 'Line', 1, ?3, ?4, ?3, ?5, ?6)",
      line_id, order_id, total, rate, is_liquor, status);
  ASSERT_TRUE(r.ok()) << r.error().text();
}

void OrdersTest::insert_kot(const std::string& order_id, const std::string& kot_id, const std::string& status,
                            const std::vector<std::string>& line_ids, int printed, const std::string& station) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto r = (*c)->execute("INSERT INTO kots (id, order_id, kot_number, station, status, printed) VALUES "
                         "(?1, ?2, 'K-' || ?1, ?3, ?4, ?5)",
                         kot_id, order_id, station, status, printed);
  ASSERT_TRUE(r.ok()) << r.error().text();
  for (const auto& line : line_ids) {
    auto k = (*c)->execute(
        "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) SELECT ?1 || '-' || ?2, ?1, id, "
        "item_name, quantity FROM order_items WHERE id = ?2",
        kot_id, line);
    ASSERT_TRUE(k.ok()) << k.error().text();
  }
}

std::vector<std::string> OrdersTest::sync_sent() {
  std::vector<std::string> out;
  for (const auto& payload : sender_.payloads) out.push_back(sync::serialize_sync_payload(payload));
  sender_.payloads.clear();
  return out;
}

std::string OrdersTest::text(const std::string& sql) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto v = (*c)->query_one<std::optional<std::string>>(sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
  return v.ok() ? v->value_or("<null>") : "<error>";
}

double OrdersTest::real(const std::string& sql) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto v = (*c)->query_one<double>(sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
  return v.ok() ? *v : -1;
}

}  // namespace tavolyn::testing
