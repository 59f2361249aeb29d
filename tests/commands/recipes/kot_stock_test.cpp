// A ready KOT takes its recipes out of stock once, at its station's
// location; a cancelled one books its recipes as wastage in the stock unit.

#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "commands/recipes/kot_stock.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/commands.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

// Seeds known stock, locations and recipes, then lets a test reach the deduction by two roads:
// through `move`, which runs the status command, or through `with_conn`, which calls the recipes
// function directly and so exposes its result.
class KotStockTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // Paneer's 8 + 2 and cheese's 2 in the locations match their totals, so a movement that lowers
    // one side only would show. Oil has a total of 1 L but no location row, which the location
    // fallback test relies on. The closing DELETE empties the ledger, so that counts without a
    // filter see just the test's own rows.
    exec(R"SQL(
      UPDATE settings SET auto_deduction_enabled = 1;
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES
        ('s-paneer', 'Paneer', 'kg', 10, 400), ('s-cheese', 'Cheese', 'kg', 2, 600), ('s-oil', 'Oil', 'L', 1, 100);
      INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES
        ('ls-1', 's-paneer', 'loc_main_kitchen', 8), ('ls-2', 's-paneer', 'loc_cold_storage', 2),
        ('ls-3', 's-cheese', 'loc_main_kitchen', 2);
      INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit) VALUES
        ('r1', 'm-paneer', NULL, 's-paneer', 250, 'g'), ('r2', 'm-paneer', NULL, 's-cheese', 0.05, 'kg'),
        ('r3', NULL, 'a-cheese', 's-cheese', 100, 'g'), ('r4', 'm-dal', NULL, 's-oil', 20, 'ml'),
        ('r5', NULL, 'a-butter', 's-oil', 5, 'ml');
      INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES
        ('m-plain', 'c-food', 'Plain Rice', 90, 5, 'kitchen');
      DELETE FROM stock_movements;
    )SQL");
  }
  Result<std::vector<models::Kot>> send(const std::string& order_id) {
    return kots::create_kot_command(ctx_, {owner_, {order_id, std::nullopt}});
  }
  Result<models::Kot> move(const std::string& kot_id, const std::string& status) {
    return kots::update_kot_status_command(ctx_, {owner_, kot_id, {status}});
  }
  double stock(const std::string& item) { return real("SELECT current_stock FROM stock_items WHERE id = '" + item + "'"); }
  // Takes the id of the location_stock row, such as ls-1, not a location id.
  double at(const std::string& row) { return real("SELECT quantity FROM location_stock WHERE id = '" + row + "'"); }
};

TEST_F(KotStockTest, AReadyKotDeductsOncePerStockItemAtItsStationsLocation) {
  auto order = create("takeaway");
  // Two lines of the same dish, one with the add-on, check that needs are summed per stock item:
  // they end in two ledger rows, one for paneer and one for cheese.
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "a", std::nullopt, std::vector<std::string>{"a-cheese"}).ok());
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "b").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  ASSERT_EQ(kots->size(), 1u);
  std::string kot = (*kots)[0].id;
  ASSERT_TRUE(move(kot, "preparing").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
  ASSERT_TRUE(move(kot, "ready").ok());

  // Paneer: 3 x 0.25 kg; cheese: 3 x 0.05 kg + 2 x 0.1 kg of the add-on.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'kot_consumption' AND "
                  "movement_type = 'stock_out' AND reference_id = '" + kot + "' AND location_id = 'loc_main_kitchen'"),
            2);
  // Compared exactly because 0.75 has an exact binary value, while the 0.05 and 0.1 of cheese do
  // not and need a tolerance.
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM stock_movements WHERE stock_item_id = 's-paneer'"), -0.75);
  EXPECT_NEAR(real("SELECT quantity FROM stock_movements WHERE stock_item_id = 's-cheese'"), -0.35, 1e-9);
  EXPECT_DOUBLE_EQ(stock("s-paneer"), 9.25);
  // The kitchen gives the whole 0.75 kg, 8 to 7.25, and the cold store keeps its 2, so the
  // locations still add up to 9.25.
  EXPECT_DOUBLE_EQ(at("ls-1"), 7.25);
  EXPECT_DOUBLE_EQ(at("ls-2"), 2);
  EXPECT_NEAR(stock("s-cheese"), 1.65, 1e-9);
  // The note names the ticket by its number, not its id.
  EXPECT_EQ(text("SELECT notes FROM stock_movements WHERE stock_item_id = 's-paneer'"),
            "KOT " + (*kots)[0].kot_number + " completed");
  EXPECT_EQ(text("SELECT reason FROM stock_movements WHERE stock_item_id = 's-paneer'"),
            "Auto-deduction on KOT completion");

  // Served and back to ready: the claim holds, nothing is taken twice.
  ASSERT_TRUE(move(kot, "served").ok());
  ASSERT_TRUE(move(kot, "ready").ok());
  // A second deduction would make this four rows and bring paneer down to 8.5.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 2);
  EXPECT_DOUBLE_EQ(stock("s-paneer"), 9.25);
}

TEST_F(KotStockTest, LinesWithoutRecipeOrWithADrinkRecipeAreSkipped) {
  // The drink recipe covers one variant of m-dal, so a line with v-large and a line of the same
  // dish without a variant take different paths.
  exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
       "('d1', 'm-dal', 'v-large', 'pour')");
  exec("UPDATE station_location_mapping SET is_active = 0 WHERE station = 'kitchen'");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-dal", 1, "a", std::string("v-large"), std::vector<std::string>{"a-butter"}).ok());
  ASSERT_TRUE(add(order.id, "m-dal", 2, "b", std::nullopt, std::vector<std::string>{"a-butter"}).ok());
  ASSERT_TRUE(add(order.id, "m-plain", 1, "c").ok());
  ASSERT_TRUE(add(order.id, "m-plain", 1, "d").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  std::string kot = (*kots)[0].id;
  // Calls the deduction itself, because the test reads its list of skipped lines and its
  // ingredients.
  auto done = with_conn([&](db::Connection& c) { return recipes::deduct_kot_stock(c, kot); });
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->skipped,
            (std::vector<std::string>{"Dal Makhani (has drink recipe)", "Plain Rice"}));
  // The dish's oil and the add-on's oil merge into one entry. The skipped v-large line takes its
  // add-on along: counting that butter too would give 0.055 L instead of 0.05.
  ASSERT_EQ(done->ingredients.size(), 1u);
  // The other variant's line: 2 x (20 ml + 5 ml of the add-on) in litres. The
  // station has no location: the oil, held nowhere, leaves the first one.
  EXPECT_NEAR(done->ingredients[0].quantity_deducted, 0.05, 1e-12);
  EXPECT_NEAR(stock("s-oil"), 0.95, 1e-12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE location_id = 'loc_main_kitchen'"), 1);
  // No row existed for oil, so one is made at 0 - 0.05 rather than the deduction being refused.
  EXPECT_NEAR(real("SELECT quantity FROM location_stock WHERE stock_item_id = 's-oil'"), -0.05, 1e-12);

  // An unknown ticket is a success with nothing deducted, not an error.
  auto none = with_conn([&](db::Connection& c) { return recipes::deduct_kot_stock(c, "no-such-kot"); });
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->ingredients.empty());
}

TEST_F(KotStockTest, WastageIsBookedInTheStockUnitAndLowersTheStationsLocation) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "a").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok());
  std::string kot = (*kots)[0].id;
  // Both bookings use the same portion, so the difference between them is whether stock moves:
  // recording writes the ledger, deducting also lowers the item and its location.
  auto book = [&](bool deduct) {
    return with_conn([&](db::Connection& c) {
      // The 4 portions come from this struct, not from the order, whose line holds one.
      recipes::CancelledPortion p{"m-paneer", 4, kot, "Dropped", services().now()};
      return deduct ? recipes::deduct_kot_cancel_wastage(c, p) : recipes::record_kot_cancel_wastage(c, p);
    });
  };
  auto recorded = book(false);
  ASSERT_TRUE(recorded.ok()) << recorded.error();
  EXPECT_EQ(*recorded, 2);
  // 4 x 250 g of a kg item is 1 kg, never 1000 kg.
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM stock_movements WHERE stock_item_id = 's-paneer'"), -1);
  EXPECT_DOUBLE_EQ(real("SELECT unit_cost FROM stock_movements WHERE stock_item_id = 's-paneer'"), 400);
  EXPECT_EQ(text("SELECT reason FROM stock_movements WHERE stock_item_id = 's-paneer'"),
            "Wastage - KOT cancelled: Dropped");
  // Recording leaves the total at 10 although the ledger row says -1.
  EXPECT_DOUBLE_EQ(stock("s-paneer"), 10);

  exec("DELETE FROM stock_movements");
  auto deducted = book(true);
  ASSERT_TRUE(deducted.ok()) << deducted.error();
  EXPECT_DOUBLE_EQ(stock("s-paneer"), 9);
  EXPECT_DOUBLE_EQ(at("ls-1"), 7);
  // Every item's total still equals what its locations hold.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items s WHERE ABS(s.current_stock - COALESCE((SELECT SUM(quantity) "
                  "FROM location_stock WHERE stock_item_id = s.id), 0)) > 1e-9 AND s.id IN ('s-paneer', 's-cheese')"),
            0);
  // A recipe line whose stock item is inactive is passed over, so one booking is left, paneer's.
  exec("UPDATE stock_items SET is_active = 0 WHERE id = 's-cheese'");
  exec("DELETE FROM stock_movements");
  EXPECT_EQ(*book(false), 1);
}

// The kitchen's location holds no cheese row and the cold store holds it
// all: the ready ticket and a cancelled one each leave the kitchen (a row made
// below zero), and no total parts from its locations' sum.
TEST_F(KotStockTest, ALocationWithoutARowStillKeepsTheTotalItsLocationsSum) {
  // Moving the row rather than deleting it keeps cheese's total and its location sum both at 2.
  exec("UPDATE location_stock SET location_id = 'loc_cold_storage' WHERE id = 'ls-3'");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "a").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  std::string kot = (*kots)[0].id;
  ASSERT_TRUE(move(kot, "ready").ok());
  auto cancelled = with_conn([&](db::Connection& c) {
    return recipes::deduct_kot_cancel_wastage(c, {"m-paneer", 1, kot, "Dropped", services().now()});
  });
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();

  // Cheese: 2 x 0.05 kg at ready, 0.05 kg more for the cancelled portion.
  EXPECT_NEAR(stock("s-cheese"), 1.85, 1e-9);
  EXPECT_NEAR(real("SELECT quantity FROM location_stock WHERE stock_item_id = 's-cheese' AND "
                   "location_id = 'loc_main_kitchen'"),
              -0.15, 1e-9);
  // The cold store keeps its 2 kg; with the kitchen's -0.15 that still sums to the total of 1.85.
  EXPECT_DOUBLE_EQ(at("ls-3"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE stock_item_id = 's-cheese' AND "
                  "location_id = 'loc_main_kitchen'"),
            2);
  auto drift = with_conn([&](db::Connection& c) { return stock::find_stock_drift(c); });
  ASSERT_TRUE(drift.ok()) << drift.error();
  // Oil is seeded without a location row, so the drift list may hold it; the loop asks just that
  // neither recipe item of this test appears.
  for (const auto& d : *drift) EXPECT_TRUE(d.stock_item_id != "s-cheese" && d.stock_item_id != "s-paneer") << d.stock_item_id;
}

// The deduction stamps the ledger with the clock's RFC 3339 time, a manual
// stock-out with the program's local form: the ledger keeps one form, so the
// later manual row of the same day lists first.
TEST_F(KotStockTest, TheLedgerListsADeductionAndALaterManualRowOfTheDayInTimeOrder) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "a").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  ASSERT_TRUE(move((*kots)[0].id, "ready").ok());
  // Reads the stamp as stored, because both the form and the day used below must come from the row
  // itself.
  const std::string deducted_at =
      text("SELECT created_at FROM stock_movements WHERE reference_type = 'kot_consumption' AND "
           "stock_item_id = 's-paneer'");
  EXPECT_EQ(deducted_at.size(), 19u) << deducted_at;  // "%Y-%m-%d %H:%M:%S", no offset
  EXPECT_EQ(deducted_at[10], ' ') << deducted_at;
  // Stops the test if the clock stands so late that the manual row could not be later. Zero-padded
  // times compare as text in time order.
  ASSERT_LT(deducted_at.substr(11), "23:59:59");

  // Keeps the day and moves the clock to its last second. A stamp with `T` after the date would
  // sort as text above one with a space, so the earlier deduction would list first.
  set_now(deducted_at.substr(0, 10) + " 23:59:59");
  owner_ = session_for(kOwnerId);
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  auto manual = stock::record_stock_out_command(
      ctx_, {owner_, {"s-paneer", 1, "loc_main_kitchen", "used", std::nullopt, std::nullopt, "late-out"}});
  ASSERT_TRUE(manual.ok()) << manual.error();
  commands::StockMovementFilter filter;
  filter.stock_item_id = "s-paneer";
  filter.date_from = deducted_at.substr(0, 10);
  // Both bounds name the same day, so the upper one has to include the row at 23:59:59.
  filter.date_to = deducted_at.substr(0, 10);
  auto page = stock::get_stock_movements_command(ctx_, {owner_, filter});
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->movements.size(), 2u);
  EXPECT_EQ(page->movements[0].id, manual->id);
  EXPECT_EQ(page->movements[1].reference_type, "kot_consumption");
  // One per page: the second page holds the earlier deduction.
  filter.limit = 1;
  filter.offset = 1;
  auto second = stock::get_stock_movements_command(ctx_, {owner_, filter});
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ(second->movements.size(), 1u);
  EXPECT_EQ(second->movements[0].reference_type, "kot_consumption");
}

TEST_F(KotStockTest, AStaleReadyTicketNeverClaimedIsDeductedWhenAutoCompleted) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "a").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  std::string kot = (*kots)[0].id;
  // Marked ready by a terminal that deducted nothing, long ago.
  exec("UPDATE kots SET status = 'ready', ready_at = '2020-01-01 00:00:00', stock_deducted_at = NULL WHERE id = '" +
       kot + "'");
  // The sweep has to take the stock itself: `stock_deducted_at` is NULL, so the ticket is still
  // unclaimed. Two portions of 250 g make the 0.5 kg below.
  auto swept = kots::auto_complete_stale_kots_command(ctx_, {owner_});
  ASSERT_TRUE(swept.ok()) << swept.error();
  EXPECT_DOUBLE_EQ(real("SELECT SUM(quantity) FROM stock_movements WHERE reference_id = '" + kot +
                        "' AND stock_item_id = 's-paneer'"),
                   -0.5);
  EXPECT_DOUBLE_EQ(stock("s-paneer"), 9.5);
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + kot + "'"), "completed");
}

TEST_F(KotStockTest, ALiquorIngredientsSealedBottlesFollowTheKitchensShelf) {
  // Rum starts with 3 in its total, its kitchen row and its sealed count. The new recipe gives
  // plain rice, which has none in the fixture, one whole bottle, so each figure must end at 2.
  exec(R"SQL(
    INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml,
                             current_sealed_bottles) VALUES ('s-rum', 'Cooking Rum', 'bottle', 3, 900, 1, 750, 3);
    INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-rum', 's-rum', 'loc_main_kitchen', 3);
    INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r-rum', 'm-plain', 's-rum', 1, 'bottle');
  )SQL");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-plain", 1, "a").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  auto done = with_conn([&](db::Connection& c) { return recipes::deduct_kot_stock(c, (*kots)[0].id); });
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_DOUBLE_EQ(stock("s-rum"), 2);
  EXPECT_DOUBLE_EQ(at("ls-rum"), 2);
  // Sealed bottles are a separate column, so lowering the total alone would leave this at 3.
  EXPECT_DOUBLE_EQ(real("SELECT current_sealed_bottles FROM stock_items WHERE id = 's-rum'"), 2);
}

}  // namespace
}  // namespace tavolyn::testing
