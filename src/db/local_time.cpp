#include "db/local_time.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_map>

namespace tavolyn::db {
namespace {

constexpr std::int64_t kQuarterHour = 15 * 60;
// A quarter hour in which the zone's offset changes: its instants are
// converted one by one.
constexpr std::int64_t kChanges = std::numeric_limits<std::int64_t>::min();
// Past this many quarter hours (about three years of them) the memo starts
// again rather than grow with every instant a long-lived process meets.
constexpr std::size_t kMostRemembered = 100'000;

std::int64_t offset_of(std::time_t at) {
  std::tm local{};
  if (localtime_r(&at, &local) == nullptr) return kChanges;
  return local.tm_gmtoff;
}

// Each thread's offsets per quarter hour, under the zone named when they
// were found: a process that names another zone (TZ, then tzset) meets new ones.
struct Offsets {
  std::string zone;
  bool zone_set = false;
  std::unordered_map<std::int64_t, std::int64_t> of_quarter;

  std::int64_t at(std::int64_t seconds) {
    const char* tz = std::getenv("TZ");
    if ((tz != nullptr) != zone_set || (tz != nullptr && zone != tz)) {
      of_quarter.clear();
      zone_set = tz != nullptr;
      zone = tz != nullptr ? tz : "";
    }
    const std::int64_t quarter = seconds / kQuarterHour;
    auto found = of_quarter.find(quarter);
    if (found == of_quarter.end()) {
      if (of_quarter.size() >= kMostRemembered) of_quarter.clear();
      const std::int64_t first = offset_of(static_cast<std::time_t>(quarter * kQuarterHour));
      const std::int64_t last = offset_of(static_cast<std::time_t>(quarter * kQuarterHour + kQuarterHour - 1));
      found = of_quarter.emplace(quarter, first == last ? first : kChanges).first;
    }
    return found->second != kChanges ? found->second : offset_of(static_cast<std::time_t>(seconds));
  }
};

void local_offset(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;  // no instant, no local time
  const sqlite3_int64 seconds = sqlite3_value_int64(argv[0]);
  // Outside 1970-2037 SQLite reads the zone of a like year in its range:
  // those instants are left to its own modifier.
  if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max()) {
    sqlite3_result_text(ctx, "localtime", -1, SQLITE_STATIC);
    return;
  }
  thread_local Offsets offsets;
  const std::int64_t offset = offsets.at(seconds);
  if (offset == kChanges) {
    sqlite3_result_text(ctx, "localtime", -1, SQLITE_STATIC);
    return;
  }
  char modifier[32];
  const int n = std::snprintf(modifier, sizeof modifier, "%+lld seconds", static_cast<long long>(offset));
  sqlite3_result_text(ctx, modifier, n, SQLITE_TRANSIENT);
}

}  // namespace

int add_local_offset_function(sqlite3* db) {
  return sqlite3_create_function_v2(db, "local_offset", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, local_offset,
                                    nullptr, nullptr, nullptr);
}

}  // namespace tavolyn::db
