/*
 * Builds a day's tax components in one of two ways, from tax totals already summed or from the tax
 * rows stored per order. The Z report picks the way by tax regime, then passes the list through
 * the merge, which leaves one row per code. Nothing is kept between calls.
 */
#include "commands/day_end/tax_components.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/reports/sale_figures.hpp"
#include "models/row.hpp"

namespace tavolyn::day_end {

double component_rate(double tax, double taxable) {
  // Written as a negation so that a NaN taxable amount gives 0 too.
  if (!(taxable > 0)) return 0;
  // Tax 33.33 on 666 gives 500.45, rounded to 500, so 5.00 %.
  return std::round(tax / taxable * 100.0 * 100.0) / 100.0;
}

std::vector<TaxComponentTotal> gst_components_from_totals(double food_taxable, double cgst, double sgst,
                                                          double liquor_taxable, double vat) {
  std::vector<TaxComponentTotal> out;
  // With only one of the two above 0, the other still gets its row, at rate 0 and amount 0.
  if (cgst > 0 || sgst > 0) {
    out.push_back({"CGST", "Central GST", component_rate(cgst, food_taxable), food_taxable, cgst});
    out.push_back({"SGST", "State GST", component_rate(sgst, food_taxable), food_taxable, sgst});
  }
  if (vat > 0) out.push_back({"VAT", "VAT (Liquor)", component_rate(vat, liquor_taxable), liquor_taxable, vat});
  return out;
}

std::vector<TaxComponentTotal> query_tax_components_by_date(db::Connection& conn, std::string_view start,
                                                            std::string_view end,
                                                            std::optional<std::string_view> terminal_id) {
  // ?3 IS NULL keeps every terminal: one statement for both uses. The "+"
  // keeps the planner off the orders' status index, which on a year's
  // statistics it takes for a day's and reads every settled order ever made.
  constexpr std::string_view kSql =
      "SELECT t.component_code, t.component_name, t.rate, SUM(t.taxable_amount) AS total_taxable, "
      "SUM(t.tax_amount) AS total_amount "
      "FROM order_tax_breakdown t JOIN orders o ON o.id = t.order_id "
      "WHERE o.business_date >= ?1 AND o.business_date <= ?2 AND " TAVOLYN_SETTLED("o.") " "
      "AND (?3 IS NULL OR o.terminal_id = ?3) "
      "GROUP BY t.component_code, t.component_name, t.rate ORDER BY MIN(t.display_order)";
  std::vector<TaxComponentTotal> out;
  auto stmt = conn.prepare_cached(kSql);
  if (!stmt) return out;
  // No terminal binds as NULL, which switches the terminal condition off.
  const std::optional<std::string> terminal = terminal_id ? std::optional<std::string>(*terminal_id) : std::nullopt;
  if (!stmt->bind_all(std::string(start), std::string(end), terminal)) return out;
  while (true) {
    auto more = stmt->step();
    // A step that fails midway ends the loop as the last row does: the rows read so far are
    // returned.
    if (!more || !*more) break;
    auto total = models::from_row<TaxComponentTotal>(stmt->row());
    if (total) out.push_back(std::move(total).value());
  }
  return out;
}

std::vector<PlacedComponent> merge_components_by_code(const std::vector<TaxComponentTotal>& components) {
  std::vector<PlacedComponent> merged;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const TaxComponentTotal& c = components[i];
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const PlacedComponent& m) { return m.component.component_code == c.component_code; });
    if (same == merged.end()) {
      // Codes A, B, A, C get positions 1, 2 and 4: gaps stay, the order holds.
      merged.push_back({c, static_cast<int>(i) + 1});
      continue;
    }
    same->component.total_taxable += c.total_taxable;
    same->component.total_amount += c.total_amount;
    // Needs both sums updated first: 50 on 1000 and 120 on 1000 give 170 on 2000, 8.5 %. A code
    // met once keeps its given rate.
    same->component.rate = component_rate(same->component.total_amount, same->component.total_taxable);
  }
  return merged;
}

}  // namespace tavolyn::day_end
