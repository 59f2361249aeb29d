// The longer day of hand_day.hpp: the day of four sales, a bill discount of
// 10 % (E) and a note voided after its refund (F). Every section that shows
// it, on paper and in the figures the screens read, against sums worked out
// by hand, and each section adding up to the line that closes it; then the
// day's close, what the closed day's screens read, and the first bill after
// it.
//
// The day by hand (A cancelled, B to F sold; F's refund voided, so F is a
// plain sale of 147 and its note counts nowhere):
//   Subtotal before the lines' discounts: 240 + 370 + 380 + 500 + 140 = 1630.
//   Tax: 12 + 16 + 45.60 + 22.50 + 7 = 103.10 (CGST = SGST = 51.55).
//   Round off: 0.40 (D) + 0.50 (E) = 0.90.  Gross: 1630 + 103.10 + 0.90 = 1734.
//   Discounts: 30 + 20 (C) + 50 (E) = 100.  Net: 1734 - 103.10 - 100 = 1530.90.
//   Notes off the sales: B's Roti alone, 42 = 40 + 2 tax: net after refunds
//   1530.90 - 40 = 1490.90, tax after refunds 103.10 - 2 = 101.10.
//   Refunds counted: A 189 and B 42, two notes, 231.
//   Taken: card 189; cash 252 + 336 + 200 + 147 = 935; UPI 226 + 473 = 699;
//   1823 in all. Given back: card 189, cash 42: 231. Kept: 1592, which is
//   1490.90 + 101.10.  The drawer: 935 - 42 = 893.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "hand_day.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"
#include "models/orders/order_item.hpp"
#include "models/reports/adjustment_reports.hpp"
#include "models/reports/floor_report.hpp"
#include "models/reports/item_report.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

// "Rs.1734.00" or "-Rs.100.00" as a number; a count as it is.
double figure_of(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t digits = text.find_first_of("0123456789");
  const double value = digits == std::string::npos ? 0 : std::stod(text.substr(digits));
  return negative ? -value : value;
}

// A section's figures by label, as printed_lines gives its lines.
std::map<std::string, double> figures_of(const std::vector<std::string>& lines) {
  std::map<std::string, double> out;
  for (const auto& line : lines) {
    const std::size_t bar = line.find('|');
    if (bar != std::string::npos) out.emplace(line.substr(0, bar), figure_of(line.substr(bar + 1)));
  }
  return out;
}

std::string paper(const std::pair<unsigned, std::string>& answer) {
  EXPECT_EQ(answer.first, 200u) << answer.second;
  return json::from_json<std::string>(answer.second).value_or(answer.second);
}

// YYMMDD of a business date, as a tax invoice's serial carries it.
std::string serial_day(const std::string& date) { return date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2); }

class VoidedNoteDayTest : public HandDayTest {};

TEST_F(VoidedNoteDayTest, EverySectionOnPaperAndOnTheDayEndScreenAddsUpWithTheVoidedNoteOff) {
  ring_up_longer_day();
  ASSERT_FALSE(HasFatalFailure());
  read<models::ZReport>("generate_z_report", on_day());
  const std::string z = paper(invoke("preview_z_report", on_day()));
  const std::vector<std::string> expected = {
      "ORDER SUMMARY",
      "Total Orders|6",
      "Completed|5",
      "Cancelled/Full Refunds|1",
      "Refunds|2",  // F's note is voided: A's and B's alone
      "Refund Amount|Rs.231.00",
      "  In Full Refunds (1)|Rs.189.00",
      "  Off Sales (1)|Rs.42.00",
      "SALES SUMMARY",
      "Gross Sales|Rs.1734.00",
      "  Subtotal|Rs.1630.00",
      "  Tax|Rs.103.10",
      "    CGST|Rs.51.55",
      "    SGST|Rs.51.55",
      "  Round Off|Rs.0.90",
      "Less Tax|-Rs.103.10",
      "Discounts|-Rs.100.00",
      "  Staff/Manual|-Rs.100.00",
      "*** NET SALES ***|Rs.1530.90",
      "CREDIT NOTES",
      "Net Sales|Rs.1530.90",
      "Notes Before Tax (1)|-Rs.40.00",
      "Net After Refunds|Rs.1490.90",
      "Tax|Rs.103.10",
      "Tax Reversed|-Rs.2.00",
      "Tax After Refunds|Rs.101.10",
      "PAYMENT BREAKDOWN",
      "Card|Rs.189.00",
      "  Refunded|-Rs.189.00",
      "  Net|Rs.0.00",
      "Cash|Rs.935.00",
      "  Refunded|-Rs.42.00",
      "  Net|Rs.893.00",
      "UPI|Rs.699.00",
      "Total Taken|Rs.1823.00",
      "Total Refunded|-Rs.231.00",
      "Net Received|Rs.1592.00",
      "CASH RECONCILIATION",
      "Opening Cash|Rs.0.00",
      "Cash Sales|Rs.935.00",
      "Cash Refunds|-Rs.42.00",
      "Expected Cash|Rs.893.00",
      "Declared Cash|Rs.0.00",
  };
  EXPECT_EQ(printed_lines(z, "ORDER SUMMARY", "*** VARIANCE ***"), expected) << z;

  // Each section's signed lines make the line that closes it, and each
  // line's indented parts make that line.
  auto orders = figures_of(printed_lines(z, "ORDER SUMMARY", "SALES SUMMARY"));
  EXPECT_EQ(orders["Completed"] + orders["Cancelled/Full Refunds"], orders["Total Orders"]);
  EXPECT_NEAR(orders["  In Full Refunds (1)"] + orders["  Off Sales (1)"], orders["Refund Amount"], kPaisa);
  auto sales = figures_of(printed_lines(z, "SALES SUMMARY", "CREDIT NOTES"));
  EXPECT_NEAR(sales["  Subtotal"] + sales["  Tax"] + sales["  Round Off"], sales["Gross Sales"], kPaisa);
  EXPECT_NEAR(sales["    CGST"] + sales["    SGST"], sales["  Tax"], kPaisa);
  EXPECT_NEAR(sales["Gross Sales"] + sales["Less Tax"] + sales["Discounts"], sales["*** NET SALES ***"], kPaisa);
  EXPECT_NEAR(sales["  Staff/Manual"], sales["Discounts"], kPaisa);
  auto notes = figures_of(printed_lines(z, "CREDIT NOTES", "PAYMENT BREAKDOWN"));
  EXPECT_NEAR(notes["Net Sales"], sales["*** NET SALES ***"], kPaisa);
  EXPECT_NEAR(notes["Net Sales"] + notes["Notes Before Tax (1)"], notes["Net After Refunds"], kPaisa);
  EXPECT_NEAR(notes["Tax"] + notes["Tax Reversed"], notes["Tax After Refunds"], kPaisa);
  auto money = figures_of(printed_lines(z, "PAYMENT BREAKDOWN", "CASH RECONCILIATION"));
  EXPECT_NEAR(money["Card"] + money["Cash"] + money["UPI"], money["Total Taken"], kPaisa);
  EXPECT_NEAR(money["Total Taken"] + money["Total Refunded"], money["Net Received"], kPaisa);
  EXPECT_NEAR(money["Net Received"], notes["Net After Refunds"] + notes["Tax After Refunds"], kPaisa);
  auto drawer = figures_of(printed_lines(z, "CASH RECONCILIATION", "*** VARIANCE ***"));
  EXPECT_NEAR(drawer["Opening Cash"] + drawer["Cash Sales"] + drawer["Cash Refunds"], drawer["Expected Cash"], kPaisa);

  // The printed day end: the same sales, line for line, and the same money.
  const std::string day_end = paper(invoke("preview_day_end_report", on_day()));
  EXPECT_EQ(printed_lines(day_end, "SALES SUMMARY", "*** NET SALES ***"),
            std::vector<std::string>(expected.begin() + 8, expected.begin() + 18))
      << day_end;
  EXPECT_EQ(printed_lines(day_end, "CREDIT NOTES", "PAYMENT BREAKDOWN"),
            std::vector<std::string>(expected.begin() + 19, expected.begin() + 26))
      << day_end;
  EXPECT_EQ(printed_lines(day_end, "PAYMENT BREAKDOWN", "           Printed"),
            std::vector<std::string>(expected.begin() + 26, expected.begin() + 37))
      << day_end;

  // The Day End tab's Sales Breakdown and Cash Drawer Summary read these.
  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on_day());
  EXPECT_EQ(summary.total_orders, 6);
  EXPECT_EQ(summary.completed_orders + summary.cancelled_orders, summary.total_orders);
  EXPECT_NEAR(summary.gross_sales, 1734, kPaisa);
  EXPECT_NEAR(summary.subtotal + summary.tax_collected + summary.round_off_total, summary.gross_sales, kPaisa);
  EXPECT_NEAR(summary.gross_sales - summary.tax_collected - summary.discounts, summary.net_sales, kPaisa);
  EXPECT_NEAR(summary.net_sales, 1530.90, kPaisa);
  const auto cash = read<models::CashSummary>("get_cash_summary", on_day());
  EXPECT_NEAR(cash.total_cash_received, 935, kPaisa);
  EXPECT_NEAR(cash.total_change_given, 0, kPaisa);
  EXPECT_NEAR(cash.cash_refunds, 42, kPaisa);  // F's 73.50 went back into the drawer with the void
  EXPECT_NEAR(cash.total_cash_received - cash.total_change_given - cash.cash_refunds, cash.net_cash, kPaisa);
  EXPECT_NEAR(cash.net_cash, 893, kPaisa);
}

TEST_F(VoidedNoteDayTest, TheVoidedNoteComesOffTheReportsAndItsLineIsSoldAgain) {
  const LongerDay day = ring_up_longer_day();
  ASSERT_FALSE(HasFatalFailure());

  // The refund report lists the note, marked, and counts it in no total: A's
  // 189 (tax 9) and B's 42 (tax 2) stand.
  const auto notes = read<models::CreditNoteReport>("get_credit_note_report", over_day());
  EXPECT_EQ(notes.total_credit_notes, 2);
  EXPECT_NEAR(notes.total_amount, 231, kPaisa);
  EXPECT_NEAR(notes.total_tax_reversed, 11, kPaisa);
  ASSERT_EQ(notes.register_.size(), 3u);
  const auto voided = std::find_if(notes.register_.begin(), notes.register_.end(),
                                   [](const auto& n) { return n.status == "voided"; });
  ASSERT_NE(voided, notes.register_.end());
  EXPECT_EQ(voided->credit_note_number, "CN-000003");
  EXPECT_NEAR(voided->total_amount, 73.50, kPaisa);
  double by_method = 0;
  for (const auto& m : notes.by_method) by_method += m.total_amount;
  EXPECT_NEAR(by_method, 231, kPaisa);

  // The tax report takes off B's 2 alone, as the Z does.
  const auto tax = read<models::TaxReportExtended>("get_tax_report_extended", over_day());
  EXPECT_NEAR(tax.cn_tax, 2, kPaisa);
  // 5 %: B 240, C 320, E 450, F 140; 12 %: D 380.
  ASSERT_EQ(tax.by_tax_rate.size(), 2u);
  EXPECT_NEAR(tax.by_tax_rate[0].taxable_amount, 1150, kPaisa);
  EXPECT_NEAR(tax.by_tax_rate[1].taxable_amount, 380, kPaisa);

  // F's Naan counts as sold again: both of it, refundable as at first.
  const auto lines = read<std::vector<models::OrderItemView>>("get_order_items", R"("orderId":")" + day.f + R"(")");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].refunded_qty, 0);
  EXPECT_EQ(text("SELECT status FROM payment_refunds WHERE credit_note_id = ?1", day.f_note), "voided");

  // GSTR-1: the voided note is a cancelled document, never a note that
  // takes tax off; A's note refunded a bill of the same day, which is a
  // cancelled invoice, in no table to take it off; the invoices are
  // numbered by their serials.
  const auto gstr1 = read<models::Gstr1Report>("get_gstr1_data", over_day());
  ASSERT_EQ(gstr1.credit_notes.size(), 1u);
  EXPECT_EQ(gstr1.credit_notes[0].credit_note_number, "CN-000002");
  const std::string d = serial_day(today_);
  ASSERT_EQ(gstr1.doc_summary.size(), 2u);
  const auto& invoices = gstr1.doc_summary[0];
  EXPECT_EQ(invoices.doc_type, "Invoices");
  EXPECT_EQ(invoices.from_number, "T1-" + d + "-001");
  EXPECT_EQ(invoices.to_number, "T1-" + d + "-006");
  EXPECT_EQ(invoices.total_count, 6);  // 001 to 006: the count agrees with the range
  EXPECT_EQ(invoices.cancelled_count, 1);  // A
  EXPECT_EQ(invoices.net_issued, 5);
  const auto& credit = gstr1.doc_summary[1];
  EXPECT_EQ(credit.doc_type, "Credit Notes");
  EXPECT_EQ(credit.from_number, "CN-000001");
  EXPECT_EQ(credit.to_number, "CN-000003");
  EXPECT_EQ(credit.total_count, 3);
  EXPECT_EQ(credit.cancelled_count, 1);  // F's
  EXPECT_EQ(credit.net_issued, 2);
  // B2CS by rate: 5 % on 1150 is 57.50, split per bill (6 + 8 + 11.25 +
  // 3.50 each half), less B's note of the Roti, 40 + 2, which comes off the
  // walk-ins' supplies at its rate; 12 % on 380 is 45.60.
  ASSERT_EQ(gstr1.b2cs.size(), 2u);
  EXPECT_EQ(gstr1.b2cs[0].tax_rate, 5);
  EXPECT_NEAR(gstr1.b2cs[0].taxable_value, 1150 - 40, kPaisa);
  EXPECT_NEAR(gstr1.b2cs[0].cgst, 28.75 - 1, kPaisa);
  EXPECT_NEAR(gstr1.b2cs[0].sgst, 28.75 - 1, kPaisa);
  EXPECT_EQ(gstr1.b2cs[1].tax_rate, 12);
  EXPECT_NEAR(gstr1.b2cs[1].taxable_value, 380, kPaisa);
  EXPECT_NEAR(gstr1.b2cs[1].cgst + gstr1.b2cs[1].sgst, 45.60, kPaisa);
  EXPECT_NEAR(gstr1.total_taxable_value, gstr1.b2cs[0].taxable_value + gstr1.b2cs[1].taxable_value, kPaisa);

  // Shares are of what the lines came to before any discount: C's 50 of
  // 370, E's 50 of 500 (not of 550, which no bill ever held).
  const auto discounts = read<models::DiscountReport>("get_discount_report", over_day());
  std::map<std::string, double> share;
  for (const auto& o : discounts.top_discounted_orders) share[o.order_id] = o.discount_percentage;
  EXPECT_NEAR(share[day.c], 50.0 / 370 * 100, 0.01);
  EXPECT_NEAR(share[day.e], 10, 0.01);
  EXPECT_NEAR(discounts.total_discounts, 100, kPaisa);

  // An average price is the revenue shown over the quantity shown: Paneer
  // sold for 270 (C, after its 30 off) and 300 (E).
  const auto items = read<models::ItemSalesReport>("get_item_sales_report", over_day());
  std::map<std::string, models::ItemSalesEntry> by_item;
  for (const auto& i : items.top_sellers) by_item[i.item_id] = i;
  EXPECT_EQ(by_item["m-paneer"].quantity_sold, 2);
  EXPECT_NEAR(by_item["m-paneer"].revenue, 570, kPaisa);
  EXPECT_NEAR(by_item["m-paneer"].average_price, 285, kPaisa);
  for (const auto& [id, i] : by_item) {
    EXPECT_NEAR(i.average_price * i.quantity_sold, i.revenue, kPaisa) << id;
  }
}

// The cancellation log still holds F's refunded Naan, whose note was
// voided: the Cancels report counts A's whole refund and B's Roti alone,
// 189 + 42, in every total and breakdown.
TEST_F(VoidedNoteDayTest, TheCancelsReportCountsNoRowOfTheVoidedNote) {
  const LongerDay day = ring_up_longer_day();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text("SELECT credit_note_id FROM order_cancellations WHERE order_id = ?1", day.f), day.f_note);
  const auto log = read<models::CancellationReport>("get_cancellation_report", over_day());
  EXPECT_EQ(log.total_cancellations, 2);
  EXPECT_NEAR(log.total_amount_impact, 231, kPaisa);
  std::map<std::string, std::pair<std::int32_t, double>> by_type;
  for (const auto& t : log.by_type) by_type[t.label] = {t.count, t.total_amount};
  ASSERT_TRUE(by_type.contains("partial_refund"));
  EXPECT_EQ(by_type["partial_refund"].first, 1);
  EXPECT_NEAR(by_type["partial_refund"].second, 42, kPaisa);
  // B's Roti; F's Naan was burnt too, and is sold again.
  std::int32_t burnt = 0;
  for (const auto& r : log.by_reason) {
    if (r.label == "Burnt") burnt = r.count;
  }
  EXPECT_EQ(burnt, 1);
  ASSERT_EQ(log.daily_breakdown.size(), 1u);
  EXPECT_EQ(log.daily_breakdown[0].count, 2);
  EXPECT_NEAR(log.daily_breakdown[0].total_amount, 231, kPaisa);
  double users = 0;
  for (const auto& u : log.by_user) users += u.total_amount;
  EXPECT_NEAR(users, log.total_amount_impact, kPaisa);
}

TEST_F(VoidedNoteDayTest, ANoteIsVoidedOnlyWhileItsSaleStandsOnAnOpenDay) {
  const LongerDay day = ring_up_longer_day();
  ASSERT_FALSE(HasFatalFailure());
  const auto void_note = [&](const std::string& order) {
    const std::string note = text("SELECT id FROM credit_notes WHERE original_order_id = ?1", order);
    return invoke("void_credit_note", R"("id":")" + note + R"(","reason":"Mistake","managerPin":"1234")");
  };
  // A's note cancelled its whole order, which cannot be put back on sale.
  EXPECT_EQ(void_note(day.a), std::make_pair(400u, std::string(R"("Cannot void credit note CN-000001: order T1-001 )"
                                                                R"(has been cancelled, so the sale it refunded no )"
                                                                R"(longer stands")")));
  EXPECT_EQ(void_note(day.f), std::make_pair(400u, std::string(R"("Credit note is already voided")")));
  // Once the day is closed its notes stay as the close counted them.
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  read<models::ZReport>("close_z_report", on_day() + R"(,"input":{"declaredCash":)" + std::to_string(z.expected_cash) + "}");
  // The refusal says why and what to do instead: what undoes the refund
  // enters today's figures.
  const std::string shown = today_.substr(8, 2) + "-" + today_.substr(5, 2) + "-" + today_.substr(0, 4);
  EXPECT_EQ(void_note(day.b),
            std::make_pair(400u, "\"Cannot void credit note CN-000002: its day, " + shown +
                                     ", is closed and its refund stays in that day's Z report. If the refund was a "
                                     "mistake, ring up what it refunded as a new sale today\""));
  EXPECT_EQ(text("SELECT status FROM credit_notes WHERE original_order_id = ?1", day.b), "issued");
}

TEST_F(VoidedNoteDayTest, TheClosedDayReadsWhatItsCloseRecordedAndTheNextBillHasASerialOfItsOwn) {
  const LongerDay day = ring_up_longer_day();
  ASSERT_FALSE(HasFatalFailure());
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  ASSERT_NEAR(z.expected_cash, 893, kPaisa);
  read<models::ZReport>("close_z_report", on_day() + R"(,"input":{"declaredCash":890})");

  // The Cash tab of the closed day: the count its close recorded.
  const auto declared = read<std::optional<models::CashDeclaration>>("get_cash_declaration", on_day());
  ASSERT_TRUE(declared.has_value());
  EXPECT_NEAR(declared->declared_total, 890, kPaisa);
  EXPECT_NEAR(declared->expected_cash, 893, kPaisa);
  EXPECT_NEAR(declared->variance, -3, kPaisa);
  EXPECT_NEAR(read<models::CashSummary>("get_cash_summary", on_day()).net_cash, 893, kPaisa);

  // The open business day is now the next one, ahead of the calendar, and
  // no report of it is refused as a future one.
  ASSERT_EQ(read<std::string>("get_current_business_date", ""), tomorrow_);
  const std::string next = R"("date":")" + tomorrow_ + R"(")";
  for (const char* command : {"get_prior_period_adjustments", "get_day_end_summary", "get_cash_summary"}) {
    EXPECT_EQ(invoke(command, next).first, 200u) << command;
  }

  // The first bill after the close is T1-001 of the next business day,
  // issued today: its serial goes on with today's, 007, and is its own; the
  // day's first keeps its serial.
  const std::string g = new_order().id;
  add_line(g, "m-roti", 1);
  pay(g, "cash");
  EXPECT_EQ(text("SELECT order_number FROM orders WHERE id = ?1", g), "T1-001");
  const std::string first_bill = paper(invoke("preview_bill", R"("orderId":")" + day.a + R"(")"));
  const std::string next_bill = paper(invoke("preview_bill", R"("orderId":")" + g + R"(")"));
  EXPECT_NE(first_bill.find("Bill No: T1-" + serial_day(today_) + "-001"), std::string::npos) << first_bill;
  EXPECT_NE(next_bill.find("Bill No: T1-" + serial_day(today_) + "-007"), std::string::npos) << next_bill;

  // GSTR-1 over both days: one series, every serial once.
  const auto gstr1 = read<models::Gstr1Report>(
      "get_gstr1_data", R"("startDate":")" + today_ + R"(","endDate":")" + tomorrow_ + R"(")");
  ASSERT_FALSE(gstr1.doc_summary.empty());
  EXPECT_EQ(gstr1.doc_summary[0].from_number, "T1-" + serial_day(today_) + "-001");
  EXPECT_EQ(gstr1.doc_summary[0].to_number, "T1-" + serial_day(today_) + "-007");
  EXPECT_EQ(gstr1.doc_summary[0].total_count, 7);
  EXPECT_EQ(gstr1.total_invoices, 6);
}

}  // namespace
}  // namespace tavolyn::testing
