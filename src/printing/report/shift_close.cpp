#include "printing/report/shift_close.hpp"

namespace tavolyn::printing::report {
namespace {

// Both forms' rows after their section titles, written through `row`;
// `section(t)` closes the block before and opens the next.
template <class Row, class Section>
void shift_close_rows(const ShiftClosePrintData& d, Row&& row, Section&& section) {
  const auto& s = d.header.currency_symbol;
  section("ORDER SUMMARY");
  row("Total Orders", count(d.total_orders));
  row("Completed", count(d.completed_orders));
  row(kCancelledLabel, count(d.cancelled_orders));
  // What the shift's own refunds paid back, whoever sold the bill: a later
  // shift's refund is on that shift's slip. A whole one of the shift's own
  // day is among the cancelled orders, out of the sales already, so none
  // comes off the net below.
  if (d.refund_total > 0) row("Refund Amount", amount(s, d.refund_total));
  section("SALES SUMMARY");
  // As on the Z: the gross holds its tax, which comes off it beside the
  // discounts, so that the lines' signs add up to the net; the tax's parts
  // carry its sign.
  row("Gross Sales", amount(s, d.gross_sales));
  row("Less Tax", minus(s, d.tax_collected + d.vat_collected));
  row("  CGST", minus(s, d.cgst));
  row("  SGST", minus(s, d.sgst));
  if (d.vat_collected > 0) row("  VAT (Liquor)", minus(s, d.vat_collected));
  row("Discounts", minus(s, d.discounts));
}

// As on the Z: points paid part of some bills, which the net holds.
template <class Row>
void loyalty_row(const ShiftClosePrintData& d, Row&& row) {
  if (d.loyalty_redemption > 0) row("  Paid with Points", amount(d.header.currency_symbol, d.loyalty_redemption));
}

template <class Row, class Section>
void drawer_rows(const ShiftClosePrintData& d, Row&& row, Section&& section) {
  const auto& s = d.header.currency_symbol;
  // As on the Z: each method as taken, what it gave back and what it kept,
  // so that no figure stands beside one of another moment.
  section("PAYMENT BREAKDOWN");
  payment_method_rows(s, d.payments_taken, d.payments_refunded, row);
  section("CASH RECONCILIATION");
  row("Opening Cash", amount(s, d.opening_cash));
  cash_make_up_rows(s, d.cash_received, d.cash_refunds, d.cash_in, d.cash_out, row);
  row("Expected Cash", amount(s, d.expected_cash));
  row("Actual Cash", amount(s, d.closing_cash));
}

std::string period(const ShiftClosePrintData& d) { return printed_date(d.start_at) + " to " + printed_date(d.end_at); }

}  // namespace

Document build_shift_close_report_print(const ShiftClosePrintData& d, std::uint8_t width_code,
                                        SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "SHIFT CLOSE REPORT");
  b.text_line("Staff: " + d.user_name).text_line(period(d));
  if (!d.terminal_id.empty()) b.text_line("Terminal: " + d.terminal_id);
  b.align(0);
  const auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  const auto section = [&](std::string_view t) { title(bold_rule(b), t); };
  shift_close_rows(d, row, section);
  bold_rule(b);
  highlighted_row(b, "NET SALES", amount(d.header.currency_symbol, d.net_sales));
  loyalty_row(d, row);
  drawer_rows(d, row, section);
  bold_row(b, "*** VARIANCE ***", amount(d.header.currency_symbol, d.cash_variance));
  bold_rule(b);
  return closing_block(std::move(b), printed_at);
}

std::string build_shift_close_report_preview(const ShiftClosePrintData& d, std::size_t width,
                                             SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("SHIFT CLOSE REPORT").centered("Staff: " + d.user_name);
  p.centered(period(d));
  if (!d.terminal_id.empty()) p.centered("Terminal: " + d.terminal_id);
  const auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  const auto section = [&](std::string_view t) { p.rule().line(t); };
  shift_close_rows(d, row, section);
  p.rule().row("*** NET SALES ***", amount(d.header.currency_symbol, d.net_sales));
  loyalty_row(d, row);
  drawer_rows(d, row, section);
  p.row("*** VARIANCE ***", amount(d.header.currency_symbol, d.cash_variance));
  p.rule();
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
