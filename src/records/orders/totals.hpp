#pragma once
// An order's bill, recomputed from what is stored: its lines, its own columns
// (type, source, discounts, overrides, redeemed points), its billing snapshot
// with the settings row as fallback, and the calculator of its tax regime.
// Every call recomputes everything and never adds to stored totals, so two
// calls in a row store the same amounts; only `updated_at` and the ids of the
// tax rows change.
//
// Two entry points over one computation. They differ only where the caller's
// situation makes them differ:
//   recalculate_order_totals        for callers that may run without a
//     transaction: capped discounts are written with the header in one
//     statement; outside "india_gst" the grand total is stored unrounded.
//   recalculate_order_totals_in_tx  for callers inside their own transaction:
//     a capped discount is written back at once; outside "india_gst" the
//     grand total is stored rounded to cents.
//
// Neither checks a session, permission or status, and neither announces
// anything: the calling command reports the changed order. Both run on the
// caller's connection under the caller's lock.
//
// Errors: the database's text (an unknown order id: "Query returned no rows",
// nothing written), the regime's "Unknown tax regime: '...'" text (header and
// tax rows left as they were), or "Failed to get loyalty settings: ...". What
// was written before a failure stays as the caller's transaction leaves it.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {

Status recalculate_order_totals(db::Connection& conn, std::string_view order_id, SystemTime now);
Status recalculate_order_totals_in_tx(db::Connection& conn, std::string_view order_id, SystemTime now);

// The grand total recalculate_order_totals_in_tx would store, worked out
// with nothing written (a capped discount included): for a check of a
// stored bill against its lines, which would otherwise write the bill and
// undo it. Errors: those above.
Result<double> bill_in_tx(db::Connection& conn, std::string_view order_id);

// The bill recalculate_order_totals_in_tx would store, worked out with
// nothing written: its grand total and its tax rows, one per component
// that carries tax, with the code, name, rate, taxable amount and tax that
// a recalculation writes to `order_tax_breakdown`. What an order's tax rows
// must be is these, whoever wrote them (a recalculation here, a copy from
// another terminal, an upgrade mending what an earlier release left).
// Errors: those above.
struct Bill {
  double grand_total = 0;
  std::vector<tax::TaxComponent> tax_rows;
};
Result<Bill> bill_of_lines_in_tx(db::Connection& conn, std::string_view order_id);

// The tax rows of the bill above alone.
Result<std::vector<tax::TaxComponent>> tax_rows_of_bill(db::Connection& conn, std::string_view order_id);

// The "lesser" and "floored at 0" of the bill: a side that is not a number
// gives way to the other; a value that is not a number floors to 0.
double lesser(double a, double b);
double floor_at_zero(double x);

}  // namespace tavolyn::orders
