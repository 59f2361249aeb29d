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

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::orders {

// The settings an order's charges and taxes are computed with: its billing
// copy, else the settings row, else the fixed fallbacks (the defaults below).
// A service charge percent or packaging charge NULL in both, or a row that
// cannot be read, gives the database's error.
struct OrderChargeSettings {
  std::string service_charge_type = "percent";
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  bool sc_dine_in = true;
  bool sc_takeaway = false;
  bool sc_delivery = false;
  double packaging_charge = 0;
  bool pkg_dine_in = false;
  bool pkg_takeaway = true;
  bool pkg_delivery = true;
  bool skip_tax_for_aggregators = true;
  double default_gst_rate = 5.0;
  double vat_rate = 0;
  double vat_reduced_rate = 0;
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
};
db::DbResult<OrderChargeSettings> read_order_charge_settings(db::Connection& conn, std::string_view order_id);

Status recalculate_order_totals(db::Connection& conn, std::string_view order_id, SystemTime now);
Status recalculate_order_totals_in_tx(db::Connection& conn, std::string_view order_id, SystemTime now);

// The "lesser" and "floored at 0" of the bill: a side that is not a number
// gives way to the other; a value that is not a number floors to 0.
double lesser(double a, double b);
double floor_at_zero(double x);

}  // namespace tavolyn::orders
