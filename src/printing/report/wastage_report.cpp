#include "printing/report/wastage_report.hpp"

namespace tavolyn::printing::report {
namespace {

template <class Row, class Line, class Heading, class Rule>
void wastage_sections(const WastageReportPrintData& d, std::size_t cut_width, Row&& row, Line&& line,
                      Heading&& heading, Rule&& rule) {
  const auto& s = d.header.currency_symbol;
  const auto pair = [&](std::int32_t n, double value) { return count(n) + " / " + amount(s, value); };
  heading("SUMMARY");
  row("Total Wastage", amount(s, d.total_value));
  row("Incidents", count(d.total_incidents));
  row("Avg/Incident", amount(s, d.average_value));
  if (d.pending_incidents > 0) row("Pending", count(d.pending_incidents) + " (" + amount(s, d.pending_value) + ")");
  rule();
  if (d.movement_incidents > 0 || d.food_incidents > 0) {
    heading("BY SOURCE");
    if (d.movement_incidents > 0) row("Bar/Liquor", pair(d.movement_incidents, d.movement_value));
    if (d.food_incidents > 0) row("Food", pair(d.food_incidents, d.food_value));
    rule();
  }
  if (!d.reasons.empty()) {
    heading("BY REASON");
    for (const auto& r : d.reasons) row(r.reason, pair(r.incidents, r.value));
    rule();
  }
  const auto items = [&](const char* label, const std::vector<WastageItemLine>& list) {
    if (list.empty()) return;
    heading(std::string(label) + " (" + std::to_string(list.size()) + ")");
    for (const auto& item : list) {
      const std::string right = amount(s, item.value);
      const std::size_t room = right.size() + 1 >= cut_width ? 0 : cut_width - right.size() - 1;
      row(truncate_chars(item.name, room), right);
      line("  " + plain_number(item.quantity) + " " + item.unit + " / " +
           counted(item.incidents, "incident", "incidents"));
    }
    rule();
  };
  items("LIQUOR ITEMS", d.liquor_items);
  items("NON-LIQUOR ITEMS", d.non_liquor_items);
}

std::string period(const WastageReportPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

}  // namespace

Document build_wastage_report_print(const WastageReportPrintData& d, std::uint8_t width_code,
                                    SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "WASTAGE REPORT");
  b.text_line(period(d)).align(0);
  bold_rule(b);
  wastage_sections(
      d, 32u + 16u * width_code, [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); },
      [&](std::string_view t) { b.text_line(t); }, [&](std::string_view t) { title(b, t); },
      [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string build_wastage_report_preview(const WastageReportPrintData& d, std::size_t width,
                                         SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("WASTAGE REPORT").centered(period(d));
  p.rule();
  wastage_sections(
      d, width, [&](std::string_view l, std::string_view r) { p.row(l, r); },
      [&](std::string_view t) { p.line(t); }, [&](std::string_view t) { p.line(t); }, [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
