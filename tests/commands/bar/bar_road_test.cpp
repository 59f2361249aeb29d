// The bar's road through the browser host: a bar KOT made ready pours its
// drinks and the page's event socket hears the result; a wastage waits for
// the manager PIN, whose wrong guesses are held back.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"

namespace tavolyn::testing {
namespace {

class BarRoadTest : public PinHostRoadTest {
 protected:
  void SetUp() override {
    PinHostRoadTest::SetUp();
    exec("INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, current_open_bottles, "
         "bottle_size_ml, cost_per_unit, is_liquor, is_active) VALUES ('stk-r', 'Road Rum', 'bottle', 3, 3, 0, 750, "
         "1500, 1, 1);"
         "INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-r', 'stk-r', 'loc_bar', 3);"
         "INSERT OR IGNORE INTO categories (id, name, is_alcohol) VALUES ('cat-road', 'Road Spirits', 1);"
         "INSERT INTO menu_items (id, category_id, name, price, station, is_available) VALUES "
         "('m-rum', 'cat-road', 'Rum Peg', 250, 'bar', 1);"
         "INSERT INTO drink_recipes (id, menu_item_id, consumption_type) VALUES ('dr-rum', 'm-rum', 'peg');"
         "INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml) VALUES "
         "('dri-rum', 'dr-rum', 'stk-r', 60);"
         "INSERT INTO orders (id, order_number, order_type, status) VALUES ('ord-r', '1', 'dine_in', 'active');"
         "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
         "VALUES ('oi-r', 'ord-r', 'm-rum', 'Rum Peg', 3, 250, 0, 750);"
         "INSERT INTO kots (id, order_id, kot_number, station, status) VALUES ('k-r', 'ord-r', 'K-1', 'bar', "
         "'preparing');"
         "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki-r', 'k-r', 'oi-r', "
         "'Rum Peg', 3);");
  }

  // The payload of the next `name` event among the next few.
  std::string await_event(const std::string& name) {
    for (int i = 0; i < 8; ++i) {
      auto [event, payload] = next_event();
      if (event == name) return payload;
      if (event.starts_with("<")) return event;
    }
    return "<not heard>";
  }
};

TEST_F(BarRoadTest, AReadyBarKotPoursAndThePageHearsIt) {
  open_events();
  auto ready = invoke("update_kot_status", R"("id":"k-r","input":{"status":"ready"})");
  ASSERT_EQ(ready.first, 200u) << ready.second;
  const std::string payload = await_event("bar:consumption_deducted");
  EXPECT_NE(payload.find(R"("kotId":"k-r")"), std::string::npos) << payload;
  EXPECT_NE(payload.find(R"("totalMlDeducted":180.0,"itemsProcessed":1,"itemsSkipped":0,"skippedReasons":[])"),
            std::string::npos)
      << payload;
  auto bottles = invoke("get_open_bottles", R"("filter":{"stockItemId":"stk-r","status":"open"})");
  ASSERT_EQ(bottles.first, 200u);
  EXPECT_NE(bottles.second.find(R"("currentMl":570.0)"), std::string::npos) << bottles.second;
  auto stock = invoke("get_liquor_stock_items", "");
  EXPECT_NE(stock.second.find(R"("currentStock":3.0)"), std::string::npos) << stock.second;
  EXPECT_NE(stock.second.find(R"("currentOpenBottles":1,"currentSealedBottles":2.0)"), std::string::npos)
      << stock.second;
}

TEST_F(BarRoadTest, WrongManagerPinsAreHeldBackBeforeTheWastageIsLookedAt) {
  auto recorded = invoke("record_bar_wastage",
                         R"("input":{"stockItemId":"stk-r","locationId":"loc_bar","wastageType":"breakage",)"
                         R"("reason":"dropped","quantityMl":0,"quantityBottles":1})");
  ASSERT_EQ(recorded.first, 200u) << recorded.second;
  auto record = json::parse(recorded.second);
  ASSERT_TRUE(record.ok());
  const std::string id = record->find("id")->as_string();
  const std::string approve = R"("id":")" + id + R"(","managerPin":")";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(invoke("approve_bar_wastage", approve + "0000\""),
              std::make_pair(400u, std::string(R"("Invalid manager PIN")")));
  }
  auto held = invoke("approve_bar_wastage", approve + "1234\"");
  EXPECT_EQ(held.first, 400u);
  EXPECT_EQ(held.second.find(R"("Too many incorrect PIN attempts. Try again in )"), 0u) << held.second;
  auto pending = invoke("get_pending_wastages", "");
  EXPECT_NE(pending.second.find(id), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::testing
