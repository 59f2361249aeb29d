#pragma once
// The split of one business date of one terminal by its cashiers' shifts,
// worked out at the moment of reading and never stored; only while the
// setting shifts_enabled is on.
//
// An order's payment time is the created_at of its earliest completed
// payment (its own created_at without one); it belongs to the date whose
// text begins that time, and to every shift whose [start, end) holds it (an
// open shift ends now). Payment and order times are RFC 3339 with an offset
// while shift times are local "YYYY-MM-DD HH:MM:SS", so the two are compared
// as instants, never as text. Completed and paid orders of the date that no
// shift of the terminal holds make one last line, "Unattributed".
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
};

inline constexpr std::string_view kUnattributed = "Unattributed";

// The shifts of `terminal_id` that overlap `date`, in start order, then the
// unattributed line when it has orders. `now_local` is the local time now as
// "YYYY-MM-DD HH:MM:SS", the end of a shift still open.
std::vector<ShiftBreakdownEntry> compute_shift_breakdown(db::Connection& conn, std::string_view date,
                                                         std::string_view terminal_id, std::string_view now_local);

// The breakdown of this terminal's date as compact JSON, one object per
// line with its keys in byte order; none when the breakdown is empty.
std::optional<std::string> shift_breakdown_json(db::Connection& conn, std::string_view date,
                                                std::string_view now_local);

// The breakdown written as shift_breakdown_json writes it.
std::string write_shift_breakdown(const std::vector<ShiftBreakdownEntry>& entries);

// COALESCE(shifts_enabled, 0) of the settings row is not 0; false when unreadable.
bool shifts_enabled(db::Connection& conn);

}  // namespace tavolyn::day_end
