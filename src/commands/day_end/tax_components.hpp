#pragma once
// Tax component lists of a business day: the India GST components derived
// from the day's totals, and the components that other regimes store with
// each order, summed over a range of business dates. The day-end summary and
// the Z report build their tax rows from these.

#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using models::TaxComponentTotal;

// "CGST" ("Central GST") and "SGST" ("State GST") on the food taxable value
// when either tax is above 0, then "VAT" ("VAT (Liquor)") on the liquor
// taxable value when VAT is above 0; each rate is tax ÷ taxable in percent,
// rounded to two decimals (halves away from zero), 0 without a taxable value.
// Pure.
std::vector<TaxComponentTotal> gst_components_from_totals(double food_taxable, double cgst, double sgst,
                                                          double liquor_taxable, double vat);

// The stored per-order components of the settled (completed or paid) orders
// of every terminal whose business date lies from `start` to `end`, both
// included, summed per code, name and rate, in the order of their first
// display position. Rows that cannot be read are left out; a query that
// cannot be run gives the empty list. Runs on the caller's locked connection.
std::vector<TaxComponentTotal> query_tax_components_by_date(db::Connection& conn, std::string_view start,
                                                            std::string_view end);

}  // namespace tavolyn::day_end
