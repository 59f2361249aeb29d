#include "printing/report/shift_report.hpp"

namespace tavolyn::printing::report {
namespace {

// Both forms' rows up to the net sales, each section opened by `section`.
template <class Row, class Section>
void shift_rows(const ShiftReportPrintData& d, Row&& row, Section&& section) {
  const auto& s = d.header.currency_symbol;
  section("ORDER SUMMARY");
  row("Total Orders", count(d.total_orders));
  row("Completed", count(d.completed_orders));
  row(kCancelledLabel, count(d.cancelled_orders));
  section("SALES SUMMARY");
  // As on the Z: the gross holds its tax, which comes off it beside the
  // discounts, so that the lines' signs add up to the net below them.
  row("Gross Sales", amount(s, d.gross_sales));
  row("Less Tax", minus(s, d.tax_collected + d.vat_collected));
  row("Discounts", minus(s, d.discounts));
}

template <class Row>
void takings(const ShiftReportPrintData& d, Row&& row) {
  method_taken_rows(d.header.currency_symbol, d.payments_taken, row);
}

std::string period(const ShiftReportPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

}  // namespace

Document build_shift_report_print(const ShiftReportPrintData& d, std::uint8_t width_code, SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  header_block(b, d.header.restaurant_name, "SHIFT REPORT");
  b.text_line("Staff: " + d.staff_name).text_line(period(d)).align(0);
  shift_rows(d, row, [&](std::string_view t) { title(bold_rule(b), t); });
  bold_rule(b);
  highlighted_row(b, "NET SALES", amount(d.header.currency_symbol, d.net_sales));
  title(bold_rule(b), "PAYMENT BREAKDOWN");
  takings(d, row);
  bold_rule(b);
  row("KOTs Generated", count(d.kots_generated));
  bold_rule(b);
  return closing_block(std::move(b), printed_at);
}

std::string build_shift_report_preview(const ShiftReportPrintData& d, std::size_t width, SystemTime printed_at) {
  PreviewText p(width);
  auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  p.centered(d.header.restaurant_name).centered("SHIFT REPORT").centered("Staff: " + d.staff_name);
  p.centered(period(d));
  shift_rows(d, row, [&](std::string_view t) { p.rule().line(t); });
  p.rule().row("*** NET SALES ***", amount(d.header.currency_symbol, d.net_sales));
  p.rule().line("PAYMENT BREAKDOWN");
  takings(d, row);
  p.rule().row("KOTs Generated", count(d.kots_generated));
  p.rule();
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
