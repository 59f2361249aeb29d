#pragma once
// Order numbers: this terminal's id, a dash and the terminal's count of the
// business day with at least three digits (T1-001, T1-042, T1-1000); after
// a restore that could not carry its numbering, the letters of its life
// before the count (T1-A001: db::series_mark), in a counter of its own. Each
// terminal counts in its own `counters` row ("order_number_" + terminal id)
// and starts again from 1 on every business day, so two terminals never hand
// out the same number on one day; the unique index on (business_date,
// order_number) refuses a duplicate that another connection made meanwhile.
//
// The count never falls back below the numbers already stored: the next
// number is always above the highest stored number of this terminal and
// business day, even when the counter row lags behind or was recreated.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::orders {

// Allocates the next number of this terminal for the business day at `now`
// and returns it. Writes the counter row on the caller's connection, inside
// the caller's transaction when there is one (the order's own, so that the
// number and the order are stored or given back together); does not write
// `orders`. Errors:
// "Failed to initialize counter: ", "Failed to update counter: " or
// "Failed to read counter: " + the database's text. A terminal id that cannot
// be read counts as "T1". A file restored from an older copy numbers on at
// once: the restore carried the counter past every number the copy lost.
// One restored where the counter could not be carried (a new machine)
// waits as db::numbering_waits says, answering its text.
Result<std::string> next_order_number(db::Connection& conn, SystemTime now);

}  // namespace tavolyn::orders
