#include "commands/reports/kitchen_reports.hpp"

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_instants.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

#define TOTAL_MINS TAVOLYN_SQL_MINUTES_BETWEEN("completed_at", "created_at")
#define IN_RANGE "WHERE business_date BETWEEN ?1 AND ?2 "

#define STATION_FIGURES                                                                                         \
  "SELECT station, COUNT(*) AS total_kots, COUNT(CASE WHEN status = 'completed' THEN 1 END) AS completed_kots, " \
  "COALESCE(AVG(CASE WHEN acknowledged_at IS NOT NULL THEN "                                                     \
  TAVOLYN_SQL_MINUTES_BETWEEN("acknowledged_at", "created_at") " END), 0) AS avg_acknowledge_mins, "            \
  "COALESCE(AVG(CASE WHEN preparing_at IS NOT NULL AND ready_at IS NOT NULL THEN "                              \
  TAVOLYN_SQL_MINUTES_BETWEEN("ready_at", "preparing_at") " END), 0) AS avg_prep_mins, "                        \
  "COALESCE(AVG(CASE WHEN completed_at IS NOT NULL THEN " TOTAL_MINS " END), 0) AS avg_total_mins, "            \
  "COALESCE(MAX(CASE WHEN completed_at IS NOT NULL THEN " TOTAL_MINS " END), 0) AS max_total_mins, "            \
  "COALESCE(MIN(CASE WHEN completed_at IS NOT NULL THEN " TOTAL_MINS " END), 0) AS min_total_mins "             \
  "FROM kots " IN_RANGE

// The hour of the instant in this terminal's zone: `created_at` holds local
// time with its offset, or the database's UTC form.
#define HOURLY_FIGURES                                                                                         \
  "SELECT CAST(strftime('%H', created_at, 'localtime') AS INTEGER) AS hour, station, "                         \
  "COALESCE(AVG(CASE WHEN completed_at IS NOT NULL THEN " TOTAL_MINS " END), 0) AS avg_total_mins, "           \
  "COUNT(*) AS kot_count FROM kots " IN_RANGE

constexpr const char* kStations = STATION_FIGURES "GROUP BY station ORDER BY station";
constexpr const char* kOneStation = STATION_FIGURES "AND station = ?3 GROUP BY station ORDER BY station";
constexpr const char* kHours = HOURLY_FIGURES "GROUP BY hour, station ORDER BY hour, station";
constexpr const char* kOneStationHours = HOURLY_FIGURES "AND station = ?3 GROUP BY hour, station ORDER BY hour, station";
#undef HOURLY_FIGURES
#undef STATION_FIGURES
#undef IN_RANGE
#undef TOTAL_MINS

}  // namespace

Result<models::KotTimingReport> get_kot_timing_report(db::Connection& conn, const Services&, const Actor&,
                                                      const std::string& start_date, const std::string& end_date,
                                                      const std::optional<std::string>& station) {
  models::KotTimingReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  if (station) {
    out.stations = TRY(read_rows<models::KotStationTiming>(conn, kOneStation, UnreadRow::fail, "", start_date,
                                                           end_date, *station));
    out.heatmap = TRY(read_rows<models::KotHourlyTiming>(conn, kOneStationHours, UnreadRow::fail, "", start_date,
                                                         end_date, *station));
  } else {
    out.stations =
        TRY(read_rows<models::KotStationTiming>(conn, kStations, UnreadRow::fail, "", start_date, end_date));
    out.heatmap = TRY(read_rows<models::KotHourlyTiming>(conn, kHours, UnreadRow::fail, "", start_date, end_date));
  }
  double weighted = 0;
  for (auto& s : out.stations) {
    s.completion_rate = s.total_kots > 0 ? static_cast<double>(s.completed_kots) / s.total_kots * 100 : 0;
    out.total_kots += s.total_kots;
    out.total_completed += s.completed_kots;
    weighted += s.completed_kots * s.avg_total_mins;
  }
  out.overall_completion_rate =
      out.total_kots > 0 ? static_cast<double>(out.total_completed) / out.total_kots * 100 : 0;
  out.overall_avg_total_mins = out.total_completed >= 1 ? weighted / out.total_completed : 0;
  return out;
}

}  // namespace tavolyn::reports
