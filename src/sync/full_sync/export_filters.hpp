#pragma once
// Which rows of a table travel in a full-sync bundle: a WHERE condition with
// "?" placeholders and the values to bind to them, in order. A value never
// enters the SQL text; only the fixed column expressions of the exporters do.
//
// Three modes, the same for every filtered list:
//   full history      "1=1", nothing bound (a since value is ignored)
//   today             the rows of the current day
//   today or since    those, or the rows changed strictly later than since
//
// "The current day" is one of two days: the business date of the settings
// (date_or_since_filter: a date expression compared with the date), or the
// local calendar day of a timestamp (today_or_since_filter).
//
// Timestamps are compared as the instants they name, never as text: the
// terminals write them in several forms (RFC 3339 with an offset or "Z",
// "YYYY-MM-DD HH:MM:SS" in UTC from the schema's CURRENT_TIMESTAMP, or the
// same form in local time from the program's own clock), and text order
// across forms is not time order. A stamp with an offset or "Z" names its own
// instant; a stamp without one is read in the form its column is written in
// (NaiveTimes). The since value is the program's own local stamp
// (datetime('now', 'localtime')), so without an offset it is local time.
//
// Pure functions apart from date_or_since_filter's read of the business date
// on the caller's connection.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::sync::full_sync {

class BundleStream;

struct ExportFilter {
  std::string fragment;
  std::vector<std::string> values;
};

// How a column's stamps without an offset were written.
enum class NaiveTimes {
  utc,    // the schema's CURRENT_TIMESTAMP
  local,  // the program's local clock ("%Y-%m-%d %H:%M:%S", datetime('now', 'localtime'))
};

// A half-open range of business dates, "YYYY-MM-DD" each: [from, to).
struct DateRange {
  std::string from;
  std::string to;
};

// What one export selects, fixed for its whole run.
struct ExportMode {
  bool full_history = false;
  std::optional<std::string> since;
  SystemTime now{};  // the moment of the export: today and the business date
  // When set (and not full history), each filtered list takes the rows of
  // this range instead of today's: a row's date as the filter names it, or
  // the day of its timestamp, on or after `from` and before `to`.
  std::optional<DateRange> range{};
  // How a failed list names itself. The range export's lists say "range",
  // and those read after its master data drop the word "export" when they
  // fail to prepare, so that a report tells the two halves of a chunk apart.
  enum class Wording { full, range_head, range_tail };
  Wording wording = Wording::full;
  // When set, each filtered list writes its records into this stream as it
  // reads them and returns an empty list, so that no list of the whole
  // history is ever held (export.hpp's stream_full_sync_bundle).
  BundleStream* stream = nullptr;
  // When set (a catch-up's pull, not of the full history), the orders of
  // this terminal and the rows of the big lists that hang on them (lines and
  // their add-ons, tax rows, tickets and their lines, payments, refunds,
  // credit notes) are left out: the terminal that asks holds them itself,
  // and what another did to them reaches it by that one's changes.
  std::optional<std::string> without_orders_of{};
};

// `filter`, and, when `mode` leaves out a terminal's own orders, only the
// rows whose order (the SQL expression `order_column`) is none of them; a
// row of no order stays.
ExportFilter of_others_orders(const ExportMode& mode, ExportFilter filter, std::string_view order_column);

// The SQL expression of the instant that `column` names, as a Julian day
// number (NULL for NULL or text that is no time).
std::string instant_sql(std::string_view column, NaiveTimes naive);

// The bound value for julianday(?) that names the same instant as `stamp`:
// a stamp with an offset or "Z" as it is, a local stamp without one
// converted to UTC. Text that is no time is returned unchanged (and then
// names no instant, so it selects nothing).
std::string since_instant_value(std::string_view stamp);

// The local calendar day of `now` as the UTC bounds [midnight, next
// midnight), "YYYY-MM-DD HH:MM:SS" each.
struct DayBounds {
  std::string start;
  std::string end;
};
DayBounds local_day_bounds(SystemTime now);

// Rows whose `column` falls on the local calendar day of `mode.now`, or is
// later than `mode.since`.
ExportFilter today_or_since_filter(const ExportMode& mode, std::string_view column, NaiveTimes naive);

// Rows whose `date_expression` ("YYYY-MM-DD") equals the business date at
// `mode.now`, read on `conn` afresh for each call, or whose
// `changed_column` is later than `mode.since`. Nothing is read with full
// history.
ExportFilter date_or_since_filter(const ExportMode& mode, db::Connection& conn, std::string_view date_expression,
                                  std::string_view changed_column, NaiveTimes naive);

// Rows whose `column`'s date lies in [from, to): the range export's filter.
ExportFilter date_range_filter(std::string_view column, std::string_view from, std::string_view to);

}  // namespace tavolyn::sync::full_sync
