/*
 * Answers a range of reservation dates with totals, rates and five lists, each read by its own
 * SELECT over the same filter, whose bounds are bound as ?1 and ?2. get_reservation_report checks
 * the range first, then reads the totals through sums_or_zero and the lists through read_rows,
 * which is told to skip unread rows. The hour and weekday rows pass through small local structs
 * because their values become labels before they enter the result. The rates are worked out from
 * the status list, so that list has to be read before them.
 */
#include "commands/reports/reservation_report.hpp"

#include <charconv>

#include "commands/day_end/report_dates.hpp"
#include "commands/day_end/report_rows.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

// The spaces at both ends keep the joined literals apart. WHERE is already open, so a further
// condition follows with AND, as in kCancelReasons.
#define BOOKED " FROM reservations WHERE reservation_date BETWEEN ?1 AND ?2 "

constexpr const char* kTotals =
    "SELECT COUNT(*) AS total, COALESCE(AVG(party_size), 0) AS avg_party_size" BOOKED;
constexpr const char* kByStatus =
    "SELECT status, COUNT(*) AS count" BOOKED "GROUP BY status ORDER BY count DESC, status";
constexpr const char* kByHour =
    "SELECT SUBSTR(reservation_time, 1, 2) AS hour, COUNT(*) AS count" BOOKED "GROUP BY hour ORDER BY hour";
// A date the date functions cannot read has no weekday and is left out here only.
constexpr const char* kByWeekday =
    "SELECT CAST(strftime('%w', reservation_date) AS INTEGER) AS dow, COUNT(*) AS count" BOOKED
    "GROUP BY dow ORDER BY dow";
// NULL reasons form one group, shown as 'No reason given'. Equal counts are ordered by the
// reason's text.
constexpr const char* kCancelReasons =
    "SELECT COALESCE(cancel_reason, 'No reason given') AS reason, COUNT(*) AS count" BOOKED
    "AND status = 'cancelled' GROUP BY cancel_reason ORDER BY count DESC, reason LIMIT 10";
// Other statuses count in the total alone, so the three status sums need not add up to it. A date
// without reservations has no row.
constexpr const char* kDaily =
    "SELECT reservation_date AS date, COUNT(*) AS total, SUM(CASE WHEN status = 'completed' THEN 1 ELSE 0 END) "
    "AS completed, SUM(CASE WHEN status = 'no_show' THEN 1 ELSE 0 END) AS no_show, "
    "SUM(CASE WHEN status = 'cancelled' THEN 1 ELSE 0 END) AS cancelled" BOOKED
    "GROUP BY reservation_date ORDER BY reservation_date";
#undef BOOKED

struct BookedTotals {
  std::int32_t total = 0;
  double avg_party_size = 0;
};
constexpr auto json_record(std::type_identity<BookedTotals>) {
  return json::record<BookedTotals>("BookedTotals", models::column("total", &BookedTotals::total),
                                    models::column("avg_party_size", &BookedTotals::avg_party_size));
}

struct HourRow {
  std::string hour;
  std::int32_t count = 0;
};
constexpr auto json_record(std::type_identity<HourRow>) {
  return json::record<HourRow>("HourRow", models::column("hour", &HourRow::hour),
                               models::column("count", &HourRow::count));
}

struct WeekdayRow {
  std::int32_t dow = 0;
  std::int32_t count = 0;
};
constexpr auto json_record(std::type_identity<WeekdayRow>) {
  return json::record<WeekdayRow>("WeekdayRow", models::column("dow", &WeekdayRow::dow),
                                  models::column("count", &WeekdayRow::count));
}

// Indexed by SQLite's %w, which counts from 0 for Sunday to 6 for Saturday.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

std::string reservation_hour_label(std::string_view hour_text) {
  int hour = 0;
  const char* end = hour_text.data() + hour_text.size();
  auto [stop, ec] = std::from_chars(hour_text.data(), end, hour);
  // Both checks are needed: empty text sets ec, while "9:" reads 9 but stops before the end.
  // Either way the hour becomes 0.
  if (ec != std::errc{} || stop != end) hour = 0;
  // Hours 0 and 12 both leave remainder 0 and show as 12; 13 leaves 1 and gives "1 PM".
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(twelve) + (hour > 11 ? " PM" : " AM");
}

Result<models::ReservationReport> get_reservation_report(db::Connection& conn, const Services&, const Actor&,
                                                         const std::string& start_date, const std::string& end_date) {
  TRY(day_end::validate_report_date_range(start_date, end_date));
  models::ReservationReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const auto totals = sums_or_zero<BookedTotals>(conn, kTotals, start_date, end_date);
  out.total_reservations = totals.total;
  out.avg_party_size = totals.avg_party_size;
  out.by_status =
      TRY(read_rows<models::ReservationStatusCount>(conn, kByStatus, UnreadRow::skip, "", start_date, end_date));
  // The list is grouped by status, so the first match is the whole count; a status nobody has
  // gives 0.
  auto first_count = [&](std::string_view status) {
    for (const auto& s : out.by_status) {
      if (s.status == status) return s.count;
    }
    return 0;
  };
  // Without reservations both rates keep their initial value instead of dividing by zero. The cast
  // keeps the fraction: 3 no-shows of 40 give 7.5.
  if (out.total_reservations > 0) {
    out.no_show_rate = static_cast<double>(first_count("no_show")) / out.total_reservations * 100;
    out.cancellation_rate = static_cast<double>(first_count("cancelled")) / out.total_reservations * 100;
  }
  for (const auto& h : TRY(read_rows<HourRow>(conn, kByHour, UnreadRow::skip, "", start_date, end_date))) {
    out.by_hour.push_back({reservation_hour_label(h.hour), h.count});
  }
  for (const auto& d : TRY(read_rows<WeekdayRow>(conn, kByWeekday, UnreadRow::skip, "", start_date, end_date))) {
    // The bounds check keeps the index within the seven names.
    out.by_day_of_week.push_back({d.dow >= 0 && d.dow <= 6 ? kWeekdays[d.dow] : "?", d.count});
  }
  out.top_cancel_reasons =
      TRY(read_rows<models::ReservationReasonCount>(conn, kCancelReasons, UnreadRow::skip, "", start_date, end_date));
  out.daily_breakdown = TRY(read_rows<models::ReservationDay>(conn, kDaily, UnreadRow::skip, "", start_date, end_date));
  return out;
}

}  // namespace tavolyn::reports
