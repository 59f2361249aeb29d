#pragma once
// How fast the kitchen stations handled their KOTs over a range of business
// dates: figures per station and a heat map by local hour and station. The
// list elements are read from their queries' rows by the columns named here.

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// Averages and extremes over no KOT read as 0; the rate is set after reading.
struct KotStationTiming {
  std::string station;
  std::int32_t total_kots = 0;
  std::int32_t completed_kots = 0;
  double completion_rate = 0;
  double avg_acknowledge_mins = 0;
  double avg_prep_mins = 0;
  double avg_total_mins = 0;
  double max_total_mins = 0;
  double min_total_mins = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotStationTiming>) {
  using namespace tavolyn::json;
  using T = KotStationTiming;
  return record<T>("KotStationTiming", field("station", &T::station).column("station"),
                   field("totalKots", &T::total_kots).column("total_kots"),
                   field("completedKots", &T::completed_kots).column("completed_kots"),
                   field("completionRate", &T::completion_rate),
                   field("avgAcknowledgeMins", &T::avg_acknowledge_mins).column("avg_acknowledge_mins"),
                   field("avgPrepMins", &T::avg_prep_mins).column("avg_prep_mins"),
                   field("avgTotalMins", &T::avg_total_mins).column("avg_total_mins"),
                   field("maxTotalMins", &T::max_total_mins).column("max_total_mins"),
                   field("minTotalMins", &T::min_total_mins).column("min_total_mins"));
}

struct KotHourlyTiming {
  std::int32_t hour = 0;  // local hour of the KOT's creation
  std::string station;
  double avg_total_mins = 0;
  std::int32_t kot_count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotHourlyTiming>) {
  using namespace tavolyn::json;
  using T = KotHourlyTiming;
  return record<T>("KotHourlyTiming", field("hour", &T::hour).column("hour"),
                   field("station", &T::station).column("station"),
                   field("avgTotalMins", &T::avg_total_mins).column("avg_total_mins"),
                   field("kotCount", &T::kot_count).column("kot_count"));
}

struct KotTimingReport {
  std::string start_date;
  std::string end_date;
  std::vector<KotStationTiming> stations;
  std::vector<KotHourlyTiming> heatmap;
  double overall_avg_total_mins = 0;
  double overall_completion_rate = 0;
  std::int32_t total_kots = 0;
  std::int32_t total_completed = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotTimingReport>) {
  using namespace tavolyn::json;
  using R = KotTimingReport;
  return record<R>("KotTimingReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("stations", &R::stations), field("heatmap", &R::heatmap),
                   field("overallAvgTotalMins", &R::overall_avg_total_mins),
                   field("overallCompletionRate", &R::overall_completion_rate), field("totalKots", &R::total_kots),
                   field("totalCompleted", &R::total_completed));
}

}  // namespace tavolyn::models
