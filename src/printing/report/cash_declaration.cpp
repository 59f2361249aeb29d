#include "printing/report/cash_declaration.hpp"

namespace tavolyn::printing::report {
namespace {

std::string counted(const CountedDenomination& d) { return d.label + " x " + count(d.count); }

}  // namespace

Document build_cash_declaration_print(const CashDeclarationPrintData& d, std::uint8_t width_code,
                                      SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "CASH DECLARATION");
  b.text_line("Date: " + printed_date(d.date)).align(0);
  bold_rule(b);
  if (!d.denominations.empty()) {
    title(b, "DENOMINATIONS");
    for (const auto& line : d.denominations) b.two_column_line(counted(line), amount(s, line.subtotal));
    bold_rule(b);
  }
  highlighted_row(b, "DECLARED", amount(s, d.declared_total));
  b.two_column_line("Expected Cash", amount(s, d.expected_cash));
  bold_row(b, "VARIANCE", amount(s, d.variance));
  if (d.notes) bold_rule(b).text_line("Notes: " + *d.notes);
  if (d.declared_by) bold_rule(b).text_line("Declared by: " + *d.declared_by);
  bold_rule(b);
  return closing_block(std::move(b), printed_at);
}

std::string build_cash_declaration_preview(const CashDeclarationPrintData& d, std::size_t width,
                                           SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("CASH DECLARATION").centered("Date: " + printed_date(d.date)).rule();
  if (!d.denominations.empty()) {
    p.line("DENOMINATIONS");
    for (const auto& line : d.denominations) p.row(counted(line), amount(s, line.subtotal));
    p.rule();
  }
  p.row("*** DECLARED ***", amount(s, d.declared_total));
  p.row("Expected Cash", amount(s, d.expected_cash));
  p.row("*** VARIANCE ***", amount(s, d.variance));
  if (d.notes) p.rule().line("Notes: " + *d.notes);
  if (d.declared_by) p.rule().line("Declared by: " + *d.declared_by);
  p.rule();
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
