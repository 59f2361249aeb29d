// The liquor stock register worked back from the stock held now, over a
// small bar: every source of history on both sides of the range, and the
// report command's checks before it reads anything.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/wastage/commands.hpp"
#include "commands/wastage/liquor_stock_register.hpp"
#include "json/json.hpp"
#include "testing/query_plans.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::wastage {
namespace {

using tavolyn::testing::AuthTest;

constexpr const char* kStart = "2025-03-10";
constexpr const char* kEnd = "2025-03-20";

class LiquorStockRegisterTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    exec(
        "UPDATE stock_items SET is_active = 0 WHERE is_liquor = 1;"
        "INSERT INTO suppliers (id, name, is_active) VALUES ('sup-a', 'Amrut Traders', 1), "
        "('sup-b', 'Bottle House', 0), ('sup-c', 'Cellar Co', 1);"
        "INSERT INTO stock_items (id, name, unit, is_liquor, is_active, bottle_size_ml, current_sealed_bottles, "
        "supplier_id, sku) VALUES "
        "('lq-w', 'Whisky', 'bottle', 1, 1, 750, 4, 'sup-a', 'WH-1'),"
        "('lq-g', 'Gin', 'bottle', 1, 1, NULL, NULL, 'sup-b', NULL),"
        "('lq-v', 'Vodka', 'bottle', 1, 1, 500, 0, NULL, NULL),"
        "('lq-r', 'Rum', 'bottle', 1, 0, 750, 8, 'sup-c', NULL),"
        "('st-s', 'Soda', 'bottle', 0, 1, 300, 5, 'sup-c', NULL);"
        "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, "
        "initial_ml, current_ml, status, created_at) VALUES "
        "('ob-w', 'lq-w', 'loc_bar', 750, '2025-03-01 10:00:00', 'u1', 750, 300, 'open', '2025-03-01 10:00:00'),"
        "('ob-w0', 'lq-w', 'loc_bar', 750, '2025-02-01 10:00:00', 'u1', 750, 0, 'empty', '2025-02-01 10:00:00'),"
        // A part-used bottle entered as opening stock: 350 ml then, 200 left.
        "('ob-g', 'lq-g', 'loc_bar', 750, '2025-03-12 08:00:00', NULL, 350, 200, 'open', '2025-03-12 08:00:00'),"
        "('ob-v', 'lq-v', 'loc_bar', 500, '2025-03-01 10:00:00', 'u1', 500, 0, 'empty', '2025-03-01 10:00:00'),"
        "('ob-r', 'lq-r', 'loc_bar', 750, '2025-03-12 08:00:00', 'u1', 750, 700, 'open', '2025-03-12 08:00:00');"
        "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) VALUES "
        "('m-1', 'lq-w', 'stock_in', 5, '2025-03-09'),"
        "('m-2', 'lq-w', 'bar_transfer', 1, '2025-03-15'),"
        "('m-3', 'lq-w', 'stock_in', 2, '2025-03-21'),"
        "('m-4', 'lq-w', 'stock_out', -1, '2025-03-16'),"
        "('m-5', 'lq-g', 'stock_in', 1, '2025-03-12'),"
        "('m-6', 'lq-v', 'stock_in', 3, '2025-03-22'),"
        "('m-7', 'lq-r', 'stock_in', 4, '2025-03-15'),"
        "('m-8', 'st-s', 'stock_in', 9, '2025-03-15');"
        "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
        "('p-0', 'ob-w0', 1000, 'sale', 0, '2025-03-09 23:59:59'),"
        "('p-1', 'ob-w0', 600, 'sale', 0, '2025-03-10 00:00:00'),"
        "('p-2', 'ob-w', 300, 'sale', 0, '2025-03-20 23:59:59'),"
        // Made on the business day of the end date, but dated the day after.
        "('p-3', 'ob-w', 100, 'sale', 0, '2025-03-21 00:30:00'),"
        "('p-4', 'ob-w', 50, 'sale', 0, '2025-03-25 12:00:00'),"
        "('p-5', 'ob-w', 400, 'spillage', 0, '2025-03-15 12:00:00'),"
        "('p-6', 'ob-g', 100, 'sale', 0, '2025-03-13 12:00:00'),"
        "('p-7', 'ob-r', 50, 'sale', 0, '2025-03-13 12:00:00'),"
        "('p-8', 'ob-v', 300, 'sale', 0, '2025-03-14 12:00:00');"
        "INSERT INTO bar_wastage_records (id, stock_item_id, open_bottle_id, location_id, wastage_type, "
        "quantity_ml, quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES "
        "('w-1', 'lq-w', 'ob-w', 'loc_bar', 'spill', 60, 0, 1, 'r', 'approved', 'u1', '2025-03-20'),"
        "('w-2', 'lq-w', 'ob-w', 'loc_bar', 'spill', 500, 0, 1, 'r', 'pending', 'u1', '2025-03-15'),"
        "('w-3', 'lq-w', NULL, 'loc_bar', 'broken', 0, 2, 1, 'r', 'rejected', 'u1', '2025-03-15'),"
        "('w-4', 'lq-g', 'ob-g', 'loc_bar', 'spill', 50, 0, 1, 'r', 'approved', 'u1', '2025-03-14'),"
        // A whole sealed bottle broken: bottle size x bottles.
        "('w-5', 'lq-g', NULL, 'loc_bar', 'broken', 0, 1, 1, 'r', 'approved', 'u1', '2025-03-11');");
  }

  LiquorStockReport run(const std::string& start, const std::string& end) {
    auto report = with_conn([&](db::Connection& c) { return compute_liquor_stock_register(c, start, end); });
    EXPECT_TRUE(report.ok()) << report.error();
    return report.ok() ? *report : LiquorStockReport{};
  }
};

struct Expected {
  std::string name;
  std::int32_t bottle;
  double opening_sealed, opening_open, opening_total, in_bottles, in_ml, sales, wastage, closing_sealed, closing_open,
      closing_total;
};

void expect_line(const LiquorStockItem& got, const Expected& e) {
  SCOPED_TRACE(e.name);
  EXPECT_EQ(got.stock_item_name, e.name);
  EXPECT_EQ(got.bottle_size_ml, e.bottle);
  EXPECT_DOUBLE_EQ(got.opening_sealed_bottles, e.opening_sealed);
  EXPECT_DOUBLE_EQ(got.opening_open_ml, e.opening_open);
  EXPECT_DOUBLE_EQ(got.opening_total_ml, e.opening_total);
  EXPECT_DOUBLE_EQ(got.stock_in_bottles, e.in_bottles);
  EXPECT_DOUBLE_EQ(got.stock_in_ml, e.in_ml);
  EXPECT_DOUBLE_EQ(got.sales_ml, e.sales);
  EXPECT_DOUBLE_EQ(got.wastage_ml, e.wastage);
  EXPECT_DOUBLE_EQ(got.closing_sealed_bottles, e.closing_sealed);
  EXPECT_DOUBLE_EQ(got.closing_open_ml, e.closing_open);
  EXPECT_DOUBLE_EQ(got.closing_total_ml, e.closing_total);
}

TEST_F(LiquorStockRegisterTest, WorksBackFromTheStockHeldNow) {
  const auto r = run(kStart, kEnd);
  ASSERT_EQ(r.items.size(), 3u);  // by name; the inactive rum and the soda are left out
  // Whisky: closing 4 x 750 + 300 - 2 x 750 + (100 + 50) = 1950; opening
  // 1950 - 750 + (600 + 300) + 60 = 2160. The stock-out, the spillage pour,
  // pending and rejected wastage and everything before the range count nowhere.
  // Gin: 200 ml held, no history after; within, one part-used bottle came in
  // lacking 750 - (200 + 100 + 50) = 400 ml, 100 ml sold, 50 ml and one whole
  // bottle wasted: opening 200 - 350 + 100 + 800 = 750.
  // Vodka: three bottles came in after the range but none is held, so the
  // closing is -1500 (shown 0) and the opening -1500 + 300 sold (shown 0),
  // not 0 + 300.
  expect_line(r.items[0], {"Gin", 750, 1, 0, 750, 1, 350, 100, 800, 0, 200, 200});
  expect_line(r.items[1], {"Vodka", 500, 0, 0, 0, 0, 0, 300, 0, 0, 0, 0});
  expect_line(r.items[2], {"Whisky", 750, 2, 660, 2160, 1, 750, 900, 60, 2, 450, 1950});
  EXPECT_EQ(r.items[0].supplier_name, std::optional<std::string>("Bottle House"));  // inactive, still named
  EXPECT_EQ(r.items[1].supplier_name, std::nullopt);
  EXPECT_EQ(r.items[2].sku, std::optional<std::string>("WH-1"));
  EXPECT_EQ(r.items[2].stock_item_id, "lq-w");

  EXPECT_EQ(r.summary.total_items, 3);
  EXPECT_DOUBLE_EQ(r.summary.total_opening_ml, 750 + 2160);
  EXPECT_DOUBLE_EQ(r.summary.total_stock_in_ml, 350 + 750);
  EXPECT_DOUBLE_EQ(r.summary.total_sales_ml, 1300);
  EXPECT_DOUBLE_EQ(r.summary.total_wastage_ml, 860);
  EXPECT_DOUBLE_EQ(r.summary.total_closing_ml, 200 + 1950);

  ASSERT_EQ(r.locations.size(), 1u);
  EXPECT_EQ(r.locations[0].id, "loc_bar");
  EXPECT_EQ(r.locations[0].name, "Bar");
  // Only active suppliers of active liquor items.
  ASSERT_EQ(r.suppliers.size(), 1u);
  EXPECT_EQ(r.suppliers[0].name, "Amrut Traders");
}

TEST_F(LiquorStockRegisterTest, TheSpanDecidesWhatIsUndone) {
  // Nothing after the range: the closing is the stock held now.
  const auto late = run("2025-03-10", "2025-03-31");
  expect_line(late.items[2], {"Whisky", 750, 2, 660, 2160, 3, 2250, 1050, 60, 4, 300, 3300});
  // A start after the end undoes nothing within: opening is the closing.
  const auto backwards = run(kEnd, kStart);
  for (const auto& item : backwards.items) {
    SCOPED_TRACE(item.stock_item_name);
    EXPECT_EQ(item.stock_in_bottles, 0);
    EXPECT_EQ(item.sales_ml, 0);
    EXPECT_EQ(item.wastage_ml, 0);
    EXPECT_DOUBLE_EQ(item.opening_total_ml, item.closing_total_ml);
  }
  // Whisky after 10 March: 3 bottles in, 300 + 100 + 50 sold, 60 wasted.
  EXPECT_DOUBLE_EQ(backwards.items[2].closing_total_ml, 3300 - 2250 + 450 + 60);
}

// A pour stamped with its offset counts on its local date, not on the UTC
// date: east of UTC that is the day before for a pour after midnight, west
// of it the next day for one in the evening. Each zone's pours are stamped
// as a bar there stamps them, one just inside the range and one just
// outside, and one in UTC ("Z") whose local date lies outside it in Kolkata
// and inside in Honolulu.
TEST_F(LiquorStockRegisterTest, APourCountsOnTheLocalDateOfItsStamp) {
  struct Case {
    const char* zone;
    const char* inside;
    const char* outside;
    double sold;
  };
  constexpr const char* kUtc = "2025-03-20T20:00:00Z";
  for (const Case& c : {Case{"Asia/Kolkata", "2025-03-10T02:00:00+05:30", "2025-03-21T03:00:00+05:30", 300 + 40},
                        Case{"Pacific/Honolulu", "2025-03-20T20:00:00-10:00", "2025-03-09T20:00:00-10:00",
                             300 + 40 + 5}}) {
    SCOPED_TRACE(c.zone);
    const tavolyn::testing::ZoneFor zone(c.zone);
    exec(std::string("INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, "
                     "created_at) VALUES ('z-in', 'ob-v', 40, 'sale', 0, '") + c.inside + "'), ('z-out', 'ob-v', 20, "
                     "'sale', 0, '" + c.outside + "'), ('z-utc', 'ob-v', 5, 'sale', 0, '" + kUtc + "')");
    const auto r = run(kStart, kEnd);
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[1].stock_item_name, "Vodka");
    EXPECT_DOUBLE_EQ(r.items[1].sales_ml, c.sold);
    exec("DELETE FROM bottle_pours WHERE id IN ('z-in', 'z-out', 'z-utc')");
  }
}

// The register reads the wastage records it needs by index: a bottle
// entered as opening stock the ones poured from it, an item its own from the
// register's first day; never every approved record kept, once for each
// bottle or each item.
TEST_F(LiquorStockRegisterTest, TheWastageIsReadByTheBottleAndByTheItem) {
  std::vector<std::string> ran;
  with_conn([&](db::Connection& c) {
    tavolyn::testing::StatementRecorder recorder(c);
    EXPECT_TRUE(compute_liquor_stock_register(c, kStart, kEnd).ok());
    ran = recorder.take();
    return 0;
  });
  const struct {
    const char* statement;  // a text only that statement holds
    const char* search;
  } cases[] = {
      {"ob.opened_by IS NULL", "bw USING INDEX idx_bar_wastage_bottle (open_bottle_id=?)"},
      {"bw.stock_item_id = ?2", "bw USING INDEX idx_bar_wastage_item_day (stock_item_id=? AND business_date>?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto sql = std::find_if(ran.begin(), ran.end(),
                                  [&](const std::string& s) { return s.find(c.statement) != std::string::npos; });
    ASSERT_NE(sql, ran.end());
    const std::string plan = with_conn([&](db::Connection& conn) { return tavolyn::testing::plan_text(conn, *sql); });
    EXPECT_NE(plan.find(c.search), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN bw"), std::string::npos) << plan;
  }
}

TEST_F(LiquorStockRegisterTest, NoLiquorItemGivesZerosButTheLists) {
  exec("UPDATE stock_items SET is_active = 0 WHERE is_liquor = 1");
  const auto r = run(kStart, kEnd);
  EXPECT_TRUE(r.items.empty());
  EXPECT_EQ(r.summary.total_items, 0);
  EXPECT_EQ(r.summary.total_closing_ml, 0);
  EXPECT_EQ(r.locations.size(), 1u);
  EXPECT_TRUE(r.suppliers.empty());
}

TEST_F(LiquorStockRegisterTest, AFailedFigureCountsZeroAndAFailedListFailsTheRegister) {
  exec("DROP TABLE bar_wastage_records");
  const auto r = run(kStart, kEnd);
  ASSERT_EQ(r.items.size(), 3u);
  // Without wastage or shortfalls the gin's bottle comes in whole.
  expect_line(r.items[0], {"Gin", 750, 0, 0, 0, 1, 750, 100, 0, 0, 200, 200});
  EXPECT_DOUBLE_EQ(r.items[2].wastage_ml, 0);

  exec("DROP TABLE station_location_mapping");
  auto failed = with_conn([&](db::Connection& c) { return compute_liquor_stock_register(c, kStart, kEnd); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no such table: station_location_mapping");
}

TEST_F(LiquorStockRegisterTest, ABottleSizeOfZeroOrLessCountsAs750MlLikeNoneAtAll) {
  exec("UPDATE stock_items SET bottle_size_ml = NULL WHERE id = 'lq-v'");
  const std::string unset = json::to_json(run(kStart, kEnd).items[1]);
  ASSERT_NE(unset.find(R"("bottleSizeMl":750,)"), std::string::npos) << unset;
  ASSERT_EQ(unset.find("null", unset.find("openingSealedBottles")), std::string::npos) << "every figure is finite: " << unset;
  for (const char* size : {"0", "-500"}) {
    SCOPED_TRACE(size);
    exec(std::string("UPDATE stock_items SET bottle_size_ml = ") + size + " WHERE id = 'lq-v'");
    EXPECT_EQ(json::to_json(run(kStart, kEnd).items[1]), unset);
  }
}

TEST_F(LiquorStockRegisterTest, TheCommandChecksBothDatesBeforeTheSession) {
  const std::string manager = session_for(tavolyn::testing::kManagerId);
  struct Case {
    std::string start, end, token, error;  // no error: the register
  } cases[] = {
      {"2024-1-5", kEnd, "no-such-session", "Invalid date format. Use YYYY-MM-DD"},
      {kStart, "2024/01-15", "no-such-session", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-01-150", kEnd, manager, "Invalid date format. Use YYYY-MM-DD"},
      {kStart, kEnd, "no-such-session", "Invalid or expired session"},
      {kStart, kEnd, session_for(tavolyn::testing::kWaiterId),
       "Permission denied: report:inventory permission required"},
      {"ab-cd-efgh", kEnd, manager, ""},
      {kStart, kEnd, manager, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    auto r = get_liquor_stock_report_command(ctx_, {c.token, c.start, c.end, std::string("loc_bar")});
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->items.size(), 3u);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tavolyn::wastage
