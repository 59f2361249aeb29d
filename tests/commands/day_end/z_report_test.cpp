// The Z report of one terminal's business date: every figure of a seeded
// day beside another terminal's rows and another date's, its tax rows, and
// generation that keeps the row while it is open and leaves it once closed.

#include <gtest/gtest.h>

#include <map>

#include "commands/day_end/report_commands.hpp"
#include "commands/day_end/tax_components.hpp"
#include "commands/day_end/z_report_commands.hpp"
#include "day_end_fixture.hpp"
#include "json/json.hpp"

namespace tavolyn::day_end {
namespace {

using testing::kOwnerId;

class ZReportTest : public testing::DayEndTest {
 protected:
  Result<models::ZReport> generate(const std::string& date = kDay, const std::string& token = "") {
    return generate_z_report_command(ctx_, {token.empty() ? owner_ : token, date});
  }

  struct TaxRow {
    std::string code, name;
    double rate, taxable, tax;
    int position;
    bool operator==(const TaxRow&) const = default;
  };
  std::vector<TaxRow> tax_rows(const std::string& report_id) {
    return with_conn([&](db::Connection& c) {
      auto rows = c.query_map(
          "SELECT component_code, component_name, rate, taxable_amount, tax_amount, display_order "
          "FROM z_report_tax_breakdown WHERE z_report_id = ?1 ORDER BY display_order",
          [](const db::Row& r) -> db::DbResult<TaxRow> {
            return TaxRow{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<double>(2)),
                          TRY(r.get<double>(3)),      TRY(r.get<double>(4)),      TRY(r.get<int>(5))};
          },
          report_id);
      EXPECT_TRUE(rows.ok());
      return rows.ok() ? *rows : std::vector<TaxRow>{};
    });
  }

  // A day on T1 with every kind of row, and beside it rows that must not
  // count: another terminal's of the same date, another date's, an order
  // without a business date.
  void seed_day() {
    order({.id = "o1", .subtotal = 1000, .service = 50, .discount = 100, .tax = 50, .cgst = 25, .sgst = 25,
           .round_off = 0.5, .food = 1000, .loyalty = 10, .grand_total = 1000.5});
    order({.id = "o2", .status = "paid", .type = "takeaway", .subtotal = 400, .packaging = 20, .offer = 40,
           .tax = 20, .cgst = 10, .sgst = 10, .vat = 30, .round_off = -0.25, .food = 200, .liquor = 200,
           .grand_total = 429.75});
    // An aggregator's delivery: exempt. An aggregator's dine-in: its tax is the aggregator tax.
    order({.id = "o3", .type = "delivery", .subtotal = 300, .tax = 15, .cgst = 7.5, .sgst = 7.5, .food = 300,
           .grand_total = 315});
    order({.id = "o4", .subtotal = 200, .tax = 10, .cgst = 5, .sgst = 5, .food = 200, .grand_total = 210});
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES "
         "('ag3', 'o3', 'swiggy', 'S-3', 'delivered'), ('ag3b', 'o3', 'swiggy', 'S-3b', 'delivered'), "
         "('ag4', 'o4', 'zomato', 'Z-4', 'delivered')");
    order({.id = "o5", .status = "cancelled", .subtotal = 80, .grand_total = 80});
    order({.id = "o6", .status = "active", .subtotal = 70, .grand_total = 70});
    order({.id = "o7", .status = "held", .subtotal = 60, .grand_total = 60});
    order({.id = "o8", .business_date = std::nullopt, .subtotal = 5000, .tax = 500, .grand_total = 5500});
    exec("INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, auth_level) VALUES "
         "('v1', 'o5', 1, 'full_order', 'Guest left', 'manager'), ('v2', 'o1', 1, 'full_item', 'Wrong dish', 'manager')");

    // Cash sales: (1000 received − 400 change) + 210 = 810.
    payment("p1", "o1", "cash", 600, "2025-03-05T10:30:00.000+05:30", 1000, 400);
    payment("p2", "o1", "card", 400.5);
    payment("p3", "o2", "upi", 429.75);
    payment("p4", "o3", "online", 315);
    payment("p5", "o4", "cash", 210);
    payment("p6", "o1", "cash", 100, "2025-03-05T10:20:00.000+05:30", {}, {}, "cancelled");
    payment("p7", "o5", "cash", 80);  // a cancelled order's payment is no sale
    refund("r1", "p1", "o1", 60);
    refund("r2", "p1", "o1", 7, "cash", "pending");
    refund("r3", "p2", "o1", 11, "card");
    refund("r4", "p7", "o5", 5);  // the cancelled order's refund still leaves the drawer

    credit_note("cn1", "o1", 60, std::nullopt);
    credit_note("cn2", "o1", 40, "2025-03-05T12:00:00+05:30");

    shift("s1", "asha", "2025-03-05 09:00:00", "2025-03-05 15:00:00", 1000);
    shift("s2", "ravi", "2025-03-05 15:00:00", std::nullopt, 200);
    cash_entry("cash_in", 500);
    cash_entry("cash_out", 150);
    cash_entry("cash_out", 100);

    // Another terminal's day, and T1's previous day with a cash refund made today.
    order({.id = "t2-o", .terminal = "T2", .subtotal = 9000, .tax = 450, .cgst = 225, .sgst = 225, .food = 9000,
           .grand_total = 9450});
    payment("t2-p", "t2-o", "cash", 9450);
    refund("t2-r", "t2-p", "t2-o", 45);
    exec("INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, auth_level) VALUES "
         "('t2-v', 't2-o', 1, 'full_item', 'Cold', 'manager')");
    credit_note("t2-cn", "t2-o", 999, std::nullopt, "T2");
    shift("t2-s", "meera", "2025-03-05 08:00:00", std::nullopt, 5000, std::nullopt, "T2");
    cash_entry("cash_in", 700, "T2");
    order({.id = "y1", .business_date = std::string("2025-03-04"), .subtotal = 100, .grand_total = 100});
    payment("y1-p", "y1", "cash", 100, "2025-03-04T20:00:00.000+05:30");
    refund("y1-r", "y1-p", "y1", 30);
    // Against a sale of the day before: the one prior-period note.
    credit_note("cn3", "y1", 25, "2025-03-04");
    cash_entry("cash_in", 44, "T1", "2025-03-04");
  }
};

TEST_F(ZReportTest, ASeededDayGivesEveryFigureOfThisTerminalOnly) {
  seed_day();
  auto report = generate();
  ASSERT_TRUE(report.ok()) << report.error();
  const models::ZReport& z = *report;
  EXPECT_EQ(z.report_date, kDay);
  EXPECT_EQ(z.terminal_id, "T1");
  EXPECT_EQ(z.status, "open");
  EXPECT_EQ(z.id.size(), 36u);

  // Counts.
  EXPECT_EQ(z.total_orders, 5);
  EXPECT_EQ(z.completed_orders, 4);
  EXPECT_EQ(z.cancelled_orders, 1);
  // The line cancelled on o1; o5 cancelled whole is among the cancelled orders.
  EXPECT_EQ(z.void_count, 1);
  EXPECT_EQ(z.active_orders, 1);
  EXPECT_EQ(z.held_orders, 1);
  EXPECT_EQ(z.unsettled_orders, 2);
  // Refunds by credit note: same-day without an invoice date or on the day, prior-period otherwise.
  EXPECT_EQ(z.refund_count, 3);
  EXPECT_EQ(z.refund_amount, 125);
  EXPECT_EQ(z.same_day_refund_count, 2);
  EXPECT_EQ(z.same_day_refund_amount, 100);
  EXPECT_EQ(z.prior_period_refund_count, 1);
  EXPECT_EQ(z.prior_period_refund_amount, 25);
  // The fifteen sums over the settled orders.
  EXPECT_EQ(z.gross_sales, 2095.25);
  EXPECT_EQ(z.subtotal, 1900);
  EXPECT_EQ(z.service_charge_total, 50);
  EXPECT_EQ(z.packaging_charge_total, 20);
  EXPECT_EQ(z.discount_total, 140);
  EXPECT_EQ(z.manual_discount_total, 100);
  EXPECT_EQ(z.offer_discount_total, 40);
  EXPECT_EQ(z.tax_total, 95);
  EXPECT_EQ(z.cgst_total, 47.5);
  EXPECT_EQ(z.sgst_total, 47.5);
  EXPECT_EQ(z.vat_total, 30);
  EXPECT_EQ(z.round_off_total, 0.25);
  EXPECT_EQ(z.food_subtotal, 1700);
  EXPECT_EQ(z.liquor_subtotal, 200);
  EXPECT_EQ(z.loyalty_redemption_total, 10);
  EXPECT_EQ(z.net_sales, 2095.25 - 95 - 30 - 140);
  // Direct, aggregator and exempt tax (an order with two aggregator rows counts once).
  EXPECT_EQ(z.direct_order_tax, 70);
  EXPECT_EQ(z.aggregator_order_tax, 10);
  EXPECT_EQ(z.exempt_order_count, 1);
  EXPECT_EQ(z.exempt_order_amount, 300);
  EXPECT_EQ(z.payment_breakdown, R"({"card":400.5,"cash":810.0,"online":315.0,"upi":429.75})");
  // The earliest of this terminal's shifts of the day; cash in and out.
  EXPECT_EQ(z.opening_cash, 1000);
  EXPECT_FALSE(z.no_shift_opened);
  EXPECT_EQ(z.cash_in_total, 500);
  EXPECT_EQ(z.cash_out_total, 250);
  // 810 cash sales + 1000 opening − 65 cash refunds (60, and 5 of the cancelled order) + 500 − 250.
  EXPECT_EQ(z.expected_cash, 1995);
  EXPECT_EQ(z.closing_cash, 0);
  EXPECT_EQ(z.declared_cash, 0.0);
  EXPECT_EQ(z.cash_variance, 0.0);
  EXPECT_EQ(z.shift_breakdown, std::nullopt);

  // The previous day's report carries the cash refund made today for its order.
  auto previous = generate("2025-03-04");
  ASSERT_TRUE(previous.ok()) << previous.error();
  EXPECT_EQ(previous->expected_cash, 100 - 30 + 44);
  EXPECT_TRUE(previous->no_shift_opened);
}

// A bar bill whose food line lost 30 and whose beer lost 10: the food and
// liquor groups the paper prints come before those discounts, so that each
// group with its tax, and the round-off, make the gross.
TEST_F(ZReportTest, TheFoodAndLiquorSubtotalsAreBeforeTheirLinesDiscounts) {
  order({.id = "b1", .subtotal = 320, .tax = 7.5, .cgst = 3.75, .sgst = 3.75, .vat = 17, .round_off = 0.5,
         .food = 150, .liquor = 170, .grand_total = 345});
  exec("INSERT INTO categories (id, name) VALUES ('c-bar', 'Bar');"
       "INSERT INTO menu_items (id, category_id, name, price) VALUES ('m-1', 'c-bar', 'Tikka', 180), "
       "('m-2', 'c-bar', 'Beer', 180);"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
       "discount_amount, is_liquor) VALUES ('bl1', 'b1', 'm-1', 'Tikka', 1, 180, 5, 150, 30, 0), "
       "('bl2', 'b1', 'm-2', 'Beer', 1, 180, 0, 170, 10, 1)");
  auto report = generate();
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->food_subtotal, 180);
  EXPECT_EQ(report->liquor_subtotal, 180);
  EXPECT_EQ(report->subtotal, 360);
  EXPECT_EQ(report->discount_total, 40);
  EXPECT_EQ(report->food_subtotal + report->cgst_total + report->sgst_total + report->liquor_subtotal +
                report->vat_total + report->round_off_total,
            report->gross_sales);
}

// Two tills of one restaurant as the primary holds them: T1's bill paid in
// part at T2, T2's bill paid at T1, and a payment stored before payments
// named their till. Each drawer counts the money its own till took and paid
// back, which is what its cashier counts; the sales stay with each order's
// terminal; the consolidated day adds up both ways.
TEST_F(ZReportTest, EachDrawerCountsWhatItsOwnTillTookWhoseverOrderItPaid) {
  order({.id = "a", .subtotal = 1000, .food = 1000, .grand_total = 1000});
  order({.id = "b", .terminal = "T2", .subtotal = 500, .food = 500, .grand_total = 500});
  order({.id = "c", .terminal = "T2", .subtotal = 200, .food = 200, .grand_total = 200});
  payment("a-cash", "a", "cash", 600, "2025-03-05T10:30:00.000+05:30", 700, 100);
  payment("a-card", "a", "card", 400);
  payment("b-cash", "b", "cash", 500);
  payment("c-cash", "c", "cash", 200);  // names no till: its order's
  refund("a-back", "a-cash", "a", 50);  // paid back at T2 in cash, without a note
  exec("UPDATE payments SET terminal_id = CASE id WHEN 'a-card' THEN 'T2' ELSE 'T1' END WHERE id <> 'c-cash'");
  exec("UPDATE payment_refunds SET terminal_id = 'T2'");

  struct Drawer {
    std::string terminal;
    double gross;
    std::string taken, refunded;
    double cash_sales, cash_refunds, expected;
  };
  const Drawer drawers[] = {
      {"T1", 1000, R"({"cash":1100.0})", "{}", 600 + 500, 0, 1100},
      {"T2", 700, R"({"card":400.0,"cash":200.0})", R"({"cash":50.0})", 200, 50, 150},
  };
  for (const Drawer& d : drawers) {
    SCOPED_TRACE(d.terminal);
    exec("UPDATE terminal_config SET terminal_id = '" + d.terminal + "'");
    auto z = generate();
    ASSERT_TRUE(z.ok()) << z.error();
    EXPECT_EQ(z->gross_sales, d.gross);
    EXPECT_EQ(z->payment_breakdown, d.taken);
    EXPECT_EQ(z->payment_refund_breakdown, d.refunded);
    EXPECT_EQ(z->cash_sales_total, d.cash_sales);
    EXPECT_EQ(z->cash_refund_total, d.cash_refunds);
    EXPECT_EQ(z->expected_cash, d.expected);
    // The drawer's own summary counts the same cash.
    auto cash = get_cash_summary_command(ctx_, {owner_, kDay});
    ASSERT_TRUE(cash.ok()) << cash.error();
    EXPECT_EQ(cash->net_cash, d.cash_sales - d.cash_refunds);
  }

  exec("UPDATE terminal_config SET terminal_id = 'T1', role = 'primary'");
  auto all = get_consolidated_z_report_command(ctx_, {owner_, kDay});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->gross_sales, 1700);
  EXPECT_EQ(all->payment_breakdown, R"({"card":400.0,"cash":1300.0})");
  EXPECT_EQ(all->total_expected_cash, 1100 + 150);
  ASSERT_EQ(all->terminal_summaries.size(), 2u);
  double gross = 0;
  std::map<std::string, double> taken;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& line = all->terminal_summaries[i];
    EXPECT_EQ(line.terminal_id, drawers[i].terminal);
    EXPECT_EQ(line.gross_sales, drawers[i].gross);
    EXPECT_EQ(line.payment_breakdown, drawers[i].taken);
    EXPECT_EQ(line.expected_cash, drawers[i].expected);
    gross += line.gross_sales;
    auto methods = json::parse(line.payment_breakdown);
    ASSERT_TRUE(methods.ok() && methods->is_object()) << line.payment_breakdown;
    for (const auto& member : methods->as_object()) taken[member.key] += member.value.to_double();
  }
  EXPECT_EQ(gross, all->gross_sales);
  EXPECT_EQ(taken, (std::map<std::string, double>{{"card", 400}, {"cash", 1300}}));
}

TEST_F(ZReportTest, AnEmptyDayIsAllZeros) {
  auto report = generate("2025-02-01");
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->total_orders, 0);
  EXPECT_EQ(report->gross_sales, 0);
  EXPECT_EQ(report->payment_breakdown, "{}");
  EXPECT_EQ(report->opening_cash, 0);
  EXPECT_TRUE(report->no_shift_opened);
  EXPECT_EQ(report->expected_cash, 0);
  EXPECT_TRUE(tax_rows(report->id).empty());
}

TEST_F(ZReportTest, GstRowsCarryTheirRateAndSkipAZeroTaxKeepingItsPosition) {
  seed_day();
  auto report = generate();
  ASSERT_TRUE(report.ok()) << report.error();
  // The GST came on the food less its share of the bill's and the offers'
  // discounts, and on the charges: o1 1000 - 100 + service 50, o2's food
  // 200 - 20 + packaging 20, o3 300, o4 200 = 1650, and 47.5 ÷ 1650 =
  // 2.8788 %; the VAT on o2's liquor 200 - 20 = 180, 30 ÷ 180 = 16.67 %.
  EXPECT_EQ(tax_rows(report->id), (std::vector<TaxRow>{{"CGST", "Central GST", 2.88, 1650, 47.5, 1},
                                                        {"SGST", "State GST", 2.88, 1650, 47.5, 2},
                                                        {"VAT", "VAT (Liquor)", 16.67, 180, 30, 3}}));

  order({.id = "sgst-only", .business_date = std::string("2025-03-01"), .subtotal = 500, .tax = 12.5, .sgst = 12.5,
         .food = 500});
  auto sgst = generate("2025-03-01");
  ASSERT_TRUE(sgst.ok()) << sgst.error();
  EXPECT_EQ(tax_rows(sgst->id), (std::vector<TaxRow>{{"SGST", "State GST", 2.5, 500, 12.5, 2}}));
}

TEST_F(ZReportTest, OneCodeAtTwoRatesIsOneRowOfThisTerminalsOrders) {
  exec("UPDATE settings SET tax_regime = 'simple_vat' WHERE id = 1");
  order({.id = "v1", .subtotal = 1000, .tax = 50, .grand_total = 1050});
  order({.id = "v2", .subtotal = 100, .tax = 12, .grand_total = 112});
  order({.id = "v3", .subtotal = 40, .grand_total = 40});
  order({.id = "v-t2", .terminal = "T2", .subtotal = 800, .tax = 96, .grand_total = 896});
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES "
       "('b1', 'v1', 'VAT_STANDARD', 'VAT', 5, 1000, 50, 1), "
       "('b2', 'v2', 'VAT_STANDARD', 'VAT at 12', 12, 100, 12, 1), "
       "('b3', 'v2', 'ZERO', 'Zero rated', 0, 0, 0, 2), "
       "('b4', 'v3', 'LEVY', 'Levy', 1, 40, 0.4, 3), "
       "('b5', 'v-t2', 'VAT_STANDARD', 'VAT', 12, 800, 96, 1)");
  auto report = generate();
  ASSERT_TRUE(report.ok()) << report.error();
  // 62 ÷ 1100 = 5.636 %; the zero-rated row is skipped but keeps its place.
  EXPECT_EQ(tax_rows(report->id), (std::vector<TaxRow>{{"VAT_STANDARD", "VAT", 5.64, 1100, 62, 1},
                                                        {"LEVY", "Levy", 1, 40, 0.4, 4}}));
  // The day can be closed too.
  auto closed = close_z_report_command(ctx_, {owner_, kDay, {report->expected_cash, std::nullopt, std::nullopt}});
  ASSERT_TRUE(closed.ok()) << closed.error();
}

TEST_F(ZReportTest, RegenerationKeepsTheRowAndRefreshesEveryFigure) {
  seed_day();
  auto first = generate();
  ASSERT_TRUE(first.ok()) << first.error();
  exec("UPDATE z_reports SET created_at = '2025-03-05 01:02:03', notes = 'kept' WHERE id = '" + first->id + "'");
  order({.id = "late", .subtotal = 100, .tax = 5, .cgst = 2.5, .sgst = 2.5, .food = 100, .grand_total = 105});
  payment("late-p", "late", "cash", 105);
  auto second = generate();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->created_at, "2025-03-05 01:02:03");
  EXPECT_EQ(second->notes, "kept");
  EXPECT_EQ(second->completed_orders, 5);
  EXPECT_EQ(second->expected_cash, 1995 + 105);
  EXPECT_EQ(count("SELECT COUNT(*) FROM z_reports"), 1);
  EXPECT_EQ(tax_rows(second->id).size(), 3u);
  EXPECT_EQ(tax_rows(second->id)[0].tax, 50);
}

TEST_F(ZReportTest, AClosedDayIsGivenAsStoredAndNeverRecomputed) {
  seed_day();
  ASSERT_TRUE(generate().ok());
  auto closed = close_z_report_command(ctx_, {owner_, kDay, {1990, std::string("short"), std::nullopt}});
  ASSERT_TRUE(closed.ok()) << closed.error();
  const std::string breakdown_before = text("SELECT group_concat(id) FROM z_report_tax_breakdown");
  order({.id = "after", .subtotal = 999, .tax = 50, .cgst = 25, .sgst = 25, .grand_total = 1049});
  payment("after-p", "after", "cash", 1049);
  auto again = generate();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->status, "closed");
  EXPECT_EQ(again->completed_orders, 4);
  EXPECT_EQ(again->expected_cash, 1995);
  EXPECT_EQ(again->declared_cash, 1990.0);
  EXPECT_EQ(again->notes, "short");
  EXPECT_EQ(text("SELECT group_concat(id) FROM z_report_tax_breakdown"), breakdown_before);
}

TEST_F(ZReportTest, ChecksRunPermissionThenDate) {
  // The waiter lacks "report:sales": refused before the date is looked at.
  EXPECT_EQ(generate("2025-03-06", waiter_).error(), "Permission denied: report:sales permission required");
  EXPECT_EQ(generate("2025-03-06").error(), "Cannot generate reports for future dates");
  EXPECT_EQ(generate("2025-3-05").error(), "Invalid date format. Use YYYY-MM-DD");
  EXPECT_EQ(generate(kDay, "nope").error(), "Invalid or expired session");
  EXPECT_EQ(get_z_report_command(ctx_, {waiter_, "2025-03-06"}).error(), "Cannot generate reports for future dates");
  EXPECT_EQ(check_z_report_closed_command(ctx_, {waiter_, "2025-03-06"}).error(),
            "Cannot generate reports for future dates");
  EXPECT_EQ(count("SELECT COUNT(*) FROM z_reports"), 0);
}

TEST_F(ZReportTest, ReadingAndTheClosedCheckNeverComputeAnything) {
  auto none = get_z_report_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->has_value());
  auto open = check_z_report_closed_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(open.ok());
  EXPECT_EQ(json::to_json(*open), R"({"isClosed":false,"closedAt":null})");

  // Another terminal's report of the date is not this terminal's.
  exec("INSERT INTO z_reports (id, report_date, terminal_id, status, closed_at) "
       "VALUES ('z-t2', '2025-03-05', 'T2', 'closed', '2025-03-05 23:00:00')");
  EXPECT_FALSE(get_z_report_command(ctx_, {waiter_, kDay})->has_value());
  EXPECT_EQ(json::to_json(*check_z_report_closed_command(ctx_, {waiter_, kDay})),
            R"({"isClosed":false,"closedAt":null})");
  // An open report whose closed_at happens to be set gives it as stored.
  exec("INSERT INTO z_reports (id, report_date, terminal_id, status, closed_at) "
       "VALUES ('z-t1', '2025-03-05', 'T1', 'open', '2025-03-05 21:00:00')");
  EXPECT_EQ(json::to_json(*check_z_report_closed_command(ctx_, {waiter_, kDay})),
            R"({"isClosed":false,"closedAt":"2025-03-05 21:00:00"})");
  auto read = get_z_report_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->id, "z-t1");
  EXPECT_EQ((*read)->total_orders, 0);
}

TEST(TaxComponents, GstFromTotals) {
  struct Case {
    double food, cgst, sgst, liquor, vat;
    std::vector<models::TaxComponentTotal> expected;
  };
  using T = models::TaxComponentTotal;
  const Case cases[] = {
      {1000, 25, 25, 0, 0, {T{"CGST", "Central GST", 2.5, 1000, 25}, T{"SGST", "State GST", 2.5, 1000, 25}}},
      {0, 0, 0, 200, 30, {T{"VAT", "VAT (Liquor)", 15, 200, 30}}},
      {500, 0, 12.5, 0, 0, {T{"CGST", "Central GST", 0, 500, 0}, T{"SGST", "State GST", 2.5, 500, 12.5}}},
      // No taxable amount: rate 0. Halves round away from zero (1 ÷ 800 = 0.125 %).
      {0, 5, 5, 0, 0, {T{"CGST", "Central GST", 0, 0, 5}, T{"SGST", "State GST", 0, 0, 5}}},
      {800, 1, 1, 0, 0, {T{"CGST", "Central GST", 0.13, 800, 1}, T{"SGST", "State GST", 0.13, 800, 1}}},
      {1770, 47.5, 47.5, 0, 0.0, {T{"CGST", "Central GST", 2.68, 1770, 47.5}, T{"SGST", "State GST", 2.68, 1770, 47.5}}},
      {100, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    auto got = gst_components_from_totals(c.food, c.cgst, c.sgst, c.liquor, c.vat);
    ASSERT_EQ(got.size(), c.expected.size()) << c.food << " " << c.cgst;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(json::to_json(got[i]), json::to_json(c.expected[i]));
    }
  }
}

TEST_F(ZReportTest, TaxComponentsByDateGroupByCodeAndRateOverEveryTerminalOrOne) {
  order({.id = "a", .subtotal = 100});
  order({.id = "b", .business_date = std::string("2025-03-04"), .subtotal = 100});
  order({.id = "c", .terminal = "T2", .subtotal = 100});
  order({.id = "d", .status = "active", .subtotal = 100});
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES "
       "('1', 'a', 'VAT_STANDARD', 'VAT', 5, 100, 5, 2), ('2', 'a', 'LEVY', 'Levy', 1, 100, 1, 1), "
       "('3', 'b', 'VAT_STANDARD', 'VAT', 5, 100, 5, 2), ('4', 'c', 'VAT_STANDARD', 'VAT', 12, 100, 12, 2), "
       "('5', 'd', 'VAT_STANDARD', 'VAT', 5, 100, 5, 2)");
  with_conn([&](db::Connection& c) {
    auto all = query_tax_components_by_date(c, "2025-03-04", kDay);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(json::to_json(all[0]),
              R"({"componentCode":"LEVY","componentName":"Levy","rate":1.0,"totalTaxable":100.0,"totalAmount":1.0})");
    EXPECT_EQ(all[1].total_taxable + all[2].total_taxable, 300);
    auto mine = query_tax_components_by_date(c, kDay, kDay, "T1");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[1].rate, 5);
    EXPECT_EQ(mine[1].total_amount, 5);
  });
}

}  // namespace
}  // namespace tavolyn::day_end
