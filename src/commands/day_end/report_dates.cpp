#include "commands/day_end/report_dates.hpp"

#include <ctime>
#include <optional>

namespace tavolyn::day_end {
namespace {

constexpr std::string_view kInvalidDate = "Invalid date format. Use YYYY-MM-DD";
constexpr std::string_view kInvalidStart = "Invalid start date format. Use YYYY-MM-DD";
constexpr std::string_view kInvalidEnd = "Invalid end date format. Use YYYY-MM-DD";

int digits(std::string_view s) {
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Exactly four digits, a hyphen, two digits, a hyphen, two digits, naming a real day.
std::optional<std::chrono::year_month_day> parse_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const int y = digits(s.substr(0, 4));
  const int m = digits(s.substr(5, 2));
  const int d = digits(s.substr(8, 2));
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                         std::chrono::day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

std::chrono::year_month_day local_calendar_date(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

Status validate_report_date(std::string_view date, std::chrono::year_month_day today) {
  const auto parsed = parse_date(date);
  if (!parsed) return err(std::string(kInvalidDate));
  if (std::chrono::sys_days{*parsed} > std::chrono::sys_days{today}) {
    return err("Cannot generate reports for future dates");
  }
  return {};
}

Status validate_report_date(std::string_view date) {
  return validate_report_date(date, local_calendar_date(std::chrono::system_clock::now()));
}

Status validate_report_date_range(std::string_view start, std::string_view end) {
  // Both lengths are tested before either date is parsed.
  if (start.size() != 10) return err(std::string(kInvalidStart));
  if (end.size() != 10) return err(std::string(kInvalidEnd));
  const auto from = parse_date(start);
  if (!from) return err(std::string(kInvalidStart));
  const auto to = parse_date(end);
  if (!to) return err(std::string(kInvalidEnd));
  if (std::chrono::sys_days{*from} > std::chrono::sys_days{*to}) {
    return err("Start date must not be after end date");
  }
  return {};
}

}  // namespace tavolyn::day_end
