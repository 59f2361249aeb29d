#include "printing/report/sales_report.hpp"

#include <cmath>

namespace tavolyn::printing::report {
namespace {

template <class Row>
void summary_rows(const SalesReportPrintData& d, Row&& row) {
  const auto& s = d.header.currency_symbol;
  row("Total Orders", count(d.total_orders));
  row("Completed", count(d.completed_orders));
  row(kCancelledLabel, count(d.cancelled_orders));
  // The gross and its parts, then what comes off it, each on a line of its
  // own, so that the lines' signs add up to the net below them. The bills'
  // round-off is what the gross holds beyond its other parts.
  const double round_off = std::round((d.gross_sales - d.subtotal - d.service_charge_collected -
                                       d.packaging_charge_collected - d.tax_collected - d.vat_collected) *
                                      100) /
                           100;
  row("Gross Sales", amount(s, d.gross_sales));
  row("  Subtotal", amount(s, d.subtotal));
  if (d.service_charge_collected > 0) row("  Service Charge", amount(s, d.service_charge_collected));
  if (d.packaging_charge_collected > 0) row("  Packaging Charge", amount(s, d.packaging_charge_collected));
  row("  Tax", amount(s, d.tax_collected));
  if (d.vat_collected > 0) row("  VAT", amount(s, d.vat_collected));
  if (round_off != 0) row("  Round Off", amount(s, round_off));
  row("Less Tax", minus(s, d.tax_collected + d.vat_collected));
  row("Discounts", minus(s, d.discounts));
  if (d.manual_discounts > 0) row("  Staff/Manual", minus(s, d.manual_discounts));
  if (d.offer_discounts > 0) row("  Offers/Promo", minus(s, d.offer_discounts));
}

std::string group_label(const SalesGroupLine& g) { return g.name + " (" + count(g.order_count) + ")"; }

std::string period(const SalesReportPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

// A group's line; a payment method that gave money back shows it and what it
// kept, as the Z does.
template <class Row>
void group_rows(std::string_view s, const SalesGroupLine& g, Row&& row) {
  row(group_label(g), amount(s, g.total_amount));
  if (g.refunded > 0) {
    row("  Refunded", minus(s, g.refunded));
    row("  Net", amount(s, g.total_amount - g.refunded));
  }
}

}  // namespace

Document build_sales_report_print(const SalesReportPrintData& d, std::uint8_t width_code, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  auto b = new_escpos_builder(width_code);
  auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  header_block(b, d.header.restaurant_name, "SALES REPORT");
  b.text_line(period(d)).align(0);
  title(bold_rule(b), "SUMMARY");
  summary_rows(d, row);
  bold_rule(b);
  bold_row(b, "NET SALES", amount(s, d.net_sales));
  row("Avg Order", amount(s, d.average_order_value));
  bold_rule(b);
  for (const auto& [heading, groups] : {std::pair{"BY PAYMENT METHOD", &d.by_payment_mode},
                                        std::pair{"BY ORDER TYPE", &d.by_order_type}}) {
    if (groups->empty()) continue;
    title(b, heading);
    for (const auto& g : *groups) group_rows(s, g, row);
    bold_rule(b);
  }
  return closing_block(std::move(b), printed_at);
}

std::string build_sales_report_preview(const SalesReportPrintData& d, std::size_t width, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  PreviewText p(width);
  auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  p.centered(d.header.restaurant_name).centered("SALES REPORT").centered(period(d));
  p.rule().line("SUMMARY");
  summary_rows(d, row);
  p.rule().row("*** NET SALES ***", amount(s, d.net_sales)).row("Avg Order", amount(s, d.average_order_value));
  p.rule();
  for (const auto& [heading, groups] : {std::pair{"BY PAYMENT METHOD", &d.by_payment_mode},
                                        std::pair{"BY ORDER TYPE", &d.by_order_type}}) {
    if (groups->empty()) continue;
    p.line(heading);
    for (const auto& g : *groups) group_rows(s, g, row);
    p.rule();
  }
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
