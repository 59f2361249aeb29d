// The excise daily stock register: the walk back from the current stock
// over a seeded bar, and its command through the command table.

#include <gtest/gtest.h>

#include <cmath>

#include "../day_end/day_end_reports_fixture.hpp"
#include "commands/bar/excise_register.hpp"
#include "json/json.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::bar {
namespace {

constexpr const char* kDay = "2025-03-10";

class ExciseRegisterTest : public testing::DayEndReportsTest {
 protected:
  void SetUp() override {
    DayEndReportsTest::SetUp();
    // Only the items each test seeds are on the register.
    exec("UPDATE stock_items SET is_active = 0");
  }

  void item(const std::string& id, const std::string& name, const std::string& size, double sealed,
            const std::string& alcohol = "NULL", int liquor = 1, int active = 1) {
    exec("INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, bottle_size_ml, "
         "alcohol_percentage, storage_location, is_liquor, is_active) VALUES ('" + id + "', '" + name +
         "', 'bottle', " + std::to_string(sealed) + ", " + std::to_string(sealed) + ", " + size + ", " + alcohol +
         ", 'Whisky', " + std::to_string(liquor) + ", " + std::to_string(active) + ")");
  }
  void bottle(const std::string& id, const std::string& item_id, double ml, const std::string& status = "open") {
    exec("INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, "
         "current_ml, status) VALUES ('" + id + "', '" + item_id + "', 'loc_bar', 750, '2025-03-01T10:00:00+05:30', "
         "750, " + std::to_string(ml) + ", '" + status + "')");
  }
  void pour(const std::string& id, const std::string& bottle_id, double ml, const std::string& at,
            const std::string& type = "sale") {
    exec("INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) "
         "VALUES ('" + id + "', '" + bottle_id + "', " + std::to_string(ml) + ", '" + type + "', 0, '" + at + "')");
  }
  void movement(const std::string& id, const std::string& item_id, const std::string& type, double qty,
                const std::string& date, const std::string& permit = "NULL", const std::string& invoice = "NULL") {
    exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, permit_number, "
         "invoice_number) VALUES ('" + id + "', '" + item_id + "', '" + type + "', " + std::to_string(qty) +
         ", '" + date + "', " + permit + ", " + invoice + ")");
  }
  void wastage(const std::string& id, const std::string& item_id, const std::string& type, double ml,
               double bottles, const std::string& date, const std::string& status = "approved") {
    exec("INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, "
         "quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES ('" + id + "', '" +
         item_id + "', 'loc_bar', '" + type + "', " + std::to_string(ml) + ", " + std::to_string(bottles) +
         ", 0, 'r', '" + status + "', 'u', '" + date + "')");
  }

  // 10 sealed and 400 ml open now. After the day: 2 bottles in, 300 ml
  // poured, 1 bottle and 50 ml wasted. On it: 4 bottles in, 600 ml poured,
  // a broken bottle, 30 ml spilt, 60 ml poured free.
  void seed_worked_example() {
    item("stk-w", "Old Cask", "750", 10, "42.8");
    bottle("ob-1", "stk-w", 250);
    bottle("ob-2", "stk-w", 150);
    movement("m-after", "stk-w", "stock_in", 2, "2025-03-11");
    pour("p-after", "ob-1", 300, "2025-03-12T20:00:00+05:30");
    wastage("w-after", "stk-w", "breakage", 50, 1, "2025-03-13");
    movement("m-day-1", "stk-w", "stock_in", 3, kDay);
    movement("m-day-2", "stk-w", "stock_in", 1, kDay);
    pour("p-day-1", "ob-1", 400, "2025-03-10T19:00:00+05:30");
    pour("p-day-2", "ob-2", 200, "2025-03-10T23:30:00+05:30");
    wastage("w-break", "stk-w", "breakage", 0, 1, kDay);
    wastage("w-spill", "stk-w", "spillage", 30, 0, kDay);
    wastage("w-comp", "stk-w", "comp", 60, 0, kDay);
  }

  models::ExciseStockRegister reg(const std::string& date = kDay,
                                  const std::optional<std::string>& group_by = std::nullopt) {
    models::ExciseStockRegister out;
    with_conn([&](db::Connection& c) {
      auto r = excise_register_rows(c, date, group_by);
      ASSERT_TRUE(r.ok()) << r.error();
      out = std::move(*r);
    });
    return out;
  }
};

TEST_F(ExciseRegisterTest, WorkedExampleWalksBackFromTheCurrentStock) {
  seed_worked_example();
  const auto r = reg();
  ASSERT_EQ(r.items.size(), 1u);
  const auto& row = r.items[0];
  EXPECT_EQ(row.brand_name, "Old Cask");
  EXPECT_EQ(row.category_name, "Whisky");
  EXPECT_EQ(row.size_ml, 750);
  EXPECT_EQ(row.alcohol_percentage, 42.8);
  const std::vector<std::pair<const char*, std::pair<double, double>>> figures{
      {"closing total ml", {row.closing_total_ml, 7500}},
      {"closing sealed", {row.closing_sealed_bottles, 10}},
      {"closing open ml", {row.closing_open_bottles_ml, 0}},
      {"closing BL", {row.closing_bl, 7.5}},
      {"receipt bottles", {row.receipt_bottles, 4}},
      {"receipt ml", {row.receipt_ml, 3000}},
      {"receipt BL", {row.receipt_bl, 3.0}},
      {"sales peg ml", {row.sales_peg_ml, 600}},
      {"sales bottles", {row.sales_bottle_count, 0}},
      {"sales total ml", {row.sales_total_ml, 600}},
      {"sales BL", {row.sales_bl, 0.6}},
      {"breakage bottles", {row.breakage_bottles, 1}},
      {"breakage ml", {row.breakage_ml, 750}},
      {"spillage ml", {row.spillage_ml, 30}},
      {"comp ml", {row.comp_ml, 60}},
      {"wastage total ml", {row.wastage_total_ml, 840}},
      {"wastage BL", {row.wastage_bl, 0.84}},
      {"opening total ml", {row.opening_total_ml, 5940}},
      {"opening sealed", {row.opening_sealed_bottles, 7}},
      {"opening open ml", {row.opening_open_bottles_ml, 690}},
      {"opening BL", {row.opening_bl, 5.94}},
  };
  for (const auto& [name, got_want] : figures) EXPECT_DOUBLE_EQ(got_want.first, got_want.second) << name;
  EXPECT_EQ(r.group_by, "brand");
  EXPECT_EQ(r.summary.total_items, 1);
  EXPECT_DOUBLE_EQ(r.summary.total_closing_bl, 7.5);
  EXPECT_DOUBLE_EQ(r.summary.total_wastage_bl, 0.84);
}

// Records of other kinds beside the example leave every figure as it was.
TEST_F(ExciseRegisterTest, OnlyReceiptsSalePoursAndApprovedWastageCount) {
  seed_worked_example();
  const std::string before = json::to_json(reg());
  movement("m-out", "stk-w", "stock_out", -3, "2025-03-11");
  movement("m-adj", "stk-w", "adjustment", 2, kDay);
  movement("m-open", "stk-w", "bottle_open", -1, kDay);
  pour("p-waste", "ob-1", 90, "2025-03-10T12:00:00+05:30", "wastage");
  pour("p-before", "ob-1", 90, "2025-03-09T12:00:00+05:30");
  wastage("w-pending", "stk-w", "spillage", 40, 0, kDay, "pending");
  wastage("w-rejected", "stk-w", "breakage", 0, 2, "2025-03-12", "rejected");
  movement("m-before", "stk-w", "stock_in", 5, "2025-03-09");
  bottle("ob-empty", "stk-w", 700, "empty");
  item("stk-retired", "Retired Rum", "750", 4, "NULL", 1, 0);
  item("stk-soda", "Soda", "750", 4, "NULL", 0, 1);
  EXPECT_EQ(json::to_json(reg()), before);
}

TEST_F(ExciseRegisterTest, CommandRefusesBadDatesAfterTheSession) {
  seed_worked_example();
  struct Case {
    const char* date;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"2024-1-1", false},
                                         {"2024/01/01", false},
                                         {"20240101", false},
                                         {"2024-01-011", false},
                                         {"2024--01-01", false},
                                         {"2024-02-31", true},
                                         {"abcd-ef-gh", true},
                                         {"2025-03-10", true}}) {
    const auto r = call("get_excise_daily_stock_register", std::string(R"("date":")") + c.date + "\"");
    EXPECT_EQ(r.ok, c.accepted) << c.date << ": " << r.json;
    if (!c.accepted) {
      EXPECT_EQ(r.json, R"("Invalid date format. Use YYYY-MM-DD")") << c.date;
    }
  }
  // The session is looked at before the date; then the permission.
  EXPECT_EQ(call("get_excise_daily_stock_register", R"("date":"bad")", "no-such-token").json,
            R"("Invalid or expired session")");
  EXPECT_EQ(call("get_excise_daily_stock_register", R"("date":"bad")", session_for(testing::kWaiterId)).json,
            R"("Permission denied: report:inventory permission required")");
}

TEST_F(ExciseRegisterTest, CommandAnswersTheRegisterInItsWireForm) {
  item("stk-g", "Gin", "NULL", 2, "40");
  movement("m-1", "stk-g", "stock_in", 1, kDay, "'PRM-7'", "'INV-1'");
  const auto r = call("get_excise_daily_stock_register", R"("date":"2025-03-10","groupBy":"category")");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json,
            R"({"date":"2025-03-10","items":[{"stockItemId":"stk-g","brandName":"Gin","categoryName":"Whisky",)"
            R"("sizeMl":750,"alcoholPercentage":40.0,"openingSealedBottles":1.0,"openingOpenBottlesMl":0.0,)"
            R"("openingTotalMl":750.0,"openingBl":0.75,"receiptBottles":1.0,"receiptMl":750.0,"receiptBl":0.75,)"
            R"("permitNumbers":["PRM-7"],"invoiceNumbers":["INV-1"],"salesBottleCount":0.0,"salesBottleMl":0.0,)"
            R"("salesPegMl":0.0,"salesTotalMl":0.0,"salesBl":0.0,"breakageBottles":0.0,"breakageMl":0.0,)"
            R"("spillageMl":0.0,"compMl":0.0,"wastageTotalMl":0.0,"wastageBl":0.0,"closingSealedBottles":2.0,)"
            R"("closingOpenBottlesMl":0.0,"closingTotalMl":1500.0,"closingBl":1.5,"remarks":null}],)"
            R"("summary":{"totalItems":1,"totalOpeningBl":0.75,"totalReceiptBl":0.75,"totalSalesBl":0.0,)"
            R"("totalWastageBl":0.0,"totalClosingBl":1.5},"groupBy":"category"})");
}

TEST_F(ExciseRegisterTest, EmptyBarAndQuietItems) {
  auto none = reg();
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(json::to_json(none.summary), json::to_json(models::ExciseBlTotals{}));

  // No activity on or after the day: opening and closing are today's stock,
  // split into whole bottles and the rest.
  item("stk-b", "Brandy", "750", 2);
  bottle("ob-b", "stk-b", 500);
  const auto r = reg("2030-01-01");
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_DOUBLE_EQ(r.items[0].closing_total_ml, 2000);
  EXPECT_DOUBLE_EQ(r.items[0].closing_sealed_bottles, 2);
  EXPECT_DOUBLE_EQ(r.items[0].closing_open_bottles_ml, 500);
  EXPECT_DOUBLE_EQ(r.items[0].opening_total_ml, 2000);
  EXPECT_DOUBLE_EQ(r.items[0].opening_sealed_bottles, 2);
  EXPECT_DOUBLE_EQ(r.items[0].opening_open_bottles_ml, 500);
}

TEST_F(ExciseRegisterTest, ItemsByNameWithTotalsOverAll) {
  item("stk-1", "Vodka", "1000", 1);
  item("stk-2", "Arrack", "500", 3);
  item("stk-3", "Malt", "NULL", 0);
  const auto r = reg(kDay, "category");
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_EQ(r.items[0].brand_name, "Arrack");
  EXPECT_EQ(r.items[1].brand_name, "Malt");
  EXPECT_EQ(r.items[1].size_ml, 750);
  EXPECT_EQ(r.items[2].brand_name, "Vodka");
  EXPECT_EQ(r.group_by, "category");
  EXPECT_EQ(r.summary.total_items, 3);
  EXPECT_DOUBLE_EQ(r.summary.total_closing_bl, 1.5 + 0 + 1.0);
  EXPECT_DOUBLE_EQ(r.summary.total_opening_bl, 2.5);
}

// More booked in after the day than the stock now can explain.
TEST_F(ExciseRegisterTest, BackCalculationIsClampedAtZero) {
  item("stk-c", "Cognac", "750", 1);
  movement("m-late", "stk-c", "stock_in", 5, "2025-03-12");
  movement("m-day", "stk-c", "stock_in", 2, kDay);
  const auto row = reg().items.at(0);
  EXPECT_DOUBLE_EQ(row.closing_total_ml, 0);
  EXPECT_DOUBLE_EQ(row.closing_sealed_bottles, 0);
  EXPECT_DOUBLE_EQ(row.opening_total_ml, 0);
  EXPECT_DOUBLE_EQ(row.receipt_bottles, 2);
  // From the balance, so it shows the clamp rather than the 1500 ml booked.
  EXPECT_DOUBLE_EQ(row.receipt_ml, 0);
}

TEST_F(ExciseRegisterTest, ABottleSizeThatCannotDivideCountsAs750) {
  item("stk-z", "Zero Size", "0", 2);
  const auto row = reg().items.at(0);
  EXPECT_EQ(row.size_ml, 750);
  EXPECT_DOUBLE_EQ(row.closing_total_ml, 1500);
  EXPECT_TRUE(std::isfinite(row.opening_sealed_bottles));
}

// A pour counts on the local date of its stamp, the date the register is
// asked for, in a zone east of UTC (after midnight, before 05:30, the UTC
// date is still the day before) and one west of it (every evening the UTC
// date is already the next day). Each pour is stamped as a bar in that zone
// stamps it; one without an offset is local wall time already.
TEST_F(ExciseRegisterTest, APourCountsOnTheLocalDateOfItsStamp) {
  runtime_.reset();  // no command thread runs while the zone changes; the register is read directly
  struct Case {
    const char* zone;
    const char* night;  // the 11th, before the UTC date has turned
    const char* next;   // the 11th too
    const char* day;    // the 10th, when the UTC date is already the 11th
  };
  for (const Case& c : {Case{"Asia/Kolkata", "2025-03-11T02:00:00+05:30", "2025-03-11 12:00:00",
                             "2025-03-10T20:00:00+05:30"},
                        Case{"Pacific/Honolulu", "2025-03-11T01:00:00-10:00", "2025-03-11 12:00:00",
                             "2025-03-10T20:00:00-10:00"}}) {
    SCOPED_TRACE(c.zone);
    const testing::ZoneFor zone(c.zone);
    exec("DELETE FROM bottle_pours; DELETE FROM bar_pour_day_totals; DELETE FROM open_bottles; "
         "DELETE FROM stock_items WHERE id IN ('stk-p', 'stk-q')");
    item("stk-p", "Pour Test", "750", 1);
    bottle("ob-p", "stk-p", 600);
    pour("p-night", "ob-p", 60, c.night);
    pour("p-next", "ob-p", 30, c.next);
    // Another item's pours are its own.
    item("stk-q", "Quinta", "750", 0);
    bottle("ob-q", "stk-q", 100);
    pour("p-q", "ob-q", 45, c.day);
    const auto r = reg();
    ASSERT_EQ(r.items.size(), 2u);
    const auto& row = r.items[0];
    EXPECT_DOUBLE_EQ(row.sales_peg_ml, 0);
    // Both of the next day's pours are walked back: closing = 750 + 600 + 90.
    EXPECT_DOUBLE_EQ(row.closing_total_ml, 1440);
    EXPECT_DOUBLE_EQ(reg("2025-03-11").items[0].sales_peg_ml, 90);
    EXPECT_DOUBLE_EQ(r.items[1].sales_peg_ml, 45);
    EXPECT_DOUBLE_EQ(r.items[1].opening_total_ml, 145);
  }
}

TEST_F(ExciseRegisterTest, PermitAndInvoiceNumbersOfTheDaysReceiptsOnce) {
  item("stk-n", "Numbers", "750", 9);
  movement("m-1", "stk-n", "stock_in", 1, kDay, "'P-1'", "'I-1'");
  movement("m-2", "stk-n", "stock_in", 1, kDay, "'P-1'", "'I-2'");
  movement("m-3", "stk-n", "stock_in", 1, kDay);
  movement("m-4", "stk-n", "stock_in", 1, "2025-03-11", "'P-9'", "'I-9'");
  movement("m-5", "stk-n", "adjustment", 1, kDay, "'P-adj'", "'I-adj'");
  const auto row = reg().items.at(0);
  EXPECT_EQ(row.permit_numbers, std::vector<std::string>{"P-1"});
  auto invoices = row.invoice_numbers;
  std::sort(invoices.begin(), invoices.end());
  EXPECT_EQ(invoices, (std::vector<std::string>{"I-1", "I-2"}));
  EXPECT_DOUBLE_EQ(row.receipt_bottles, 3);
}

// A number the register cannot read as text is left out alone: the same
// receipt's other number, and the receipts after it, still appear.
TEST_F(ExciseRegisterTest, AnUnreadableNumberLeavesOutOnlyItself) {
  item("stk-b", "Blob", "750", 9);
  movement("m-1", "stk-b", "stock_in", 1, kDay, "X'50'", "'I-1'");
  movement("m-2", "stk-b", "stock_in", 1, kDay, "'P-2'", "X'49'");
  movement("m-3", "stk-b", "stock_in", 1, kDay, "'P-3'", "'I-3'");
  const auto row = reg().items.at(0);
  auto permits = row.permit_numbers;
  auto invoices = row.invoice_numbers;
  std::sort(permits.begin(), permits.end());
  std::sort(invoices.begin(), invoices.end());
  EXPECT_EQ(permits, (std::vector<std::string>{"P-2", "P-3"}));
  EXPECT_EQ(invoices, (std::vector<std::string>{"I-1", "I-3"}));
}

// Approved tasting lowers today's stock but has no column of the day, so the
// day opens lower by the same amount; pending wastage counts once approved.
TEST_F(ExciseRegisterTest, WastageOfTheDayOutsideItsColumnsAndItsApproval) {
  item("stk-t", "Tasting", "750", 4);
  wastage("w-taste", "stk-t", "tasting", 50, 0, kDay);
  wastage("w-spill", "stk-t", "spillage", 30, 0, kDay, "pending");
  auto row = reg().items.at(0);
  EXPECT_DOUBLE_EQ(row.closing_total_ml, 3000);
  EXPECT_DOUBLE_EQ(row.wastage_total_ml, 0);
  EXPECT_DOUBLE_EQ(row.opening_total_ml, 3000);
  // Stock now as it stands after the approval of the spillage.
  exec("UPDATE bar_wastage_records SET status = 'approved' WHERE id = 'w-spill'");
  row = reg().items.at(0);
  EXPECT_DOUBLE_EQ(row.spillage_ml, 30);
  EXPECT_DOUBLE_EQ(row.opening_total_ml, 3030);
  // Seen from the day before, both are after it and walked back.
  EXPECT_DOUBLE_EQ(reg("2025-03-09").items.at(0).closing_total_ml, 3080);
}

}  // namespace
}  // namespace tavolyn::bar
