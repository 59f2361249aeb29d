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

namespace tavolyn::db {

// Makes local_offset(), local_hour() and local_weekday() known to `db`.
// Errors: SQLite's code.
int add_local_offset_function(sqlite3* db);

}  // namespace tavolyn::db
