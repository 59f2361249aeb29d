#pragma once
// The Z report of one business date on this terminal, worked out from the
// day's orders, payments, refunds, credit notes, cash entries and shifts,
// and written into the terminal's open z_reports row for the date (created
// when there is none) together with its tax rows.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::day_end {

struct ComputedZReport {
  std::string id;
  double expected_cash = 0;
};

// The caller holds the lock and an open write transaction, has checked the
// date and made sure this terminal's report of it is not closed; it commits
// or rolls back, this never does. Every figure is recomputed from scratch;
// the row keeps its id, created_at and the closing columns. A figure query
// that fails counts 0 (no_shift_opened 1). Errors: the payment breakdown
// query's database text, "Failed to update Z-report: ", "Failed to insert
// Z-report: ", "Failed to clear Z-report tax breakdown: ", "Failed to insert
// Z-report tax breakdown: " + the database's text.
//
// Each figure is stored in whole paise. Net and tax after refunds take off
// only the day's credit notes whose money the day's sums still hold (see
// refunds_off_sales.hpp): a whole refund of the day is already outside them.
//
// Every figure reads only this terminal's orders, the tax rows included:
// outside "india_gst" they come from the order tax breakdown of this
// terminal's settled orders, one row per component code.
Result<ComputedZReport> compute_z_report(db::Connection& conn, std::string_view date);

}  // namespace tavolyn::day_end
