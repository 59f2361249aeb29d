#pragma once
// The day-end summary: one business date over the orders of every terminal,
// as the day close shows it before and while it runs. Reads only.

#include <cstdint>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;

// The figures of one business date. Settled orders are completed or paid
// ones; held and active orders count only in their own counts, and
// cancelled ones in the total and cancelled counts. Sums are unrounded;
// nullable amounts count as 0.
struct DayEndFigures {
  std::int32_t total_orders = 0;  // completed, paid or cancelled
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t held_orders = 0;
  std::int32_t active_orders = 0;
  double gross_sales = 0;  // subtotal + charges + tax + VAT + round-off
  double subtotal = 0;     // what the lines sold for before their own discounts
  double service_charges = 0;
  double packaging_charges = 0;
  double discounts = 0;  // manual + offer
  double manual_discounts = 0;
  double offer_discounts = 0;
  double tax = 0;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
  double round_off = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  // What the GST and the liquor VAT came on (reports/sale_figures.hpp).
  double gst_taxable = 0;
  double vat_taxable = 0;
  double net_sales = 0;  // gross − tax − VAT − discounts
};

// The figures of `date` on the caller's locked connection; the caller has
// checked the date. Never fails: a query that cannot be run gives zeros.
DayEndFigures compute_day_end_summary(db::Connection& conn, const std::string& date);

// The figures with the tax regime and its components: under "india_gst" the
// components derived from the day's totals, under any other regime the
// components stored with the day's orders. Refusals: the date check's texts.
Result<models::DayEndSummary> get_day_end_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                                  const std::string& date);

}  // namespace tavolyn::day_end
