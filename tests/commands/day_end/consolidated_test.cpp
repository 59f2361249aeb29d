// The primary's consolidated day across terminals, its history and its
// unsettled dates, and every refusal of the day-end commands, through the
// command table. The clock stands at 2025-03-14 09:15 local.

#include <gtest/gtest.h>

#include "day_end_reports_fixture.hpp"

namespace tavolyn::day_end {
namespace {

using testing::DayEndReportsTest;
using testing::OrderRow;
using testing::ZReportRow;

// Runs the consolidated commands on a till that is the primary. Orders and reports written without
// a terminal land on T1, as the expected T1 lines show, so T1 is both the till asking and one of
// the tills summed.
class ConsolidatedTest : public DayEndReportsTest {
 protected:
  // The base fixture alone leaves the till a client: the refusals test at the end of the file uses
  // it that way and gets "only available on the Primary terminal" until it makes this same call.
  void SetUp() override {
    DayEndReportsTest::SetUp();
    terminal("T1", "primary");
  }
  // Makes a second or third terminal known to the day-end commands without giving it an order or a
  // report. With T2 and T3 added this way the history and the unsettled dates count three
  // terminals, T1 included; with no heartbeat they count one. The id goes straight into the SQL,
  // so it must hold no quote.
  void heartbeat(const std::string& id) {
    exec("INSERT INTO terminal_heartbeats (terminal_id, last_seen) VALUES ('" + id + "', '2025-03-14 09:00:00')");
  }
};

// Terminal ids are compared as bytes, not as numbers, so T10 comes between T1 and T2, and the line
// for orders without a terminal, "unknown", follows T3. Each order and payment below is there to
// be counted, or left out, for one reason of its own.
TEST_F(ConsolidatedTest, OneDayOfEveryTerminalInByteOrderOfTheirIds) {
  // Gross is 1000 + 20 + 50 = 1070, which p1 and p2 pay as 600 + 470. Net leaves the tax out: 1000
  // + 20 = 1020.
  order({.id = "o1", .date = "2025-03-13", .subtotal = 1000, .service = 20, .tax = 50, .cgst = 25, .sgst = 25,
         .food = 1000});
  // A cancelled order raises totalOrders and cancelledOrders but adds no money: the day's tax is
  // 75 (50 + 25), without this 15.
  order({.id = "o1b", .date = "2025-03-13", .status = "cancelled", .subtotal = 300, .tax = 15});
  // Gross is taken before the discount and net after it: 100 and 90. With o1 that makes T1's gross
  // 1070 + 100 = 1170 and its net 1020 + 90 = 1110.
  order({.id = "o1c", .date = "2025-03-13", .status = "completed", .subtotal = 100, .discount = 10});
  // An offer counts as discount, so the day's discountTotal is 10 + 5 = 15. The round-off belongs
  // to the net, the tax and VAT do not: net is 500 - 5 + 0.5 = 495.5, gross 500 + 25 + 10 + 0.5 =
  // 535.5.
  order({.id = "o2", .date = "2025-03-13", .terminal = "T2", .subtotal = 500, .tax = 25, .vat = 10, .round_off = 0.5,
         .offer = 5, .liquor = 200});
  // An order still active is in no count and no sum, yet it is enough to list its terminal: T10
  // gets a line of zeros with status "not_generated", which keeps the day from being closed.
  order({.id = "o10", .date = "2025-03-13", .status = "active", .terminal = "T10", .subtotal = 70});
  // An order with no terminal is not dropped: its 40 is in the day's totals and on the "unknown"
  // line, which counts as a fifth terminal.
  order({.id = "ou", .date = "2025-03-13", .terminal = std::nullopt, .subtotal = 40});
  order({.id = "other-day", .date = "2025-03-12", .subtotal = 999});
  payment("p1", "o1", "cash", 600);
  payment("p2", "o1", "card", 470);
  payment("p3", "o1c", "upi", 90);
  payment("p4", "o2", "cash", 535.5);
  payment("p5", "ou", "cash", 40);
  // Left out with its order: cash is 600 + 535.5 + 40 = 1175.5, without this 315.
  payment("p6", "o1b", "cash", 315);  // of a cancelled order
  // The order stands but the payment itself is cancelled, so T1's cash stays at 600 rather than
  // 605.
  payment("p7", "o1", "cash", 5, std::nullopt, std::nullopt, "cancelled");
  // Each drawer's parts as its Z stored them: 500 + 540 - 40 + 100 = 1,100; 200 + 535.5 = 735.5.
  z_report({.id = "z1", .date = "2025-03-13", .status = "closed", .opening = 500, .expected = 1100, .declared = 1080.0,
            .variance = -20.0, .cash_in = 100, .cash_sales = 540, .cash_refunds = 40, .closed_by_name = "owner",
            .closed_at = "2025-03-13 23:00:00"});
  // The name "asha" comes back as stored, while z1's "owner" comes back as "Owner". These two are
  // the closed reports behind closedTerminalsCount 2 of 5.
  z_report({.id = "z2", .date = "2025-03-13", .terminal = "T2", .status = "closed", .opening = 200,
            .expected = 735.5, .declared = 735.5, .variance = 0.0, .cash_sales = 535.5, .closed_by_name = "asha",
            .closed_at = "2025-03-13 22:30:00"});
  // T3's day is still open: its line is its drawer as it stands, its shift's float of 50.
  z_report({.id = "z3", .date = "2025-03-13", .terminal = "T3", .opening = 50, .expected = 50});
  // Opening cash is 500 + 200 + 50 = 750 and expected cash 1100 + 735.5 + 50 = 1885.5, this float
  // in both. An undeclared open day reads 0.0 for declared cash and variance, where a terminal
  // without a report reads null.
  exec("INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, business_date) "
       "VALUES ('s-t3', 'u', 'u', '2025-03-13 09:00:00', 50, 'open', 'T3', '2025-03-13')");

  // The whole answer is compared as text, so key order and number format count too. Gross is 1070
  // + 100 + 535.5 + 40 = 1745.5; net is 1020 + 90 + 495.5 + 40 = 1645.5; tax after refunds is GST
  // 75 + VAT 10 = 85. The drawer totals come from the drawers and not from the payments: cash
  // sales are 540 + 535.5 = 1075.5, so the "unknown" terminal's 40 is in the payment breakdown
  // alone.
  EXPECT_EQ(
      ok("get_consolidated_z_report", R"("date":"2025-03-13")"),
      R"({"reportDate":"2025-03-13","currencySymbol":"Rs.","totalOrders":5,"completedOrders":4,"cancelledOrders":1,)"
      R"("grossSales":1745.5,"subtotal":1640.0,"serviceChargeTotal":20.0,"packagingChargeTotal":0.0,)"
      R"("discountTotal":15.0,"netSales":1645.5,"taxTotal":75.0,"cgstTotal":25.0,"sgstTotal":25.0,"vatTotal":10.0,)"
      R"("roundOffTotal":0.5,"foodSubtotal":1000.0,"liquorSubtotal":200.0,"refundsOffSalesCount":0,)"
      R"("refundsOffSalesAmount":0.0,"refundTaxTotal":0.0,"refundsOffSalesRoundOff":0.0,"netAfterRefunds":1645.5,)"
      R"("taxAfterRefunds":85.0,)"
      R"("paymentBreakdown":"{\"card\":470.0,\"cash\":1175.5,\"upi\":90.0}","paymentRefundBreakdown":"{}",)"
      R"("invoicesDatedApart":[],"totalOpeningCash":750.0,)"
      R"("totalCashSales":1075.5,"totalCashRefunds":40.0,"totalExpectedCash":1885.5,"totalDeclaredCash":1815.5,)"
      R"("totalCashVariance":-20.0,"totalCashIn":100.0,)"
      R"("totalCashOut":0.0,"totalCashBeforeFirstShift":0.0,"terminalSummaries":[)"
      R"({"terminalId":"T1","totalOrders":3,"completedOrders":2,"grossSales":1170.0,"netSales":1110.0,)"
      R"("taxTotal":50.0,"vatTotal":0.0,"discountTotal":10.0,)"
      R"("paymentBreakdown":"{\"card\":470.0,\"cash\":600.0,\"upi\":90.0}","paymentRefundBreakdown":"{}",)"
      R"("openingCash":500.0,)"
      R"("cashSalesTotal":540.0,"cashRefundTotal":40.0,"expectedCash":1100.0,"declaredCash":1080.0,)"
      R"("cashVariance":-20.0,"cashInTotal":100.0,"cashOutTotal":0.0,)"
      R"("status":"closed","closedByName":"Owner","closedAt":"2025-03-13 23:00:00"},)"
      R"({"terminalId":"T10","totalOrders":0,"completedOrders":0,"grossSales":0.0,"netSales":0.0,"taxTotal":0.0,)"
      R"("vatTotal":0.0,"discountTotal":0.0,"paymentBreakdown":"{}","paymentRefundBreakdown":"{}","openingCash":0.0,)"
      R"("cashSalesTotal":0.0,)"
      R"("cashRefundTotal":0.0,"expectedCash":0.0,"declaredCash":null,"cashVariance":null,)"
      R"("cashInTotal":0.0,"cashOutTotal":0.0,"status":"not_generated","closedByName":null,"closedAt":null},)"
      R"({"terminalId":"T2","totalOrders":1,"completedOrders":1,"grossSales":535.5,"netSales":495.5,)"
      R"("taxTotal":25.0,"vatTotal":10.0,"discountTotal":5.0,"paymentBreakdown":"{\"cash\":535.5}",)"
      R"("paymentRefundBreakdown":"{}",)"
      R"("openingCash":200.0,"cashSalesTotal":535.5,"cashRefundTotal":0.0,"expectedCash":735.5,)"
      R"("declaredCash":735.5,"cashVariance":0.0,"cashInTotal":0.0,"cashOutTotal":0.0,"status":"closed",)"
      R"("closedByName":"asha","closedAt":"2025-03-13 22:30:00"},)"
      R"({"terminalId":"T3","totalOrders":0,"completedOrders":0,"grossSales":0.0,"netSales":0.0,"taxTotal":0.0,)"
      R"("vatTotal":0.0,"discountTotal":0.0,"paymentBreakdown":"{}","paymentRefundBreakdown":"{}","openingCash":50.0,)"
      R"("cashSalesTotal":0.0,)"
      R"("cashRefundTotal":0.0,"expectedCash":50.0,"declaredCash":0.0,"cashVariance":0.0,)"
      R"("cashInTotal":0.0,"cashOutTotal":0.0,"status":"open","closedByName":null,"closedAt":null},)"
      R"({"terminalId":"unknown","totalOrders":1,"completedOrders":1,"grossSales":40.0,"netSales":40.0,)"
      R"("taxTotal":0.0,"vatTotal":0.0,"discountTotal":0.0,"paymentBreakdown":"{\"cash\":40.0}",)"
      R"("paymentRefundBreakdown":"{}",)"
      R"("openingCash":0.0,"cashSalesTotal":0.0,"cashRefundTotal":0.0,"expectedCash":0.0,)"
      R"("declaredCash":null,"cashVariance":null,"cashInTotal":0.0,"cashOutTotal":0.0,"status":"not_generated",)"
      R"("closedByName":null,"closedAt":null}],)"
      R"("allTerminalsClosed":false,"terminalsCount":5,"closedTerminalsCount":2})");

  // A date without orders or reports.
  EXPECT_EQ(
      ok("get_consolidated_z_report", R"("date":"2025-03-01")"),
      R"({"reportDate":"2025-03-01","currencySymbol":"Rs.","totalOrders":0,"completedOrders":0,"cancelledOrders":0,)"
      R"("grossSales":0.0,"subtotal":0.0,"serviceChargeTotal":0.0,"packagingChargeTotal":0.0,"discountTotal":0.0,)"
      R"("netSales":0.0,"taxTotal":0.0,"cgstTotal":0.0,"sgstTotal":0.0,"vatTotal":0.0,"roundOffTotal":0.0,)"
      R"("foodSubtotal":0.0,"liquorSubtotal":0.0,"refundsOffSalesCount":0,"refundsOffSalesAmount":0.0,)"
      R"("refundTaxTotal":0.0,"refundsOffSalesRoundOff":0.0,"netAfterRefunds":0.0,"taxAfterRefunds":0.0,)"
      R"("paymentBreakdown":"{}","paymentRefundBreakdown":"{}","invoicesDatedApart":[],"totalOpeningCash":0.0,)"
      R"("totalCashSales":0.0,"totalCashRefunds":0.0,"totalExpectedCash":0.0,"totalDeclaredCash":0.0,)"
      R"("totalCashVariance":0.0,"totalCashIn":0.0,)"
      R"("totalCashOut":0.0,"totalCashBeforeFirstShift":0.0,"terminalSummaries":[],"allTerminalsClosed":false,"terminalsCount":0,)"
      R"("closedTerminalsCount":0})");
}

// The opposite of the day above: each terminal with an order has a closed report, so the flag
// turns true. No heartbeat is needed for T2 here, as its order and its report list it. A date with
// nothing on it has no terminals and is not closed.
TEST_F(ConsolidatedTest, ADayIsClosedWhenEveryListedTerminalClosedIt) {
  order({.id = "a", .date = "2025-03-12", .subtotal = 10});
  order({.id = "b", .date = "2025-03-12", .terminal = "T2", .subtotal = 20});
  z_report({.id = "z1", .date = "2025-03-12", .status = "closed", .expected = 10, .declared = 10.0});
  z_report({.id = "z2", .date = "2025-03-12", .terminal = "T2", .status = "closed", .expected = 20, .declared = 19.0,
            .variance = -1.0});
  // Declared is 10 + 19 = 29 against 30 expected; the variance of -1 comes from T2 alone.
  auto report = ok("get_consolidated_z_report", R"("date":"2025-03-12")");
  EXPECT_NE(report.find(R"("totalExpectedCash":30.0,"totalDeclaredCash":29.0,"totalCashVariance":-1.0)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(R"("allTerminalsClosed":true,"terminalsCount":2,"closedTerminalsCount":2})"),
            std::string::npos)
      << report;
}

// No order is placed here: the net sales, variances and amendments in the answer can come from
// nowhere but the stored reports.
TEST_F(ConsolidatedTest, HistoryListsTheStoredReportsOfEachDateNewestFirst) {
  // The two heartbeats set totalTerminals to 3 for each date, including those on which T1 alone
  // has a report.
  heartbeat("T2");
  heartbeat("T3");
  z_report({.id = "a1", .date = "2025-03-13", .status = "closed", .variance = -20.0, .net_sales = 1000,
            .amendments = 2});
  // An open report without a variance still counts in terminalsCount and adds its 500 to the net
  // (1000 + 500 = 1500), while the day's variance stays at -20.
  z_report({.id = "a2", .date = "2025-03-13", .terminal = "T2", .variance = std::nullopt, .net_sales = 500});
  for (const char* t : {"T1", "T2", "T3"}) {
    z_report({.id = std::string("b") + t, .date = "2025-03-10", .terminal = t, .status = "closed", .net_sales = 100});
  }
  // The edge of the default range: eight days ending today, 14 March, begin on 7 March, so this
  // date is shown and d1, a day earlier, is not.
  z_report({.id = "c1", .date = "2025-03-07", .status = "closed", .variance = 1.5});
  z_report({.id = "d1", .date = "2025-03-06", .status = "closed"});

  const std::string day13 =
      R"({"reportDate":"2025-03-13","netSales":1500.0,"totalCashVariance":-20.0,"totalAmendmentCount":2,)"
      R"("terminalsCount":2,"closedTerminalsCount":1,"totalTerminals":3,"allTerminalsClosed":false})";
  const std::string day10 =
      R"({"reportDate":"2025-03-10","netSales":300.0,"totalCashVariance":0.0,"totalAmendmentCount":0,)"
      R"("terminalsCount":3,"closedTerminalsCount":3,"totalTerminals":3,"allTerminalsClosed":true})";
  // The one report is closed, but a date counts as closed against the known terminals, not against
  // its reports: 1 of 3 is not closed.
  const std::string day07 =
      R"({"reportDate":"2025-03-07","netSales":0.0,"totalCashVariance":1.5,"totalAmendmentCount":0,)"
      R"("terminalsCount":1,"closedTerminalsCount":1,"totalTerminals":3,"allTerminalsClosed":false})";
  const std::string day06 =
      R"({"reportDate":"2025-03-06","netSales":0.0,"totalCashVariance":0.0,"totalAmendmentCount":0,)"
      R"("terminalsCount":1,"closedTerminalsCount":1,"totalTerminals":3,"allTerminalsClosed":false})";
  // Without both dates the last eight days are shown; a lone date is neither checked nor used.
  EXPECT_EQ(ok("get_consolidated_z_report_history"), "[" + day13 + "," + day10 + "," + day07 + "]");
  EXPECT_EQ(ok("get_consolidated_z_report_history", R"("endDate":"not a date")"),
            "[" + day13 + "," + day10 + "," + day07 + "]");
  // Both ends of the range are included, and given dates reach past the default eight days, so 6
  // March appears.
  EXPECT_EQ(ok("get_consolidated_z_report_history", R"("startDate":"2025-03-06","endDate":"2025-03-10")"),
            "[" + day10 + "," + day07 + "," + day06 + "]");
  // A reversed range is an empty list here, not an error; the cash drawer report refuses the same
  // mistake.
  EXPECT_EQ(ok("get_consolidated_z_report_history", R"("startDate":"2025-03-10","endDate":"2025-03-06")"), "[]");
}

// A date is settled when its closed reports reach the number of known terminals, three here,
// whichever terminals had orders.
TEST_F(ConsolidatedTest, UnsettledAndPreviousDatesCountClosedReportsAgainstTheTerminals) {
  heartbeat("T2");
  heartbeat("T3");
  order({.id = "a", .date = "2025-03-12", .subtotal = 100, .tax = 5});
  order({.id = "b", .date = "2025-03-12", .terminal = "T3", .subtotal = 195});
  order({.id = "c", .date = "2025-03-11", .subtotal = 10});
  order({.id = "d", .date = "2025-03-10", .subtotal = 10});
  // An active order does not make a date unsettled, so 9 March is missing from the list although
  // no report closes it.
  order({.id = "e", .date = "2025-03-09", .status = "active", .subtotal = 10});
  order({.id = "f", .date = "2025-03-14", .subtotal = 10});  // today
  // Two closed reports of three leave 12 March unsettled. T2's counts although T2 had no order
  // that day, and T3, which had one, is the terminal still to close.
  z_report({.id = "z12a", .date = "2025-03-12", .status = "closed"});
  z_report({.id = "z12b", .date = "2025-03-12", .terminal = "T2", .status = "closed"});
  // 11 March is settled with an order, 5 March without any: the previous business date needs
  // closed reports, not sales.
  for (const char* t : {"T1", "T2", "T3"}) {
    z_report({.id = std::string("z11") + t, .date = "2025-03-11", .terminal = t, .status = "closed"});
    z_report({.id = std::string("z05") + t, .date = "2025-03-05", .terminal = t, .status = "closed"});
  }
  z_report({.id = "z10", .date = "2025-03-10"});  // open reports never count

  // Newest first. 12 March's gross is 100 + 5 + 195 = 300; 11 March is settled and today, 14
  // March, is not listed.
  EXPECT_EQ(ok("get_consolidated_unsettled_dates"),
            R"([{"date":"2025-03-12","orderCount":2,"grossSales":300.0,"closedTerminals":2,"totalTerminals":3},)"
            R"({"date":"2025-03-10","orderCount":1,"grossSales":10.0,"closedTerminals":0,"totalTerminals":3}])");
  // The search goes back to the nearest fully closed date before the one given, never that date
  // itself. From 14 March it passes 12 March (2 of 3) and 10 March (0 of 3) to reach 11 March;
  // from 5 March nothing is left and the answer is a bare null.
  const struct {
    const char* date;
    const char* previous;
  } cases[] = {{"2025-03-14", R"("2025-03-11")"}, {"2025-03-11", R"("2025-03-05")"}, {"2025-03-05", "null"}};
  for (const auto& k : cases) {
    EXPECT_EQ(ok("get_consolidated_previous_business_date", std::string(R"("date":")") + k.date + "\""), k.previous)
        << k.date;
  }
}

// With no heartbeats and all the rows on T1, the target is one closed report: 12 March drops off
// the unsettled list and becomes the previous business date for 13 March.
TEST_F(ConsolidatedTest, WithOneTerminalOneClosedReportSettlesTheDate) {
  order({.id = "a", .date = "2025-03-12", .subtotal = 10});
  order({.id = "b", .date = "2025-03-11", .subtotal = 10});
  z_report({.id = "z12", .date = "2025-03-12", .status = "closed"});
  EXPECT_EQ(ok("get_consolidated_unsettled_dates"),
            R"([{"date":"2025-03-11","orderCount":1,"grossSales":10.0,"closedTerminals":0,"totalTerminals":1}])");
  EXPECT_EQ(ok("get_consolidated_previous_business_date", R"("date":"2025-03-13")"), R"("2025-03-12")");
}

// ---- refusals ----

TEST_F(DayEndReportsTest, EveryCommandRefusesInTheOrderOfItsChecks) {
  const std::string cashier = session_for(testing::kCashierId);
  // A manager whose role lost "report:sales" but keeps "manage:billing".
  exec("DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND permission_id = "
       "(SELECT id FROM permissions WHERE code = 'report:sales')");
  // Opened after the permission is removed. This manager is told apart from the cashier by the
  // consolidated Z: on a client the manager gets as far as the primary check, while the cashier is
  // stopped at manage:billing.
  const std::string manager = session_for(testing::kManagerId);
  const std::string nobody = "no-such-session";
  const std::string sales = "Permission denied: report:sales permission required";
  const std::string billing = "Permission denied: manage:billing permission required";
  const std::string session = "Invalid or expired session";
  const std::string bad_date = "Invalid date format. Use YYYY-MM-DD";
  const std::string future = "Cannot generate reports for future dates";
  const std::string primary = "This feature is only available on the Primary terminal";
  // A complete input with a past date, so the missing permission is the one thing left to refuse;
  // the count at the end shows nothing was stored.
  const std::string declaration = R"("input":{"date":"2025-03-05","denominations":"{}","declaredTotal":1,)"
                                  R"("expectedCash":1,"variance":0})";
  struct Case {
    const char* command;
    std::string args;
    std::string token;
    std::string error;
  };
  // Many of these calls break more than one rule, and the error returned shows which check runs
  // first. A cashier asking for the consolidated Z of 15 March, tomorrow, hears about the
  // permission; the owner, who passes it, about the future date; with 13 March the owner gets to
  // the primary check.
  const Case on_a_client[] = {
      {"save_cash_declaration", declaration, cashier, sales},
      {"save_cash_declaration", declaration, manager, sales},
      {"get_cash_declaration", R"("date":"2025-03-05")", manager, sales},
      {"get_cash_summary", R"("date":"2025-03-05")", cashier, sales},
      {"get_day_end_summary", R"("date":"2025-03-15")", cashier, sales},
      {"get_day_end_summary", R"("date":"2025-03-15")", owner_, future},
      {"get_day_end_summary", R"("date":"2023-02-29")", owner_, bad_date},
      // The drawer report checks its range before the session.
      {"get_cash_drawer_report", R"("startDate":"2025-03-02","endDate":"2025-03-01")", nobody,
       "Start date must not be after end date"},
      {"get_cash_drawer_report", R"("startDate":"2025-3-01","endDate":"2025-03-01")", nobody,
       "Invalid start date format. Use YYYY-MM-DD"},
      {"get_cash_drawer_report", R"("startDate":"2025-03-01","endDate":"2025-13-01")", nobody,
       "Invalid end date format. Use YYYY-MM-DD"},
      {"get_cash_drawer_report", R"("startDate":"2025-03-01","endDate":"2025-03-01")", nobody, session},
      {"get_cash_drawer_report", R"("startDate":"2025-03-01","endDate":"2025-03-01")", cashier, sales},
      {"get_unsettled_dates", "", nobody, session},
      {"get_current_business_date", "", nobody, session},
      {"get_previous_business_date", R"("date":"2024-13-01")", nobody, session},
      {"get_previous_business_date", R"("date":"2024-13-01")", owner_, bad_date},
      {"get_unsettled_orders_count", R"("date":"2024-1-5")", owner_, bad_date},
      {"get_unsettled_orders_count", R"("date":"2025-03-15")", cashier, future},
      // Consolidated: permission, then the date, then the primary.
      {"get_consolidated_z_report", R"("date":"2025-03-15")", cashier, billing},
      {"get_consolidated_z_report", R"("date":"2025-03-15")", owner_, future},
      {"get_consolidated_z_report", R"("date":"2025-03-13")", owner_, primary},
      {"get_consolidated_z_report", R"("date":"2025-03-13")", manager, primary},
      // The others: the session, then the primary, then the dates.
      {"get_consolidated_z_report_history", R"("startDate":"bad","endDate":"2025-03-15")", nobody, session},
      {"get_consolidated_z_report_history", R"("startDate":"bad","endDate":"2025-03-15")", cashier, primary},
      {"get_consolidated_unsettled_dates", "", nobody, session},
      {"get_consolidated_unsettled_dates", "", cashier, primary},
      {"get_consolidated_previous_business_date", R"("date":"bad")", cashier, primary},
      // A required argument missing is refused before the body.
      {"get_cash_declaration", "", owner_,
       "invalid args `date` for command `get_cash_declaration`: command get_cash_declaration missing required key "
       "date"},
  };
  for (const auto& k : on_a_client) {
    auto r = call(k.command, k.args, k.token);
    EXPECT_FALSE(r.ok) << k.command << " " << k.args;
    // An error comes back as a JSON string, so the plain message is encoded before the comparison,
    // which must match in full.
    EXPECT_EQ(r.json, json::to_string(json::Value(k.error))) << k.command << " " << k.args;
  }

  // Must come after the first loop, whose table expects the primary refusals. From here the same
  // calls pass that check and reach the ones behind it.
  terminal("T1", "primary");
  // The cashier reaches the date checks of the history and the previous date, so those ask for a
  // session but no permission. In the history a malformed start date is reported before an end
  // date in the future. The consolidated Z still wants manage:billing, on the primary too.
  const Case on_the_primary[] = {
      {"get_consolidated_previous_business_date", R"("date":"bad")", cashier, bad_date},
      {"get_consolidated_previous_business_date", R"("date":"2025-03-15")", cashier, future},
      {"get_consolidated_z_report_history", R"("startDate":"bad","endDate":"2025-03-15")", cashier, bad_date},
      {"get_consolidated_z_report_history", R"("startDate":"2025-03-01","endDate":"2025-03-15")", cashier, future},
      {"get_consolidated_z_report", R"("date":"2025-03-13")", cashier, billing},
  };
  for (const auto& k : on_the_primary) {
    auto r = call(k.command, k.args, k.token);
    EXPECT_FALSE(r.ok) << k.command << " " << k.args;
    EXPECT_EQ(r.json, json::to_string(json::Value(k.error))) << k.command << " " << k.args;
  }
  // No refusal wrote anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_declarations"), 0);
}

}  // namespace
}  // namespace tavolyn::day_end
