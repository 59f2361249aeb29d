#include "db/sql_round.hpp"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>

namespace tavolyn::db {
namespace {

// The text ROUND reads back, read as SQLite reads it: the digits as an
// integer, divided in long double by the power of ten the decimals make
// (trailing zeros dropped first), then narrowed to a double.
double read_back(std::int64_t digits, int decimals, bool negative) {
  while (decimals > 0 && digits % 10 == 0) {
    digits /= 10;
    --decimals;
  }
  long double value = static_cast<long double>(digits);
  if (decimals == 1) value /= 10.0L;
  if (decimals == 2) value /= 100.0L;
  const auto out = static_cast<double>(value);
  return negative ? -out : out;
}

double printed_and_read_back(double x) {
  char text[64];
  sqlite3_snprintf(sizeof text, text, "%.2f", x);
  const char* p = text;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::int64_t digits = 0;
  int decimals = -1;
  for (; *p != '\0'; ++p) {
    if (*p == '.') {
      decimals = 0;
      continue;
    }
    if (*p < '0' || *p > '9') return x;  // not a plain number: left as it was
    digits = digits * 10 + (*p - '0');
    if (decimals >= 0) ++decimals;
  }
  return read_back(digits, decimals < 0 ? 0 : decimals, negative);
}

}  // namespace

double sql_round_2(double x) {
  const double size = std::fabs(x);
  // Beyond 2^52 a double has no fraction left to round, and ROUND gives it
  // back; NaN is no value SQLite stores.
  if (!(size <= 4503599627370496.0)) return x;
  // Below 10^12 paise the printing's digits are exact but for its nudge of
  // about 3e-16 times the value, so only a value that near half a paisa can
  // round otherwise than to its nearest paisa.
  if (size < 1e12) {
    const double paise = size * 100.0;
    const double whole = std::floor(paise);
    const double fraction = paise - whole;
    if (std::fabs(fraction - 0.5) > 1e-6 + size * 1e-12) {
      const auto rounded = static_cast<std::int64_t>(fraction < 0.5 ? whole : whole + 1);
      return read_back(rounded, 2, x < 0);
    }
  }
  return printed_and_read_back(x);
}

}  // namespace tavolyn::db
