// Food counts correct one location's books under the manager PIN; frozen
// periods close the books for their days.

#include <gtest/gtest.h>

#include <functional>

#include "commands/kit/attempt_limiter.hpp"
#include "commands/kots/commands.hpp"
#include "commands/recipes/commands.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "commands/recipes/kot_stock.hpp"
#include "commands/stock/commands.hpp"
#include "crypto/credentials.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

class CountsTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    set_now("2026-03-14 10:00:00");
    owner_ = session_for(kOwnerId);
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    exec(R"SQL(
      DELETE FROM stock_movements; DELETE FROM location_stock; UPDATE stock_items SET is_active = 0;
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES
        ('s-rice', 'Rice', 'kg', 15, 40), ('s-oil', 'Oil', 'L', 4, 2.5), ('s-salt', 'Salt', 'kg', 3, 10);
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml) VALUES
        ('s-rum', 'Rum', 'bottle', 2, 900, 1, 750);
      INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES
        ('ls-1', 's-rice', 'loc_main_kitchen', 12), ('ls-2', 's-rice', 'loc_dry_storage', 3),
        ('ls-3', 's-oil', 'loc_main_kitchen', 4), ('ls-4', 's-salt', 'loc_dry_storage', 3),
        ('ls-5', 's-rum', 'loc_bar', 2);
    )SQL");
    auto hash = crypto::hash_pin("4321");
    ASSERT_TRUE(hash.ok());
    with_conn([&](db::Connection& c) { return c.execute("UPDATE settings SET manager_pin = ?1", *hash).ok(); });
  }
  Result<models::FoodCountSheet> start(const std::string& location = "loc_main_kitchen") {
    return recipes::start_food_physical_count_command(ctx_, {owner_, location});
  }
  Result<models::FoodCountEntry> record(const std::string& count, const std::string& item, double quantity) {
    return recipes::record_food_count_item_command(ctx_, {owner_, count, item, quantity});
  }
  Result<models::FoodCountCompletion> complete(const std::string& count, const std::string& pin = "4321") {
    return recipes::complete_food_physical_count_command(ctx_, {owner_, count, pin});
  }
  double number(const std::string& sql) { return real(sql); }
  // Every item's total against the sum of its locations.
  std::int64_t drifted() {
    return count("SELECT COUNT(*) FROM stock_items s WHERE s.is_active = 1 AND s.is_liquor = 0 AND "
                 "ABS(s.current_stock - COALESCE((SELECT SUM(quantity) FROM location_stock WHERE stock_item_id = "
                 "s.id), 0)) > 1e-9");
  }
};

TEST_F(CountsTest, ACompletedCountSetsTheLocationAndKeepsTotalsEqualToLocations) {
  auto sheet = start();
  ASSERT_TRUE(sheet.ok()) << sheet.error();
  EXPECT_EQ(sheet->count.count_category, "food");
  EXPECT_EQ(sheet->count.location_name, "Main Kitchen");
  EXPECT_EQ(sheet->count.count_date, "2026-03-14");
  EXPECT_EQ(sheet->count.count_time, "10:00:00");
  EXPECT_TRUE(sheet->items.empty());
  ASSERT_EQ(sheet->stock_items.size(), 3u);  // no liquor
  EXPECT_EQ(sheet->stock_items[0].name, "Oil");
  EXPECT_DOUBLE_EQ(sheet->stock_items[1].system_quantity, 12);
  EXPECT_DOUBLE_EQ(sheet->stock_items[2].system_quantity, 0);  // no row here: nothing here, not the total
  std::string id = sheet->count.id;

  EXPECT_EQ(start().error(), "A food physical count is already in progress at this location");
  ASSERT_TRUE(start("loc_dry_storage").ok());

  auto oil = record(id, "s-oil", 8);
  ASSERT_TRUE(oil.ok()) << oil.error();
  EXPECT_DOUBLE_EQ(oil->variance, 4);
  EXPECT_DOUBLE_EQ(oil->variance_value, 10);
  auto again = record(id, "s-oil", 2);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->id, oil->id);
  EXPECT_DOUBLE_EQ(again->variance_value, -5);
  ASSERT_TRUE(record(id, "s-rice", 9).ok());   // -3 x 40
  ASSERT_TRUE(record(id, "s-salt", 1).ok());   // none here before: +1
  EXPECT_EQ(record(id, "s-salt", -1).error(), "Quantity cannot be negative");
  EXPECT_EQ(record(id, "s-rum", 1).error(), "Stock item not found or is a liquor item");
  EXPECT_EQ(count("SELECT COUNT(*) FROM physical_count_items WHERE physical_count_id = '" + id + "'"), 3);

  // Two kg of rice leave the kitchen between recording and completion.
  exec("UPDATE location_stock SET quantity = 10 WHERE id = 'ls-1'; UPDATE stock_items SET current_stock = 13 "
       "WHERE id = 's-rice'");
  auto done = complete(id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->total_items_counted, 3);
  EXPECT_EQ(done->items_with_variance, 3);
  EXPECT_EQ(done->adjustments_created, 3);
  EXPECT_DOUBLE_EQ(done->total_variance_value, -5 - 120 + 10);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE id = 'ls-1'"), 9);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM stock_movements WHERE stock_item_id = 's-rice'"), -1);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 12);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 's-salt'"), 4);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 's-oil'"), 2);
  EXPECT_EQ(drifted(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'adjustment' AND reference_type = "
                  "'physical_count' AND reason = 'physical_count' AND location_id = 'loc_main_kitchen'"),
            3);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'food_physical_count_completed'"),
            "Items counted: 3, with variance: 3, adjustments: 3, total variance value: -115.00");
  EXPECT_EQ(complete(id).error(), "Physical count is not in progress");
  EXPECT_EQ(recipes::cancel_food_physical_count_command(ctx_, {owner_, id}).error(),
            "Can only cancel in-progress counts");

  auto history = recipes::get_food_physical_count_history_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(history.ok()) << history.error();
  EXPECT_EQ(history->size(), 2u);
  auto here = recipes::get_food_physical_count_history_command(ctx_, {owner_, std::string("loc_main_kitchen")});
  ASSERT_TRUE(here.ok());
  ASSERT_EQ(here->size(), 1u);
  EXPECT_EQ((*here)[0].status, "completed");
  auto read = recipes::get_food_physical_count_command(ctx_, {owner_, id});
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->items.size(), 3u);
  EXPECT_EQ(read->items[0].stock_item_name, "Oil");
}

TEST_F(CountsTest, FiveWrongPinsHoldTheNextAttemptBeforeThePinIsChecked) {
  auto sheet = start();
  ASSERT_TRUE(sheet.ok());
  std::string id = sheet->count.id;
  ASSERT_TRUE(record(id, "s-oil", 1).ok());
  EXPECT_EQ(complete(id, "").error(), "Manager PIN is required");
  exec("UPDATE settings SET manager_pin = NULL");
  EXPECT_EQ(complete(id).error(), "Manager PIN not configured");
  auto hash = crypto::hash_pin("4321");
  ASSERT_TRUE(hash.ok());
  with_conn([&](db::Connection& c) { return c.execute("UPDATE settings SET manager_pin = ?1", *hash).ok(); });
  commands::AttemptLimiter attempts;
  ctx_.services.pin_attempts = &attempts;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(complete(id, "0000").error(), "Invalid manager PIN") << i;
  EXPECT_EQ(complete(id).error(), "Too many incorrect PIN attempts. Try again in 60 seconds.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
  EXPECT_EQ(text("SELECT status FROM physical_counts WHERE id = '" + id + "'"), "in_progress");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'manager_pin'"), 0);
  advance(std::chrono::seconds(61));
  auto done = complete(id);
  ctx_.services.pin_attempts = nullptr;
  ASSERT_TRUE(done.ok()) << done.error();

  exec("UPDATE terminal_config SET role = 'client'");
  EXPECT_EQ(start("loc_dry_storage").error(), "This feature is only available on the Primary terminal");
}

TEST_F(CountsTest, AFrozenPeriodRefusesStockChangesOfItsDays) {
  auto freeze = [&](const std::string& end, const std::string& pin = "4321") {
    return recipes::freeze_inventory_period_command(ctx_, {owner_, end, pin, std::string("March")});
  };
  EXPECT_EQ(freeze("2026-03-15").error(), "Cannot freeze a future period");
  EXPECT_EQ(freeze("2026-03-14", "1111").error(), "Invalid manager PIN");
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_periods"), 0);
  auto first = freeze("2026-01-31");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->period_start, "2026-01-01");  // no movements yet: the month of the end
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'inventory_period_frozen'"),
            "Period 2026-01-01 to 2026-01-31 frozen with 4 items");
  // Later periods start the day after the last one, whatever the ledger holds.
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) VALUES "
       "('old', 's-rice', 'stock_in', 1, '2025-12-01', '2025-12-01 09:00:00')");
  auto february = freeze("2026-02-28");
  ASSERT_TRUE(february.ok()) << february.error();
  EXPECT_EQ(february->period_start, "2026-02-01");
  exec("DELETE FROM stock_movements");
  EXPECT_EQ(first->frozen_by, "owner");
  EXPECT_EQ(freeze("2026-02-28").error(), "A later period is already frozen");
  EXPECT_EQ(freeze("2026-02-").error(), "Invalid period end date");

  auto sheet = start();
  ASSERT_TRUE(sheet.ok());
  ASSERT_TRUE(record(sheet->count.id, "s-oil", 1).ok());
  auto period = freeze("2026-03-14");
  ASSERT_TRUE(period.ok()) << period.error();
  EXPECT_EQ(period->period_start, "2026-03-01");
  EXPECT_EQ(period->notes, "March");

  auto closing = recipes::get_period_closing_stock_command(ctx_, {owner_, period->id});
  ASSERT_TRUE(closing.ok()) << closing.error();
  ASSERT_EQ(closing->size(), 4u);  // active items by name, liquor included
  EXPECT_EQ((*closing)[0].name, "Oil");
  EXPECT_DOUBLE_EQ((*closing)[1].total_value, 15 * 40);
  EXPECT_EQ(text("SELECT closing_stock_snapshot FROM inventory_periods WHERE id = '" + period->id + "'").substr(0, 94),
            R"([{"cost_per_unit":2.5,"name":"Oil","quantity":4.0,"stock_item_id":"s-oil","total_value":10.0},)");
  EXPECT_EQ(recipes::get_period_closing_stock_command(ctx_, {owner_, "nope"}).error(), "Period not found");
  exec(R"SQL(INSERT INTO inventory_periods (id, period_start, period_end, frozen_by, closing_stock_snapshot) VALUES
       ('hand', '2025-01-01', '2025-01-31', 'x', '[{"stock_item_id":7,"quantity":3},{"name":"Dal","total_value":5}]'),
       ('torn', '2025-02-01', '2025-02-28', 'x', '[{"name":'))SQL");
  auto hand = recipes::get_period_closing_stock_command(ctx_, {owner_, "hand"});
  ASSERT_TRUE(hand.ok()) << hand.error();
  ASSERT_EQ(hand->size(), 2u);
  EXPECT_EQ((*hand)[0].stock_item_id, "");
  EXPECT_DOUBLE_EQ((*hand)[0].quantity, 3);
  EXPECT_DOUBLE_EQ((*hand)[0].total_value, 0);
  EXPECT_EQ((*hand)[1].name, "Dal");
  auto torn = recipes::get_period_closing_stock_command(ctx_, {owner_, "torn"});
  ASSERT_FALSE(torn.ok());
  EXPECT_EQ(torn.error().rfind("Failed to parse snapshot: ", 0), 0u) << torn.error();
  exec("DELETE FROM inventory_periods WHERE id IN ('hand', 'torn')");
  auto periods = recipes::get_inventory_periods_command(ctx_, {owner_});
  ASSERT_TRUE(periods.ok());
  ASSERT_EQ(periods->size(), 3u);
  EXPECT_EQ((*periods)[0].period_end, "2026-03-14");

  const std::string closed = "Cannot modify stock in a closed period. Create adjustments in the current period instead.";
  EXPECT_EQ(complete(sheet->count.id).error(), closed);
  auto out = stock::record_stock_out_command(
      ctx_, {owner_, {"s-rice", 1, "loc_main_kitchen", "used", std::nullopt, std::nullopt, "k-out"}});
  EXPECT_EQ(out.error(), closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);

  // The next business day is open again.
  advance(std::chrono::hours(24));
  owner_ = session_for(kOwnerId);
  EXPECT_TRUE(complete(sheet->count.id).ok());
}

// A new restaurant's first stock moves on 31 December; the screen offers the
// last day of the previous month as the end. Such a period would run
// backwards (2026-12-31 to 2026-11-30) and the next one would overlap it.
TEST_F(CountsTest, APeriodNeverEndsBeforeItStarts) {
  set_now("2026-12-31 10:00:00");
  owner_ = session_for(kOwnerId);
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) VALUES "
       "('first', 's-rice', 'stock_in', 15, '2026-12-31', '2026-12-31 09:00:00')");
  auto freeze = [&](const std::string& end) {
    return recipes::freeze_inventory_period_command(ctx_, {owner_, end, "4321", std::nullopt});
  };
  EXPECT_EQ(freeze("2026-11-30").error(), "Period end date cannot be before the period's start: 2026-12-31");
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_periods"), 0);
  auto today = freeze("2026-12-31");
  ASSERT_TRUE(today.ok()) << today.error();
  EXPECT_EQ(today->period_start, "2026-12-31");
  EXPECT_EQ(today->period_end, "2026-12-31");
}

// With today's period frozen, every writer of stock refuses with the
// guard's text and writes nothing; what cannot be refused (a kitchen ticket
// completed, a KOT line cancelled) is booked on the first open day, past
// every period that follows on.
TEST_F(CountsTest, AFrozenPeriodFreezesEveryStockWriter) {
  exec(R"SQL(
    INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit) VALUES
      ('r-rice', 'm-paneer', NULL, 's-rice', 200, 'g');
    UPDATE stock_items SET current_stock = 20 WHERE id = 's-salt';
  )SQL");
  auto liquor = recipes::start_physical_count_command(ctx_, {owner_, {"loc_bar", std::nullopt}});
  ASSERT_TRUE(liquor.ok()) << liquor.error();
  commands::RecordPhysicalCountItemInput line;
  line.physical_count_id = liquor->id;
  line.stock_item_id = "s-rum";
  line.count_type = "sealed";
  line.sealed_count = 1;
  ASSERT_TRUE(recipes::record_physical_count_item_command(ctx_, {owner_, line}).ok());
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "a").ok());
  auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  ASSERT_TRUE(kots.ok()) << kots.error();

  auto period = recipes::freeze_inventory_period_command(ctx_, {owner_, "2026-03-14", "4321", std::nullopt});
  ASSERT_TRUE(period.ok()) << period.error();
  const std::string closed = "Cannot modify stock in a closed period. Create adjustments in the current period instead.";
  auto input = [](const std::string& text) {
    auto v = json::from_json<commands::CreateStockItemInput>(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : commands::CreateStockItemInput{};
  };
  auto error_of = [](const auto& result) { return result.ok() ? std::string("<accepted>") : result.error(); };
  const std::vector<std::pair<const char*, std::function<std::string()>>> writers{
      {"create_stock_item with opening stock",
       [&] {
         return error_of(stock::create_stock_item_command(
             ctx_, {owner_, input(R"({"name":"Flour","unit":"kg","currentStock":5,"locationId":"loc_dry_storage"})")}));
       }},
      {"create_stock_item with open bottles",
       [&] {
         return error_of(stock::create_stock_item_command(
             ctx_, {owner_, input(R"({"name":"Gin","unit":"bottle","isLiquor":true,"bottleSizeMl":750,)"
                                  R"("sealedBottles":2,"locationId":"loc_bar"})")}));
       }},
      {"bulk_import_opening_stock",
       [&] {
         commands::OpeningStockRow row;
         row.name = "Sugar";
         row.unit_name = "kg";
         row.quantity = 3;
         return error_of(stock::bulk_import_opening_stock_command(ctx_, {owner_, {row}}));
       }},
      {"set_location_stock",
       [&] {
         return error_of(
             stock::set_location_stock_command(ctx_, {owner_, {"s-oil", "loc_main_kitchen", 9, std::nullopt}}));
       }},
      {"reconcile_stock_consistency",
       [&] {
         auto r = stock::reconcile_stock_consistency_command(ctx_, {owner_, "s-salt"});
         return r.ok() ? std::string("<accepted>") : r.error();
       }},
      {"complete_physical_count",
       [&] { return error_of(recipes::complete_physical_count_command(ctx_, {owner_, liquor->id, "4321"})); }},
  };
  for (const auto& [writer, run] : writers) EXPECT_EQ(run(), closed) << writer;
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items WHERE name IN ('Flour', 'Gin', 'Sugar')"), 0);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE id = 'ls-3'"), 4);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 's-salt'"), 20);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE id = 'ls-5'"), 2);
  // An item without stock changes no stock.
  EXPECT_TRUE(stock::create_stock_item_command(ctx_, {owner_, input(R"({"name":"Yeast","unit":"kg"})")}).ok());

  // A later period follows on; the kitchen's real clock falls in one of the two.
  exec("INSERT INTO inventory_periods (id, period_start, period_end, frozen_by) VALUES "
       "('next', '2026-03-15', '2099-12-30', 'x')");
  auto ticket = with_conn([&](db::Connection& c) { return recipes::deduct_kot_stock(c, (*kots)[0].id); });
  ASSERT_TRUE(ticket.ok()) << ticket.error();
  auto cancelled = with_conn([&](db::Connection& c) {
    return recipes::deduct_kot_cancel_wastage(c, {"m-paneer", 1, (*kots)[0].id, "Dropped", services().now()});
  });
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(text("SELECT GROUP_CONCAT(reference_type || ' ' || quantity || ' ' || business_date, ', ') FROM "
                 "(SELECT * FROM stock_movements ORDER BY reference_type)"),
            "kot_cancel -0.2 2099-12-31, kot_consumption -0.4 2099-12-31");
  EXPECT_NEAR(number("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 15 - 0.6, 1e-9);
}

// Ten full bottles of rum, then 300 ml poured: nine sealed and one open with
// 450 ml. The closing stock is 9.6 bottles, worth 9.6 x 900, not ten.
TEST_F(CountsTest, ThePeriodSnapshotTakesOpenBottlesAtWhatTheyHold) {
  exec(R"SQL(
    UPDATE stock_items SET current_stock = 10, current_sealed_bottles = 9, current_open_bottles = 1 WHERE id = 's-rum';
    UPDATE location_stock SET quantity = 9 WHERE id = 'ls-5';
    INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, status)
      VALUES ('ob-1', 's-rum', 'loc_bar', 750, '2026-03-13 20:00:00', 750, 450, 'open'),
             ('ob-done', 's-rum', 'loc_bar', 750, '2026-03-12 20:00:00', 750, 0.4, 'empty');
  )SQL");
  auto period = recipes::freeze_inventory_period_command(ctx_, {owner_, "2026-03-14", "4321", std::nullopt});
  ASSERT_TRUE(period.ok()) << period.error();
  auto closing = recipes::get_period_closing_stock_command(ctx_, {owner_, period->id});
  ASSERT_TRUE(closing.ok()) << closing.error();
  ASSERT_EQ(closing->size(), 4u);
  const auto& rum = (*closing)[2];
  EXPECT_EQ(rum.name, "Rum");
  EXPECT_NEAR(rum.quantity, 9.6, 1e-12);
  EXPECT_NEAR(rum.total_value, 8640, 1e-9);
  EXPECT_DOUBLE_EQ((*closing)[1].total_value, 15 * 40);  // kitchen stock as it stands
}

TEST_F(CountsTest, ALiquorCountMakesTheCountedBottlesTheBooks) {
  exec(R"SQL(
    UPDATE stock_items SET current_stock = 5, current_sealed_bottles = 4, current_open_bottles = 1 WHERE id = 's-rum';
    UPDATE location_stock SET quantity = 4 WHERE id = 'ls-5';
    INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, status)
      VALUES ('ob-1', 's-rum', 'loc_bar', 750, '2026-03-13 20:00:00', 750, 600, 'open');
    INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml) VALUES
      ('s-odd', 'Odd Gin', 'bottle', 1, 500, 1, 0);
  )SQL");
  auto started = recipes::start_physical_count_command(ctx_, {owner_, {"loc_bar", std::string("night")}});
  ASSERT_TRUE(started.ok()) << started.error();
  std::string id = started->id;
  EXPECT_EQ(recipes::start_physical_count_command(ctx_, {owner_, {"loc_bar", std::nullopt}}).error(),
            "A physical count is already in progress at this location");
  auto line = [&](const std::string& item, const std::string& type, std::optional<std::int32_t> sealed,
                  std::optional<std::int32_t> tenths, std::optional<std::string> bottle = std::nullopt,
                  std::optional<std::string> count = std::nullopt) {
    return recipes::record_physical_count_item_command(
        ctx_, {owner_, {count.value_or(id), item, std::move(bottle), type, sealed, tenths, std::nullopt}});
  };
  auto sealed = line("s-rum", "sealed", 3, std::nullopt);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_DOUBLE_EQ(*sealed->actual_ml, 2250);
  EXPECT_DOUBLE_EQ(sealed->theoretical_ml, 3000);
  EXPECT_DOUBLE_EQ(*sealed->variance_ml, -750);
  EXPECT_DOUBLE_EQ(*sealed->variance_value, -900);
  auto open = line("s-rum", "open", 0, 7, std::string("ob-1"));
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_DOUBLE_EQ(*open->actual_ml, 525);
  EXPECT_DOUBLE_EQ(*open->variance_ml, -75);
  EXPECT_DOUBLE_EQ(*open->variance_value, -90);

  struct Refusal {
    const char* what;
    Result<models::PhysicalCountItem> got;
    const char* text;
  } refused[] = {
      {"a kind of line", line("s-rum", "Sealed", 1, std::nullopt), "count_type must be 'sealed' or 'open'"},
      {"a food item", line("s-rice", "sealed", 1, std::nullopt), "Stock item not found or not a liquor item"},
      {"a bottle of no size", line("s-odd", "open", 0, 5), "Stock item has no bottle size configured"},
      {"a level above full", line("s-rum", "open", 0, 11, std::string("ob-1")), "tenths_level must be between 0 and 10"},
  };
  for (auto& r : refused) {
    ASSERT_FALSE(r.got.ok()) << r.what;
    EXPECT_EQ(r.got.error(), r.text) << r.what;
  }

  // A food count is not a liquor count, whichever command is asked.
  auto food = start("loc_dry_storage");
  ASSERT_TRUE(food.ok());
  EXPECT_EQ(line("s-rum", "sealed", 1, std::nullopt, std::nullopt, food->count.id).error(), "Physical count not found");
  EXPECT_EQ(recipes::complete_physical_count_command(ctx_, {owner_, food->count.id, "4321"}).error(),
            "Physical count not found");
  EXPECT_EQ(recipes::cancel_physical_count_command(ctx_, {owner_, food->count.id}).error(), "Physical count not found");

  EXPECT_EQ(recipes::complete_physical_count_command(ctx_, {owner_, id, "9999"}).error(), "Invalid manager PIN");
  auto done = recipes::complete_physical_count_command(ctx_, {owner_, id, "4321"});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->count.status, "completed");
  EXPECT_EQ(done->total_items_counted, 2);
  EXPECT_DOUBLE_EQ(done->total_variance_ml, -825);
  EXPECT_EQ(done->shortage_items.size(), 2u);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE id = 'ls-5'"), 3);
  EXPECT_DOUBLE_EQ(number("SELECT current_sealed_bottles FROM stock_items WHERE id = 's-rum'"), 3);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 's-rum'"), 4);  // 3 sealed + 1 open
  EXPECT_DOUBLE_EQ(number("SELECT current_ml FROM open_bottles WHERE id = 'ob-1'"), 525);
  EXPECT_DOUBLE_EQ(number("SELECT SUM(quantity) FROM stock_movements WHERE reference_id = '" + id + "'"), -1.1);
  auto history = recipes::get_physical_count_history_command(ctx_, {owner_, commands::PhysicalCountHistoryFilter{
                                                                                std::string("loc_bar"), std::nullopt, 5}});
  ASSERT_TRUE(history.ok()) << history.error();
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].notes, "night");
}

}  // namespace
}  // namespace tavolyn::testing
