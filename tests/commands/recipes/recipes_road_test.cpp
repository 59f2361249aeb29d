// A recipe's road through the browser host: saved and costed, stamped on an
// order line, and taken out of stock when the kitchen marks the ticket ready.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/inventory/recipes.hpp"
#include "models/inventory/stock.hpp"
#include "models/kots/kot.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::recipes {
namespace {

using RecipesRoadTest = testing::HostRoadTest;

// Each step goes through `invoke` as JSON, and the ids from one reply feed the next call: the
// stock item into the recipe, the order into the line and the ticket, the ticket into the status
// moves.
TEST_F(RecipesRoadTest, AReadyTicketTakesItsRecipeOutOfTheKitchensStock) {
  // The deduction depends on a setting, so it is switched on here before a ticket is sent.
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');"
       "UPDATE settings SET auto_deduction_enabled = 1");
  auto created = invoke("create_stock_item",
                        R"("input":{"name":"Road Paneer","unit":"kg","currentStock":10,"minimumStock":1,)"
                        R"("costPerUnit":400,"locationId":"loc_main_kitchen"})");
  ASSERT_EQ(created.first, 200u) << created.second;
  auto item = json::from_json<models::StockItem>(created.second);
  ASSERT_TRUE(item.ok()) << created.second;

  auto saved = invoke("save_recipe", R"("menuItemId":"item-1","ingredients":[{"stockItemId":")" + item->id +
                                         R"(","quantity":250,"unit":"g","notes":null}])");
  ASSERT_EQ(saved.first, 200u) << saved.second;
  // A recipe with rows leaves the `warning` key out of the reply entirely.
  EXPECT_EQ(saved.second.find("warning"), std::string::npos) << saved.second;
  auto costing = json::from_json<models::RecipeCosting>(saved.second);
  ASSERT_TRUE(costing.ok()) << saved.second;
  // 250 g is 0.25 kg, which at 400 per kg costs 100.
  EXPECT_DOUBLE_EQ(costing->total_food_cost, 100);

  auto order = json::from_json<models::Order>(invoke("create_order", R"("input":{"orderType":"takeaway"})").second);
  ASSERT_TRUE(order.ok());
  auto added = invoke("add_order_item",
                      R"("orderId":")" + order->id + R"(","input":{"itemId":"item-1","quantity":2,"idempotencyKey":"r1"})");
  ASSERT_EQ(added.first, 200u) << added.second;
  auto line = json::from_json<models::OrderItem>(added.second);
  ASSERT_TRUE(line.ok()) << added.second;
  // The stamp is per portion: the line has a quantity of 2, yet holds 100, not 200.
  EXPECT_EQ(line->food_cost, 100);

  auto sent = invoke("create_kot", R"("input":{"orderId":")" + order->id + R"("})");
  ASSERT_EQ(sent.first, 200u) << sent.second;
  auto kots = json::from_json<std::vector<models::Kot>>(sent.second);
  ASSERT_TRUE(kots.ok() && !kots->empty()) << sent.second;
  std::string kot = (*kots)[0].id;
  // Both moves must succeed; an ASSERT that fails inside the loop ends the test, so the ledger is
  // not read for a ticket that is not ready.
  for (const char* status : {"preparing", "ready"}) {
    auto moved = invoke("update_kot_status", R"("id":")" + kot + R"(","input":{"status":")" + status + R"("})");
    ASSERT_EQ(moved.first, 200u) << status << ": " << moved.second;
  }

  auto ledger = invoke("get_stock_movements", R"("filter":{"stockItemId":")" + item->id + R"("})");
  ASSERT_EQ(ledger.first, 200u) << ledger.second;
  auto page = json::from_json<models::StockMovementPage>(ledger.second);
  ASSERT_TRUE(page.ok()) << ledger.second;
  std::vector<models::StockMovement> consumed;
  // The page is for the whole item and may hold movements other than the kitchen's, so the rows
  // are narrowed by reference type before they are counted.
  for (const auto& m : page->movements) {
    if (m.reference_type == "kot_consumption") consumed.push_back(m);
  }
  ASSERT_EQ(consumed.size(), 1u) << ledger.second;
  // Two portions of 0.25 kg, negative because the ledger signs outgoing stock; 10 - 0.5 gives the
  // 9.5 read at the end.
  EXPECT_DOUBLE_EQ(consumed[0].quantity, -0.5);
  EXPECT_EQ(consumed[0].reference_id, kot);
  EXPECT_EQ(consumed[0].location_id, "loc_main_kitchen");
  auto after = json::from_json<models::StockItem>(invoke("get_stock_item", R"("id":")" + item->id + R"(")").second);
  ASSERT_TRUE(after.ok());
  EXPECT_DOUBLE_EQ(after->current_stock, 9.5);
}

}  // namespace
}  // namespace tavolyn::recipes
