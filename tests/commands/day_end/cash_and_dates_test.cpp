// Cash declarations, the business dates before a day close, the cash summary
// and drawer report and the day-end summary, through the command table.
// The clock stands at 2025-03-14 09:15 local.

#include <gtest/gtest.h>

#include "commands/day_end/day_end_summary.hpp"
#include "commands/day_end/drawer_cash.hpp"
#include "day_end_reports_fixture.hpp"

namespace tavolyn::day_end {
namespace {

using testing::DayEndReportsTest;
using testing::OrderRow;
using testing::ZReportRow;

// ---- cash declarations ----

constexpr const char* kShortDay =
    R"("input":{"date":"2025-03-05","denominations":"{\"500\":1,\"200\":2,\"50\":1,\"20\":1,\"10\":1}",)"
    R"("declaredTotal":980,"expectedCash":1000,"variance":-20,"notes":"short"})";

TEST_F(DayEndReportsTest, ACashDeclarationIsSavedReadAndOverwrittenInItsOwnRow) {
  EXPECT_EQ(ok("get_cash_declaration", R"("date":"2025-03-05")"), "null");

  const std::string first = ok("save_cash_declaration", kShortDay);
  const std::string id = text("SELECT id FROM cash_declarations");
  ASSERT_EQ(id.size(), 36u);
  const std::string written = format_local_rfc3339(now_);
  EXPECT_EQ(first, R"({"id":")" + id + R"(","declarationDate":"2025-03-05",)"
                   R"("denominations":"{\"500\":1,\"200\":2,\"50\":1,\"20\":1,\"10\":1}","declaredTotal":980.0,)"
                   R"("expectedCash":1000.0,"variance":-20.0,"notes":"short","createdAt":")" +
                       written + R"("})");
  EXPECT_EQ(text("SELECT terminal_id || '|' || IFNULL(created_by, '-') FROM cash_declarations"), "T1|-");

  // A later save of the date keeps the row and its id, replaces the figures
  // and clears the notes it does not send; the reply and the audit name the
  // stored row.
  advance(std::chrono::seconds(90));
  const std::string second = ok("save_cash_declaration", R"("input":["2025-03-05","{}",1500.5,1500,0.5,null])");
  EXPECT_EQ(second.rfind(R"({"id":")" + id + R"(","declarationDate":"2025-03-05","denominations":"{}",)"
                         R"("declaredTotal":1500.5,"expectedCash":1500.0,"variance":0.5,"notes":null,)",
                         0),
            0u)
      << second;
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_declarations"), 1);
  EXPECT_EQ(ok("get_cash_declaration", R"("date":"2025-03-05")"), second);

  EXPECT_EQ(text("SELECT group_concat(entity_id || '|' || details || '|' || username || '|' || "
                 "IFNULL(terminal_id, '-'), ';') FROM (SELECT * FROM audit_logs WHERE action = 'cash_declaration' "
                 "AND entity_type = 'cash_declaration' ORDER BY rowid)"),
            id + R"(|{"declared_total":980,"expected_cash":1000,"variance":-20,"date":"2025-03-05"}|owner|-;)" + id +
                R"(|{"declared_total":1500.5,"expected_cash":1500,"variance":0.5,"date":"2025-03-05"}|owner|-)");
}

TEST_F(DayEndReportsTest, EachTerminalKeepsItsOwnDeclarationOfADate) {
  exec("INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, declared_total, "
       "expected_cash, variance, created_at) VALUES ('cd-t2', '2025-03-05', 'T2', '{}', 700, 700, 0, "
       "'2025-03-05T22:00:00+05:30')");
  EXPECT_EQ(ok("get_cash_declaration", R"("date":"2025-03-05")"), "null");
  ok("save_cash_declaration", kShortDay);
  ok("save_cash_declaration", kShortDay);
  EXPECT_EQ(text("SELECT group_concat(terminal_id || '=' || declared_total, ',') FROM "
                 "(SELECT * FROM cash_declarations ORDER BY terminal_id)"),
            "T1=980.0,T2=700.0");

  terminal("T2");
  EXPECT_EQ(ok("get_cash_declaration", R"("date":"2025-03-05")"),
            R"({"id":"cd-t2","declarationDate":"2025-03-05","denominations":"{}","declaredTotal":700.0,)"
            R"("expectedCash":700.0,"variance":0.0,"notes":null,"createdAt":"2025-03-05T22:00:00+05:30"})");
  // The date is matched as the text given.
  ok("save_cash_declaration", R"("input":{"date":"05/03/2025","denominations":"{}","declaredTotal":1,)"
                              R"("expectedCash":1,"variance":0})");
  EXPECT_EQ(ok("get_cash_declaration", R"("date":"2025-03-05")").rfind(R"({"id":"cd-t2")", 0), 0u);
  EXPECT_NE(ok("get_cash_declaration", R"("date":"05/03/2025")"), "null");
}

// A declared count is bounded as the close bounds it, with the same texts,
// and the figures beside it as every money input; a refusal stores nothing.
TEST_F(DayEndReportsTest, ACashDeclarationIsBoundedAsEveryMoneyInput) {
  const auto input = [](const std::string& declared, const std::string& expected, const std::string& variance) {
    return R"("input":{"date":"2025-03-05","denominations":"{\"500\":99999999}","declaredTotal":)" + declared +
           R"(,"expectedCash":)" + expected + R"(,"variance":)" + variance + "}";
  };
  struct Case {
    std::string declared, expected, variance, refusal;
  };
  for (const Case& c : std::vector<Case>{
           {"49999999500", "1000", "49999998500", "Invalid amount: Declared cash must not be above 10000000.00"},
           {"-1", "0", "-1", "Invalid amount: Declared cash must not be below 0.00"},
           {"1000", "10000000.01", "-9999000.01", "Invalid amount: Expected cash must not be above 10000000.00"},
           {"1000", "0", "-10000000.5", "Invalid amount: Variance must not be below -10000000.00"},
       }) {
    const auto refused = call("save_cash_declaration", input(c.declared, c.expected, c.variance));
    EXPECT_FALSE(refused.ok) << c.declared;
    EXPECT_EQ(refused.json, "\"" + c.refusal + "\"") << c.declared;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_declarations"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'cash_declaration'"), 0);

  // The largest count passes, and a fraction of a paisa is rounded off.
  ok("save_cash_declaration", input("10000000", "9999999.996", "0.004"));
  EXPECT_EQ(text("SELECT printf('%.17g %.17g %.17g', declared_total, expected_cash, variance) FROM cash_declarations"),
            "10000000 10000000 0");
}

// ---- business dates before a close ----

TEST_F(DayEndReportsTest, UnsettledDatesAreTheWindowsDatesThisTerminalHasNotClosed) {
  // Today is never listed; 30 days back is, 31 days back is not.
  order({.id = "today", .date = "2025-03-14", .subtotal = 100});
  order({.id = "d30", .date = "2025-02-12", .subtotal = 100, .tax = 5});
  order({.id = "d31", .date = "2025-02-11", .subtotal = 100});
  // A date with no settled order is not unsettled, whatever else it holds.
  order({.id = "a1", .date = "2025-03-10", .status = "active", .subtotal = 50});
  order({.id = "h1", .date = "2025-03-10", .status = "held", .subtotal = 50});
  order({.id = "c1", .date = "2025-03-10", .status = "cancelled", .subtotal = 50});
  // Orders of every terminal count; gross = subtotal + charges + tax + VAT + round-off.
  order({.id = "m1", .date = "2025-03-12", .subtotal = 200, .service = 10, .packaging = 5, .tax = 10, .vat = 2,
         .round_off = -0.5});
  order({.id = "m2", .date = "2025-03-12", .status = "completed", .terminal = "T2", .subtotal = 100});
  order({.id = "o1", .date = "2025-03-11", .subtotal = 80});
  order({.id = "x1", .date = "2025-03-09", .subtotal = 80});
  order({.id = "y1", .date = "2025-03-08", .subtotal = 80});
  z_report({.id = "z-open", .date = "2025-03-11"});
  z_report({.id = "z-closed", .date = "2025-03-09", .status = "closed"});
  z_report({.id = "z-t2", .date = "2025-03-08", .terminal = "T2", .status = "closed"});

  EXPECT_EQ(ok("get_unsettled_dates"),
            R"([{"date":"2025-03-12","orderCount":2,"grossSales":326.5,"hasOpenReport":false},)"
            R"({"date":"2025-03-11","orderCount":1,"grossSales":80.0,"hasOpenReport":true},)"
            R"({"date":"2025-03-08","orderCount":1,"grossSales":80.0,"hasOpenReport":false},)"
            R"({"date":"2025-02-12","orderCount":1,"grossSales":105.0,"hasOpenReport":false}])");

  // On T2 the reports of T2 count instead.
  terminal("T2");
  EXPECT_EQ(ok("get_unsettled_dates").find("2025-03-08"), std::string::npos);
  EXPECT_NE(ok("get_unsettled_dates").find(R"({"date":"2025-03-09","orderCount":1)"), std::string::npos);

  // With a day that starts at 10:00, at 09:15 the running business date is
  // yesterday's calendar date, and it is listed.
  exec("DELETE FROM terminal_config; UPDATE settings SET business_day_start_hour = 10");
  order({.id = "y2", .date = "2025-03-13", .subtotal = 10});
  EXPECT_EQ(ok("get_current_business_date"), R"("2025-03-13")");
  EXPECT_EQ(ok("get_unsettled_dates").rfind(R"([{"date":"2025-03-13","orderCount":1)", 0), 0u);
}

TEST_F(DayEndReportsTest, PreviousBusinessDateIsThisTerminalsLastClosedDayBefore) {
  z_report({.id = "z3", .date = "2025-03-03", .status = "closed"});
  z_report({.id = "z7", .date = "2025-03-07", .status = "closed"});
  z_report({.id = "z8", .date = "2025-03-08"});  // open
  z_report({.id = "z9", .date = "2025-03-09", .terminal = "T2", .status = "closed"});
  const struct {
    const char* date;
    const char* previous;
  } cases[] = {{"2025-03-07", R"("2025-03-03")"}, {"2025-03-08", R"("2025-03-07")"},
               {"2025-03-10", R"("2025-03-07")"}, {"2025-03-03", "null"}};
  for (const auto& k : cases) {
    EXPECT_EQ(ok("get_previous_business_date", std::string(R"("date":")") + k.date + "\""), k.previous) << k.date;
  }
  terminal("T2");
  EXPECT_EQ(ok("get_previous_business_date", R"("date":"2025-03-10")"), R"("2025-03-09")");
}

TEST_F(DayEndReportsTest, OpenOrdersOfADateAreCountedOverEveryTerminal) {
  order({.id = "a1", .date = "2025-03-13", .status = "active"});
  order({.id = "a2", .date = "2025-03-13", .status = "active", .terminal = "T2"});
  order({.id = "h1", .date = "2025-03-13", .status = "held", .terminal = std::nullopt});
  order({.id = "p1", .date = "2025-03-13", .status = "paid"});
  order({.id = "a3", .date = "2025-03-12", .status = "active"});
  EXPECT_EQ(ok("get_unsettled_orders_count", R"("date":"2025-03-13")"),
            R"({"activeCount":2,"heldCount":1,"totalUnsettled":3})");
  EXPECT_EQ(ok("get_unsettled_orders_count", R"("date":"2025-03-01")"),
            R"({"activeCount":0,"heldCount":0,"totalUnsettled":0})");
  EXPECT_EQ(ok("get_current_business_date"), R"("2025-03-14")");
}

// One business day for the restaurant: on a client the primary's close ends
// the day as its own does; another client's close, or a report still open,
// moves nothing, and the primary itself goes by its own reports alone.
TEST_F(DayEndReportsTest, ThePrimarysClosedDayIsClosedOnEveryClientToo) {
  z_report({.id = "z-t1-14", .date = "2025-03-14", .status = "closed", .closed_by_name = "Asha",
            .closed_at = "2025-03-14 23:50:00"});
  z_report({.id = "z-t3-15", .date = "2025-03-15", .terminal = "T3", .status = "closed",
            .closed_at = "2025-03-15 08:00:00"});
  z_report({.id = "z-t1-16", .date = "2025-03-16"});  // open
  const struct {
    const char* terminal;
    const char* role;
    const char* primary;  // primary_terminal_id as the catch-up stored it
    const char* today;
    const char* closed_14;
  } cases[] = {
      {"T2", "client", "T1", R"("2025-03-15")", R"({"isClosed":true,"closedAt":"2025-03-14 23:50:00"})"},
      {"T2", "backup", "T1", R"("2025-03-15")", R"({"isClosed":true,"closedAt":"2025-03-14 23:50:00"})"},
      // Before any catch-up named the primary, only its own reports count.
      {"T2", "client", nullptr, R"("2025-03-14")", R"({"isClosed":false,"closedAt":null})"},
      // A client taken for the primary closes nothing for the others.
      {"T2", "client", "T3", R"("2025-03-14")", R"({"isClosed":false,"closedAt":null})"},
      {"T1", "primary", "T3", R"("2025-03-15")", R"({"isClosed":true,"closedAt":"2025-03-14 23:50:00"})"},
      {"T4", "primary", "T1", R"("2025-03-14")", R"({"isClosed":false,"closedAt":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.role + " of " + (c.primary ? c.primary : "-"));
    terminal(c.terminal, c.role);
    exec(std::string("UPDATE terminal_config SET primary_terminal_id = ") +
         (c.primary ? "'" + std::string(c.primary) + "'" : "NULL"));
    EXPECT_EQ(ok("get_current_business_date"), c.today);
    EXPECT_EQ(ok("check_z_report_closed", R"("date":"2025-03-14")"), c.closed_14);
  }
  // This terminal's own open report does not hide the primary's close.
  terminal("T2");
  exec("UPDATE terminal_config SET primary_terminal_id = 'T1'");
  z_report({.id = "z-t2-14", .date = "2025-03-14", .terminal = "T2"});
  EXPECT_EQ(ok("check_z_report_closed", R"("date":"2025-03-14")"),
            R"({"isClosed":true,"closedAt":"2025-03-14 23:50:00"})");
}

// ---- cash summary and drawer report ----

TEST_F(DayEndReportsTest, CashSummaryAndDrawerReportCountThisDrawersCashAsTheZDoes) {
  // The guest hands over 500 for a bill of 380 and gets 120 back; 80 of it is refunded in cash.
  order({.id = "paid", .date = "2025-03-13", .subtotal = 380});
  payment("p-cash", "paid", "cash", 380, 500.0, 120.0);
  refund("r-1", "p-cash", "paid", 80);
  // A whole void: the cash came in and went out again, so it nets to nothing
  // rather than being taken off the drawer twice.
  order({.id = "gone", .date = "2025-03-13", .status = "cancelled", .subtotal = 200});
  payment("p-gone", "gone", "cash", 200, std::nullopt, std::nullopt, "cancelled");
  refund("r-2", "p-gone", "gone", 200);
  // Another terminal's drawer.
  order({.id = "theirs", .date = "2025-03-13", .terminal = "T2", .subtotal = 70});
  payment("p-theirs", "theirs", "cash", 70);
  refund("r-theirs", "p-theirs", "theirs", 10);
  // What never counts: other methods, other statuses, other dates.
  order({.id = "open", .date = "2025-03-13", .status = "active", .subtotal = 50});
  payment("p-open", "open", "cash", 50);
  payment("p-card", "paid", "card", 100);
  payment("p-pending", "paid", "cash", 999, std::nullopt, std::nullopt, "pending");
  refund("r-card", "p-card", "paid", 10, "card");
  refund("r-failed", "p-cash", "paid", 5, "cash", "failed");
  order({.id = "other-day", .date = "2025-03-12", .subtotal = 70});
  payment("p-other", "other-day", "cash", 70);
  // The floats (each date's first shift's) and the cash entries.
  exec(std::string("INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, "
                   "business_date) VALUES ('s-12', '") + testing::kOwnerId +
       "', 'Owner', '2025-03-12 09:00:00', 100, 'closed', 'T1', '2025-03-12'), "
       "('s-12b', '" + testing::kOwnerId + "', 'Owner', '2025-03-12 15:00:00', 40, 'closed', 'T1', '2025-03-12'), "
       "('s-13', '" + testing::kOwnerId + "', 'Owner', '2025-03-13 09:00:00', 50, 'closed', 'T1', '2025-03-13'), "
       "('s-t2', '" + testing::kOwnerId + "', 'Owner', '2025-03-13 08:00:00', 999, 'closed', 'T2', '2025-03-13')");
  exec(std::string("INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, "
                   "business_date) VALUES ('ce-in', 'cash_in', 30, 'Float', '") + testing::kOwnerId +
       "', 'Owner', 'T1', '2025-03-13'), ('ce-out', 'cash_out', 10, 'Milk', '" + testing::kOwnerId +
       "', 'Owner', 'T1', '2025-03-13'), ('ce-t2', 'cash_in', 500, 'Float', '" + testing::kOwnerId +
       "', 'Owner', 'T2', '2025-03-13')");

  // The sales' cash after change and refunds, and the whole drawer with its
  // float and entries: the Z's expected cash.
  EXPECT_EQ(ok("get_cash_summary", R"("date":"2025-03-13")"),
            R"({"totalCashReceived":700.0,"totalChangeGiven":120.0,"cashRefunds":280.0,"netCash":300.0,)"
            R"("openingCash":50.0,"cashIn":30.0,"cashOut":10.0,"expectedCash":370.0,"cashBeforeFirstShift":0.0})");
  // What the drawer should hold, made up as the Z makes it up.
  EXPECT_EQ(ok("get_cash_drawer_report", R"("startDate":"2025-03-13","endDate":"2025-03-13")"),
            R"({"startDate":"2025-03-13","endDate":"2025-03-13","totalCashSales":580.0,"totalCashReceived":700.0,)"
            R"("totalChangeGiven":120.0,"expectedCash":370.0,"declarations":[],"varianceTotal":0.0,)"
            R"("cashRefunds":280.0,"openingCash":50.0,"cashIn":30.0,"cashOut":10.0,"cashBeforeFirstShift":0.0})");
  auto z = json::parse(ok("generate_z_report", R"("date":"2025-03-13")"));
  ASSERT_TRUE(z.ok());
  EXPECT_DOUBLE_EQ(z->find("expectedCash")->to_double(), 370);
  EXPECT_DOUBLE_EQ(z->find("cashRefundTotal")->to_double(), 280);
  // The summary does not check its date; a text that is no date matches nothing.
  EXPECT_EQ(ok("get_cash_summary", R"("date":"someday")"),
            R"({"totalCashReceived":0.0,"totalChangeGiven":0.0,"cashRefunds":0.0,"netCash":0.0,"openingCash":0.0,)"
            R"("cashIn":0.0,"cashOut":0.0,"expectedCash":0.0,"cashBeforeFirstShift":0.0})");

  // This terminal's declarations of the range, oldest first, with or without cash that day.
  ok("save_cash_declaration", R"("input":{"date":"2025-03-13","denominations":"{}","declaredTotal":560,)"
                              R"("expectedCash":580,"variance":-20})");
  ok("save_cash_declaration", R"("input":{"date":"2025-03-10","denominations":"{}","declaredTotal":105,)"
                              R"("expectedCash":100,"variance":5,"notes":"extra coin"})");
  ok("save_cash_declaration", R"("input":{"date":"2025-03-15","denominations":"{}","declaredTotal":1,)"
                              R"("expectedCash":1,"variance":0})");
  exec("INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, declared_total, "
       "expected_cash, variance) VALUES ('cd-t2', '2025-03-11', 'T2', '{}', 1, 2, -1)");
  EXPECT_EQ(ok("get_cash_drawer_report", R"("startDate":"2025-03-10","endDate":"2025-03-14")"),
            R"({"startDate":"2025-03-10","endDate":"2025-03-14","totalCashSales":650.0,"totalCashReceived":770.0,)"
            R"("totalChangeGiven":120.0,"expectedCash":540.0,"declarations":[)"
            R"({"date":"2025-03-10","expectedCash":100.0,"declaredTotal":105.0,"variance":5.0,"notes":"extra coin"},)"
            R"({"date":"2025-03-13","expectedCash":580.0,"declaredTotal":560.0,"variance":-20.0,"notes":null}],)"
            R"("varianceTotal":-15.0,"cashRefunds":280.0,"openingCash":150.0,"cashIn":30.0,"cashOut":10.0,"cashBeforeFirstShift":0.0})");
}

TEST_F(DayEndReportsTest, CashInTheSummaryNeverExceedsWhatTheDayTookInCash) {
  // Money as an invariant: over any mix of settled cash payments, net cash
  // before refunds is what the drawer report expects for that day.
  order({.id = "a", .date = "2025-03-13", .subtotal = 1});
  order({.id = "b", .date = "2025-03-13", .status = "completed", .subtotal = 1});
  const double amounts[][3] = {{250, 300, 50}, {99.5, 100, 0.5}, {1000, 1000, 0}, {12.25, 20, 7.75}};
  int n = 0;
  double taken = 0;
  for (const auto& a : amounts) {
    payment("p" + std::to_string(n), n % 2 ? "a" : "b", "cash", a[0], a[1], a[2]);
    taken += a[0];
    ++n;
    auto summary = json::parse(ok("get_cash_summary", R"("date":"2025-03-13")"));
    auto drawer = json::parse(ok("get_cash_drawer_report", R"("startDate":"2025-03-13","endDate":"2025-03-13")"));
    ASSERT_TRUE(summary.ok() && drawer.ok());
    EXPECT_DOUBLE_EQ(summary->find("netCash")->to_double(), drawer->find("expectedCash")->to_double());
    EXPECT_DOUBLE_EQ(drawer->find("totalCashSales")->to_double(), taken);
    EXPECT_LE(summary->find("totalChangeGiven")->to_double(), summary->find("totalCashReceived")->to_double());
  }
}

// ---- day-end summary ----

TEST_F(DayEndReportsTest, DayEndSummaryCoversEveryTerminalsOrdersOfTheDate) {
  // The bill discount came off the GST's taxable value: 5 % of 900.
  order({.id = "o1", .date = "2025-03-13", .subtotal = 1000, .tax = 45, .cgst = 22.5, .sgst = 22.5, .discount = 100,
         .food = 1000});
  order({.id = "o2", .date = "2025-03-13", .status = "completed", .terminal = "T2", .subtotal = 500, .tax = 25,
         .cgst = 12.5, .sgst = 12.5, .food = 500});
  order({.id = "held", .date = "2025-03-13", .status = "held", .subtotal = 300});
  order({.id = "gone", .date = "2025-03-13", .status = "cancelled", .subtotal = 200, .tax = 10});
  order({.id = "open", .date = "2025-03-13", .status = "active", .subtotal = 900});
  order({.id = "other", .date = "2025-03-12", .subtotal = 9});
  EXPECT_EQ(ok("get_day_end_summary", R"("date":"2025-03-13")"),
            R"({"date":"2025-03-13","totalOrders":3,"completedOrders":2,"cancelledOrders":1,"heldOrders":1,)"
            R"("activeOrders":1,)"
            R"("grossSales":1570.0,"subtotal":1500.0,"serviceChargeCollected":0.0,"packagingChargeCollected":0.0,)"
            R"("discounts":100.0,"manualDiscounts":100.0,"offerDiscounts":0.0,"netSales":1400.0,)"
            R"("taxCollected":70.0,"cgst":35.0,"sgst":35.0,"vatCollected":0.0,"roundOffTotal":0.0,)"
            R"("foodSubtotal":1500.0,"liquorSubtotal":0.0,"taxRegime":"india_gst","taxComponents":[)"
            R"({"componentCode":"CGST","componentName":"Central GST","rate":2.5,"totalTaxable":1400.0,"totalAmount":35.0},)"
            R"({"componentCode":"SGST","componentName":"State GST","rate":2.5,"totalTaxable":1400.0,"totalAmount":35.0}]})");

  EXPECT_EQ(ok("get_day_end_summary", R"("date":"2025-03-01")"),
            R"({"date":"2025-03-01","totalOrders":0,"completedOrders":0,"cancelledOrders":0,"heldOrders":0,)"
            R"("activeOrders":0,)"
            R"("grossSales":0.0,"subtotal":0.0,"serviceChargeCollected":0.0,"packagingChargeCollected":0.0,)"
            R"("discounts":0.0,"manualDiscounts":0.0,"offerDiscounts":0.0,"netSales":0.0,"taxCollected":0.0,)"
            R"("cgst":0.0,"sgst":0.0,"vatCollected":0.0,"roundOffTotal":0.0,"foodSubtotal":0.0,)"
            R"("liquorSubtotal":0.0,"taxRegime":"india_gst","taxComponents":[]})");
}

TEST_F(DayEndReportsTest, OutsideIndiaGstTheComponentsAreTheStoredOnesOfTheDay) {
  exec("UPDATE settings SET tax_regime = 'simple_vat'");
  order({.id = "o1", .date = "2025-03-13", .subtotal = 100, .tax = 20});
  order({.id = "o2", .date = "2025-03-13", .terminal = "T2", .subtotal = 50, .tax = 5});
  order({.id = "gone", .date = "2025-03-13", .status = "cancelled", .subtotal = 50, .tax = 10});
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES "
       "('t1', 'o1', 'VAT_STANDARD', 'VAT', 20, 100, 20, 1), ('t2', 'o2', 'VAT_REDUCED', 'VAT reduced', 10, 50, 5, 0),"
       "('t3', 'gone', 'VAT_STANDARD', 'VAT', 20, 50, 10, 1)");
  auto summary = ok("get_day_end_summary", R"("date":"2025-03-13")");
  EXPECT_NE(summary.find(R"("taxRegime":"simple_vat","taxComponents":[)"
                         R"({"componentCode":"VAT_REDUCED","componentName":"VAT reduced","rate":10.0,)"
                         R"("totalTaxable":50.0,"totalAmount":5.0},)"
                         R"({"componentCode":"VAT_STANDARD","componentName":"VAT","rate":20.0,)"
                         R"("totalTaxable":100.0,"totalAmount":20.0}]})"),
            std::string::npos)
      << summary;
}

TEST_F(DayEndReportsTest, EveryTerminalsMethodsCountWhatTheSettledOrdersTook) {
  order({.id = "o1", .date = "2025-03-13", .subtotal = 600, .offer = 15});
  order({.id = "o2", .date = "2025-03-13", .terminal = "T2", .subtotal = 400, .discount = 10});
  order({.id = "gone", .date = "2025-03-13", .status = "cancelled", .subtotal = 100});
  payment("p1", "o1", "cash", 300);
  payment("p2", "o1", "card", 200);
  payment("p3", "o1", "upi", 85);
  payment("p4", "o2", "wallet", 390);
  payment("p5", "o2", "cash", 50, std::nullopt, std::nullopt, "cancelled");
  payment("p6", "gone", "cash", 100);
  auto f = with_conn([&](db::Connection& c) { return compute_day_end_summary(c, "2025-03-13"); });
  EXPECT_EQ(f.discounts, 25);
  EXPECT_EQ(f.net_sales, 975);
  // The cancelled payment and the cancelled order's gave nothing back and
  // were never taken; every terminal's methods count.
  auto methods = with_conn([&](db::Connection& c) { return money_by_method(c, "2025-03-13", "2025-03-13", std::nullopt); });
  double paid = 0;
  std::string listed;
  for (const auto& m : methods) {
    listed += m.method + " " + std::to_string(static_cast<int>(m.taken)) + " " + std::to_string(m.payments) + ";";
    EXPECT_EQ(m.refunded, 0) << m.method;
    paid += m.net();
  }
  EXPECT_EQ(listed, "card 200 1;cash 300 1;upi 85 1;wallet 390 1;");
  // Paid never exceeds the bill of the settled orders.
  EXPECT_LE(paid, f.gross_sales - f.discounts);
}

}  // namespace
}  // namespace tavolyn::day_end
