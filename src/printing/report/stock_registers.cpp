#include "printing/report/stock_registers.hpp"

namespace tavolyn::printing::report {
namespace {

// What tells the two registers apart; the rest of their layout is one.
struct RegisterWords {
  std::string_view title;
  std::string_view unit;
  std::string_view in_label;  // "Stock In" or "Receipts"
};
constexpr RegisterWords kLiquor{"LIQUOR STOCK REPORT", "L", "Stock In"};
constexpr RegisterWords kExcise{"EXCISE DAILY STOCK REGISTER", "BL", "Receipts"};

struct RegisterRow {
  std::string heading;
  double opening, in, sales, wastage, closing;
};

struct Register {
  std::string restaurant_name;
  std::string period;
  std::int32_t total_items;
  RegisterRow totals;
  std::vector<RegisterRow> rows;
};

Register liquor_register(const LiquorStockPrintData& d) {
  Register r{d.restaurant_name, printed_date(d.start_date) + " to " + printed_date(d.end_date), d.total_items,
             {"", d.total_opening, d.total_stock_in, d.total_sales, d.total_wastage, d.total_closing}, {}};
  for (const auto& row : d.rows) {
    r.rows.push_back({row.name, row.opening, row.stock_in, row.sales, row.wastage, row.closing});
  }
  return r;
}

Register excise_register(const ExciseRegisterPrintData& d) {
  Register r{d.restaurant_name, "Date: " + printed_date(d.date), d.total_items,
             {"", d.total_opening_bl, d.total_receipt_bl, d.total_sales_bl, d.total_wastage_bl, d.total_closing_bl},
             {}};
  for (const auto& row : d.rows) {
    r.rows.push_back({row.brand_name + " (" + count(row.size_ml) + "ml)", row.opening_bl, row.receipt_bl,
                      row.sales_bl, row.wastage_bl, row.closing_bl});
  }
  return r;
}

// `closing_total` writes the summary's closing row (bold on paper, starred
// in the preview); `row_heading` a row's name line.
template <class Row, class Heading, class RowHeading, class ClosingTotal, class Rule>
void register_sections(const Register& r, const RegisterWords& w, Row&& row, Heading&& heading,
                       RowHeading&& row_heading, ClosingTotal&& closing_total, Rule&& rule) {
  const auto qty = [&](double v) { return fixed_number(v, 3) + std::string(w.unit); };
  // What left the stock carries its sign, so that the opening and the
  // movements add up to the closing under them.
  const auto out = [&](double v) { return qty(-v); };
  heading("SUMMARY");
  row("Total Items", count(r.total_items));
  row("Opening Stock", qty(r.totals.opening));
  row(w.in_label, qty(r.totals.in));
  row("Sales", out(r.totals.sales));
  if (r.totals.wastage > 0) row("Wastage", out(r.totals.wastage));
  closing_total(qty(r.totals.closing));
  rule();
  if (r.rows.empty()) return;
  heading("STOCK DETAILS");
  rule();
  const std::string in_row = "  " + std::string(w.in_label);
  for (const auto& line : r.rows) {
    row_heading(line.heading);
    row("  Opening", qty(line.opening));
    if (line.in > 0) row(in_row, qty(line.in));
    if (line.sales > 0) row("  Sales", out(line.sales));
    if (line.wastage > 0) row("  Wastage", out(line.wastage));
    row("  Closing", qty(line.closing));
    rule();
  }
}

Document register_print(const Register& r, const RegisterWords& w, std::uint8_t width_code, SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, r.restaurant_name, w.title);
  b.text_line(r.period).align(0);
  bold_rule(b);
  const auto heading = [&](std::string_view t) { title(b, t); };
  register_sections(
      r, w, [&](std::string_view l, std::string_view v) { b.two_column_line(l, v); }, heading, heading,
      [&](std::string_view v) { bold_row(b, "Closing Stock", v); }, [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string register_preview(const Register& r, const RegisterWords& w, std::size_t width, SystemTime printed_at) {
  PreviewText p(width);
  p.centered(r.restaurant_name).centered(w.title).centered(r.period);
  p.rule();
  const auto line = [&](std::string_view t) { p.line(t); };
  register_sections(
      r, w, [&](std::string_view l, std::string_view v) { p.row(l, v); }, line, line,
      [&](std::string_view v) { p.row("*** Closing Stock ***", v); }, [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace

Document build_liquor_stock_report_print(const LiquorStockPrintData& d, std::uint8_t width_code,
                                         SystemTime printed_at) {
  return register_print(liquor_register(d), kLiquor, width_code, printed_at);
}

std::string build_liquor_stock_report_preview(const LiquorStockPrintData& d, std::size_t width,
                                              SystemTime printed_at) {
  return register_preview(liquor_register(d), kLiquor, width, printed_at);
}

Document build_excise_register_print(const ExciseRegisterPrintData& d, std::uint8_t width_code,
                                     SystemTime printed_at) {
  return register_print(excise_register(d), kExcise, width_code, printed_at);
}

std::string build_excise_register_preview(const ExciseRegisterPrintData& d, std::size_t width,
                                          SystemTime printed_at) {
  return register_preview(excise_register(d), kExcise, width, printed_at);
}

}  // namespace tavolyn::printing::report
