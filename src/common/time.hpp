#pragma once
// Time stamps as the database stores them: text, compared as text.

#include <chrono>
#include <string>
#include <string_view>

namespace tavolyn {

using SystemTime = std::chrono::system_clock::time_point;

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string format_local(SystemTime t);
// "YYYY-MM-DD HH:MM:SS.mmm" in local time.
std::string format_local_millis(SystemTime t);
// "YYYY-MM-DD HH:MM:SS" in UTC, as SQLite's CURRENT_TIMESTAMP writes it.
std::string format_utc(SystemTime t);

inline std::string now_local_text() { return format_local(std::chrono::system_clock::now()); }
inline std::string now_utc_text() { return format_utc(std::chrono::system_clock::now()); }

// Stored timestamps as tickets and screens show them, in this terminal's time
// zone (the process's TZ rules for that date, daylight saving included).
//
// A stored timestamp is either the database's "YYYY-MM-DD HH:MM:SS", taken
// as UTC, or an RFC 3339 timestamp with its own offset. Text that is neither
// shows as stored: these helpers never fail.
//
// Thread safety: pure functions of their arguments and the process's zone.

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

}  // namespace tavolyn
