#include "commands/report_printing/tax_lines.hpp"

#include "commands/report_printing/report_reads.hpp"
#include "commands/reports/sale_figures.hpp"

namespace tavolyn::report_printing {
namespace {

struct TaxLineColumns {
  std::string component_name;
  double amount = 0;
};
constexpr auto json_record(std::type_identity<TaxLineColumns>) {
  using T = TaxLineColumns;
  return json::record<T>("PrintedTaxLine", models::column("component_name", &T::component_name),
                         models::column("amount", &T::amount));
}

constexpr std::string_view kTaxLines =
    "SELECT tb.component_name AS component_name, SUM(tb.tax_amount) AS amount FROM order_tax_breakdown tb "
    "JOIN orders o ON o.id = tb.order_id WHERE o.business_date = ?1 AND " TAVOLYN_SETTLED("o.") " "
    "AND (?2 IS NULL OR o.terminal_id = ?2) GROUP BY tb.component_code, tb.component_name, tb.rate "
    "ORDER BY MIN(tb.display_order)";

constexpr std::string_view kKeptTaxLines =
    "SELECT component_name, tax_amount AS amount FROM z_report_tax_breakdown WHERE z_report_id = ?1 "
    "ORDER BY display_order, id";

}  // namespace

std::vector<printing::report::TaxComponentAmount> gst_tax_lines(double cgst, double sgst, double vat) {
  std::vector<printing::report::TaxComponentAmount> out;
  if (cgst > 0) out.push_back({"CGST", cgst});
  if (sgst > 0) out.push_back({"SGST", sgst});
  if (vat > 0) out.push_back({"VAT (Liquor)", vat});
  return out;
}

std::vector<printing::report::TaxComponentAmount> order_tax_lines(db::Connection& conn, const std::string& date,
                                                                  const std::optional<std::string>& terminal_id) {
  std::vector<printing::report::TaxComponentAmount> out;
  if (auto rows = readable_rows<TaxLineColumns>(conn, kTaxLines, date, terminal_id)) {
    for (auto& row : *rows) out.push_back({std::move(row.component_name), row.amount});
  }
  return out;
}

Result<std::vector<printing::report::TaxComponentAmount>> kept_tax_lines(db::Connection& conn,
                                                                         const std::string& z_report_id) {
  auto rows = readable_rows<TaxLineColumns>(conn, kKeptTaxLines, z_report_id);
  if (!rows) return err(rows.error().text());
  std::vector<printing::report::TaxComponentAmount> out;
  for (auto& row : *rows) out.push_back({std::move(row.component_name), row.amount});
  return out;
}

}  // namespace tavolyn::report_printing
