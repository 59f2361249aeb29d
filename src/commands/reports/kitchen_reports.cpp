#include "commands/reports/kitchen_reports.hpp"

#include <map>
#include <optional>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_instants.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

// One pass over the KOTs of the range: each KOT's three intervals worked out
// once (MATERIALIZED keeps the planner from working them out again for every
// sum), then summed per local hour and station; the station figures are
// those cells added up.
#define TIMED_KOTS                                                                                           \
  "WITH timed AS MATERIALIZED (SELECT station, status = 'completed' AS completed, "                          \
  "CAST(strftime('%H', created_at, 'localtime') AS INTEGER) AS hour, "                                       \
  "CASE WHEN acknowledged_at IS NOT NULL THEN "                                                              \
  TAVOLYN_SQL_MINUTES_BETWEEN("acknowledged_at", "created_at") " END AS acknowledge, "                      \
  "CASE WHEN preparing_at IS NOT NULL AND ready_at IS NOT NULL THEN "                                        \
  TAVOLYN_SQL_MINUTES_BETWEEN("ready_at", "preparing_at") " END AS prep, "                                   \
  "CASE WHEN completed_at IS NOT NULL THEN " TAVOLYN_SQL_MINUTES_BETWEEN("completed_at", "created_at") " END " \
  "AS total FROM kots WHERE business_date BETWEEN ?1 AND ?2 "
#define CELLS                                                                                                \
  ") SELECT hour, station, COUNT(*) AS kot_count, SUM(completed) AS completed_kots, "                        \
  "COALESCE(SUM(acknowledge), 0) AS acknowledge_sum, COUNT(acknowledge) AS acknowledged, "                   \
  "COALESCE(SUM(prep), 0) AS prep_sum, COUNT(prep) AS prepared, COALESCE(SUM(total), 0) AS total_sum, "      \
  "COUNT(total) AS finished, MAX(total) AS max_total, MIN(total) AS min_total FROM timed "                   \
  "GROUP BY hour, station ORDER BY hour, station"

constexpr const char* kCells = TIMED_KOTS CELLS;
constexpr const char* kOneStationCells = TIMED_KOTS "AND station = ?3" CELLS;
#undef CELLS
#undef TIMED_KOTS

// One hour and station: counts, and sums over the KOTs that have each interval.
struct TimingCell {
  std::int32_t hour = 0;
  std::string station;
  std::int32_t kot_count = 0;
  std::int32_t completed_kots = 0;
  double acknowledge_sum = 0;
  std::int32_t acknowledged = 0;
  double prep_sum = 0;
  std::int32_t prepared = 0;
  double total_sum = 0;
  std::int32_t finished = 0;
  std::optional<double> max_total;
  std::optional<double> min_total;
};
constexpr auto json_record(std::type_identity<TimingCell>) {
  using models::column;
  using C = TimingCell;
  return json::record<C>("TimingCell", column("hour", &C::hour), column("station", &C::station),
                         column("kot_count", &C::kot_count), column("completed_kots", &C::completed_kots),
                         column("acknowledge_sum", &C::acknowledge_sum), column("acknowledged", &C::acknowledged),
                         column("prep_sum", &C::prep_sum), column("prepared", &C::prepared),
                         column("total_sum", &C::total_sum), column("finished", &C::finished),
                         column("max_total", &C::max_total), column("min_total", &C::min_total));
}

double average(double sum, std::int32_t count) { return count > 0 ? sum / count : 0; }

}  // namespace

Result<models::KotTimingReport> get_kot_timing_report(db::Connection& conn, const Services&, const Actor&,
                                                      const std::string& start_date, const std::string& end_date,
                                                      const std::optional<std::string>& station) {
  models::KotTimingReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const auto cells = station ? TRY(read_rows<TimingCell>(conn, kOneStationCells, UnreadRow::fail, "", start_date,
                                                         end_date, *station))
                             : TRY(read_rows<TimingCell>(conn, kCells, UnreadRow::fail, "", start_date, end_date));
  std::map<std::string, TimingCell> stations;  // by name, as the report lists them
  for (const auto& c : cells) {
    out.heatmap.push_back({c.hour, c.station, average(c.total_sum, c.finished), c.kot_count});
    auto& s = stations[c.station];
    s.kot_count += c.kot_count;
    s.completed_kots += c.completed_kots;
    s.acknowledge_sum += c.acknowledge_sum;
    s.acknowledged += c.acknowledged;
    s.prep_sum += c.prep_sum;
    s.prepared += c.prepared;
    s.total_sum += c.total_sum;
    s.finished += c.finished;
    if (c.max_total && (!s.max_total || *c.max_total > *s.max_total)) s.max_total = c.max_total;
    if (c.min_total && (!s.min_total || *c.min_total < *s.min_total)) s.min_total = c.min_total;
  }
  for (const auto& [name, s] : stations) {
    out.stations.push_back({name, s.kot_count, s.completed_kots, 0, average(s.acknowledge_sum, s.acknowledged),
                            average(s.prep_sum, s.prepared), average(s.total_sum, s.finished),
                            s.max_total.value_or(0), s.min_total.value_or(0)});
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
