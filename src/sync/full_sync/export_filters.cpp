/*
 * Builds the WHERE conditions that choose the rows of an export, with their bound values beside
 * them. The two mode filters test full history first, then the range, then the current day, which
 * a since value widens with OR. For the day and since tests, columns become julianday expressions
 * and bounds become text that julianday can read, so instants are compared on both sides. Values
 * are appended in the order of their placeholders, and a new condition has to keep to that.
 */
#include "sync/full_sync/export_filters.hpp"

#include <cstdio>
#include <ctime>

#include "db/business_date.hpp"

namespace tavolyn::sync::full_sync {
namespace {

constexpr std::string_view kFullHistory = "1=1";

bool has_offset(std::string_view stamp) {
  if (stamp.empty()) return false;
  char last = stamp.back();
  if (last == 'Z' || last == 'z') return true;
  // "+05:30" / "-04:00" after the clock, never the date's own hyphens.
  if (stamp.size() < 6 + 19) return false;
  // In "2024-05-02T10:00:00+05:30" the sign is sixth from the end and the colon third. Its 25
  // characters just meet the length test; a bare date has 10 and fails it.
  char sign = stamp[stamp.size() - 6];
  return (sign == '+' || sign == '-') && stamp[stamp.size() - 3] == ':';
}

std::string utc_text(std::time_t t) { return format_utc(std::chrono::system_clock::from_time_t(t)); }

std::time_t local_midnight(const std::tm& day, int days_later) {
  std::tm tm{};
  tm.tm_year = day.tm_year;
  tm.tm_mon = day.tm_mon;
  // mktime normalises an overflowing day, so the 31st plus one becomes the 1st of the next month.
  // With tm_isdst at -1 it also works out daylight saving itself, so a day of 23 or 25 hours still
  // ends at midnight.
  tm.tm_mday = day.tm_mday + days_later;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Today's bounds, and with a since value the strictly-later test on `changed`.
ExportFilter day_or_since(const ExportMode& mode, const std::string& day_test, std::vector<std::string> values,
                          std::string_view changed, NaiveTimes naive) {
  if (!mode.since) return {day_test, std::move(values)};
  values.push_back(since_instant_value(*mode.since));
  return {"(" + day_test + " OR " + instant_sql(changed, naive) + " > julianday(?))", std::move(values)};
}

}  // namespace

std::string instant_sql(std::string_view column, NaiveTimes naive) {
  const std::string c(column);
  if (naive == NaiveTimes::utc) return "julianday(" + c + ")";
  // SQLite reads an offset or "Z" itself; 'utc' moves a local stamp to UTC.
  return "(CASE WHEN " + c + " GLOB '*[Zz]' OR " + c + " GLOB '*[0-9][+-][0-9][0-9]:[0-9][0-9]' THEN julianday(" + c +
         ") ELSE julianday(" + c + ", 'utc') END)";
}

std::string since_instant_value(std::string_view stamp) {
  if (has_offset(stamp)) return std::string(stamp);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  const std::string text(stamp);
  // %n is not counted in the result, so six means that all the fields were read. For "2024-05-02
  // 10:00:00.250" used is 19, and ".250" is put back after the conversion.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*1[ Tt]%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) {
    return text;
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return text;
  // A fraction of a second stays, so that strictly-later keeps its meaning.
  return utc_text(t) + text.substr(static_cast<std::size_t>(used));
}

DayBounds local_day_bounds(SystemTime now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm today{};
  localtime_r(&t, &today);
  return {utc_text(local_midnight(today, 0)), utc_text(local_midnight(today, 1))};
}

ExportFilter today_or_since_filter(const ExportMode& mode, std::string_view column, NaiveTimes naive) {
  if (mode.full_history) return {std::string(kFullHistory), {}};
  if (mode.range) return date_range_filter("DATE(" + std::string(column) + ")", mode.range->from, mode.range->to);
  DayBounds day = local_day_bounds(mode.now);
  std::string at = instant_sql(column, naive);
  return day_or_since(mode, "(" + at + " >= julianday(?) AND " + at + " < julianday(?))", {day.start, day.end}, column,
                      naive);
}

ExportFilter date_or_since_filter(const ExportMode& mode, db::Connection& conn, std::string_view date_expression,
                                  std::string_view changed_column, NaiveTimes naive) {
  if (mode.full_history) return {std::string(kFullHistory), {}};
  if (mode.range) return date_range_filter(date_expression, mode.range->from, mode.range->to);
  std::string business_date = db::current_business_date(conn, mode.now);
  return day_or_since(mode, std::string(date_expression) + " = ?", {std::move(business_date)}, changed_column, naive);
}

ExportFilter of_others_orders(const ExportMode& mode, ExportFilter filter, std::string_view order_column) {
  // The added AND binds tighter than an OR inside the filter, hence the parentheses. NULL NOT IN
  // (...) is not true in SQL, so without COALESCE a row of no order would be dropped.
  if (!mode.without_orders_of || mode.full_history) return filter;
  filter.fragment = "(" + filter.fragment + ") AND COALESCE(" + std::string(order_column) +
                    ", '') NOT IN (SELECT id FROM orders WHERE terminal_id = ?)";
  filter.values.push_back(*mode.without_orders_of);
  return filter;
}

ExportFilter date_range_filter(std::string_view column, std::string_view from, std::string_view to) {
  const std::string c(column);
  // The end is exclusive, so adjoining ranges share no row: one ending at 2024-05-08 leaves that
  // day to the range that starts there.
  return {c + " >= ? AND " + c + " < ?", {std::string(from), std::string(to)}};
}

}  // namespace tavolyn::sync::full_sync
