/*
 * Pins which report dates and date ranges are accepted, and the exact message of each refusal. A
 * single date is checked against a today that is passed in or, when left out, taken from the local
 * calendar. Ranges go through a separate check that takes no today.
 */
#include "commands/day_end/report_dates.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

namespace tavolyn::day_end {
namespace {

using namespace std::chrono;

std::string error_of(const Status& s) { return s.ok() ? std::string("ok") : s.error(); }

// Fixed so the table does not depend on the clock: 2024-05-10 itself passes and 2024-05-11 is
// already refused.
constexpr year_month_day kToday{year{2024}, month{5}, day{10}};

TEST(ReportDate, FormAndCalendar) {
  struct Case {
    const char* date;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-02-29", "ok"},
      {"2023-02-29", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-1-05", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-01-05 ", "Invalid date format. Use YYYY-MM-DD"},
      {"", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-13-01", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-04-31", "Invalid date format. Use YYYY-MM-DD"},
      {"2024/01/05", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-0a-05", "Invalid date format. Use YYYY-MM-DD"},
      {"+024-01-05", "Invalid date format. Use YYYY-MM-DD"},
      {"2024-05-10", "ok"},
      {"2024-05-11", "Cannot generate reports for future dates"},
      {"2025-01-01", "Cannot generate reports for future dates"},
      {"1999-12-31", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(validate_report_date(c.date, kToday)), c.expected) << c.date;
  }
}

TEST(ReportDate, TodayIsTheLocalCalendarDate) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Ten characters of YYYY-MM-DD and the terminating null.
  char today[11];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  local.tm_mday += 2;  // two days on, so a midnight during the test cannot make it pass
  // Carries an overrun day into the next month, as April 32 becomes May 2; strftime needs the
  // fields normalised first.
  std::mktime(&local);
  char later[11];
  std::strftime(later, sizeof later, "%Y-%m-%d", &local);
  EXPECT_EQ(error_of(validate_report_date(today)), "ok");
  EXPECT_EQ(error_of(validate_report_date(later)), "Cannot generate reports for future dates");
}

TEST(ReportDateRange, ChecksInOrder) {
  struct Case {
    const char* start;
    const char* end;
    const char* expected;
  };
  // The rows fix which fault is reported first. Both forms are checked before either calendar:
  // month 13 in the start yields to the end's one-digit month. Both calendars come before the
  // order: 2023-02-29 is refused as a date, not for preceding its start. An end in 2099 passes.
  const Case cases[] = {
      {"2024-05-01", "2024-05-01", "ok"},
      {"2024-05-02", "2024-05-01", "Start date must not be after end date"},
      {"2024-05-01", "2099-01-01", "ok"},
      {"2024-13-01", "2024-1-01", "Invalid end date format. Use YYYY-MM-DD"},
      {"2024-1-01", "2024-1-01", "Invalid start date format. Use YYYY-MM-DD"},
      {"2024-13-01", "2024-01-01", "Invalid start date format. Use YYYY-MM-DD"},
      {"2024-01-01", "2023-02-29", "Invalid end date format. Use YYYY-MM-DD"},
      {"", "", "Invalid start date format. Use YYYY-MM-DD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(validate_report_date_range(c.start, c.end)), c.expected) << c.start << " " << c.end;
  }
}

}  // namespace
}  // namespace tavolyn::day_end
