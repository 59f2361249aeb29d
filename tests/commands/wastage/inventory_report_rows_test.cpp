// The inventory reports' rows read from literal result rows: the figures
// worked out from each and the columns that must not fail a row.

#include "commands/wastage/inventory_report_rows.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace tavolyn::wastage {
namespace {

// Feeds the row readers of the inventory reports with SELECTs made of literals, so a test needs no
// tables and sees only how columns turn into figures. The fixture opens an in-memory SQLite
// database for each test, and `one` hands a select and a reader to `query_row`. The two select
// builders take their varying columns as text, so a case can put NULL, a quoted text or an
// oversized number where a plain figure belongs. Results are checked field by field, as the JSON
// text of the row, or as a row that failed to read.
class InventoryReportRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Connection::open(":memory:");
    // A fatal failure in SetUp keeps gtest from running the test body, so `value()` is taken and
    // `conn_` used only after a successful open.
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    conn_ = std::move(opened).value();
  }
  template <class F>
  auto one(const std::string& select, F&& read) {
    // A reader that cannot take a column makes the whole query result fail, which is what the
    // tests of bad columns look at.
    return conn_.query_row(select, std::forward<F>(read));
  }
  db::Connection conn_;
};

std::string expiry_select(const std::string& days_left, const std::string& stock = "2.5",
                          const std::string& cost = "40") {
  // The arguments go in as bare SQL: NULL stays a null, and a text needs its own quotes, as in
  // `'forty'`. The defaults give a stock value of 2.5 x 40 = 100.
  return "SELECT 'si-1' AS id, 'Paneer' AS name, NULL AS sku, 'kg' AS unit, " + stock + " AS current_stock, " + cost +
         " AS cost_per_unit, '2026-03-12' AS expiry_date, 'sup' AS supplier_id, 'Dairy Co' AS supplier_name, " +
         days_left + " AS days_left";
}

// A negative day count is expired whatever the thresholds are. After that critical is tried before
// warning, and both bounds are inclusive: with 3 and 7, day 3 is critical, days 4 and 7 are
// warnings and day 8 is approaching.
TEST(ExpiryUrgency, FollowsTheThresholdsInOrder) {
  struct Case {
    int days, critical, warning;
    const char* urgency;
  } cases[] = {
      {-1, 3, 7, "expired"},     {0, 3, 7, "critical"},    {3, 3, 7, "critical"},  {4, 3, 7, "warning"},
      {7, 3, 7, "warning"},      {8, 3, 7, "approaching"},
      // A warning threshold below the critical one: nothing is a warning.
      {0, 5, 2, "critical"},     {5, 5, 2, "critical"},    {6, 5, 2, "approaching"}, {-30, 5, 2, "expired"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expiry_urgency(c.days, c.critical, c.warning), c.urgency)
        << c.days << " days, thresholds " << c.critical << "/" << c.warning;
  }
}

TEST_F(InventoryReportRowsTest, AnExpiryAlertCarriesItsStockValueAndUrgency) {
  auto row = one(expiry_select("2"), [](const db::Row& r) { return read_expiry_alert_row(r, 3, 7); });
  ASSERT_TRUE(row.ok()) << row.error().text();
  // Comparing the whole text pins the key names, their order and the null `sku`. The cost is an
  // SQL integer 40 here and still comes out as the real number 40.0.
  EXPECT_EQ(json::to_json(*row),
            R"({"stockItemId":"si-1","name":"Paneer","sku":null,"unit":"kg","currentStock":2.5,)"
            R"("costPerUnit":40.0,"stockValue":100.0,"expiryDate":"2026-03-12","daysLeft":2,)"
            R"("urgency":"critical","supplierId":"sup","supplierName":"Dairy Co"})");
}

// A bare date means midnight, while 'now' carries the time of day. At 18:00 today's date gives
// -0.75, which the cast cuts to 0, so stock expiring today is still critical; yesterday's gives
// -1.75, cut to -1 and expired. Rounding down instead would expire today's stock early.
TEST_F(InventoryReportRowsTest, DaysLeftCountsWholeUtcDaysCutTowardZero) {
  // The report's own expression, against today's and yesterday's UTC date.
  const std::string days = "CAST(julianday(e) - julianday('now') AS INTEGER)";
  for (auto [offset, want_days, urgency] :
       {std::tuple{"'+0 days'", 0, "critical"}, std::tuple{"'-1 days'", -1, "expired"}}) {
    // The innermost select names the date `e`, the name the expression uses, so the expiry date
    // and the days left come from one value.
    std::string select = "SELECT * FROM (SELECT 'si-1' AS id, 'Paneer' AS name, NULL AS sku, 'kg' AS unit, 1 AS "
                         "current_stock, 1 AS cost_per_unit, e AS expiry_date, NULL AS supplier_id, NULL AS "
                         "supplier_name, " +
                         days + " AS days_left FROM (SELECT date('now', " + offset + ") AS e))";
    auto row = one(select, [](const db::Row& r) { return read_expiry_alert_row(r, 3, 7); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(row->days_left, want_days) << offset;
    EXPECT_EQ(row->urgency, urgency) << offset;
  }
}

TEST_F(InventoryReportRowsTest, AColumnThatDoesNotReadFailsTheRow) {
  // Each case spoils one column and keeps the rest readable, so the failure can only come from
  // that column. 4294967296 is 2 to the 32nd: cut to 32 bits it would become 0 and pass for a
  // critical item.
  struct Case {
    const char* name;
    std::string select;
  } cases[] = {
      {"no stock figure", expiry_select("2", "NULL")},
      {"a cost as text", expiry_select("2", "1", "'forty'")},
      {"days beyond 32 bits", expiry_select("4294967296")},
  };
  for (const Case& c : cases) {
    auto row = one(c.select, [](const db::Row& r) { return read_expiry_alert_row(r, 3, 7); });
    EXPECT_FALSE(row.ok()) << c.name;
  }
  // The count, the value and the total of 10 are all usable and would give a share of 50, so the
  // NULL reason alone fails the row.
  auto reason = one("SELECT NULL AS reason, 1 AS count, 5 AS total_value",
                    [](const db::Row& r) { return read_wastage_reason_row(r, 10); });
  EXPECT_FALSE(reason.ok());
}

// The share is value / total x 100: 25 of 200 is 12.5 and 25 of 25 is 100. A total of zero or
// below gives 0, which keeps infinity and negative shares out of the report.
TEST_F(InventoryReportRowsTest, AReasonsShareOfTheTotalIsNeverTakenOfNothing) {
  struct Case {
    double total, percentage;
  } cases[] = {{200, 12.5}, {0, 0}, {-5, 0}, {25, 100}};
  for (const Case& c : cases) {
    auto row = one("SELECT 'Spoiled' AS reason, 3 AS count, 25 AS total_value",
                   [&](const db::Row& r) { return read_wastage_reason_row(r, c.total); });
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_DOUBLE_EQ(row->percentage, c.percentage) << c.total;
  }
  auto row = one("SELECT 'Spoiled' AS reason, 3 AS count, 25 AS total_value",
                 [](const db::Row& r) { return read_wastage_reason_row(r, 200); });
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(json::to_json(*row), R"({"reason":"Spoiled","count":3,"totalValue":25.0,"percentage":12.5})");
}

// The flag is compared with 1, not tested for being non-zero, so a 2 reads as no liquor.
TEST_F(InventoryReportRowsTest, AWastageItemIsLiquorOnlyForAFlagOfOne) {
  for (auto [flag, liquor] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"2", false}}) {
    auto row = one(std::string("SELECT 'si-1' AS stock_item_id, 'Rum' AS item_name, 'RM-1' AS sku, 'ml' AS unit, "
                               "60 AS total_quantity, 90.5 AS total_value, 2 AS incident_count, ") +
                       flag + " AS is_liquor",
                   read_wastage_item_row);
    ASSERT_TRUE(row.ok()) << row.error().text();
    EXPECT_EQ(row->is_liquor, liquor) << flag;
    if (liquor) {
      EXPECT_EQ(json::to_json(*row),
                R"({"stockItemId":"si-1","stockItemName":"Rum","sku":"RM-1","unit":"ml",)"
                R"("totalQuantity":60.0,"totalValue":90.5,"incidentCount":2,"isLiquor":true})");
    }
  }
}

// A movement row: `type`, `quantity`, `liquor`, `bottle`, `open_qty` as SQL.
std::string movement_select(const std::string& type, const std::string& quantity, const std::string& liquor,
                            const std::string& bottle, const std::string& open_qty,
                            const std::string& unit_cost = "5") {
  // `type` is quoted here, the other arguments go in as they are. The open millilitres follow
  // `open_qty`: NULL when it is NULL, otherwise 450.0, so the two are present or absent together.
  return "SELECT 'm-1' AS id, 'si-1' AS stock_item_id, 'Rum' AS name, NULL AS sku, 'bottle' AS unit, '" + type +
         "' AS movement_type, " + quantity + " AS quantity, " + unit_cost +
         " AS unit_cost, NULL AS reason, NULL AS notes, 'u1' AS created_by, '2026-03-10 10:00:00' AS created_at, " +
         liquor + " AS is_liquor, " + bottle + " AS bottle_size_ml, " + open_qty + " AS open_qty, " +
         (open_qty == "NULL" ? "NULL" : "450.0") + " AS open_ml";
}

// The sealed count is the quantity less the bottles found open, 12 - 2 = 10, and a NULL open count
// takes nothing off. It is filled only for a liquor flag of 1 and a type of exactly `stock_in`.
// The bottle size depends on the flag alone, so a kitchen item's `'big'` is not read and cannot
// fail the row.
TEST_F(InventoryReportRowsTest, AMovementSplitsALiquorStockInIntoSealedAndOpenBottles) {
  struct Case {
    const char* name;
    std::string select;
    std::optional<double> sealed;
    std::optional<std::int32_t> open_qty;
    std::optional<std::int32_t> bottle;
  } cases[] = {
      {"stock in with bottles found open", movement_select("stock_in", "12", "1", "750", "2"), 10, 2, 750},
      {"stock in without", movement_select("stock_in", "12", "1", "750", "NULL"), 12, std::nullopt, 750},
      {"another type", movement_select("wastage", "12", "1", "750", "NULL"), std::nullopt, std::nullopt, 750},
      {"a type that differs in case", movement_select("Stock_In", "12", "1", "NULL", "NULL"), std::nullopt,
       std::nullopt, std::nullopt},
      {"a kitchen item with a bottle size", movement_select("stock_in", "12", "0", "750", "NULL"), std::nullopt,
       std::nullopt, std::nullopt},
      {"a kitchen item whose bottle size is no integer", movement_select("stock_in", "12", "0", "'big'", "NULL"),
       std::nullopt, std::nullopt, std::nullopt},
      {"a flag of 2", movement_select("stock_in", "12", "2", "750", "NULL"), std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = one(c.select, read_stock_movement_report_row);
    ASSERT_TRUE(row.ok()) << row.error().text();
    // An empty optional equals only another empty one, so "no figure" is told apart from a figure
    // of 0.
    EXPECT_EQ(row->sealed_qty, c.sealed);
    EXPECT_EQ(row->open_qty, c.open_qty);
    EXPECT_EQ(row->bottle_size_ml, c.bottle);
  }
  // A liquor item's bottle size is read, so one that is no integer fails.
  EXPECT_FALSE(one(movement_select("stock_in", "12", "1", "750.5", "NULL"), read_stock_movement_report_row).ok());
}

TEST_F(InventoryReportRowsTest, AMovementIsValuedAtTheCostTheQueryFellBackTo) {
  // The report's query gives the item's cost per unit where the movement has none.
  auto row = one("SELECT * FROM (" + movement_select("stock_out", "3", "0", "NULL", "NULL", "COALESCE(NULL, 80, 0)") +
                     ")",
                 read_stock_movement_report_row);
  ASSERT_TRUE(row.ok()) << row.error().text();
  // The value is 3 x 80 = 240. Bottle fields without a figure stay in the JSON as nulls, so the
  // keys are the same for liquor and kitchen items.
  EXPECT_EQ(json::to_json(*row),
            R"({"id":"m-1","stockItemId":"si-1","stockItemName":"Rum","sku":null,"unit":"bottle",)"
            R"("movementType":"stock_out","quantity":3.0,"unitCost":80.0,"totalValue":240.0,"reason":null,)"
            R"("notes":null,"createdBy":"u1","createdAt":"2026-03-10 10:00:00","isLiquor":false,)"
            R"("bottleSizeMl":null,"sealedQty":null,"openQty":null,"openMl":null})");
}

}  // namespace
}  // namespace tavolyn::wastage
