#include "printing/report/aggregator_report.hpp"

namespace tavolyn::printing::report {
namespace {

// Both forms after the header; `heading` writes a section or platform title,
// `row` a two-column line, `rule` the closing rule of a section.
template <class Row, class Heading, class Rule>
void aggregator_sections(const AggregatorReportPrintData& d, Row&& row, Heading&& heading, Rule&& rule) {
  const auto& s = d.header.currency_symbol;
  const auto pair = [&](std::int32_t n, double value) { return count(n) + " / " + amount(s, value); };
  heading("SUMMARY");
  row("Total Orders", count(d.total_orders));
  row("Total Revenue", amount(s, d.total_revenue));
  row("Cancelled", count(d.total_cancelled));
  row("Avg Order Value", amount(s, d.avg_order_value));
  rule();
  if (!d.platforms.empty()) {
    heading("PLATFORM BREAKDOWN");
    for (const auto& p : d.platforms) {
      heading(p.platform);
      row("  Orders", count(p.order_count));
      row("  Revenue", amount(s, p.revenue));
      row("  Commission", minus(s, p.commission_total));
      row("  Net", amount(s, p.revenue - p.commission_total));
      if (p.cancelled_count > 0) row("  Cancelled", count(p.cancelled_count));
    }
    rule();
  }
  if (!d.tax_split.empty()) {
    heading("GST SECTION 9(5)");
    for (const auto& t : d.tax_split) {
      heading(t.platform);
      if (t.tax_exempt_orders > 0) row("  Exempt", pair(t.tax_exempt_orders, t.tax_exempt_value));
      if (t.tax_collected_orders > 0) row("  Collected", pair(t.tax_collected_orders, t.tax_collected_value));
    }
    rule();
  }
  if (!d.cancellations.empty()) {
    heading("CANCELLATIONS");
    for (const auto& c : d.cancellations) row(c.platform, pair(c.cancelled_count, c.cancelled_amount));
    rule();
  }
  if (!d.top_items.empty()) {
    heading("TOP ITEMS");
    for (const auto& i : d.top_items) row(i.name + " (" + i.platform + ")", count(i.qty));
    rule();
  }
}

std::string period(const AggregatorReportPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

}  // namespace

Document build_aggregator_report_print(const AggregatorReportPrintData& d, std::uint8_t width_code,
                                       SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "AGGREGATOR REPORT");
  b.text_line(period(d)).align(0);
  bold_rule(b);
  aggregator_sections(
      d, [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); },
      [&](std::string_view t) { title(b, t); }, [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string build_aggregator_report_preview(const AggregatorReportPrintData& d, std::size_t width,
                                            SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("AGGREGATOR REPORT").centered(period(d));
  p.rule();
  aggregator_sections(
      d, [&](std::string_view l, std::string_view r) { p.row(l, r); }, [&](std::string_view t) { p.line(t); },
      [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
