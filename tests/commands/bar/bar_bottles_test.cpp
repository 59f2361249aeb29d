// Pouring bar KOTs from open bottles, and bottles opened and closed by hand,
// through the command table; every count checked against the rule that a
// liquor item's stock is its sealed bottles plus its open ones.

#include <gtest/gtest.h>

#include "bar_fixture.hpp"
#include "commands/bar/bar_consumption.hpp"
#include "models/bar/bar.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::testing {
namespace {

using bar::BarConsumptionResult;

class BarBottlesTest : public BarTest {
 protected:
  BarConsumptionResult deduct(const std::string& kot) {
    return parsed<BarConsumptionResult>(ok("deduct_bar_consumption", R"("kotId":")" + kot + "\""));
  }
};

// 3 pegs of 60 ml from bottles of 50 ml (18:00) and 700 ml (19:00).
TEST_F(BarBottlesTest, PoursOldestBottleFirstAndClosesTheEmptiedOne) {
  liquor("stk-w", "Whisky", "750", 4);
  open_bottle("ob-late", "stk-w", 700, "2025-03-14T19:00:00+05:30");
  open_bottle("ob-early", "stk-w", 50, "2025-03-14T18:00:00+05:30");
  drink("m-peg", "Whisky Peg");
  recipe("r-peg", "m-peg", {{"stk-w", 60}});
  bar_kot("k-1", {{"oi-1", "m-peg", 3}});
  const Counts before = counts("stk-w");

  const auto r = deduct("k-1");
  ASSERT_EQ(r.pours.size(), 2u);
  EXPECT_EQ(r.pours[0].open_bottle_id, "ob-early");
  EXPECT_DOUBLE_EQ(r.pours[0].quantity_ml, 50);
  EXPECT_DOUBLE_EQ(r.pours[0].balance_after_ml, 0);
  EXPECT_EQ(r.pours[1].open_bottle_id, "ob-late");
  EXPECT_DOUBLE_EQ(r.pours[1].quantity_ml, 130);
  EXPECT_DOUBLE_EQ(r.pours[1].balance_after_ml, 570);
  for (const auto& p : r.pours) {
    EXPECT_EQ(p.pour_type, "sale");
    EXPECT_EQ(p.order_item_id, "oi-1");
    EXPECT_FALSE(p.created_by.has_value());
  }
  EXPECT_DOUBLE_EQ(r.total_ml_deducted, 180);
  EXPECT_EQ(r.items_processed, 1);
  EXPECT_EQ(r.items_skipped, 0);
  EXPECT_TRUE(r.skipped_reasons.empty());
  EXPECT_EQ(text("SELECT status || '/' || closed_reason FROM open_bottles WHERE id = 'ob-early'"), "empty/Empty");
  // No sealed bottle was opened; the emptied bottle left the open count and
  // the stock together.
  EXPECT_EQ(counts("stk-w"), (Counts{before.location, before.sealed, before.open - 1, before.stock - 1}));
  expect_no_drift("stk-w");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'bottle_open'"), 0);

  // Again: the line was poured, so nothing more is.
  const auto again = deduct("k-1");
  EXPECT_TRUE(again.pours.empty());
  EXPECT_EQ(again.items_skipped, 1);
  EXPECT_EQ(again.skipped_reasons, std::vector<std::string>{"Already poured (idempotency protection)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM bottle_pours"), 2);
}

TEST_F(BarBottlesTest, OpensOneSealedBottlePerShortfall) {
  liquor("stk-v", "Vodka", "750", 2);
  drink("m-v", "Vodka Large");
  recipe("r-v", "m-v", {{"stk-v", 500}});
  bar_kot("k-1", {{"oi-1", "m-v", 2}});  // 1000 ml: one full bottle and 250 ml of the next

  const auto r = deduct("k-1");
  ASSERT_EQ(r.pours.size(), 2u);
  EXPECT_DOUBLE_EQ(r.pours[0].quantity_ml, 750);
  EXPECT_DOUBLE_EQ(r.pours[1].quantity_ml, 250);
  EXPECT_NE(r.pours[0].open_bottle_id, r.pours[1].open_bottle_id);
  EXPECT_TRUE(r.skipped_reasons.empty());
  // Two opened, the first emptied: 0 sealed, 1 open, stock 1.
  EXPECT_EQ(counts("stk-v"), (Counts{0, 0, 1, 1}));
  expect_no_drift("stk-v");
  EXPECT_EQ(text("SELECT GROUP_CONCAT(reason, '|') FROM stock_movements WHERE movement_type = 'bottle_open' AND "
                 "quantity = -1 AND reference_type = 'bottle_open'"),
            "Auto-opened for bar consumption|Auto-opened for bar consumption");
}

TEST_F(BarBottlesTest, ShortagesAreWarningsAndThePoursMadeStay) {
  liquor("stk-r", "Rum", "750", 0);
  open_bottle("ob-r", "stk-r", 20, "2025-03-14T18:00:00+05:30");
  liquor("stk-nosize", "House Gin", "NULL", 3);
  liquor("stk-zero", "Mapped Brandy", "0", 3);
  drink("m-r", "Rum Peg");
  drink("m-g", "Gin Peg");
  drink("m-b", "Brandy Peg");
  drink("m-none", "Mystery");
  recipe("r-r", "m-r", {{"stk-r", 60}});
  recipe("r-g", "m-g", {{"stk-nosize", 30}});
  recipe("r-b", "m-b", {{"stk-zero", 30}});
  bar_kot("k-1", {{"oi-r", "m-r", 1}, {"oi-g", "m-g", 1}, {"oi-b", "m-b", 1}, {"oi-n1", "m-none", 1},
                  {"oi-n2", "m-none", 2}});

  const auto r = deduct("k-1");
  ASSERT_EQ(r.pours.size(), 1u);
  EXPECT_DOUBLE_EQ(r.pours[0].quantity_ml, 20);
  EXPECT_EQ(r.items_processed, 3);
  EXPECT_EQ(r.items_skipped, 2);
  EXPECT_EQ(r.skipped_reasons,
            (std::vector<std::string>{
                "Rum: Partial pour - needed 40.0ml more but No sealed bottles available at this location for stock "
                "item stk-r (concurrent depletion or out of stock)",
                "House Gin: Stock item stk-nosize has no bottle size configured",
                // A size of 0 would open every sealed bottle the bar holds.
                "Mapped Brandy: Stock item stk-zero has no bottle size configured",
                "Mystery (no drink recipe)",
            }));
  EXPECT_EQ(counts("stk-zero"), (Counts{3, 3, 0, 3}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM open_bottles WHERE stock_item_id = 'stk-zero'"), 0);
  for (const char* item : {"stk-r", "stk-nosize", "stk-zero"}) expect_no_drift(item);
}

// A recipe naming one liquor twice pours it once, the two summed: a second
// pour of the line from the same bottle would hit the one-pour index.
TEST_F(BarBottlesTest, OneLiquorListedTwiceIsPouredOnce) {
  liquor("stk-t", "Tequila", "750", 1);
  open_bottle("ob-t", "stk-t", 700, "2025-03-14T18:00:00+05:30");
  drink("m-t", "Double Shot");
  recipe("r-t", "m-t", {{"stk-t", 30}, {"stk-t", 15}});
  bar_kot("k-1", {{"oi-1", "m-t", 2}});
  const auto r = deduct("k-1");
  ASSERT_EQ(r.pours.size(), 1u);
  EXPECT_DOUBLE_EQ(r.pours[0].quantity_ml, 90);
  EXPECT_TRUE(r.skipped_reasons.empty());
}

TEST_F(BarBottlesTest, VariantsMatchExactlyAndEmptyRecipesAreSkipped) {
  liquor("stk-w", "Whisky", "750", 1);
  drink("m-w", "Whisky");
  exec("INSERT INTO item_variants (id, item_id, name) VALUES ('v-60', 'm-w', '60 ml')");
  recipe("r-base", "m-w", {{"stk-w", 30}});
  drink("m-e", "Empty Recipe");
  recipe("r-e", "m-e", {});
  bar_kot("k-1", {{"oi-v", "m-w", 1}, {"oi-e", "m-e", 1}});
  exec("UPDATE order_items SET variant_id = 'v-60' WHERE id = 'oi-v'");
  const auto r = deduct("k-1");
  EXPECT_TRUE(r.pours.empty());
  EXPECT_EQ(r.skipped_reasons,
            (std::vector<std::string>{"Whisky (no drink recipe)", "Empty Recipe (recipe has no ingredients)"}));
}

TEST_F(BarBottlesTest, WithoutABarLocationNothingIsWritten) {
  liquor("stk-w", "Whisky", "750", 2);
  drink("m-w", "Whisky");
  recipe("r-w", "m-w", {{"stk-w", 30}});
  bar_kot("k-1", {{"oi-1", "m-w", 1}});
  exec("DELETE FROM station_location_mapping WHERE station = 'bar'");
  const auto r = call("deduct_bar_consumption", R"("kotId":"k-1")");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, R"("Bar station location not configured. Please set up a bar location in station settings.")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM open_bottles"), 0);
  EXPECT_EQ(counts("stk-w"), (Counts{2, 2, 0, 2}));
}

// The kitchen's road: the bar KOT made ready pours, and the screens hear of it.
TEST_F(BarBottlesTest, ReadyBarKotPoursAndAnnouncesIt) {
  liquor("stk-w", "Whisky", "750", 1);
  open_bottle("ob-w", "stk-w", 750, "2025-03-14T18:00:00+05:30");
  drink("m-w", "Whisky");
  recipe("r-w", "m-w", {{"stk-w", 60}});
  bar_kot("k-1", {{"oi-1", "m-w", 2}}, "preparing");
  ok("update_kot_status", R"("id":"k-1","input":{"status":"ready"})");
  EXPECT_DOUBLE_EQ(number("SELECT current_ml FROM open_bottles WHERE id = 'ob-w'"), 630);
  bool announced = false;
  for (const auto& [event, payload] : sender_.events) {
    if (event != "bar:consumption_deducted") continue;
    announced = true;
    EXPECT_NE(json::to_json(payload).find(R"("totalMlDeducted":120.0)"), std::string::npos) << json::to_json(payload);
  }
  EXPECT_TRUE(announced);
}

// Liquor counts: 2 sealed + 2 open; one opened by hand; one emptied.
TEST_F(BarBottlesTest, OpeningAndClosingKeepStockAsSealedPlusOpen) {
  liquor("stk-w", "Whisky", "750", 2);
  open_bottle("ob-a", "stk-w", 300, "2025-03-14T18:00:00+05:30");
  open_bottle("ob-b", "stk-w", 500, "2025-03-14T18:30:00+05:30");
  EXPECT_EQ(counts("stk-w"), (Counts{2, 2, 2, 4}));
  expect_no_drift("stk-w");

  const auto opened = parsed<models::OpenBottle>(
      ok("open_new_bottle", R"("input":{"stockItemId":"stk-w","locationId":"loc_bar","notes":"for the rush"})"));
  EXPECT_EQ(counts("stk-w"), (Counts{1, 1, 3, 4}));
  expect_no_drift("stk-w");
  EXPECT_EQ(opened.status, "open");
  EXPECT_EQ(opened.bottle_size_ml, 750);
  EXPECT_DOUBLE_EQ(opened.initial_ml, 750);
  EXPECT_DOUBLE_EQ(opened.current_ml, 750);
  EXPECT_EQ(opened.opened_at, opened.created_at);
  EXPECT_EQ(opened.opened_at, opened.updated_at);
  EXPECT_FALSE(opened.closed_at.has_value());
  EXPECT_EQ(opened.stock_item_name, "Whisky");
  EXPECT_EQ(opened.location_name, "Bar");
  EXPECT_EQ(opened.opened_by, text("SELECT display_name FROM users WHERE id = 'user_default_owner'"));
  EXPECT_EQ(text("SELECT movement_type || ' ' || quantity || ' ' || reference_id || ' ' || notes FROM "
                 "stock_movements WHERE reason = 'Manual bottle opening'"),
            "bottle_open -1.0 " + opened.id + " for the rush");

  const auto closed = parsed<models::OpenBottle>(ok("close_bottle", R"("id":"ob-a","reason":"Empty")"));
  EXPECT_EQ(closed.status, "empty");
  EXPECT_EQ(closed.closed_reason, "Empty");
  EXPECT_DOUBLE_EQ(closed.current_ml, 300);  // what was left stays on the row
  EXPECT_EQ(counts("stk-w"), (Counts{1, 1, 2, 3}));
  expect_no_drift("stk-w");
}

TEST_F(BarBottlesTest, OpeningRefusalsChangeNothing) {
  liquor("stk-w", "Whisky", "750", 2);
  liquor("stk-nosize", "Gin", "NULL", 2);
  liquor("stk-half", "Rum", "750", 0);
  exec("UPDATE location_stock SET quantity = 0.5 WHERE stock_item_id = 'stk-half'");
  liquor("stk-desync", "Brandy", "750", 1);
  exec("UPDATE stock_items SET current_sealed_bottles = 0 WHERE id = 'stk-desync'");
  liquor("stk-off", "Retired", "750", 1);
  exec("UPDATE stock_items SET is_active = 0 WHERE id = 'stk-off'");
  exec("INSERT INTO stock_items (id, name, unit, current_stock) VALUES ('stk-rice', 'Rice', 'kg', 10)");
  const auto movements = count("SELECT COUNT(*) FROM stock_movements");
  struct Case {
    const char* item;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {"stk-rice", "Stock item not found, not a liquor item, or inactive"},
           {"stk-off", "Stock item not found, not a liquor item, or inactive"},
           {"stk-nothing", "Stock item not found, not a liquor item, or inactive"},
           {"stk-nosize", "Stock item has no bottle size configured"},
           {"stk-half", "No sealed bottles available at this location"},
           {"stk-desync", "No sealed bottles available in stock (counter desync detected)"},
       }) {
    const auto r = call("open_new_bottle", std::string(R"("input":{"stockItemId":")") + c.item +
                                               R"(","locationId":"loc_bar"})");
    EXPECT_FALSE(r.ok) << c.item;
    EXPECT_EQ(r.json, "\"" + std::string(c.error) + "\"") << c.item;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM open_bottles"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), movements);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE stock_item_id = 'stk-desync'"), 1);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE stock_item_id = 'stk-half'"), 0.5);
  EXPECT_EQ(call("open_new_bottle", R"("input":{"stockItemId":"stk-w","locationId":"loc_bar"})",
                 session_for(kWaiterId)).json,
            R"("Permission denied: inventory:adjust permission required")");
}

TEST_F(BarBottlesTest, ClosingRulesAndNotes) {
  liquor("stk-w", "Whisky", "750", 0);
  open_bottle("ob-a", "stk-w", 300, "2025-03-14T18:00:00+05:30");
  exec("UPDATE open_bottles SET notes = 'opened for a party' WHERE id = 'ob-a'");
  open_bottle("ob-b", "stk-w", 200, "2025-03-14T18:30:00+05:30");
  for (const char* reason : {"EMPTY", "broken", ""}) {
    EXPECT_EQ(call("close_bottle", std::string(R"("id":"ob-a","reason":")") + reason + "\"").json,
              R"("Reason must be 'empty' or 'discarded'")");
  }
  auto kept = parsed<models::OpenBottle>(ok("close_bottle", R"("id":"ob-a","reason":"discarded")"));
  EXPECT_EQ(kept.status, "discarded");
  EXPECT_EQ(kept.notes, "opened for a party");
  EXPECT_EQ(call("close_bottle", R"("id":"ob-a","reason":"empty")").json,
            R"("Open bottle not found or already closed")");
  // A counter already at 0 stays there.
  exec("UPDATE stock_items SET current_open_bottles = 0, current_stock = 0 WHERE id = 'stk-w'");
  auto replaced = parsed<models::OpenBottle>(ok("close_bottle", R"("id":"ob-b","reason":"Discarded","notes":"cork")"));
  EXPECT_EQ(replaced.notes, "cork");
  EXPECT_EQ(counts("stk-w"), (Counts{0, 0, 0, 0}));
}

TEST_F(BarBottlesTest, ListsOfBottlesPoursAndLiquor) {
  exec("UPDATE stock_items SET is_active = 0");  // only this test's items
  liquor("stk-w", "whisky", "750", 1);
  liquor("stk-a", "Absinthe", "500", 1);
  exec("INSERT INTO stock_items (id, name, unit, current_stock) VALUES ('stk-rice', 'Rice', 'kg', 10)");
  open_bottle("ob-1", "stk-w", 300, "2025-03-14T18:00:00+05:30");
  open_bottle("ob-2", "stk-w", 200, "2025-03-14T19:00:00+05:30");
  exec("UPDATE open_bottles SET status = 'empty' WHERE id = 'ob-1'");

  auto all = parsed<std::vector<models::OpenBottle>>(ok("get_open_bottles"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "ob-2");  // latest opening first
  auto open = parsed<std::vector<models::OpenBottle>>(ok("get_open_bottles", R"("filter":{"status":"open"})"));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].id, "ob-2");
  EXPECT_TRUE(parsed<std::vector<models::OpenBottle>>(
                  ok("get_open_bottles", R"("filter":{"stockItemId":"stk-w","locationId":"loc_main_kitchen"})"))
                  .empty());
  EXPECT_EQ(ok("get_bottle_pours", R"("bottleId":"ob-2")"), "[]");

  auto liquor_items = parsed<std::vector<models::StockItem>>(ok("get_liquor_stock_items"));
  ASSERT_EQ(liquor_items.size(), 2u);
  EXPECT_EQ(liquor_items[0].name, "Absinthe");  // capitals before small letters
  EXPECT_FALSE(liquor_items[0].open_bottles_total_ml.has_value());
  EXPECT_EQ(liquor_items[1].open_bottles_total_ml, 200.0);
}

}  // namespace
}  // namespace tavolyn::testing
