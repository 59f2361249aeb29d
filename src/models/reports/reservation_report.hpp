#pragma once
// The reservations booked for a range of dates: how they ended, when guests
// come and why they cancelled. The list elements whose fields a query
// selects as they stand are read from its rows by the columns named here.

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct ReservationStatusCount {
  std::string status;
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationStatusCount>) {
  using namespace tavolyn::json;
  using C = ReservationStatusCount;
  return record<C>("ReservationStatusCount", field("status", &C::status).column("status"),
                   field("count", &C::count).column("count"));
}

struct ReservationHourCount {
  std::string hour;  // "7 PM", "12 AM"
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationHourCount>) {
  using namespace tavolyn::json;
  using C = ReservationHourCount;
  return record<C>("ReservationHourCount", field("hour", &C::hour), field("count", &C::count));
}

struct ReservationDayCount {
  std::string day;  // "Sun" to "Sat"
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationDayCount>) {
  using namespace tavolyn::json;
  using C = ReservationDayCount;
  return record<C>("ReservationDayCount", field("day", &C::day), field("count", &C::count));
}

struct ReservationReasonCount {
  std::string reason;
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationReasonCount>) {
  using namespace tavolyn::json;
  using C = ReservationReasonCount;
  return record<C>("ReservationReasonCount", field("reason", &C::reason).column("reason"),
                   field("count", &C::count).column("count"));
}

struct ReservationDay {
  std::string date;
  std::int32_t total = 0;
  std::int32_t completed = 0;
  std::int32_t no_show = 0;
  std::int32_t cancelled = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationDay>) {
  using namespace tavolyn::json;
  using D = ReservationDay;
  return record<D>("ReservationDay", field("date", &D::date).column("date"), field("total", &D::total).column("total"),
                   field("completed", &D::completed).column("completed"), field("noShow", &D::no_show).column("no_show"),
                   field("cancelled", &D::cancelled).column("cancelled"));
}

struct ReservationReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_reservations = 0;
  std::vector<ReservationStatusCount> by_status;
  double no_show_rate = 0;
  double cancellation_rate = 0;
  double avg_party_size = 0;
  std::vector<ReservationHourCount> by_hour;
  std::vector<ReservationDayCount> by_day_of_week;
  std::vector<ReservationReasonCount> top_cancel_reasons;
  std::vector<ReservationDay> daily_breakdown;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReservationReport>) {
  using namespace tavolyn::json;
  using R = ReservationReport;
  return record<R>("ReservationReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalReservations", &R::total_reservations), field("byStatus", &R::by_status),
                   field("noShowRate", &R::no_show_rate), field("cancellationRate", &R::cancellation_rate),
                   field("avgPartySize", &R::avg_party_size), field("byHour", &R::by_hour),
                   field("byDayOfWeek", &R::by_day_of_week), field("topCancelReasons", &R::top_cancel_reasons),
                   field("dailyBreakdown", &R::daily_breakdown));
}

}  // namespace tavolyn::models
