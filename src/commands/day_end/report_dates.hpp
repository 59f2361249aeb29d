#pragma once
// The checks every report command runs on the dates the front end sends, before it
// reads any report data. They test only the text's form and the order of the dates;
// the command returns their error text as its own.

#include <chrono>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::day_end {

// One business date "YYYY-MM-DD", naming a real day no later than today: the
// plain local calendar date of the clock, not the business date, so a report for
// the new date passes between midnight and the day's start hour.
Status validate_report_date(std::string_view date);

// The same check against a given today, for the callers and tests that fix the clock.
Status validate_report_date(std::string_view date, std::chrono::year_month_day today);

// The plain calendar date of `now` in this terminal's zone.
std::chrono::year_month_day local_calendar_date(std::chrono::system_clock::time_point now);

// A start and an end date, both ends included; no test against today and no limit
// on the range's length.
Status validate_report_date_range(std::string_view start, std::string_view end);

}  // namespace tavolyn::day_end
