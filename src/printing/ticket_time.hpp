#pragma once
// Stored timestamps as tickets print them, in this terminal's time zone (the
// process's TZ rules for that date, daylight saving included).
//
// A stored timestamp is either the database's "YYYY-MM-DD HH:MM:SS", taken
// as UTC, or an RFC 3339 timestamp with its own offset. Text that is neither
// prints as stored: these helpers never fail.
//
// Thread safety: pure functions of their arguments and the process's zone.

#include <string>
#include <string_view>

#include "common/time.hpp"

namespace tavolyn::printing {

// Local clock time "%H:%M", e.g. "14:07".
std::string format_print_time(std::string_view stored);

// Local "%d-%b-%Y %H:%M" with English month abbreviations, e.g. "05-Mar-2025 14:07".
std::string format_print_datetime(std::string_view stored);

// The business date ("%Y-%m-%d") with the local time of day of `stored`, as
// "%d-%b-%Y %H:%M": a time after local midnight still prints with the
// business date. A business date that does not parse, or a timestamp that
// does not, gives format_print_datetime(stored).
std::string format_business_datetime(std::string_view business_date, std::string_view stored);

// The local time as RFC 3339 with the zone's offset ("+05:30"), fractional
// seconds in 3, 6 or 9 digits (as few as hold the value) or none when zero.
std::string format_local_rfc3339(SystemTime t);

}  // namespace tavolyn::printing
