// The stock reports on paper and on screen: the stock overview, the wastage
// report, the liquor and excise registers and the bar sync history.

#include <cmath>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"
#include "printing/report/report_fixtures.hpp"

namespace tavolyn::printing::report {
namespace {

using fixtures::kAt;
using testing::render;
using testing::split_lines;
using testing::ZoneFor;

TEST(StockFigures, ShortestAndFixedForms) {
  struct Case {
    double value;
    std::string plain, three;
  } cases[] = {
      {12.0, "12", "12.000"},   {0.35, "0.35", "0.350"},         {2.5, "2.5", "2.500"},
      {-4.0, "-4", "-4.000"},   {1e16, "10000000000000000", "10000000000000000.000"},
      {0.0001, "0.0001", "0.000"}, {-0.0, "0", "0.000"},        {-0.0004, "-0.0004", "0.000"},
      {0.75, "0.75", "0.750"},  {987.5, "987.5", "987.500"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_number(c.value), c.plain) << c.value;
    EXPECT_EQ(fixed_number(c.value, 3), c.three) << c.value;
  }
}

TEST(StockOverviewLayout, BothListsOnWidePaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_stock_overview_print(fixtures::stock_overview(), 1, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}STOCK OVERVIEW
All Items
{A0}{B1}----------------------------------------------
{B0}{B1}SUMMARY
{B0}Total Items                                  4
Low Stock                                    2
Total Value                         Rs.9692.00
{B1}----------------------------------------------
{B0}{B1}NON-LIQUOR ITEMS (2)
{B0}Basmati Rice                        Rs.1200.00
  Stock: 12 / min 5 kg
  Supplier: Agro Foods
Oil                                   Rs.42.00
  Stock: 0.35 / min 2 l
  [LOW]
{B1}----------------------------------------------
{B0}{B1}LIQUOR ITEMS (2)
{B0}Royal Stag Whisky 750ml             Rs.8000.00
  Sealed: 10, Open: 2 (450ml)
  Bottle: 750ml
Bira White 330ml                     Rs.450.00
  Sealed: 5, Open: 0 (0ml)
  [LOW]
{B1}----------------------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(StockOverviewLayout, PreviewCutsNamesToTheRoomLeftByTheValue) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_stock_overview_preview(fixtures::stock_overview(), 32, kAt), R"x(           Cafe Ruby
         STOCK OVERVIEW
           All Items
--------------------------------
SUMMARY
Total Items                    4
Low Stock                      2
Total Value           Rs.9692.00
--------------------------------
NON-LIQUOR ITEMS (2)
Basmati Rice          Rs.1200.00
  Stock: 12 / min 5 kg
  Supplier: Agro Foods
Oil                     Rs.42.00
  Stock: 0.35 / min 2 l
  [LOW]
--------------------------------
LIQUOR ITEMS (2)
Royal Stag Whisky 750 Rs.8000.00
  Sealed: 10, Open: 2 (450ml)
  Bottle: 750ml
Bira White 330ml       Rs.450.00
  Sealed: 5, Open: 0 (0ml)
  [LOW]
--------------------------------
   Printed: 05-03-2025 14:07
)x");
}

TEST(StockOverviewLayout, NarrowPaperCutsAtThirtyTwoAndWrapsTheRest) {
  ZoneFor zone("Asia/Kolkata");
  const auto lines = testing::paper_lines(build_stock_overview_print(fixtures::stock_overview(), 0, kAt));
  const auto at = std::find(lines.begin(), lines.end(), "Royal Stag Whisky   Rs.8000.00");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "  750");
}

TEST(StockOverviewLayout, NamesAreCutBetweenCharactersAndMayVanish) {
  ZoneFor zone("Asia/Kolkata");
  StockOverviewPrintData d;
  StockOverviewLine item;
  item.name = "ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ";
  item.stock_value = 450;
  d.non_liquor_items = {item};
  // Rs.450.00 is 9 bytes: 22 characters of the name remain at W = 32.
  EXPECT_EQ(split_lines(build_stock_overview_preview(d, 32, kAt))[10],
            "ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉRs.450.00");
  // A value one byte short of the width leaves no room for any of the name.
  d.non_liquor_items[0].stock_value = std::ldexp(1.0, 80);
  EXPECT_EQ(split_lines(build_stock_overview_preview(d, 32, kAt))[10], " Rs.1208925819614629174706176.00");
}

TEST(StockOverviewLayout, NoItemsLeavesOutBothLists) {
  ZoneFor zone("Asia/Kolkata");
  StockOverviewPrintData d;
  d.type_label = "Liquor Items";
  EXPECT_EQ(render(build_stock_overview_print(d, 0, kAt)),
            "{INIT}{A1}{B1}Restaurant\n{B0}STOCK OVERVIEW\nLiquor Items\n{A0}{B1}------------------------------\n"
            "{B0}{B1}SUMMARY\n{B0}Total Items                  0\nLow Stock                    0\n"
            "Total Value            Rs.0.00\n{B1}------------------------------\n"
            "{B0}{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

TEST(WastageReportLayout, EverySectionOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_wastage_report_print(fixtures::wastage_report(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}WASTAGE REPORT
01-03-2025 to 05-03-2025
{A0}{B1}------------------------------
{B0}{B1}SUMMARY
{B0}Total Wastage       Rs.1760.00
Incidents                    5
Avg/Incident         Rs.352.00
Pending           1 (Rs.40.00)
{B1}------------------------------
{B0}{B1}BY SOURCE
{B0}Bar/Liquor      2 / Rs.1640.00
Food             3 / Rs.120.00
{B1}------------------------------
{B0}{B1}BY REASON
{B0}Broken bottle   1 / Rs.1600.00
Spoiled          3 / Rs.120.00
Unspecified       1 / Rs.40.00
{B1}------------------------------
{B0}{B1}LIQUOR ITEMS (1)
{B0}Royal Stag Whisky   Rs.1600.00
  750
  2 bottle / 1 incident
{B1}------------------------------
{B0}{B1}NON-LIQUOR ITEMS (2)
{B0}Oil                   Rs.40.00
  0.35 l / 2 incidents
Paneer                -Rs.5.00
  3 kg / 1 incident
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(WastageReportLayout, PreviewAtFortyEight) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_wastage_report_preview(fixtures::wastage_report(), 48, kAt), R"x(                   Cafe Ruby
                 WASTAGE REPORT
            01-03-2025 to 05-03-2025
------------------------------------------------
SUMMARY
Total Wastage                         Rs.1760.00
Incidents                                      5
Avg/Incident                           Rs.352.00
Pending                             1 (Rs.40.00)
------------------------------------------------
BY SOURCE
Bar/Liquor                        2 / Rs.1640.00
Food                               3 / Rs.120.00
------------------------------------------------
BY REASON
Broken bottle                     1 / Rs.1600.00
Spoiled                            3 / Rs.120.00
Unspecified                         1 / Rs.40.00
------------------------------------------------
LIQUOR ITEMS (1)
Royal Stag Whisky 750ml Premium Reser Rs.1600.00
  2 bottle / 1 incident
------------------------------------------------
NON-LIQUOR ITEMS (2)
Oil                                     Rs.40.00
  0.35 l / 2 incidents
Paneer                                  -Rs.5.00
  3 kg / 1 incident
------------------------------------------------
           Printed: 05-03-2025 14:07
)x");
}

TEST(WastageReportLayout, SourcesShowOnlyWithIncidents) {
  ZoneFor zone("Asia/Kolkata");
  WastageReportPrintData d;
  d.food_incidents = 2;
  d.food_value = 30;
  d.movement_value = 99;  // a value without incidents is not shown
  const std::string r(32, '-');
  const std::string text = build_wastage_report_preview(d, 32, kAt);
  EXPECT_NE(text.find("BY SOURCE\nFood                2 / Rs.30.00\n" + r + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Bar/Liquor"), std::string::npos);
  EXPECT_EQ(text.find("Pending"), std::string::npos);
  WastageReportPrintData none;
  const auto lines = split_lines(build_wastage_report_preview(none, 32, kAt));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], r);
}

TEST(WastageReportLayout, PaperAndPreviewAtFiftyEightCutNamesAlike) {
  ZoneFor zone("Asia/Kolkata");
  const auto preview = split_lines(build_wastage_report_preview(fixtures::wastage_report(), 32, kAt));
  EXPECT_NE(std::find(preview.begin(), preview.end(), "Royal Stag Whisky 750 Rs.1600.00"), preview.end());
}

TEST(LiquorStockLayout, RowsShowOnlyMovementsAboveZero) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_liquor_stock_report_print(fixtures::liquor_stock(), 1, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}LIQUOR STOCK REPORT
01-03-2025 to 05-03-2025
{A0}{B1}----------------------------------------------
{B0}{B1}SUMMARY
{B0}Total Items                                  2
Opening Stock                           8.250L
Stock In                                1.500L
Sales                                  -0.450L
Wastage                                -0.060L
{B1}Closing Stock                           9.240L
{B0}{B1}----------------------------------------------
{B0}{B1}STOCK DETAILS
{B0}{B1}----------------------------------------------
{B0}{B1}Old Monk Rum 650ml
{B0}  Opening                               0.750L
  Stock In                              1.500L
  Sales                                -0.450L
  Closing                               1.800L
{B1}----------------------------------------------
{B0}{B1}Royal Stag Whisky 750ml
{B0}  Opening                               7.500L
  Wastage                              -0.060L
  Closing                               7.440L
{B1}----------------------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(LiquorStockLayout, PreviewAtThirtyTwo) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_liquor_stock_report_preview(fixtures::liquor_stock(), 32, kAt), R"x(           Cafe Ruby
      LIQUOR STOCK REPORT
    01-03-2025 to 05-03-2025
--------------------------------
SUMMARY
Total Items                    2
Opening Stock             8.250L
Stock In                  1.500L
Sales                    -0.450L
Wastage                  -0.060L
*** Closing Stock ***     9.240L
--------------------------------
STOCK DETAILS
--------------------------------
Old Monk Rum 650ml
  Opening                 0.750L
  Stock In                1.500L
  Sales                  -0.450L
  Closing                 1.800L
--------------------------------
Royal Stag Whisky 750ml
  Opening                 7.500L
  Wastage                -0.060L
  Closing                 7.440L
--------------------------------
   Printed: 05-03-2025 14:07
)x");
}

TEST(LiquorStockLayout, EmptyRegisterHasNoDetailsAndNoWastage) {
  ZoneFor zone("Asia/Kolkata");
  LiquorStockPrintData d;
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.total_wastage = -1;
  const std::string r(32, '-');
  EXPECT_EQ(build_liquor_stock_report_preview(d, 32, kAt),
            "           Restaurant\n      LIQUOR STOCK REPORT\n    01-03-2025 to 05-03-2025\n" + r +
                "\nSUMMARY\n"
                "Total Items                    0\n"
                "Opening Stock             0.000L\n"
                "Stock In                  0.000L\n"
                "Sales                     0.000L\n"
                "*** Closing Stock ***     0.000L\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
  d.total_closing = 12345678.9;  // 11 bytes fill the line exactly
  EXPECT_NE(build_liquor_stock_report_preview(d, 32, kAt).find("\n*** Closing Stock ***12345678.900L\n"),
            std::string::npos);
}

// The quantity a register's line ends in, with its sign ("-0.450L" is
// -0.45); none when the line ends in no quantity.
std::optional<double> quantity_at_end(const std::string& line) {
  static const std::regex kQuantity(R"((-?\d+\.\d{3})B?L$)");
  std::smatch m;
  if (!std::regex_search(line, m, kQuantity)) return std::nullopt;
  return std::stod(m[1]);
}

// Every register's summary and each item's block reach their closing stock
// by their signs: what left the stock carries its "-".
TEST(StockRegisterLayout, TheSummaryAndEachItemAddUpToTheirClosingStock) {
  ZoneFor zone("Asia/Kolkata");
  // The day's register with the beer opened at 0.66: 7.5 + 1.5 - 0.75 = 8.25; 0.66 - 0.33 = 0.33; the
  // day 8.16 + 1.5 - 0.75 - 0.33 = 8.58.
  auto excise = fixtures::excise_register();
  excise.rows[1].opening_bl = 0.66;
  excise.rows[1].closing_bl = 0.33;
  excise.total_opening_bl = 8.16;
  excise.total_closing_bl = 8.58;
  const std::vector<std::pair<std::string, std::string>> previews = {
      {"liquor", build_liquor_stock_report_preview(fixtures::liquor_stock(), 48, kAt)},
      {"excise", build_excise_register_preview(excise, 32, kAt)},
  };
  for (const auto& [name, p] : previews) {
    SCOPED_TRACE(name);
    double summary = 0;
    for (const auto& line : testing::section(p, "SUMMARY", "*** Closing Stock ***")) {
      summary += quantity_at_end(line).value_or(0);
    }
    EXPECT_NEAR(summary, *quantity_at_end(testing::line_starting(p, "*** Closing Stock ***")), 0.0005) << p;
    // Each item: its lines from the name to "  Closing".
    int items = 0;
    double moved = 0;
    for (const auto& line : split_lines(p.substr(p.find("STOCK DETAILS")))) {
      if (line.rfind("  Closing", 0) == 0) {
        EXPECT_NEAR(moved, *quantity_at_end(line), 0.0005) << p;
        moved = 0;
        ++items;
      } else if (line.rfind("  ", 0) == 0) {
        moved += quantity_at_end(line).value_or(0);
      }
    }
    EXPECT_EQ(items, 2);
  }
}

TEST(ExciseRegisterLayout, BrandsWithTheirBottleSize) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_excise_register_print(fixtures::excise_register(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}EXCISE DAILY STOCK REGISTER
Date: 05-03-2025
{A0}{B1}------------------------------
{B0}{B1}SUMMARY
{B0}Total Items                  2
Opening Stock          7.500BL
Receipts               1.500BL
Sales                 -0.750BL
Wastage               -0.330BL
{B1}Closing Stock          8.250BL
{B0}{B1}------------------------------
{B0}{B1}STOCK DETAILS
{B0}{B1}------------------------------
{B0}{B1}Old Cask (750ml)
{B0}  Opening              7.500BL
  Receipts             1.500BL
  Sales               -0.750BL
  Closing              8.250BL
{B1}------------------------------
{B0}{B1}Bira White (330ml)
{B0}  Opening              0.000BL
  Wastage             -0.330BL
  Closing              0.000BL
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(ExciseRegisterLayout, PreviewAtFortyEight) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_excise_register_preview(fixtures::excise_register(), 48, kAt), R"x(                   Cafe Ruby
          EXCISE DAILY STOCK REGISTER
                Date: 05-03-2025
------------------------------------------------
SUMMARY
Total Items                                    2
Opening Stock                            7.500BL
Receipts                                 1.500BL
Sales                                   -0.750BL
Wastage                                 -0.330BL
*** Closing Stock ***                    8.250BL
------------------------------------------------
STOCK DETAILS
------------------------------------------------
Old Cask (750ml)
  Opening                                7.500BL
  Receipts                               1.500BL
  Sales                                 -0.750BL
  Closing                                8.250BL
------------------------------------------------
Bira White (330ml)
  Opening                                0.000BL
  Wastage                               -0.330BL
  Closing                                0.000BL
------------------------------------------------
           Printed: 05-03-2025 14:07
)x");
}

TEST(ExciseRegisterLayout, EmptyRegisterOnPaper) {
  ZoneFor zone("Asia/Kolkata");
  ExciseRegisterPrintData d;
  d.date = "2025-03-05";
  EXPECT_EQ(render(build_excise_register_print(d, 1, kAt)),
            "{INIT}{A1}{B1}Restaurant\n{B0}EXCISE DAILY STOCK REGISTER\nDate: 05-03-2025\n{A0}{B1}" +
                std::string(46, '-') +
                "\n{B0}{B1}SUMMARY\n{B0}Total Items                                  0\n"
                "Opening Stock                          0.000BL\n"
                "Receipts                               0.000BL\n"
                "Sales                                  0.000BL\n"
                "{B1}Closing Stock                          0.000BL\n{B0}{B1}" +
                std::string(46, '-') + "\n{B0}{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

TEST(BarSyncHistoryLayout, RunsWithItemsAndErrorsOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_bar_sync_history_print(fixtures::bar_sync_history(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}BAR SYNC HISTORY
20-06-2026 to 21-06-2026
{A0}{B1}------------------------------
{B0}{B1}SUMMARY
{B0}Total Syncs                  2
Completed                    1
Failed                       1
Items Processed              2
Success Rate               50%
{B1}------------------------------
{B0}{B1}Transfer #907
{B0}  Synced At   21-06-2026 09:00
  Date              20-06-2026
  Status             completed
  Processed                  2
  Skipped                    1
{B1}------------------------------
{B0}{B1}  Old Monk Rum 650ml
{B0}    Qty                  2 btl
    Value           Rs.1240.00
{B1}  Soda
{B0}    Qty                  1.5 l
    Value              Rs.0.00
{B1}  TOTAL             Rs.1240.00
{B0}{B1}------------------------------
{B0}{B1}Transfer #905
{B0}  Synced At   20-06-2026 22:15
  Date                       -
  Status                failed
  Processed                  0
  Error                       
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(BarSyncHistoryLayout, PreviewStarsTheItemTotal) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_bar_sync_history_preview(fixtures::bar_sync_history(), 48, kAt), R"x(                   Cafe Ruby
                BAR SYNC HISTORY
            20-06-2026 to 21-06-2026
------------------------------------------------
SUMMARY
Total Syncs                                    2
Completed                                      1
Failed                                         1
Items Processed                                2
Success Rate                                 50%
------------------------------------------------
Transfer #907
  Synced At                     21-06-2026 09:00
  Date                                20-06-2026
  Status                               completed
  Processed                                    2
  Skipped                                      1
------------------------------------------------
  Old Monk Rum 650ml
    Qty                                    2 btl
    Value                             Rs.1240.00
  Soda
    Qty                                    1.5 l
    Value                                Rs.0.00
  *** TOTAL ***                       Rs.1240.00
------------------------------------------------
Transfer #905
  Synced At                     20-06-2026 22:15
  Date                                         -
  Status                                  failed
  Processed                                    0
  Error                                         
------------------------------------------------
           Printed: 05-03-2025 14:07
)x");
}

TEST(BarSyncHistoryLayout, NoRunsGoesFromTheSummaryToTheFooter) {
  ZoneFor zone("Asia/Kolkata");
  BarSyncHistoryPrintData d;
  const auto lines = split_lines(build_bar_sync_history_preview(d, 32, kAt));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9], "Success Rate                  0%");
  EXPECT_EQ(lines[10], std::string(32, '-'));
}

}  // namespace
}  // namespace tavolyn::printing::report
