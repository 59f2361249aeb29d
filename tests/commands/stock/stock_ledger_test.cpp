#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <thread>

#include "auth_fixture.hpp"
#include "commands/auth/sign_in.hpp"
#include "commands/stock/commands.hpp"
#include "commands/stock/units.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/migrations.hpp"
#include "json/json.hpp"

namespace tavolyn::stock {
namespace {

using namespace commands;
using testing::AuthTest;
using testing::kOwnerId;
using testing::kWaiterId;

class StockTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-03-14 10:00:00");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    owner_ = session_for(kOwnerId);
  }

  Result<models::StockItem> create(CreateStockItemInput in) { return create_stock_item_command(ctx_, {owner_, in}); }
  std::string plain_item(const std::string& name, double stock, const std::string& location = "loc_main_kitchen",
                         double minimum = 0) {
    CreateStockItemInput in;
    in.name = name;
    in.unit = "kg";
    in.current_stock = stock;
    in.minimum_stock = minimum;
    in.cost_per_unit = 10;
    if (stock > 0) in.location_id = location;
    auto item = create(in);
    EXPECT_TRUE(item.ok()) << item.error();
    return item.ok() ? item->id : "";
  }
  Result<models::StockMovement> stock_in(const std::string& item, double q, const std::string& key,
                                         const std::string& location = "loc_main_kitchen") {
    RecordStockInInput in;
    in.stock_item_id = item;
    in.quantity = q;
    in.location_id = location;
    in.reason = "purchase";
    in.idempotency_key = key;
    return record_stock_in_command(ctx_, {owner_, in});
  }
  Result<models::StockMovement> stock_out(const std::string& item, double q, const std::string& key,
                                          const std::string& location = "loc_main_kitchen") {
    return record_stock_out_command(ctx_, {owner_, {item, q, location, "used", std::nullopt, std::nullopt, key}});
  }
  Result<models::StockMovement> adjust(const std::string& item, double q, const std::string& key,
                                       const std::string& location = "loc_main_kitchen") {
    return record_stock_adjustment_command(ctx_,
                                           {owner_, {item, q, location, " count ", std::nullopt, "System", key}});
  }
  Result<models::StockMovement> transfer(const std::string& item, double q, const std::string& from,
                                         const std::string& to, const std::string& key) {
    return record_stock_transfer_command(ctx_, {owner_, {item, q, from, to, std::nullopt, std::nullopt, key}});
  }
  double number(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<double>(sql).value_or(-999); });
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  // current_stock against what the locations hold (sealed bottles plus the
  // open ones for liquor), for every item.
  void expect_ledger_consistent(const std::string& step) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items s WHERE ABS(s.current_stock - (COALESCE((SELECT SUM(quantity) "
                    "FROM location_stock WHERE stock_item_id = s.id), 0) + CASE WHEN s.is_liquor = 1 THEN "
                    "s.current_open_bottles ELSE 0 END)) > 0.0001"),
              0)
        << step;
    auto drift = verify_stock_consistency_command(ctx_, {owner_});
    ASSERT_TRUE(drift.ok()) << drift.error();
    EXPECT_TRUE(drift->empty()) << step;
  }

  std::string owner_;
};

TEST_F(StockTest, AScriptedDayKeepsEveryTotalEqualToItsLocations) {
  std::string rice = plain_item("Rice", 50);
  expect_ledger_consistent("created with 50");

  CreateStockItemInput rum;
  rum.name = "Rum";
  rum.unit = "bottle";
  rum.is_liquor = true;
  rum.bottle_size_ml = 750;
  rum.sealed_bottles = 2;
  rum.open_bottles = std::vector<OpenBottleInput>{{300, std::nullopt}, {750, "full"}};
  rum.location_id = "loc_bar";
  auto liquor = create(rum);
  ASSERT_TRUE(liquor.ok()) << liquor.error();
  EXPECT_DOUBLE_EQ(liquor->current_stock, 4);
  EXPECT_DOUBLE_EQ(liquor->current_sealed_bottles, 2);
  EXPECT_EQ(liquor->current_open_bottles, 2);
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM location_stock WHERE stock_item_id = '" + liquor->id + "'"), 2);
  EXPECT_DOUBLE_EQ(*liquor->open_bottles_total_ml, 1050);
  expect_ledger_consistent("liquor created");

  struct Step {
    const char* what;
    std::function<Result<models::StockMovement>()> run;
  };
  std::vector<Step> day = {
      {"stock in 10", [&] { return stock_in(rice, 10, "k1"); }},
      {"stock in at the store", [&] { return stock_in(rice, 5, "k2", "loc_dry_storage"); }},
      {"stock out 12.5", [&] { return stock_out(rice, 12.5, "k3"); }},
      {"count 40", [&] { return adjust(rice, 40, "k4"); }},
      {"transfer 15", [&] { return transfer(rice, 15, "loc_main_kitchen", "loc_cold_storage", "k5"); }},
      {"bar gets 3 bottles", [&] { return stock_in(liquor->id, 3, "k6", "loc_bar"); }},
      {"a bottle leaves", [&] { return stock_out(liquor->id, 1, "k7", "loc_bar"); }},
      {"the bar counts 3", [&] { return adjust(liquor->id, 3, "k8", "loc_bar"); }},
      {"bottles move", [&] { return transfer(liquor->id, 2, "loc_bar", "loc_main_kitchen", "k9"); }},
  };
  for (auto& step : day) {
    auto m = step.run();
    ASSERT_TRUE(m.ok()) << step.what << ": " << m.error();
    expect_ledger_consistent(step.what);
  }
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + rice + "'"), 45);
  // 2 sealed + 3 in - 1 out = 4, counted at 3; the two open bottles stay on top.
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + liquor->id + "'"), 5);
  EXPECT_DOUBLE_EQ(number("SELECT current_sealed_bottles FROM stock_items WHERE id = '" + liquor->id + "'"), 3);

  auto set = set_location_stock_command(ctx_, {owner_, {rice, "loc_cold_storage", 7, 2}});
  ASSERT_TRUE(set.ok()) << set.error();
  expect_ledger_consistent("set at cold storage");
}

TEST_F(StockTest, MovementsReadBackAsStored) {
  std::string rice = plain_item("Rice", 3.5);
  auto out = stock_out(rice, 1.5, "  out-1  ");
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->movement_type, "stock_out");
  EXPECT_DOUBLE_EQ(out->quantity, -1.5);
  EXPECT_EQ(out->location_name, "Main Kitchen");
  EXPECT_EQ(out->reason, "used");
  EXPECT_EQ(text("SELECT idempotency_key FROM stock_movements WHERE id = '" + out->id + "'"), "out-1");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'stock_out_recorded'"),
            R"({"item_name":"Rice","location_id":"loc_main_kitchen","quantity":1.5,"reason":"used","stock_after":2.0,"stock_before":3.5})");

  auto moved = transfer(rice, 2, "loc_main_kitchen", "loc_bar", "t-1");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->from_outlet, "Main Kitchen");
  EXPECT_EQ(moved->to_outlet, "Bar");
  EXPECT_EQ(moved->reason, std::nullopt);

  auto counted = adjust(rice, 1, "a-1", "loc_bar");
  ASSERT_TRUE(counted.ok()) << counted.error();
  EXPECT_DOUBLE_EQ(counted->quantity, -1);
  EXPECT_EQ(counted->reason, "count");
}

TEST_F(StockTest, RefusalsNameTheProblemAndWriteNothing) {
  std::string rice = plain_item("Rice", 3.5);
  std::string waiter = session_for(kWaiterId);
  std::int64_t movements = count("SELECT COUNT(*) FROM stock_movements");
  struct Case {
    const char* what;
    std::function<Result<models::StockMovement>()> run;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"too much out", [&] { return stock_out(rice, 5, "x1"); },
       "Insufficient stock at location. Available: 3.50, Requested: 5.00"},
      {"out where nothing lies", [&] { return stock_out(rice, 1, "x2", "loc_bar"); },
       "Insufficient stock at location. Available: 0.00, Requested: 1.00"},
      {"transfer too much", [&] { return transfer(rice, 3.51, "loc_main_kitchen", "loc_bar", "x3"); },
       "Insufficient stock at Main Kitchen. Available: 3.50, Requested: 3.51"},
      {"same place", [&] { return transfer(rice, 1, "nowhere", "nowhere", "x4"); },
       "From and To locations must be different"},
      {"no quantity", [&] { return stock_in(rice, 0, "x5"); }, "Quantity must be positive"},
      {"blank key", [&] { return stock_in(rice, 1, "   "); }, "Idempotency key is required"},
      {"unknown item before the key", [&] { return stock_in("nope", 1, "  "); }, "Stock item not found"},
      {"unknown place", [&] { return stock_in(rice, 1, "x6", "loc_nowhere"); }, "Storage location not found"},
      {"negative count", [&] { return adjust(rice, -1, "x7"); }, "New quantity cannot be negative"},
      {"no right", [&] {
         return record_stock_in_command(ctx_, {waiter, {rice, 1, "loc_main_kitchen", std::nullopt, "r", std::nullopt,
                                                        std::nullopt, std::nullopt, std::nullopt, "x8", std::nullopt,
                                                        std::nullopt}});
       },
       "Permission denied: inventory:adjust permission required"},
      {"bad session", [&] {
         return record_stock_out_command(ctx_, {"nope", {rice, 1, "loc_main_kitchen", "r", std::nullopt, std::nullopt, "x9"}});
       },
       "Invalid or expired session"},
  };
  for (const auto& c : cases) {
    auto r = c.run();
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), movements);

  // A bad session is refused before the terminal's role is looked at.
  exec("UPDATE terminal_config SET role = 'client'");
  EXPECT_EQ(stock_in(rice, 1, "y1").error(), "This feature is only available on the Primary terminal");
  auto no_session = record_stock_in_command(ctx_, {"nope", {rice, 1, "loc_main_kitchen", std::nullopt, "r",
                                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                            "y2", std::nullopt, std::nullopt}});
  EXPECT_EQ(no_session.error(), "Invalid or expired session");
}

TEST_F(StockTest, ARepeatedKeyAnswersTheStoredMovementAndChangesNothing) {
  std::string rice = plain_item("Rice", 10);
  auto first = stock_in(rice, 4, "delivery-7");
  ASSERT_TRUE(first.ok()) << first.error();
  // Another item, place and quantity under the same key, trimmed.
  std::string oil = plain_item("Oil", 1);
  auto again = stock_in(oil, 99, "  delivery-7 ", "loc_bar");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, first->id);
  auto out = stock_out(rice, 1, "delivery-7");
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->id, first->id);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + rice + "'"), 14);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + oil + "'"), 1);
}

TEST_F(StockTest, TenConcurrentCallsWithOneKeyBookOnce) {
  std::string rice = plain_item("Rice", 10);
  std::vector<std::string> ids(10);
  std::vector<std::thread> callers;
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back([&, i] {
      auto m = stock_in(rice, 2, "same-key");
      ids[i] = m.ok() ? m->id : "failed: " + m.error();
    });
  }
  for (auto& t : callers) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE idempotency_key = 'same-key'"), 1);
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + rice + "'"), 12);
}

TEST_F(StockTest, AFailureAfterTheMovementUndoesItSoARetryBooksEverything) {
  std::string rice = plain_item("Rice", 10);
  exec("CREATE TRIGGER refuse_location BEFORE UPDATE ON location_stock BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  auto failed = stock_out(rice, 3, "retry-me");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk says no");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE idempotency_key = 'retry-me'"), 0);
  exec("DROP TRIGGER refuse_location");
  auto retried = stock_out(rice, 3, "retry-me");
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + rice + "'"), 7);
  expect_ledger_consistent("after the retry");
}

TEST_F(StockTest, ClosedPeriodRefusesNewMovementsButNotRepeats) {
  std::string rice = plain_item("Rice", 10);
  ASSERT_TRUE(stock_in(rice, 1, "before-freeze").ok());
  exec("INSERT INTO inventory_periods (period_start, period_end, frozen_by) VALUES ('2026-03-01', '2026-03-31', 'x')");
  EXPECT_EQ(stock_in(rice, 1, "after-freeze").error(),
            "Cannot modify stock in a closed period. Create adjustments in the current period instead.");
  EXPECT_TRUE(stock_in(rice, 1, "before-freeze").ok());
}

TEST_F(StockTest, CreatingAnItemChecksItsOpeningStock) {
  struct Case {
    const char* what;
    std::function<void(CreateStockItemInput&)> change;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"negative stock", [](auto& in) { in.current_stock = -2; }, "Quantity cannot be negative"},
      {"negative sealed", [](auto& in) { in.is_liquor = true; in.bottle_size_ml = 750; in.sealed_bottles = -1; },
       "Quantity cannot be negative"},
      {"bottle too full", [](auto& in) {
         in.is_liquor = true; in.bottle_size_ml = 750; in.open_bottles = std::vector<OpenBottleInput>{{800, std::nullopt}};
       }, "Open bottle 1 remaining ml (800) exceeds bottle size (750ml)"},
      {"second bottle negative", [](auto& in) {
         in.is_liquor = true; in.bottle_size_ml = 750;
         in.open_bottles = std::vector<OpenBottleInput>{{750.5 - 1, std::nullopt}, {-5, std::nullopt}};
       }, "Open bottle 2 has negative remaining ml"},
      {"no bottle size", [](auto& in) { in.is_liquor = true; }, "Bottle size is required for liquor items"},
      {"stock without a place", [](auto& in) { in.location_id.reset(); }, "Storage location is required when adding initial stock"},
      {"blank name", [](auto& in) { in.name = "  "; }, "Name is required"},
      {"long name", [](auto& in) { in.name = std::string(101, 'n'); }, "Name must be 100 characters or less"},
  };
  for (const auto& c : cases) {
    CreateStockItemInput in;
    in.name = "Gin";
    in.unit = "kg";
    in.current_stock = 5;
    in.location_id = "loc_bar";
    c.change(in);
    auto r = create(in);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items WHERE name = 'Gin'"), 0);

  CreateStockItemInput in;
  in.name = " Flour ";
  in.unit = "kg";
  in.current_stock = 5;
  in.location_id = "loc_dry_storage";
  in.opening_date = "2026-03-01";
  auto flour = create(in);
  ASSERT_TRUE(flour.ok()) << flour.error();
  EXPECT_EQ(flour->name, "Flour");
  EXPECT_EQ(text("SELECT created_at || '|' || reference_type || '|' || reason || '|' || notes || '|' || business_date "
                 "FROM stock_movements WHERE stock_item_id = '" + flour->id + "'"),
            "2026-03-01 10:00:00|initial|opening_stock|Initial stock|2026-03-14");
  EXPECT_EQ(text("SELECT length(id) || substr(id, 1, 3) FROM location_stock WHERE stock_item_id = '" + flour->id + "'"),
            "15ls_");
}

// The ledger as a person reads it: who moved the stock by the name they
// go by, whichever way the movement kept them (and none for an account that
// is gone), the KOT and purchase order by their numbers, and an opening
// stock entered today at the time it was entered.
TEST_F(StockTest, MovementsNameTheirPeopleTicketsAndOrdersAsAPersonKnowsThem) {
  exec("UPDATE users SET display_name = 'Asha Rao' WHERE id = 'user_default_owner'");
  CreateStockItemInput in;
  in.name = "Paneer";
  in.unit = "kg";
  in.current_stock = 5;
  in.location_id = "loc_main_kitchen";
  in.opening_date = "2026-03-14";  // the day the dialog offers: today, entered at 10:00
  auto paneer = create(in);
  ASSERT_TRUE(paneer.ok()) << paneer.error();
  auto used = stock_out(paneer->id, 1, "out-1");  // no name given: the signed-in owner's
  ASSERT_TRUE(used.ok()) << used.error();
  exec("INSERT INTO orders (id, order_number, status, subtotal, grand_total, created_at, updated_at) VALUES "
       "('o1', 'T1-008', 'active', 0, 0, '2026-03-14 10:00:00', '2026-03-14 10:00:00')");
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES "
       "('8dd95945-0000-4000-8000-000000000001', 'o1', 'K-T1-008', 'kitchen', 'completed', "
       "'2026-03-14 10:01:00')");
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reference_type, reference_id, "
       "reason, notes, created_by, created_at) VALUES "
       "('m-kot', '" + paneer->id + "', 'stock_out', -0.15, 'kot_consumption', "
       "'8dd95945-0000-4000-8000-000000000001', 'Auto-deduction on KOT completion', NULL, NULL, "
       "'2026-03-14 10:02:00'), "
       "('m-by-id', '" + paneer->id + "', 'stock_out', -0.1, NULL, NULL, 'used', NULL, 'user_default_owner', "
       "'2026-03-14 10:03:00'), "
       "('m-gone', '" + paneer->id + "', 'stock_out', -0.1, NULL, NULL, 'used', NULL, 'owner-before-setup', "
       "'2026-03-14 10:04:00')");

  StockMovementFilter all;
  all.stock_item_id = paneer->id;
  auto page = get_stock_movements_command(ctx_, {owner_, all});
  ASSERT_TRUE(page.ok()) << page.error();
  std::vector<std::string> read;
  for (const auto& m : page->movements) {
    read.push_back(m.created_at + " " + m.created_by_name.value_or("-") + " " + m.reference_number.value_or("-"));
  }
  ASSERT_EQ(read.size(), 5u);
  EXPECT_EQ(read[0], "2026-03-14 10:04:00 - -");           // the account is gone
  EXPECT_EQ(read[1], "2026-03-14 10:03:00 Asha Rao -");    // kept by its id
  EXPECT_EQ(read[2], "2026-03-14 10:02:00 - K-T1-008");    // the kitchen's, by its ticket
  EXPECT_EQ(read[3], "2026-03-14 10:00:00 Asha Rao -");    // the stock-out, by its sign-in name
  EXPECT_EQ(read[4], "2026-03-14 10:00:00 Asha Rao -");    // the opening stock, not at midnight
  EXPECT_EQ(page->movements[3].created_by, "owner");
}

TEST_F(StockTest, MovementHistoryPagesAndComparesTimesAsInstants) {
  std::string rice = plain_item("Rice", 10);
  // The recipes' deductions keep RFC 3339 times with the local offset;
  // today's must count as today.
  const auto morning = auth::parse_local_time("2026-03-14 09:30:00");
  ASSERT_TRUE(morning.has_value());
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, created_at) VALUES "
       "('m-rfc', '" + rice + "', 'stock_out', -1, '" + format_local_rfc3339(*morning) + "'), "
       "('m-late', '" + rice + "', 'stock_out', -1, '2026-03-14 23:59:59'), "
       "('m-next', '" + rice + "', 'stock_out', -1, '2026-03-15 00:00:00')");
  auto page = [&](StockMovementFilter f) {
    auto p = get_stock_movements_command(ctx_, {owner_, f});
    EXPECT_TRUE(p.ok()) << p.error();
    return p.ok() ? *p : models::StockMovementPage{};
  };
  StockMovementFilter today;
  today.stock_item_id = rice;
  today.date_from = "2026-03-14";
  today.date_to = "2026-03-14";
  auto p = page(today);
  EXPECT_EQ(p.total_count, 3);  // the opening stock-in, m-rfc and m-late
  std::vector<std::string> ids;
  for (const auto& m : p.movements) ids.push_back(m.id);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "m-rfc"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "m-next"), ids.end());

  StockMovementFilter negative;
  negative.stock_item_id = rice;
  negative.limit = -1;
  negative.offset = -5;
  auto clamped = page(negative);
  EXPECT_TRUE(clamped.movements.empty());
  EXPECT_EQ(clamped.total_count, 4);
  StockMovementFilter huge;
  huge.stock_item_id = rice;
  huge.limit = 1000;
  auto all = page(huge);
  ASSERT_EQ(all.movements.size(), 4u);
  EXPECT_EQ(all.movements.front().id, "m-next");
  auto none = get_stock_movements_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->movements.size(), std::min<std::size_t>(50, static_cast<std::size_t>(none->total_count)));
}

// A file from before the ledger kept one form holds stamps with an offset or
// "Z": the migration gives each its instant's local time, so that text order
// is time order again, and leaves local rows as they are. From then on a row
// that any writer inserts with an offset is stored the same way.
TEST_F(StockTest, StampsWithAnOffsetAreRewrittenInTheLedgersLocalForm) {
  std::string rice = plain_item("Rice", 10);
  const auto local_of = [](const char* utc) {
    std::tm tm{};
    strptime(utc, "%Y-%m-%d %H:%M:%S", &tm);
    return format_local(std::chrono::system_clock::from_time_t(timegm(&tm)));
  };
  const auto at = [&](const std::string& id) {
    return text("SELECT created_at FROM stock_movements WHERE id = '" + id + "'");
  };
  exec("DROP TRIGGER trg_stock_movements_local_time");
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, created_at) VALUES "
       "('m-kot', '" + rice + "', 'stock_out', -1, '2026-03-14T09:00:00.250+05:30'), "
       "('m-utc', '" + rice + "', 'stock_out', -1, '2026-03-14T12:00:00Z'), "
       "('m-manual', '" + rice + "', 'stock_out', -1, '2026-03-14 21:00:00'), "
       "('m-odd', '" + rice + "', 'stock_out', -1, 'not a time')");
  for (int pass = 0; pass < 2; ++pass) {
    auto migrated = with_conn([&](db::Connection& c) { return db::run_migrations(c); });
    ASSERT_TRUE(migrated.ok()) << migrated.error().text();
  }
  EXPECT_EQ(at("m-kot"), local_of("2026-03-14 03:30:00"));
  EXPECT_EQ(at("m-utc"), local_of("2026-03-14 12:00:00"));
  EXPECT_EQ(at("m-manual"), "2026-03-14 21:00:00");
  EXPECT_EQ(at("m-odd"), "not a time");

  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, created_at) VALUES "
       "('m-later', '" + rice + "', 'stock_out', -1, '2026-03-15T08:00:00-04:00')");
  EXPECT_EQ(at("m-later"), local_of("2026-03-15 12:00:00"));
}

TEST_F(StockTest, UnitsConvertWhetherNamedBySymbolOrId) {
  with_conn([&](db::Connection& c) {
    struct Case {
      double quantity;
      const char* from;
      const char* to;
      double expected;
    };
    for (const Case& k : {Case{500, "g", "kg", 0.5}, Case{500, "unit_g", "kg", 0.5}, Case{0.25, "L", "unit_ml", 250},
                          Case{3, "kg", "unit_kg", 3}}) {
      auto r = convert_unit_quantity(c, k.quantity, k.from, k.to);
      ASSERT_TRUE(r.ok()) << k.from << " " << r.error();
      EXPECT_DOUBLE_EQ(*r, k.expected) << k.from << " to " << k.to;
    }
    EXPECT_EQ(convert_unit_quantity(c, 1, "unit_kg", "pcs").error(),
              "No conversion from kg to pcs. Enter the quantity in pcs, or in a unit that converts to pcs.");
    EXPECT_EQ(convert_unit_quantity(c, 1, "handful", "kg").error(),
              "No conversion from handful to kg. Enter the quantity in kg, or in a unit that converts to kg.");
  });
}

// Quantities and costs stay within the bound of ten million that money has:
// a typo of 1e12 eggs is refused, and so is a stock-in that would carry a
// held stock past it.
TEST_F(StockTest, QuantitiesBeyondTheBoundAreRefused) {
  const std::string eggs = plain_item("Eggs", 10);
  const std::string above = "Invalid quantity: Quantity must not be above 10000000.00";
  EXPECT_EQ(stock_in(eggs, 1e12, "k-1").error(), above);
  EXPECT_EQ(stock_in(eggs, std::nan(""), "k-2").error(), "Invalid quantity: Quantity must be a finite number");
  EXPECT_EQ(stock_in(eggs, 9'999'995, "k-3").error(),
            "Invalid quantity: stock would reach 10000005.00, beyond 10000000.00");
  EXPECT_EQ(stock_out(eggs, 1e12, "k-4").error(), above);
  EXPECT_EQ(adjust(eggs, 1e12, "k-5").error(), "Invalid quantity: New quantity must not be above 10000000.00");
  EXPECT_EQ(transfer(eggs, 1e12, "loc_main_kitchen", "loc_bar", "k-6").error(), above);
  RecordStockInInput priced;
  priced.stock_item_id = eggs;
  priced.quantity = 1;
  priced.unit_cost = 1e15;
  priced.location_id = "loc_main_kitchen";
  priced.reason = "purchase";
  priced.idempotency_key = "k-7";
  EXPECT_EQ(record_stock_in_command(ctx_, {owner_, priced}).error(),
            "Invalid amount: Unit cost must not be above 10000000.00");
  EXPECT_EQ(set_location_stock_command(ctx_, {owner_, {eggs, "loc_main_kitchen", 1e12, std::nullopt}}).error(),
            above);

  CreateStockItemInput huge;
  huge.name = "Flour";
  huge.unit = "kg";
  huge.current_stock = 1e12;
  huge.location_id = "loc_main_kitchen";
  EXPECT_EQ(create(huge).error(), above);
  UpdateStockItemInput priced_item;
  priced_item.cost_per_unit = 1e15;
  EXPECT_EQ(update_stock_item_command(ctx_, {owner_, eggs, priced_item}).error(),
            "Invalid amount: Cost per unit must not be above 10000000.00");
  priced_item = {};
  priced_item.minimum_stock = 1e12;
  EXPECT_EQ(update_stock_item_command(ctx_, {owner_, eggs, priced_item}).error(),
            "Invalid quantity: Minimum stock must not be above 10000000.00");
  OpeningStockRow row{"Sugar", std::nullopt, "kg", 1e12, 40, std::nullopt, std::nullopt, std::nullopt};
  auto imported = bulk_import_opening_stock_command(ctx_, {owner_, {row}});
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->errors, std::vector<std::string>{"Row 1: " + above});

  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = '" + eggs + "'"), 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items WHERE name IN ('Flour', 'Sugar')"), 0);
  ASSERT_TRUE(stock_in(eggs, 9'999'990, "k-8").ok());
  expect_ledger_consistent("at the bound");
}

// Two active items whose names differ only in letter case would split one
// ingredient's stock in two; a deleted item's name is free again.
TEST_F(StockTest, NamesDifferingOnlyInCaseAreOneName) {
  const std::string eggs = plain_item("Eggs", 0);
  const std::string milk = plain_item("Milk", 0);
  CreateStockItemInput again;
  again.unit = "pcs";
  for (const char* name : {"Eggs", "EGGS", " eggs "}) {
    again.name = name;
    auto refused = create(again);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), "Stock item '" + std::string(trim_white_space(name)) + "' already exists") << name;
  }
  UpdateStockItemInput rename;
  rename.name = "MILK";
  EXPECT_TRUE(update_stock_item_command(ctx_, {owner_, milk, rename}).ok()) << "its own name in another case";
  rename.name = "eggs";
  auto renamed = update_stock_item_command(ctx_, {owner_, milk, rename});
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), "Stock item 'eggs' already exists");

  OpeningStockRow row{"EGGS", std::nullopt, "kg", 1, 5, std::nullopt, std::nullopt, std::nullopt};
  OpeningStockRow twice{"Butter", std::nullopt, "kg", 1, 5, std::nullopt, std::nullopt, std::nullopt};
  OpeningStockRow again_twice = twice;
  again_twice.name = "BUTTER";
  auto imported = bulk_import_opening_stock_command(ctx_, {owner_, {row, twice, again_twice}});
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->errors, (std::vector<std::string>{"Row 1: stock item 'EGGS' already exists",
                                                        "Row 3: duplicate name 'BUTTER' in import"}));

  ASSERT_TRUE(delete_stock_item_command(ctx_, {owner_, eggs}).ok());
  again.name = "EGGS";
  EXPECT_TRUE(create(again).ok());
}

}  // namespace
}  // namespace tavolyn::stock
