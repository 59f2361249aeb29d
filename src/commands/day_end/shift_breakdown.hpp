#pragma once
// The split of one business date of one terminal by its cashiers' shifts,
// worked out at the moment of reading and never stored; only while the
// setting shifts_enabled is on.
//
// The lines are those of the business date's own orders (its Z's settled
// orders) and of the shifts opened in it, whatever calendar date either
// began on; a shift of another day is listed too while it holds one of the
// date's orders. Which shift holds what is the drawer's one rule, that of
// the shift's close and its summary (payments/shift_span.hpp): an order
// counts in the shift that holds the time of its earliest completed payment
// (its own created_at without one), and each payment in the shift that
// holds its own time; a shift runs to the end of its last second, and a
// moment two shifts of the drawer hold is the one opened first's. A line's
// orders, sales and takings are counted as its shift's close counts them
// (payments::shift_figures, by the same rules), so that a bill one shift sold and a later one
// refunded whole stays in the first's line as it closed with it, and the
// refund is in the line of the shift that paid it back. The date's orders,
// payments and refunds that no shift of the terminal holds make one last
// line, "Unattributed": the lines' takings and refunds add up to the Z's.
//
// Both run on the caller's locked connection, only read and never fail: a
// failing query shrinks the result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::day_end {

struct ShiftBreakdownEntry {
  std::string staff_name;  // the shift's user name, or "Unattributed"
  std::string start_time;  // "HH:MM" of the shift's start, "--" for the last line
  std::string end_time;    // "HH:MM" of its end (now while open), "--" for the last line
  std::vector<std::pair<std::string, double>> payment_breakdown;  // by method, in byte order
  double total_sales = 0;
  double cash_variance = 0;  // 0 when the shift has none, and for the last line
  std::int32_t total_orders = 0;
  // What the line's refunds paid back, by the method each went back by, in
  // byte order: the day's refunds the shift made (the last line: those no
  // shift made), whoever sold the bill.
  std::vector<std::pair<std::string, double>> refund_breakdown;
};

inline constexpr std::string_view kUnattributed = "Unattributed";

// The shifts of `terminal_id` of the business date `date`, in start order,
// then the unattributed line when it has orders. `now_local` is the local time now as
// "YYYY-MM-DD HH:MM:SS", the end of a shift still open.
std::vector<ShiftBreakdownEntry> compute_shift_breakdown(db::Connection& conn, std::string_view date,
                                                         std::string_view terminal_id, std::string_view now_local);

// The breakdown of `terminal_id`'s date as its Z shows it: once the day is
// closed, the lines kept at its close (keep_closed_shift_breakdown), so that
// nothing after the close (a shift opened later, one still open closing)
// changes a closed day's slips; before, and for a day closed before
// breakdowns were kept, compute_shift_breakdown.
std::vector<ShiftBreakdownEntry> day_shift_breakdown(db::Connection& conn, std::string_view date,
                                                     std::string_view terminal_id, std::string_view now_local);

// Keeps the breakdown of this terminal's date on its Z row, as the close
// sees it. The caller closes the row in the same transaction.
db::DbResult<void> keep_closed_shift_breakdown(db::Connection& conn, std::string_view date,
                                               std::string_view now_local);

// The breakdown of this terminal's date (day_shift_breakdown) as compact
// JSON, one object per line with its keys in byte order; none when the
// breakdown is empty.
std::optional<std::string> shift_breakdown_json(db::Connection& conn, std::string_view date,
                                                std::string_view now_local);

// The breakdown written as shift_breakdown_json writes it, and read back;
// a text that is not such a list reads as none. A line without refunds
// leaves their object out, as lines kept before they were counted read.
std::string write_shift_breakdown(const std::vector<ShiftBreakdownEntry>& entries);
std::optional<std::vector<ShiftBreakdownEntry>> read_shift_breakdown(std::string_view text);

// COALESCE(shifts_enabled, 0) of the settings row is not 0; false when unreadable.
bool shifts_enabled(db::Connection& conn);

}  // namespace tavolyn::day_end
