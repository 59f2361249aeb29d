// The excise register's print and preview through the host, over a bar
// seeded beside the sample stock (whose liquor is put away first).

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

constexpr const char* kDate = R"(,"date":"2026-06-20")";

class ExciseRegisterRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        "UPDATE stock_items SET is_active = 0 WHERE is_liquor = 1;"
        "INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, bottle_size_ml, "
        "is_active, is_liquor) VALUES "
        "('stk-oc', 'Old Cask', 'bottle', 11, 10, 750, 1, 1),"
        "('stk-eg', 'Empty Gin', 'bottle', 0, 0, 750, 1, 1),"
        "('stk-rr', 'Reserve Rum Extra Old Special Edition', 'bottle', 1, 1, 1000, 1, 1);"
        "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, "
        "current_ml, status) VALUES ('ob-1', 'stk-oc', 'loc_bar', 750, '2026-06-19T18:00:00+05:30', 750, 400, 'open');"
        "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
        "('p-1', 'ob-1', 600, 'sale', 0, '2026-06-20T21:00:00+05:30'),"
        "('p-2', 'ob-1', 300, 'sale', 0, '2026-06-22T21:00:00+05:30');"
        "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) VALUES "
        "('m-1', 'stk-oc', 'stock_in', 4, '2026-06-20'),"
        "('m-2', 'stk-oc', 'stock_in', 2, '2026-06-21'),"
        "('m-3', 'stk-rr', 'stock_in', 1, '2026-06-20');"
        "INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, "
        "quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES "
        "('w-1', 'stk-oc', 'loc_bar', 'breakage', 0, 1, 900, 'Dropped', 'approved', 'u', '2026-06-20');");
  }
};

TEST_F(ExciseRegisterRoad, PreviewOfTheDaysRegisterExactly) {
  const auto lines = preview("preview_excise_register", std::string(kDate) + R"(,"paperWidth":"width58mm")");
  const std::string r(32, '-');
  const std::vector<std::string> expected{
      "           Cafe Ruby",
      "  EXCISE DAILY STOCK REGISTER",
      "        Date: 20-06-2026",
      r,
      "SUMMARY",
      "Total Items                    2",
      "Opening Stock            5.050BL",
      "Receipts                 4.000BL",
      "Sales                   -0.600BL",
      "Wastage                 -0.750BL",
      "*** Closing Stock ***    7.700BL",
      r,
      "STOCK DETAILS",
      r,
      // 6.700 closing: 10 sealed and 400 ml now, less the 2 bottles in and
      // plus the 300 ml poured after the day.
      "Old Cask (750ml)",
      "  Opening                5.050BL",
      "  Receipts               3.000BL",
      "  Sales                 -0.600BL",
      "  Wastage               -0.750BL",
      "  Closing                6.700BL",
      r,
      // Only a receipt: no sales or wastage lines; the heading is not cut.
      "Reserve Rum Extra Old Special Edition (1000ml)",
      "  Opening                0.000BL",
      "  Receipts               1.000BL",
      "  Closing                1.000BL",
      r,
  };
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  expect_printed_line(lines, 32);
}

TEST_F(ExciseRegisterRoad, PrintsOnTheBillPrintersPaper) {
  const std::string job = print_to_loopback("print_excise_register", kDate, "width58mm");
  expect_paper(job, 30, {"Reserve Rum Extra Old Special Edition (1000ml)"});
  EXPECT_NE(job.find("Old Cask (750ml)"), std::string::npos);
  EXPECT_EQ(job.find("Empty Gin"), std::string::npos);
  expect_unreachable("print_excise_register", kDate, "Excise register report print failed: ");
}

// The printer is looked for before the register, so it is refused first even
// for a date the register would refuse; a preview needs none.
TEST_F(ExciseRegisterRoad, RefusalsInTheirOrder) {
  expect_frame_refusals("print_excise_register", R"(,"date":"2026-6-20")", "report:export");
  const std::string bad_date = R"("Invalid date format. Use YYYY-MM-DD")";
  for (const char* date : {"2026-6-20", "20260620", "2026/06/20"}) {
    EXPECT_EQ(call("preview_excise_register", std::string(R"(,"date":")") + date + "\""),
              std::make_pair(400u, bad_date))
        << date;
  }
  EXPECT_EQ(call("preview_excise_register", R"(,"date":"2026-6-20")", token_),
            std::make_pair(400u, std::string(R"("Permission denied: report:export permission required")")));
  EXPECT_TRUE(has(preview("preview_excise_register", kDate), "Old Cask (750ml)"));
  // Ten bytes with two hyphens pass the check and match nothing recorded.
  const auto odd = preview("preview_excise_register", R"(,"date":"20-26-0620")");
  ASSERT_GT(odd.size(), 2u);
  EXPECT_NE(odd[2].find("Date: 20-26-0620"), std::string::npos);
}

TEST_F(ExciseRegisterRoad, OnlyNarrowPaperGivesNarrowLines) {
  struct Case {
    const char* rest;
    std::size_t width;
  };
  for (const auto& c : std::vector<Case>{{R"(,"paperWidth":"width58mm")", 32},
                                         {R"(,"paperWidth":"width80mm")", 48},
                                         {R"(,"paperWidth":"58mm")", 48},
                                         {R"(,"paperWidth":"")", 48},
                                         {R"(,"paperWidth":null)", 48},
                                         {"", 48}}) {
    const auto lines = preview("preview_excise_register", kDate + std::string(c.rest));
    EXPECT_TRUE(has(lines, std::string(c.width, '-'))) << c.rest;
    expect_printed_line(lines, c.width);
  }
}

TEST_F(ExciseRegisterRoad, ABarWithNothingToShowIsStillLaidOut) {
  exec("UPDATE stock_items SET is_active = 0 WHERE is_liquor = 1");
  const auto lines = preview("preview_excise_register", kDate);
  EXPECT_TRUE(has(lines, "Total Items                                    0"));
  EXPECT_TRUE(has(lines, "*** Closing Stock ***                    0.000BL"));
  EXPECT_FALSE(has(lines, "STOCK DETAILS"));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Wastage", 0) == 0; }));
  expect_paper(print_to_loopback("print_excise_register", kDate, ""), 46);
}

}  // namespace
}  // namespace tavolyn::print_commands
