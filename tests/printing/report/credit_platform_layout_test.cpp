// Customer credit, the delivery platforms and purchase orders on paper and
// on screen.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"
#include "printing/report/report_fixtures.hpp"

namespace tavolyn::printing::report {
namespace {

using fixtures::kAt;
using testing::render;
using testing::ZoneFor;

TEST(CreditReportLayout, NarrowPaperKeepsTheHeaderCentredAndSkipsEmptyBuckets) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_credit_report_print(fixtures::credit_report(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
CREDIT REPORT
{B0}01-03-2025 to 05-03-2025
{B1}------------------------------
{B0}Credit Sales       +Rs.1500.00
Credit Payments     --Rs.20.00
Net Movement        Rs.1520.00
{B1}------------------------------
{B0}{B1}Total Outstanding   Rs.2750.50
{B0}Credit Customers             2
{B1}------------------------------
{B0}{A1}{B1}AGING ANALYSIS
{B0}{A0}0-30 days (1)       Rs.2500.00
90+ days (1)         Rs.250.50
{B1}------------------------------
{B0}{A1}{B1}TOP DEBTORS
{B0}{A0}Asha Rao (9800000001)
  Owed: Rs.2500.00      4d ago
Vikram ()
  Owed: Rs.250.50            -
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07



{CUT})x");
}

TEST(CreditReportLayout, PreviewShowsTheLimitBesideEachDebtor) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_credit_report_preview(fixtures::credit_report(), 48, kAt), R"x(                   Cafe Ruby
                 CREDIT REPORT
            01-03-2025 to 05-03-2025
------------------------------------------------
Credit Sales                         +Rs.1500.00
Credit Payments                       --Rs.20.00
Net Movement                          Rs.1520.00
------------------------------------------------
Total Outstanding                     Rs.2750.50
Credit Customers                               2
------------------------------------------------
                 AGING ANALYSIS
0-30 days (1)                         Rs.2500.00
90+ days (1)                           Rs.250.50
------------------------------------------------
                  TOP DEBTORS
Asha Rao (9800000001)                 Rs.2500.00
  Limit: Rs.5000.00                       4d ago
Vikram ()                              Rs.250.50
  Limit: Rs.1000.00                            -
------------------------------------------------
           Printed: 05-03-2025 14:07
)x");
}

TEST(CreditReportLayout, EmptyListsLeaveOutTheirSectionsButZeroBucketsKeepTheHeading) {
  ZoneFor zone("Asia/Kolkata");
  auto d = fixtures::credit_report();
  d.top_debtors.clear();
  d.aging_buckets = {{"0-30 days", 0, 0}, {"30-60 days", -1, 0}};
  const std::string preview = build_credit_report_preview(d, 32, kAt);
  EXPECT_EQ(preview.substr(preview.find("Credit Customers")),
            "Credit Customers               2\n"
            "--------------------------------\n"
            "         AGING ANALYSIS\n"
            "--------------------------------\n"
            "   Printed: 05-03-2025 14:07\n");
  d.aging_buckets.clear();
  const std::string paper = render(build_credit_report_print(d, 1, kAt));
  EXPECT_EQ(paper.substr(paper.find("Credit Customers")),
            "Credit Customers                             2\n"
            "{B1}----------------------------------------------\n"
            "{B0}{A1}Printed: 05-03-2025 14:07\n\n\n\n{CUT}");
}

TEST(CreditReportLayout, PreviewPadsByCharactersAndAlwaysSeparatesTheColumns) {
  ZoneFor zone("Asia/Kolkata");
  auto d = fixtures::credit_report();
  d.header.restaurant_name = "Café";
  d.top_debtors = {{"A customer with a very long name", "98000", 1, 10, 20}};
  const std::string preview = build_credit_report_preview(d, 32, kAt);
  // Five bytes, four characters: a field of 5 + 13 characters.
  EXPECT_EQ(preview.substr(0, preview.find('\n')), std::string(14, ' ') + "Café");
  EXPECT_NE(preview.find("\nA customer with a very long name (98000) Rs.10.00\n"), std::string::npos) << preview;
}

TEST(CreditStatementLayout, LinesTotalsAndTheOverdrawnLimit) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_credit_statement_print(fixtures::credit_statement(), 1, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}ACCOUNT STATEMENT
{A0}Customer: Asha Rao (9800000001)
Period: 01-03-2025 to 31-03-2025
{B1}----------------------------------------------
{B0}Opening Balance                      Rs.100.00
{B1}----------------------------------------------
{B0}02-Mar-2025 13:05 Order 42         +Rs.1200.00
10-Mar-2025 18:40 Payment (cash)    -Rs.500.00
11-Mar-2025 09:00 Adjustment                  
{B1}----------------------------------------------
{B0}Total Charges                      +Rs.1200.00
Total Payments                      -Rs.500.00
{B1}----------------------------------------------
{B0}{B1}Closing Balance                      Rs.800.00
{B0}Credit Limit                         Rs.550.00
Over Limit By                        Rs.250.00
{B1}----------------------------------------------
{B0}{A1}Printed: 05-03-2025 14:07



{CUT})x");
}

TEST(CreditStatementLayout, NoLinesAndExactlyAtTheLimit) {
  ZoneFor zone("Asia/Kolkata");
  auto d = fixtures::credit_statement();
  d.lines.clear();
  d.customer_phone = "";
  d.available_credit = 0;
  d.lines.push_back({-5.0, 3.0, "01-Mar-2025 10:00", "Charge"});
  const std::string paper = render(build_credit_statement_print(d, 0, kAt));
  EXPECT_NE(paper.find("Customer: Asha Rao ()\n"), std::string::npos);
  EXPECT_NE(paper.find("01-Mar-2025 10:00    +-Rs.5.00\n  Charge\n"), std::string::npos) << paper;
  EXPECT_NE(paper.find("Available Credit       Rs.0.00\n"), std::string::npos) << paper;
  d.lines.clear();
  const std::string bare = render(build_credit_statement_print(d, 0, kAt));
  const std::string rule = "{B1}------------------------------\n{B0}";
  EXPECT_NE(bare.find("Opening Balance      Rs.100.00\n" + rule + rule + "Total Charges"), std::string::npos) << bare;
}

// By hand: 1,500 charged and 300 paid move the balance by 1,200; a range
// without payments shows none taken off, not "-Rs.0.00".
TEST(CreditReportLayout, TheMovementAddsUpByItsSigns) {
  ZoneFor zone("Asia/Kolkata");
  auto d = fixtures::credit_report();
  d.total_credit_payments = 300;
  d.net_outstanding_movement = 1200;
  for (std::size_t width : {32u, 48u}) {
    const std::string p = build_credit_report_preview(d, width, kAt);
    const auto moved = testing::adds_up(p, std::string(width, '-'), "Net Movement");
    EXPECT_NEAR(moved.lines, moved.closing, 0.005) << p;
    EXPECT_NEAR(moved.closing, 1200, 0.005);
  }
  d.total_credit_payments = 0;
  d.net_outstanding_movement = 1500;
  const std::string p = build_credit_report_preview(d, 32, kAt);
  EXPECT_NE(p.find("\nCredit Payments          Rs.0.00\n"), std::string::npos) << p;
}

// By hand: 100 owed, 1,200 charged and 500 paid leave 800, line by line and
// in the totals.
TEST(CreditStatementLayout, TheLinesAndTheTotalsAddUpToTheClosingBalance) {
  ZoneFor zone("Asia/Kolkata");
  const auto paper = testing::paper_lines(build_credit_statement_print(fixtures::credit_statement(), 1, kAt));
  const auto at = [&](const std::string& start) {
    auto it = std::find_if(paper.begin(), paper.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    return it == paper.end() ? std::nan("") : testing::amount_at_end(*it).value_or(std::nan(""));
  };
  double lines = 0;
  for (const auto& line : paper) {
    // The dated lines between the opening balance and the totals.
    const bool dated = line.size() > 2 && line[2] == '-' && line[0] >= '0' && line[0] <= '9';
    if (dated) lines += testing::amount_at_end(line).value_or(0);
  }
  EXPECT_NEAR(at("Opening Balance") + lines, at("Closing Balance"), 0.005);
  EXPECT_NEAR(at("Opening Balance") + at("Total Charges") + at("Total Payments"), at("Closing Balance"), 0.005);
  EXPECT_NEAR(at("Closing Balance"), 800, 0.005);
  auto quiet = fixtures::credit_statement();
  quiet.lines.resize(1);
  quiet.total_payments = 0;
  quiet.closing_balance = 1300;
  const std::string paid_nothing = "\nTotal Payments" + std::string(25, ' ') + "Rs.0.00\n";
  EXPECT_NE(render(build_credit_statement_print(quiet, 1, kAt)).find(paid_nothing), std::string::npos);
}

TEST(CreditStatementLayout, DescriptionsByTransactionType) {
  struct Case {
    std::string type;
    std::optional<std::string> order_number, notes;
    std::string expected;
  } cases[] = {
      {"charge", "42", std::nullopt, "Order 42"},
      {"charge", std::nullopt, "ignored", "Charge"},
      {"payment", std::nullopt, "cash", "Payment (cash)"},
      {"payment", "7", std::nullopt, "Payment"},
      {"reversal", "7", "why", "Reversal"},
      {"adjustment", std::nullopt, "Waived fee", "Waived fee"},
      {"adjustment", std::nullopt, std::nullopt, "Adjustment"},
      {"Charge", "42", std::nullopt, "Charge"},
      {"refund", std::nullopt, std::nullopt, "refund"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(credit_statement_description(c.type, c.order_number, c.notes), c.expected) << c.type;
  }
}

TEST(AggregatorReportLayout, PlatformsTaxSplitCancellationsAndTopItemsOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_aggregator_report_print(fixtures::aggregator_report(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}AGGREGATOR REPORT
01-03-2025 to 05-03-2025
{A0}{B1}------------------------------
{B0}{B1}SUMMARY
{B0}Total Orders                 4
Total Revenue        Rs.900.00
Cancelled                    2
Avg Order Value      Rs.450.00
{B1}------------------------------
{B0}{B1}PLATFORM BREAKDOWN
{B0}{B1}zomato
{B0}  Orders                     3
  Revenue            Rs.900.00
  Commission        -Rs.135.00
  Net                Rs.765.00
  Cancelled                  1
{B1}swiggy
{B0}  Orders                     1
  Revenue              Rs.0.00
  Commission           Rs.0.00
  Net                  Rs.0.00
  Cancelled                  1
{B1}------------------------------
{B0}{B1}GST SECTION 9(5)
{B0}{B1}swiggy
{B0}{B1}zomato
{B0}  Exempt         1 / Rs.300.00
  Collected      1 / Rs.500.00
{B1}------------------------------
{B0}{B1}CANCELLATIONS
{B0}zomato           1 / Rs.250.00
swiggy           1 / Rs.410.00
{B1}------------------------------
{B0}{B1}TOP ITEMS
{B0}Butter Chicken (zomato)      3
Paneer Butter Masala         2
  Special (zomato)
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(AggregatorReportLayout, PreviewRunsLongItemsPastTheWidth) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_aggregator_report_preview(fixtures::aggregator_report(), 32, kAt), R"x(           Cafe Ruby
       AGGREGATOR REPORT
    01-03-2025 to 05-03-2025
--------------------------------
SUMMARY
Total Orders                   4
Total Revenue          Rs.900.00
Cancelled                      2
Avg Order Value        Rs.450.00
--------------------------------
PLATFORM BREAKDOWN
zomato
  Orders                       3
  Revenue              Rs.900.00
  Commission          -Rs.135.00
  Net                  Rs.765.00
  Cancelled                    1
swiggy
  Orders                       1
  Revenue                Rs.0.00
  Commission             Rs.0.00
  Net                    Rs.0.00
  Cancelled                    1
--------------------------------
GST SECTION 9(5)
swiggy
zomato
  Exempt           1 / Rs.300.00
  Collected        1 / Rs.500.00
--------------------------------
CANCELLATIONS
zomato             1 / Rs.250.00
swiggy             1 / Rs.410.00
--------------------------------
TOP ITEMS
Butter Chicken (zomato)        3
Paneer Butter Masala Special (zomato)2
--------------------------------
   Printed: 05-03-2025 14:07
)x");
}

TEST(AggregatorReportLayout, NoOrdersLeavesOnlyTheSummary) {
  ZoneFor zone("Asia/Kolkata");
  AggregatorReportPrintData d;
  d.start_date = "2025-03-09";
  d.end_date = "2025-03-01";
  EXPECT_EQ(build_aggregator_report_preview(d, 48, kAt),
            "                   Restaurant\n"
            "               AGGREGATOR REPORT\n"
            "            09-03-2025 to 01-03-2025\n" +
                std::string(48, '-') +
                "\nSUMMARY\n"
                "Total Orders                                   0\n"
                "Total Revenue                            Rs.0.00\n"
                "Cancelled                                      0\n"
                "Avg Order Value                          Rs.0.00\n" +
                std::string(48, '-') + "\n           Printed: 05-03-2025 14:07\n");
  const std::string paper = render(build_aggregator_report_print(d, 1, kAt));
  EXPECT_EQ(paper.find("PLATFORM"), std::string::npos);
  EXPECT_EQ(paper.find("TOP ITEMS"), std::string::npos);
}

// Each platform's revenue less its commission is its net, by their signs.
TEST(AggregatorReportLayout, EachPlatformAddsUpToItsNet) {
  ZoneFor zone("Asia/Kolkata");
  const std::string p = build_aggregator_report_preview(fixtures::aggregator_report(), 48, kAt);
  int platforms = 0;
  double sum = 0;
  for (const auto& line : testing::section(p, "PLATFORM BREAKDOWN")) {
    if (line.rfind("  Revenue", 0) == 0 || line.rfind("  Commission", 0) == 0) sum += *testing::amount_at_end(line);
    if (line.rfind("  Net", 0) == 0) {
      EXPECT_NEAR(sum, *testing::amount_at_end(line), 0.005) << p;
      sum = 0;
      ++platforms;
    }
  }
  EXPECT_EQ(platforms, 2);
}

TEST(AggregatorReportLayout, CommissionAboveRevenueGivesANegativeNet) {
  ZoneFor zone("Asia/Kolkata");
  AggregatorReportPrintData d;
  d.platforms = {{"swiggy", 1, 100, 0, 112.5}};
  EXPECT_NE(build_aggregator_report_preview(d, 32, kAt).find("  Net                  -Rs.12.50\n"), std::string::npos);
}

TEST(PurchaseOrderLayout, DraftWithEveryBlockOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_purchase_order_print(fixtures::purchase_order(), 0, kAt)), R"x({INIT}{A1}{B1}Cafe Ruby
{B0}12 MG Road, Pune
020-5550101
{B1}------------------------------
{B0}{A1}{B1}PURCHASE ORDER
** DRAFT **
{B0}{A0}{B1}------------------------------
{B0}PO #:                  PO-0007
Date:               04-03-2025
Status:                  DRAFT
Expected:           07-03-2025
{B1}------------------------------
{B0}Supplier:           Agro Foods
Contact:               Mr Shah
GST:                          
{B1}------------------------------
{B0}{B1}ITEMS
{B0}{B1}------------------------------
{B0}Basmati Rice
  10.00 kg x       = Rs.425.00
  Rs.42.50
Unknown Item
  2.00  x Rs.30.00  = Rs.60.00
{B1}------------------------------
{B0}Subtotal:            Rs.485.00
Tax:                  Rs.24.25
Discount:             -Rs.9.25
{B1}------------------------------
{B0}{B1}TOTAL:               Rs.500.00
{B0}{B1}------------------------------
{B0}Notes: Deliver before noon
{B1}------------------------------
{B0}{A1}Printed: 05-03-2025 14:07






{CUT})x");
}

TEST(PurchaseOrderLayout, PreviewStarsTheTotal) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(build_purchase_order_preview(fixtures::purchase_order(), 48, kAt), R"x(                   Cafe Ruby
                12 MG Road, Pune
                  020-5550101
------------------------------------------------
                 PURCHASE ORDER
                  ** DRAFT **
------------------------------------------------
PO #:                                    PO-0007
Date:                                 04-03-2025
Status:                                    DRAFT
Expected:                             07-03-2025
------------------------------------------------
Supplier:                             Agro Foods
Contact:                                 Mr Shah
GST:                                            
------------------------------------------------
ITEMS
------------------------------------------------
Basmati Rice
  10.00 kg x Rs.42.50                = Rs.425.00
Unknown Item
  2.00  x Rs.30.00                    = Rs.60.00
------------------------------------------------
Subtotal:                              Rs.485.00
Tax:                                    Rs.24.25
Discount:                               -Rs.9.25
------------------------------------------------
*** TOTAL ***                          Rs.500.00
------------------------------------------------
Notes: Deliver before noon
------------------------------------------------
           Printed: 05-03-2025 14:07
)x");
}

TEST(PurchaseOrderLayout, OnlyTheExactDraftIsMarkedAndEmptyPartsAreLeftOut) {
  ZoneFor zone("Asia/Kolkata");
  PurchaseOrderPrintData d;
  d.po_number = "PO-9";
  d.status = "Draft";
  d.order_date = "2025-03-04";
  d.notes = "";
  d.subtotal = -3;
  d.total = -3;
  const std::string r(32, '-');
  EXPECT_EQ(build_purchase_order_preview(d, 32, kAt),
            "           Restaurant\n" + r + "\n         PURCHASE ORDER\n" + r +
                "\nPO #:                       PO-9\n"
                "Date:                 04-03-2025\n"
                "Status:                    DRAFT\n" +
                r + "\nSupplier:       Unknown Supplier\n" + r + "\nITEMS\n" + r + "\n" + r +
                "\nSubtotal:               Rs.-3.00\n" + r +
                "\n*** TOTAL ***           Rs.-3.00\n" + r + "\n   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
