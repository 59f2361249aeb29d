/*
 * Turns the KOTs of a date range into hour-and-station cells in SQL, then folds those cells in C++
 * into station figures and overall totals. The cells come from kept per-day rows joined with rows
 * worked out from the raw KOTs, and both carry sums and counts so that they can be added before
 * anything is divided. The refresh writes kept rows with the same day query the report falls back
 * on, which keeps the two sources in agreement. Averages and rates are taken last, from the
 * added-up figures.
 */
#include "commands/reports/kitchen_reports.hpp"

#include <map>
#include <optional>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/reports/report_instants.hpp"
#include "db/local_time.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

// Each KOT's three intervals worked out once (MATERIALIZED keeps the
// planner from working them out again for every sum), then summed per
// business date, local hour and station and kept so (commands/reports/
// report_figures.hpp); the range's cells are the days' cells added up, and
// the station figures those cells added up.
#define DAY_CELLS                                                                                            \
  "WITH timed AS MATERIALIZED (SELECT k.business_date AS day, station, status = 'completed' AS completed, "   \
  "CAST(strftime('%H', created_at, " TAVOLYN_SQL_LOCAL("created_at") ") AS INTEGER) AS hour, "             \
  "CASE WHEN acknowledged_at IS NOT NULL THEN "                                                              \
  TAVOLYN_SQL_MINUTES_BETWEEN("acknowledged_at", "created_at") " END AS acknowledge, "                      \
  "CASE WHEN preparing_at IS NOT NULL AND ready_at IS NOT NULL THEN "                                        \
  TAVOLYN_SQL_MINUTES_BETWEEN("ready_at", "preparing_at") " END AS prep, "                                   \
  "CASE WHEN completed_at IS NOT NULL THEN " TAVOLYN_SQL_MINUTES_BETWEEN("completed_at", "created_at") " END " \
  "AS total FROM " TAVOLYN_RAW_FROM("kots", "k") ") "                                                  \
  "SELECT day, hour, station, COUNT(*) AS kot_count, SUM(completed) AS completed_kots, "                     \
  "COALESCE(SUM(acknowledge), 0) AS acknowledge_sum, COUNT(acknowledge) AS acknowledged, "                   \
  "COALESCE(SUM(prep), 0) AS prep_sum, COUNT(prep) AS prepared, COALESCE(SUM(total), 0) AS total_sum, "      \
  "COUNT(total) AS finished, MAX(total) AS max_total, MIN(total) AS min_total FROM timed "                   \
  "GROUP BY day, hour, station"
// Shared by both halves of the UNION ALL and by the INSERT with its SELECT. SQL pairs those
// columns by position, so one list keeps their order from drifting apart.
#define CELL_COLUMNS                                                                                         \
  "hour, station, kot_count, completed_kots, acknowledge_sum, acknowledged, prep_sum, prepared, total_sum, " \
  "finished, max_total, min_total"
// Days are joined by sums and counts because averages do not add: two KOTs totalling 20 minutes
// and one of 40 give 60 / 3 = 20, while the mean of the daily averages 10 and 40 would be 25. MAX
// and MIN skip NULL, so a day with nothing finished leaves the extremes alone.
#define CELLS(WHERE)                                                                                         \
  "WITH figures AS (SELECT " CELL_COLUMNS " FROM " TAVOLYN_FRESH_FIGURES("report_day_kot_cells")            \
  " UNION ALL SELECT " CELL_COLUMNS " FROM (" DAY_CELLS ")) SELECT hour, station, SUM(kot_count) AS "       \
  "kot_count, SUM(completed_kots) AS completed_kots, SUM(acknowledge_sum) AS acknowledge_sum, "             \
  "SUM(acknowledged) AS acknowledged, SUM(prep_sum) AS prep_sum, SUM(prepared) AS prepared, "               \
  "SUM(total_sum) AS total_sum, SUM(finished) AS finished, MAX(max_total) AS max_total, "                  \
  "MIN(min_total) AS min_total FROM figures " WHERE " GROUP BY hour, station ORDER BY hour, station"

constexpr const char* kCells = CELLS("");
// The station filter sits after the union, so it narrows kept and raw cells alike.
constexpr const char* kOneStationCells = CELLS("WHERE station = ?3");
// Keeps the cells of every station, so the same rows serve both the filtered and the unfiltered
// query.
constexpr const char* kKeepCells =
    "INSERT INTO report_day_kot_cells (business_date, " CELL_COLUMNS ") SELECT day, " CELL_COLUMNS " FROM ("
    DAY_CELLS ")";
#undef CELLS
#undef CELL_COLUMNS
#undef DAY_CELLS

// One hour and station: counts, and sums over the KOTs that have each interval.
struct TimingCell {
  std::int32_t hour = 0;
  std::string station;
  std::int32_t kot_count = 0;
  std::int32_t completed_kots = 0;
  double acknowledge_sum = 0;
  // The divisor for `acknowledge_sum`: KOTs lacking that interval are in `kot_count` but not here.
  std::int32_t acknowledged = 0;
  double prep_sum = 0;
  std::int32_t prepared = 0;
  double total_sum = 0;
  // KOTs that have a total interval, whatever their status; `completed_kots` goes by status alone,
  // so the two can differ.
  std::int32_t finished = 0;
  // Empty when no KOT of the cell has a total interval, which keeps that apart from a real 0
  // minutes.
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

// A zero count gives 0, so "nothing measured" reads the same as zero minutes in the report.
double average(double sum, std::int32_t count) { return count > 0 ? sum / count : 0; }

}  // namespace

namespace figures {

db::DbResult<void> refresh_kitchen(db::Connection& conn, const std::string& days_json) {
  // The old cells of these days go first; inserting before forgetting would drop the new rows too.
  return run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_kot_cells"), kKeepCells}, days_json);
}

}  // namespace figures

Result<models::KotTimingReport> get_kot_timing_report(db::Connection& conn, const Services& services, const Actor&,
                                                      const std::string& start_date, const std::string& end_date,
                                                      const std::optional<std::string>& station) {
  models::KotTimingReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free, family::kitchen));
  const std::int64_t variant = days.settings.variant();
  // Both calls bind the same five positions. Without a station, nullptr holds the place of ?3 so
  // that the stale days and the variant keep their numbers.
  const auto cells = station ? TRY(read_rows<TimingCell>(days.reader(conn), kOneStationCells, UnreadRow::fail, "", start_date,
                                                         end_date, *station, days.stale_json, variant))
                             : TRY(read_rows<TimingCell>(days.reader(conn), kCells, UnreadRow::fail, "", start_date, end_date,
                                                         nullptr, days.stale_json, variant));
  std::map<std::string, TimingCell> stations;  // by name, as the report lists them
  for (const auto& c : cells) {
    // The average covers finished KOTs and the count covers all: five KOTs of which two took 10
    // and 20 minutes show 15 beside 5.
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
    // An empty extreme takes the first value as it is; starting from 0 instead would pin the
    // minimum at 0.
    if (c.max_total && (!s.max_total || *c.max_total > *s.max_total)) s.max_total = c.max_total;
    if (c.min_total && (!s.min_total || *c.min_total < *s.min_total)) s.min_total = c.min_total;
  }
  for (const auto& [name, s] : stations) {
    // The 0 holds the place of the completion rate, which the next loop fills in.
    out.stations.push_back({name, s.kot_count, s.completed_kots, 0, average(s.acknowledge_sum, s.acknowledged),
                            average(s.prep_sum, s.prepared), average(s.total_sum, s.finished),
                            s.max_total.value_or(0), s.min_total.value_or(0)});
  }
  double weighted = 0;
  for (auto& s : out.stations) {
    // The cast comes before the division: 3 of 4 gives 75, where integer division would give 0.
    s.completion_rate = s.total_kots > 0 ? static_cast<double>(s.completed_kots) / s.total_kots * 100 : 0;
    out.total_kots += s.total_kots;
    out.total_completed += s.completed_kots;
    // Stations weigh in by completed KOTs: 3 at an average of 10 minutes and 1 at 30 give 60 / 4 =
    // 15, not the plain mean of 20.
    weighted += s.completed_kots * s.avg_total_mins;
  }
  out.overall_completion_rate =
      out.total_kots > 0 ? static_cast<double>(out.total_completed) / out.total_kots * 100 : 0;
  out.overall_avg_total_mins = out.total_completed >= 1 ? weighted / out.total_completed : 0;
  // The report is already filled in here, so its figures do not depend on the refresh.
  refresh_later(services, days);
  return out;
}

}  // namespace tavolyn::reports
