#include "printing/report/stock_overview.hpp"

#include <cmath>

namespace tavolyn::printing::report {
namespace {

template <class Row, class Line, class Heading, class Rule>
void stock_sections(const StockOverviewPrintData& d, std::size_t cut_width, Row&& row, Line&& line,
                    Heading&& heading, Rule&& rule) {
  const auto& s = d.header.currency_symbol;
  const auto item_row = [&](const StockOverviewLine& item) {
    const std::string right = amount(s, item.stock_value);
    const std::size_t room = right.size() + 1 >= cut_width ? 0 : cut_width - right.size() - 1;
    row(truncate_chars(item.name, room), right);
  };
  heading("SUMMARY");
  row("Total Items", count(static_cast<std::int64_t>(d.total_items)));
  row("Low Stock", count(static_cast<std::int64_t>(d.low_stock_count)));
  row("Total Value", amount(s, d.total_value));
  rule();
  if (!d.non_liquor_items.empty()) {
    heading("NON-LIQUOR ITEMS (" + std::to_string(d.non_liquor_items.size()) + ")");
    for (const auto& item : d.non_liquor_items) {
      item_row(item);
      line("  Stock: " + plain_number(item.current_stock) + " / min " + plain_number(item.minimum_stock) + " " +
           item.unit);
      if (item.supplier_name) line("  Supplier: " + *item.supplier_name);
      if (item.is_low_stock) line("  [LOW]");
    }
    rule();
  }
  if (!d.liquor_items.empty()) {
    heading("LIQUOR ITEMS (" + std::to_string(d.liquor_items.size()) + ")");
    for (const auto& item : d.liquor_items) {
      item_row(item);
      const auto open_ml = static_cast<std::int64_t>(std::trunc(item.open_bottles_total_ml.value_or(0)));
      line("  Sealed: " + plain_number(item.current_sealed_bottles) + ", Open: " + count(item.current_open_bottles) +
           " (" + count(open_ml) + "ml)");
      if (item.bottle_size_ml) line("  Bottle: " + count(*item.bottle_size_ml) + "ml");
      if (item.is_low_stock) line("  [LOW]");
    }
    rule();
  }
}

}  // namespace

Document build_stock_overview_print(const StockOverviewPrintData& d, std::uint8_t width_code,
                                    SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "STOCK OVERVIEW");
  b.text_line(d.type_label).align(0);
  bold_rule(b);
  stock_sections(
      d, 32u + 16u * width_code, [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); },
      [&](std::string_view t) { b.text_line(t); }, [&](std::string_view t) { title(b, t); },
      [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string build_stock_overview_preview(const StockOverviewPrintData& d, std::size_t width,
                                         SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("STOCK OVERVIEW").centered(d.type_label);
  p.rule();
  stock_sections(
      d, width, [&](std::string_view l, std::string_view r) { p.row(l, r); },
      [&](std::string_view t) { p.line(t); }, [&](std::string_view t) { p.line(t); }, [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
