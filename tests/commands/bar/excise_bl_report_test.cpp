// The excise BL report over a range of dates, and what the bar's own
// writes leave on both excise reports, through the command table.

#include <gtest/gtest.h>

#include <algorithm>

#include "bar_fixture.hpp"
#include "models/bar/excise.hpp"
#include "models/inventory/counts.hpp"

namespace tavolyn::testing {
namespace {

class ExciseBlReportTest : public BarTest {
 protected:
  void SetUp() override {
    BarTest::SetUp();
    exec("UPDATE stock_items SET is_active = 0");  // only the items each test seeds
  }
  void receipt(const std::string& id, double bottles, const std::string& date) {
    exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) VALUES ('" + id +
         "', 'stk-w', 'stock_in', " + std::to_string(bottles) + ", '" + date + "')");
  }
  void pour(const std::string& id, const std::string& bottle, double ml, const std::string& at) {
    exec("INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
         "('" + id + "', '" + bottle + "', " + std::to_string(ml) + ", 'sale', 0, '" + at + "')");
  }
  void wastage(const std::string& id, const std::string& type, double ml, double bottles, const std::string& date) {
    exec("INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, "
         "quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES ('" + id +
         "', 'stk-w', 'loc_bar', '" + type + "', " + std::to_string(ml) + ", " + std::to_string(bottles) +
         ", 0, '', 'approved', 'u', '" + date + "')");
  }
  models::ExciseBlReport report(const std::string& from, const std::string& to) {
    return parsed<models::ExciseBlReport>(
        ok("get_excise_bl_report", R"("startDate":")" + from + R"(","endDate":")" + to + "\""));
  }
};

// 10 sealed and 400 ml open now; after the range 2 bottles in, 300 ml poured,
// 1 bottle and 50 ml wasted; within it 4 bottles in, 600 ml poured, 1 bottle
// and 90 ml wasted (a tasting counts here, unlike on the register's day).
TEST_F(ExciseBlReportTest, WorkedExampleInBulkAndProofLitres) {
  liquor("stk-w", "Old Cask", "750", 10);
  exec("UPDATE stock_items SET alcohol_percentage = 42.8 WHERE id = 'stk-w'");
  open_bottle("ob-1", "stk-w", 250, "2025-03-01T10:00:00+05:30");
  open_bottle("ob-2", "stk-w", 150, "2025-03-01T10:00:00+05:30");
  receipt("m-after", 2, "2025-03-13");
  pour("p-after", "ob-1", 300, "2025-03-13T20:00:00+05:30");
  wastage("w-after", "breakage", 50, 1, "2025-03-14");
  receipt("m-in-1", 3, "2025-03-10");
  receipt("m-in-2", 1, "2025-03-12");
  pour("p-in-1", "ob-1", 400, "2025-03-10T19:00:00+05:30");
  pour("p-in-2", "ob-2", 200, "2025-03-12T23:30:00+05:30");
  wastage("w-in-1", "breakage", 0, 1, "2025-03-11");
  wastage("w-in-2", "tasting", 90, 0, "2025-03-12");

  const auto r = report("2025-03-10", "2025-03-12");
  ASSERT_EQ(r.items.size(), 1u);
  const auto& row = r.items[0];
  const std::vector<std::pair<const char*, std::pair<double, double>>> figures{
      {"opening bottles", {row.opening_bottles, 7.92}}, {"opening BL", {row.opening_bl, 5.94}},
      {"receipt bottles", {row.receipt_bottles, 4}},    {"receipt BL", {row.receipt_bl, 3.0}},
      {"sales bottles", {row.sales_bottles, 0}},        {"sales peg ml", {row.sales_peg_ml, 600}},
      {"sales BL", {row.sales_total_bl, 0.6}},          {"wastage bottles", {row.wastage_bottles, 1.12}},
      {"wastage BL", {row.wastage_bl, 0.84}},           {"closing bottles", {row.closing_bottles, 10}},
      {"closing BL", {row.closing_bl, 7.5}},
  };
  for (const auto& [name, got_want] : figures) EXPECT_NEAR(got_want.first, got_want.second, 1e-9) << name;
  ASSERT_TRUE(row.opening_lpl && row.closing_lpl);
  EXPECT_NEAR(*row.opening_lpl, 4.4524, 5e-5);
  EXPECT_NEAR(*row.closing_lpl, 5.6217, 5e-5);
  EXPECT_EQ(r.group_by, "brand");
  EXPECT_EQ(r.summary.total_items, 1);
  EXPECT_NEAR(r.summary.total_opening_bl, 5.94, 1e-9);
  EXPECT_NEAR(r.summary.total_sales_bl, 0.6, 1e-9);

  // Without an alcohol percentage there are no proof litres.
  exec("UPDATE stock_items SET alcohol_percentage = NULL WHERE id = 'stk-w'");
  const std::string wire = ok("get_excise_bl_report", R"("startDate":"2025-03-10","endDate":"2025-03-12")");
  EXPECT_NE(wire.find(R"("alcoholPercentage":null,"openingLpl":null,"closingLpl":null)"), std::string::npos) << wire;
}

// 9 sealed and 290 ml open now (7,040 ml); 750 ml poured on the 11th. The
// stock at the end of the 10th is 7,790 ml. A range given backwards, from
// the 12th to the 10th, would leave the 11th out of the walk back: it is
// refused, and the same days in order give the stock as it was.
TEST_F(ExciseBlReportTest, ARangeGivenBackwardsIsRefused) {
  liquor("stk-w", "Old Cask", "750", 9);
  open_bottle("ob-1", "stk-w", 290, "2025-03-01T10:00:00+05:30");
  pour("p-1", "ob-1", 450, "2025-03-11T20:00:00+05:30");
  pour("p-2", "ob-1", 300, "2025-03-11T21:00:00+05:30");
  EXPECT_EQ(call("get_excise_bl_report", R"("startDate":"2025-03-12","endDate":"2025-03-10")").json,
            R"("Start date must not be after end date")");
  EXPECT_EQ(call("get_excise_bl_report", R"("startDate":"2025-03-12","endDate":"2025-03-10")", "no-such-token").json,
            R"("Start date must not be after end date")");
  const auto tenth = report("2025-03-10", "2025-03-10");
  EXPECT_NEAR(tenth.items[0].closing_bl, 7.79, 1e-9);
  EXPECT_NEAR(tenth.items[0].opening_bl, 7.79, 1e-9);
  const auto through = report("2025-03-10", "2025-03-12");
  EXPECT_NEAR(through.items[0].opening_bl, 7.79, 1e-9);
  EXPECT_NEAR(through.items[0].sales_peg_ml, 750, 1e-9);
  EXPECT_NEAR(through.items[0].closing_bl, 7.04, 1e-9);
}

// 12 sealed bottles at the open; today's count finds 11. The bottle is short
// today: both reports open today with 12 and close with 11, and yesterday
// closes with 12.
TEST_F(ExciseBlReportTest, ACountShortageBelongsToItsDay) {
  liquor("stk-w", "Old Cask", "750", 12);
  const auto count = parsed<models::PhysicalCount>(ok("start_physical_count", R"("input":{"locationId":"loc_bar"})"));
  ok("record_physical_count_item", R"("input":{"physicalCountId":")" + count.id +
                                       R"(","stockItemId":"stk-w","countType":"sealed","sealedCount":11})");
  auto done = call("complete_physical_count", R"("countId":")" + count.id + R"(","managerPin":"1234")");
  ASSERT_TRUE(done.ok) << done.json;
  EXPECT_EQ(counts("stk-w"), (Counts{11, 11, 0, 11}));

  const std::string today = text("SELECT business_date FROM stock_movements WHERE reference_type = 'physical_count'");
  const std::string yesterday = text("SELECT date('" + today + "', '-1 day')");
  auto reg = parsed<models::ExciseStockRegister>(ok("get_excise_daily_stock_register", R"("date":")" + today + "\""));
  ASSERT_EQ(reg.items.size(), 1u);
  EXPECT_DOUBLE_EQ(reg.items[0].opening_sealed_bottles, 12);
  EXPECT_DOUBLE_EQ(reg.items[0].closing_sealed_bottles, 11);
  EXPECT_DOUBLE_EQ(reg.items[0].receipt_ml, 0);
  auto before = parsed<models::ExciseStockRegister>(ok("get_excise_daily_stock_register", R"("date":")" + yesterday + "\""));
  EXPECT_DOUBLE_EQ(before.items[0].closing_sealed_bottles, 12);
  EXPECT_DOUBLE_EQ(before.items[0].opening_sealed_bottles, 12);

  const auto bl = report(today, today);
  EXPECT_DOUBLE_EQ(bl.items[0].opening_bottles, 12);
  EXPECT_DOUBLE_EQ(bl.items[0].closing_bottles, 11);
  EXPECT_DOUBLE_EQ(report(yesterday, yesterday).items[0].closing_bottles, 12);
}

TEST_F(ExciseBlReportTest, DatesAreCheckedBeforeTheSession) {
  EXPECT_EQ(call("get_excise_bl_report", R"("startDate":"2025-3-1","endDate":"2025-03-31")", "no-such-token").json,
            R"("Invalid date format. Use YYYY-MM-DD")");
  EXPECT_EQ(call("get_excise_bl_report", R"("startDate":"2025-03-01","endDate":"2025/03/31")").json,
            R"("Invalid date format. Use YYYY-MM-DD")");
  EXPECT_EQ(call("get_excise_bl_report", R"("startDate":"2025-03-01","endDate":"2025-03-31")", "no-such-token").json,
            R"("Invalid or expired session")");
  EXPECT_EQ(
      call("get_excise_bl_report", R"("startDate":"2025-03-01","endDate":"2025-03-31")", session_for(kWaiterId)).json,
      R"("Permission denied: report:inventory permission required")");
}

// Nothing books 'sale' movements or receipt numbers: pours are the sales,
// and the bottles opened for them sell no whole bottle.
TEST_F(ExciseBlReportTest, PoursAreTheSalesAndReceiptsCarryNoNumbers) {
  liquor("stk-w", "Whisky", "750", 3);
  drink("m-w", "Whisky");
  recipe("r-w", "m-w", {{"stk-w", 500}});
  bar_kot("k-1", {{"oi-1", "m-w", 2}});
  ok("deduct_bar_consumption", R"("kotId":"k-1")");
  terminal("T1", "primary");  // stock is received on the primary
  ok("record_stock_in", R"("input":{"stockItemId":"stk-w","quantity":2,"locationId":"loc_bar","reason":"bought","idempotencyKey":"in-1"})");
  const std::string mine = "SELECT COUNT(*) FROM stock_movements WHERE stock_item_id = 'stk-w' AND ";
  EXPECT_EQ(count(mine + "movement_type = 'bottle_open'"), 2);
  EXPECT_EQ(count(mine + "movement_type = 'sale'"), 0);
  EXPECT_EQ(count(mine + "(permit_number IS NOT NULL OR invoice_number IS NOT NULL)"), 0);

  const std::string received = text("SELECT business_date FROM stock_movements WHERE movement_type = 'stock_in' AND stock_item_id = 'stk-w'");
  const std::string poured = text("SELECT date(created_at) FROM bottle_pours LIMIT 1");
  for (const auto& date : {received, poured}) {
    auto reg = parsed<models::ExciseStockRegister>(ok("get_excise_daily_stock_register", R"("date":")" + date + "\""));
    ASSERT_EQ(reg.items.size(), 1u);
    EXPECT_DOUBLE_EQ(reg.items[0].sales_bottle_count, 0) << date;
    EXPECT_TRUE(reg.items[0].permit_numbers.empty()) << date;
    EXPECT_TRUE(reg.items[0].invoice_numbers.empty()) << date;
  }
  auto reg = parsed<models::ExciseStockRegister>(ok("get_excise_daily_stock_register", R"("date":")" + poured + "\""));
  EXPECT_DOUBLE_EQ(reg.items[0].sales_peg_ml, 1000);
  const auto bl = report(std::min(received, poured), std::max(received, poured));
  EXPECT_DOUBLE_EQ(bl.items[0].sales_bottles, 0);
  EXPECT_DOUBLE_EQ(bl.items[0].sales_peg_ml, 1000);
}

// The register keeps its sale pours per item and day: a pour that comes in
// by full sync, or that data retention removes, moves them as well.
TEST_F(ExciseBlReportTest, DayTotalsFollowEveryPourWrittenOrRemoved) {
  liquor("stk-w", "Whisky", "750", 1);
  open_bottle("ob-1", "stk-w", 700, "2025-03-01T10:00:00+05:30");
  pour("p-1", "ob-1", 60, "2025-03-10T19:00:00+05:30");
  pour("p-2", "ob-1", 30, "2025-03-10T20:00:00+05:30");
  pour("p-3", "ob-1", 45, "2025-03-10T22:00:00+05:30");
  exec("INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
       "('p-other', 'ob-1', 500, 'tasting', 0, '2025-03-10T19:00:00+05:30')");
  EXPECT_DOUBLE_EQ(number("SELECT quantity_ml FROM bar_pour_day_totals WHERE stock_item_id = 'stk-w' AND day = "
                          "'2025-03-10'"),
                   90 + 45);
  exec("DELETE FROM bottle_pours WHERE id = 'p-2'");
  EXPECT_DOUBLE_EQ(report("2025-03-10", "2025-03-10").items[0].sales_peg_ml, 105);
}

}  // namespace
}  // namespace tavolyn::testing
