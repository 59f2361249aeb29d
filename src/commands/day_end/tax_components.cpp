#include "commands/day_end/tax_components.hpp"

#include <cmath>
#include <string>

#include "commands/day_end/report_rows.hpp"
#include "models/row.hpp"

namespace tavolyn::day_end {
namespace {

double rate_of(double tax, double taxable) { return taxable > 0 ? std::round(tax / taxable * 100 * 100) / 100 : 0; }

// One summed component as the query gives it.
struct StoredComponent {
  std::string code;
  std::string name;
  double rate = 0;
  double taxable = 0;
  double amount = 0;
};

constexpr auto json_record(std::type_identity<StoredComponent>) {
  using C = StoredComponent;
  return json::record<C>("StoredComponent", models::column("component_code", &C::code),
                         models::column("component_name", &C::name), models::column("rate", &C::rate),
                         models::column("taxable", &C::taxable), models::column("amount", &C::amount));
}

constexpr const char* kStoredComponents =
    "SELECT t.component_code, t.component_name, t.rate, SUM(t.taxable_amount) AS taxable, "
    "SUM(t.tax_amount) AS amount FROM order_tax_breakdown t JOIN orders o ON o.id = t.order_id "
    "WHERE o.business_date >= ?1 AND o.business_date <= ?2 AND o.status IN ('completed', 'paid') "
    "GROUP BY t.component_code, t.component_name, t.rate ORDER BY MIN(t.display_order)";

}  // namespace

std::vector<TaxComponentTotal> gst_components_from_totals(double food_taxable, double cgst, double sgst,
                                                          double liquor_taxable, double vat) {
  std::vector<TaxComponentTotal> out;
  if (cgst > 0 || sgst > 0) {
    out.push_back({"CGST", "Central GST", rate_of(cgst, food_taxable), food_taxable, cgst});
    out.push_back({"SGST", "State GST", rate_of(sgst, food_taxable), food_taxable, sgst});
  }
  if (vat > 0) out.push_back({"VAT", "VAT (Liquor)", rate_of(vat, liquor_taxable), liquor_taxable, vat});
  return out;
}

std::vector<TaxComponentTotal> query_tax_components_by_date(db::Connection& conn, std::string_view start,
                                                            std::string_view end) {
  std::vector<TaxComponentTotal> out;
  auto rows = read_rows<StoredComponent>(conn, kStoredComponents, UnreadRow::skip, "", start, end);
  if (!rows) return out;
  for (auto& c : *rows) out.push_back({std::move(c.code), std::move(c.name), c.rate, c.taxable, c.amount});
  return out;
}

}  // namespace tavolyn::day_end
