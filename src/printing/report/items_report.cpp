#include "printing/report/items_report.hpp"

#include <algorithm>

namespace tavolyn::printing::report {
namespace {

std::size_t room(std::size_t cut_width, std::size_t used) { return used + 1 >= cut_width ? 0 : cut_width - used - 1; }

// Both forms' sections after the header, each written through `row` and
// opened by `heading`, closed by `rule`.
template <class Row, class Heading, class Rule>
void item_sections(const ItemsReportPrintData& d, std::size_t cut_width, Row&& row, Heading&& heading, Rule&& rule) {
  const auto& s = d.header.currency_symbol;
  heading("SUMMARY");
  row("Items Sold", count(d.total_quantity));
  row("Revenue", amount(s, d.total_revenue));
  row("Top Category", d.top_category);
  rule();
  const auto numbered = [&](const char* title_text, const std::vector<ItemSalesLine>& lines, auto right_of) {
    if (lines.empty()) return;
    heading(title_text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string prefix = std::to_string(i + 1) + ". ";
      const std::string right = right_of(lines[i]);
      row(prefix + truncate_chars(lines[i].name, room(cut_width, prefix.size() + right.size())), right);
    }
    rule();
  };
  numbered("TOP 10 BY QUANTITY", d.top_by_quantity,
           [](const ItemSalesLine& l) { return count(l.quantity) + " sold"; });
  numbered("TOP 10 BY REVENUE", d.top_by_revenue, [&](const ItemSalesLine& l) { return amount(s, l.revenue); });
  if (!d.all_items.empty()) {
    heading("ALL ITEMS");
    row("Name", "Qty  Revenue");
    rule();
    for (const auto& l : d.all_items) {
      std::string qty = count(l.quantity);
      if (qty.size() < 3) qty.insert(0, 3 - qty.size(), ' ');
      const std::string right = qty + "  " + amount(s, l.revenue);
      row(truncate_chars(l.name, room(cut_width, right.size())), right);
    }
    rule();
  }
}

std::string period(const ItemsReportPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

}  // namespace

Document build_items_report_print(const ItemsReportPrintData& d, std::uint8_t width_code, SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "ITEM SALES REPORT");
  b.text_line(period(d)).align(0);
  bold_rule(b);
  item_sections(
      d, 32u + 16u * width_code, [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); },
      [&](std::string_view t) { title(b, t); }, [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string build_items_report_preview(const ItemsReportPrintData& d, std::size_t width, SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("ITEM SALES REPORT").centered(period(d));
  p.rule();
  item_sections(
      d, width, [&](std::string_view l, std::string_view r) { p.row(l, r); }, [&](std::string_view t) { p.line(t); },
      [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
