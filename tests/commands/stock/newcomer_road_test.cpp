// A new restaurant's first day of stock through the browser host, with every
// setting as the installation leaves it: stock bought in, a dish and a drink
// given recipes, both sold through the kitchen and the bar, food thrown away,
// the kitchen counted, a purchase order received and the period frozen. Each
// figure the screens show is then checked against sums worked out by hand.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "command_steps.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"

namespace tavolyn::testing {
namespace {

class NewcomerStockRoadTest : public PinHostRoadTest {
 protected:
  // The answer of a call that must succeed, parsed.
  json::Value ok(const std::string& command, const std::string& args) {
    auto [status, body] = invoke(command, args);
    EXPECT_EQ(status, 200u) << command << ": " << body;
    auto parsed = json::parse(body);
    EXPECT_TRUE(parsed.ok()) << command << ": " << body;
    return parsed.ok() ? std::move(*parsed) : json::Value{};
  }

  // The value at a path of keys and array indices ("items.0.id"), or null.
  static const json::Value* at(const json::Value& root, const std::string& path) {
    return path.empty() ? &root : commands::testing::at_path(root, path);
  }
  static std::string text(const json::Value& root, const std::string& path) {
    const json::Value* v = at(root, path);
    return v && v->is_string() ? v->as_string() : "<no " + path + ">";
  }
  static double number(const json::Value& root, const std::string& path) {
    const json::Value* v = at(root, path);
    return v && v->is_number() ? v->to_double() : std::nan("");
  }
  // The first element of an array whose `key` is `value`.
  static const json::Value* row(const json::Value& array, const std::string& key, const std::string& value) {
    if (!array.is_array()) return nullptr;
    for (const auto& element : array.as_array()) {
      const json::Value* v = element.is_object() ? element.find(key) : nullptr;
      if (v && v->is_string() && v->as_string() == value) return &element;
    }
    return nullptr;
  }

  std::string today() { return text(ok("get_current_business_date", ""), ""); }

  void serve(const std::string& order) {
    auto kots = ok("get_kots", R"("orderId":")" + order + "\"");
    ASSERT_TRUE(kots.is_array()) << json::to_string(kots);
    ASSERT_EQ(kots.as_array().size(), 2u) << "a kitchen ticket and a bar ticket: " << json::to_string(kots);
    for (const auto& kot : kots.as_array()) {
      for (const char* status : {"preparing", "ready"}) {
        ok("update_kot_status", R"("id":")" + text(kot, "id") + R"(","input":{"status":")" + status + R"("})");
      }
    }
  }
};

TEST_F(NewcomerStockRoadTest, EveryStockFigureOfTheFirstDayAddsUpByHand) {
  // The first-run set-up names this terminal; nothing else is switched on.
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");

  const std::string paneer = text(
      ok("create_stock_item", R"("input":{"name":"Paneer","unit":"kg","currentStock":10,"minimumStock":2,)"
                              R"("costPerUnit":400,"locationId":"loc_main_kitchen"})"),
      "id");
  const std::string rum = text(
      ok("create_stock_item", R"("input":{"name":"Old Harbour Rum","unit":"bottle","isLiquor":true,)"
                              R"("bottleSizeMl":750,"defaultPegMl":60,"alcoholPercentage":42.8,"sealedBottles":4,)"
                              R"("currentStock":4,"costPerUnit":1500,"locationId":"loc_bar"})"),
      "id");
  const std::string spirits =
      text(ok("create_category", R"("input":{"name":"Spirits","taxRate":0,"isAlcohol":true})"), "id");
  const std::string peg = text(ok("create_menu_item", R"("input":{"categoryId":")" + spirits +
                                                          R"(","name":"Rum Peg","price":250,"station":"bar",)"
                                                          R"("isBarItem":true,"taxRate":0})"),
                               "id");

  // 250 g of paneer at 400 a kilo costs 100 a plate; 60 ml of a 1,500
  // bottle of 750 ml costs 120 a peg.
  auto recipe = ok("save_recipe", R"("menuItemId":"item-1","ingredients":[{"stockItemId":")" + paneer +
                                      R"(","quantity":250,"unit":"g"}])");
  EXPECT_DOUBLE_EQ(number(recipe, "totalFoodCost"), 100) << json::to_string(recipe);
  ok("save_drink_recipe", R"("input":{"menuItemId":")" + peg + R"(","consumptionType":"peg","ingredients":[)"
                          R"({"stockItemId":")" + rum + R"(","quantityMl":60}]})");

  // Three plates and two pegs at a table, through the kitchen and the bar,
  // and paid.
  const std::string order = text(ok("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})"), "id");
  ok("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":"item-1","quantity":3,"idempotencyKey":"n1"})");
  ok("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":")" + peg +
                           R"(","quantity":2,"idempotencyKey":"n2"})");
  ok("create_kot", R"("input":{"orderId":")" + order + R"("})");
  serve(order);
  const double bill = number(ok("get_order", R"("id":")" + order + "\""), "grandTotal");
  ASSERT_GT(bill, 0);
  ok("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + json::to_string(json::Value(bill)) +
                           R"(,"paymentMethod":"cash","idempotencyKey":"p1"})");

  // Half a kilo burnt, then the kitchen counted at 8.7 kg (8.75 expected).
  const std::string burnt =
      text(ok("record_food_wastage", R"("input":{"stockItemId":")" + paneer +
                                         R"(","locationId":"loc_main_kitchen","categoryId":"fwc-1","quantity":0.5,)"
                                         R"("reason":"burnt"})"),
           "id");
  ok("approve_food_wastage", R"("id":")" + burnt + R"(","managerPin":"1234")");
  const std::string count = text(ok("start_food_physical_count", R"("locationId":"loc_main_kitchen")"), "count.id");
  ok("record_food_count_item", R"("countId":")" + count + R"(","stockItemId":")" + paneer + R"(","countedQuantity":8.7)");
  ok("complete_food_physical_count", R"("countId":")" + count + R"(","managerPin":"1234")");

  // Five kilos ordered at 380 and all received.
  const std::string supplier = text(ok("create_supplier", R"("input":{"name":"Dairy Co"})"), "id");
  const std::string po = text(ok("create_purchase_order", R"("input":{"supplierId":")" + supplier +
                                                              R"(","orderDate":")" + today() + R"( 00:00:00"})"),
                              "id");
  const std::string po_line =
      text(ok("add_purchase_order_item", R"("poId":")" + po + R"(","input":{"stockItemId":")" + paneer +
                                             R"(","orderedQuantity":5,"unitCost":380})"),
           "items.0.id");
  ok("submit_purchase_order", R"("id":")" + po + "\"");
  ok("receive_purchase_order", R"("id":")" + po + R"(","items":[{"itemId":")" + po_line +
                                   R"(","receivedQuantity":5}],"locationId":"loc_main_kitchen","idempotencyKey":"r1")");

  // 10 - 0.75 sold - 0.5 burnt - 0.05 short at the count + 5 received.
  constexpr double kPaneer = 13.7;
  auto item = ok("get_stock_item", R"("id":")" + paneer + "\"");
  EXPECT_NEAR(number(item, "currentStock"), kPaneer, 1e-9) << json::to_string(item);
  auto kitchen = ok("get_location_stock", R"("stockItemId":")" + paneer + "\"");
  const json::Value* shelf = row(kitchen, "locationId", "loc_main_kitchen");
  ASSERT_NE(shelf, nullptr) << json::to_string(kitchen);
  EXPECT_NEAR(number(*shelf, "quantity"), kPaneer, 1e-9) << json::to_string(kitchen);

  // The ledger holds each movement once, and they add up to the shelf.
  auto ledger = ok("get_stock_movements", R"("filter":{"stockItemId":")" + paneer + R"("})");
  const json::Value* moves = at(ledger, "movements");
  ASSERT_TRUE(moves && moves->is_array()) << json::to_string(ledger);
  double moved = 0;
  double sold = 0;
  double wasted = 0;
  for (const auto& m : moves->as_array()) {
    moved += number(m, "quantity");
    if (text(m, "referenceType") == "kot_consumption") sold += number(m, "quantity");
    if (text(m, "movementType") == "wastage") wasted += number(m, "quantity");
  }
  EXPECT_NEAR(moved, kPaneer, 1e-9) << json::to_string(ledger);
  EXPECT_NEAR(sold, -0.75, 1e-9) << json::to_string(ledger);
  EXPECT_NEAR(wasted, -0.5, 1e-9) << json::to_string(ledger);

  // Two pegs of 60 ml from one bottle opened: three sealed, 630 ml open.
  auto bar = ok("get_liquor_stock_items", "");
  const json::Value* bottle = row(bar, "id", rum);
  ASSERT_NE(bottle, nullptr) << json::to_string(bar);
  EXPECT_EQ(number(*bottle, "currentSealedBottles"), 3) << json::to_string(*bottle);
  auto open = ok("get_open_bottles", R"("filter":{"stockItemId":")" + rum + R"(","status":"open"})");
  EXPECT_EQ(number(open, "0.currentMl"), 630) << json::to_string(open);

  // The excise register: the day's sales are the two pegs, and what is left
  // is what stands on the shelf, in millilitres and bulk litres.
  auto excise = ok("get_excise_daily_stock_register", R"("date":")" + today() + "\"");
  const json::Value* rum_row = row(*at(excise, "items"), "stockItemId", rum);
  ASSERT_NE(rum_row, nullptr) << json::to_string(excise);
  EXPECT_DOUBLE_EQ(number(*rum_row, "salesPegMl"), 120) << json::to_string(*rum_row);
  EXPECT_DOUBLE_EQ(number(*rum_row, "closingTotalMl"), 2880) << json::to_string(*rum_row);
  EXPECT_DOUBLE_EQ(number(*rum_row, "closingBl"), 2.88) << json::to_string(*rum_row);
  EXPECT_DOUBLE_EQ(number(*rum_row, "openingTotalMl") + number(*rum_row, "receiptMl") -
                       number(*rum_row, "salesTotalMl") - number(*rum_row, "wastageTotalMl"),
                   number(*rum_row, "closingTotalMl"))
      << json::to_string(*rum_row);

  // Food cost: 3 x 280 + 2 x 250 sold, with every dish sold having its
  // recipe. As sold, a plate cost 100 and a peg 120; at today's costs the
  // paneer is at its last purchase price, 380 a kilo, so a plate costs 95.
  struct Costing {
    const char* mode;
    double food_cost, peg_cost;
  };
  for (const Costing& c : {Costing{"historical", 540, 240}, Costing{"current", 525, 240}}) {
    SCOPED_TRACE(c.mode);
    auto report = ok("get_food_cost_report", R"("startDate":")" + today() + R"(","endDate":")" + today() +
                                                 R"(","costMode":")" + c.mode + "\"");
    EXPECT_DOUBLE_EQ(number(report, "totalRevenue"), 1340) << json::to_string(report);
    EXPECT_DOUBLE_EQ(number(report, "totalFoodCost"), c.food_cost) << json::to_string(report);
    const json::Value* missing = at(report, "missingRecipes");
    EXPECT_TRUE(missing && missing->is_array() && missing->as_array().empty()) << json::to_string(report);
    const json::Value* pegs = row(*at(report, "byItem"), "itemId", peg);
    ASSERT_NE(pegs, nullptr) << json::to_string(report);
    EXPECT_DOUBLE_EQ(number(*pegs, "foodCost"), c.peg_cost) << json::to_string(*pegs);
  }

  // The period closes on today's stock and names today as its end.
  auto period = ok("freeze_inventory_period", R"("periodEndDate":")" + today() + R"(","managerPin":"1234")");
  EXPECT_EQ(text(period, "periodEnd").substr(0, 10), today()) << json::to_string(period);
  EXPECT_LE(text(period, "periodStart"), text(period, "periodEnd")) << json::to_string(period);
  auto closing = ok("get_period_closing_stock", R"("periodId":")" + text(period, "id") + "\"");
  const json::Value* closed = row(closing, "stockItemId", paneer);
  ASSERT_NE(closed, nullptr) << json::to_string(closing);
  EXPECT_NEAR(number(*closed, "quantity"), kPaneer, 1e-9) << json::to_string(*closed);
  // Three sealed bottles at 1,500 and one holding 630 of its 750 ml.
  const json::Value* bottles = row(closing, "stockItemId", rum);
  ASSERT_NE(bottles, nullptr) << json::to_string(closing);
  EXPECT_NEAR(number(*bottles, "totalValue"), 3 * 1500 + 630.0 / 750 * 1500, 1e-6) << json::to_string(*bottles);

  // Frozen, the period refuses a movement dated inside it.
  auto late = invoke("record_stock_in", R"("input":{"stockItemId":")" + paneer +
                                            R"(","quantity":1,"locationId":"loc_main_kitchen","reason":"late",)"
                                            R"("idempotencyKey":"late-1"})");
  EXPECT_EQ(late.first, 400u) << late.second;
  EXPECT_NEAR(number(ok("get_stock_item", R"("id":")" + paneer + "\""), "currentStock"), kPaneer, 1e-9);
}

}  // namespace
}  // namespace tavolyn::testing
