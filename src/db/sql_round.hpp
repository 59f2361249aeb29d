#pragma once
// ROUND(x, 2) as this SQLite computes it, for figures summed in C++ from the
// rows that SQL statements sum too: each paisa must round alike both ways,
// half a paisa included (ROUND prints the number in decimal and reads the
// text back, nudging a value a hair under a half up).

namespace tavolyn::db {

// The double SQLite's ROUND(x, 2) returns for `x`. A few nanoseconds where
// `x` is not within a hair of half a paisa; near one, the number is printed
// by SQLite's own formatter, as ROUND does.
double sql_round_2(double x);

}  // namespace tavolyn::db
