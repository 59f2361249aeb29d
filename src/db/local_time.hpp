#pragma once
// The local time of a stored instant, for SQL that groups by local hour or
// weekday. SQLite's 'localtime' modifier asks the C library, which converts
// one instant at a time for the whole process under one lock: a year's
// orders grouped on threads side by side waited there for most of their
// time. `local_offset(unix_seconds)` gives the same local time as an offset
// modifier instead, from a few conversions per quarter hour of the instants
// it meets, so that
//   strftime('%H', at, TAVOLYN_SQL_LOCAL(at))
// reads what strftime('%H', at, 'localtime') reads.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define TAVOLYN_SQL_LOCAL(at) "local_offset(unixepoch(" at "))"
// The local hour (0-23) and weekday (0 for Sunday) of `at` as integers,
// what CAST(strftime('%H', at, TAVOLYN_SQL_LOCAL(at)) AS INTEGER) and its
// '%w' read: local_hour() and local_weekday() read the forms the program
// stores in C++, without strftime's reading of the text twice and of the
// offset's modifier (half of what summing a year by hour cost), and give
// NULL for any other, which strftime then reads.
#define TAVOLYN_SQL_LOCAL_HOUR(at) \
  "COALESCE(local_hour(" at "), CAST(strftime('%H', " at ", " TAVOLYN_SQL_LOCAL(at) ") AS INTEGER))"
#define TAVOLYN_SQL_LOCAL_WEEKDAY(at) \
  "COALESCE(local_weekday(" at "), CAST(strftime('%w', " at ", " TAVOLYN_SQL_LOCAL(at) ") AS INTEGER))"

// The local calendar date ("YYYY-MM-DD") of a stamp the program wrote: of
// one with an offset ("+05:30", "-10:00") or "Z", the date of its instant in
// local time (date() alone gives the UTC date); one without an offset is the
// program's local wall clock already, and keeps its date. The form is told
// by the length and the characters at fixed places from the end, not by a
// GLOB that scans each stamp: a year of pours is read through it, and the
// GLOBs tripled what the liquor stock register took.
#define TAVOLYN_SQL_LOCAL_DATE(at) TAVOLYN_SQL_LOCAL_DATE_BY(at, TAVOLYN_SQL_LOCAL(at))
// The same with the modifier that moves an instant to local time given
// ('localtime' where the program's own functions are not at hand: a trigger).
#define TAVOLYN_SQL_LOCAL_DATE_BY(at, local)                                                                   \
  "CASE WHEN length(" at ") > 19 AND ((substr(" at ", -3, 1) = ':' AND substr(" at ", -6, 1) IN ('+', '-')) OR " \
  "substr(" at ", -1) IN ('Z', 'z')) THEN date(" at ", " local ") ELSE date(" at ") END"

// The instant of a stamp that decides which of two copies of a row wins,
// for SQL that weighs one copy against another:
//   COALESCE(stamp_instant(a) > stamp_instant(b), a > b)
// stamp_instant(at) is the instant `at` names in nanoseconds since 1970 UTC,
// to every digit of its fraction of a second (SQLite's julianday() keeps a
// millisecond, so two changes within one would tie), or NULL for text that
// is no time. The forms the program and its peers write are read: RFC 3339
// with "Z" or an offset, and "YYYY-MM-DD HH:MM:SS" without one, read as
// SQLite reads it (UTC, the schema's CURRENT_TIMESTAMP), whatever the zone.
//
// local_stamp_instant(at) is the same instant for a stamp written with "Z"
// or an offset; one written without either is read as this terminal's wall
// clock, as an older till writes the moment it opened an order. What it
// gives depends on the process's zone, so it sorts rows for a read and is
// never part of an index.

namespace tavolyn::db {

// Makes local_offset(), local_hour(), local_weekday(), stamp_instant() and
// local_stamp_instant() known to `db`. Errors: SQLite's code.
int add_local_offset_function(sqlite3* db);

// stamp_instant() in C++: the instant of `stamp` in nanoseconds since 1970
// UTC, or nothing for text that is no time (or one outside 1678-2261).
std::optional<std::int64_t> stamp_instant(std::string_view stamp);

// local_stamp_instant() in C++: as stamp_instant, a stamp without a zone
// read in the process's zone (the offset its rules give for that date).
std::optional<std::int64_t> local_stamp_instant(std::string_view stamp);

// The SQL of `a` `op` `b` for two stamps of one row, weighed as above:
// COALESCE(stamp_instant(a) op stamp_instant(b), a op b).
inline std::string weigh_stamps(std::string_view a, std::string_view op, std::string_view b) {
  const std::string x(a), o(op), y(b);
  return "COALESCE(stamp_instant(" + x + ") " + o + " stamp_instant(" + y + "), " + x + " " + o + " " + y + ")";
}

}  // namespace tavolyn::db
