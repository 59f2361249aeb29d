#pragma once
// Tax component lists of the day-end figures: the India GST components built
// from a day's tax totals, and the stored per-order tax breakdown summed over
// a range of business dates. The Z report, the day-end summary and the tax
// reports share them.
//
// Pure or read-only; they run on the caller's locked connection and never fail.

#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using models::TaxComponentTotal;

// CGST and SGST (both, whenever either is above 0) on the food taxable
// amount, then VAT on the liquor taxable amount when it is above 0; each rate
// is the tax over its taxable amount as a percentage with two decimals
// (halves away from zero), 0 without a taxable amount. Zero to three
// components, always in that order.
std::vector<TaxComponentTotal> gst_components_from_totals(double food_taxable, double cgst, double sgst,
                                                          double liquor_taxable, double vat);

// The order tax breakdown of the completed and paid orders whose business
// date lies from `start` to `end` (both included), summed per component code,
// name and rate and ordered by each group's smallest display order. Every
// terminal's orders, or only `terminal_id`'s when one is given. Unreadable
// rows are skipped; a query that cannot run gives the empty list.
std::vector<TaxComponentTotal> query_tax_components_by_date(db::Connection& conn, std::string_view start,
                                                            std::string_view end,
                                                            std::optional<std::string_view> terminal_id = std::nullopt);

// One component per code, in the order of each code's first appearance,
// with that first one's name: the sums of taxable and tax amounts and the
// rate worked out again from them (0 without a taxable amount). `position`
// of each is the first appearance's place in `components`, from 1. A code
// taxed at two rates in one day (two orders' VAT_STANDARD at 5 % and 12 %)
// thus gives one row, as a report keeps one row per code.
struct PlacedComponent {
  TaxComponentTotal component;
  int position = 0;
};
std::vector<PlacedComponent> merge_components_by_code(const std::vector<TaxComponentTotal>& components);

// A percentage with two decimals: round(tax ÷ taxable × 100 × 100) ÷ 100,
// halves away from zero; 0 when the taxable amount is not above 0.
double component_rate(double tax, double taxable);

}  // namespace tavolyn::day_end
