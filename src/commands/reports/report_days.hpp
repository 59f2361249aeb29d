#pragma once
// Business dates as days, for the reports that move a range back or count
// its days. The dates have passed the range check before they come here.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavolyn::reports {

// "YYYY-MM-DD" as a day; nothing when it names none.
std::optional<std::chrono::sys_days> parse_report_day(std::string_view date);

std::string format_report_day(std::chrono::sys_days day);

// Calendar days from `start` to `end`, both included.
int days_in_range(std::string_view start, std::string_view end);

}  // namespace tavolyn::reports
