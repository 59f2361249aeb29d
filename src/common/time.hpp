#pragma once
// Time stamps as the database stores them: text, compared as text.

#include <chrono>
#include <string>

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

}  // namespace tavolyn
