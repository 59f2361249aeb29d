#include "db/local_time.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <string_view>

namespace tavolyn::db {
namespace {

constexpr std::int64_t kQuarterHour = 15 * 60;
// One place per quarter hour of 1970-2037 (instants outside are left to
// SQLite's own modifier): 0 while not yet known, kChanges for a quarter
// hour in which the zone's offset changes (its instants are converted one
// by one), else the offset plus kKnown. Shared by every thread: the threads
// of one report's figures each meet the same quarter hours.
constexpr std::int64_t kQuarters = (std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) / kQuarterHour + 1;
constexpr std::int32_t kChanges = 1;
constexpr std::int32_t kKnown = 1 << 20;  // over any offset, a day being 86,400 s

std::int32_t offset_of(std::time_t at, bool& ok) {
  std::tm local{};
  ok = localtime_r(&at, &local) != nullptr;
  return ok ? static_cast<std::int32_t>(local.tm_gmtoff) : 0;
}

// In zeroed static storage: only the pages of the quarter hours met are ever touched.
constinit std::atomic<std::int32_t> of_quarter[kQuarters];

struct Memo {
  // Held to name a zone and to fill a day's quarter hours: one thread
  // converts a day's 97 instants while those that need the same day wait,
  // rather than all taking the C library's lock in turn for every one.
  std::mutex mutex;
  std::atomic<std::uint64_t> zone_hash{0};
  std::int64_t lowest = kQuarters, highest = -1;  // the days filled, under `mutex`

  // Forgets the offsets when the process names another zone (TZ, then
  // tzset), as a test does between its cases; not while another thread reads.
  void follow_zone() {
    const char* tz = std::getenv("TZ");
    const std::string_view named = tz != nullptr ? tz : "\x01 unset";
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : named) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    if (hash == zone_hash.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(mutex);
    if (hash == zone_hash.load(std::memory_order_relaxed)) return;
    for (std::int64_t q = lowest; q <= highest; ++q) of_quarter[q].store(0, std::memory_order_relaxed);
    lowest = kQuarters;
    highest = -1;
    zone_hash.store(hash, std::memory_order_release);
  }

  // The quarter hours of the UTC day of `quarter`: a quarter hour whose
  // start and the next one's have one offset holds no change of it (a zone
  // changes its offset at most once in a quarter hour); one whose last
  // second has its start's offset changes at the next one's start.
  void fill_day(std::int64_t quarter) {
    constexpr std::int64_t kPerDay = 24 * 60 * 60 / kQuarterHour;
    const std::lock_guard lock(mutex);
    if (of_quarter[quarter].load(std::memory_order_relaxed) != 0) return;
    const std::int64_t first = quarter - quarter % kPerDay;
    const std::int64_t last = std::min(first + kPerDay, kQuarters) - 1;
    bool ok = false;
    std::int32_t start = offset_of(static_cast<std::time_t>(first * kQuarterHour), ok);
    for (std::int64_t q = first; q <= last; ++q) {
      bool next_ok = false, end_ok = false;
      const std::int32_t next = offset_of(static_cast<std::time_t>((q + 1) * kQuarterHour), next_ok);
      const bool steady = ok && next_ok &&
                          (next == start || (offset_of(static_cast<std::time_t>((q + 1) * kQuarterHour - 1), end_ok) ==
                                                 start &&
                                             end_ok));
      of_quarter[q].store(steady ? start + kKnown : kChanges, std::memory_order_release);
      start = next;
      ok = next_ok;
    }
    lowest = std::min(lowest, first);
    highest = std::max(highest, last);
  }

  // The offset of `seconds`, or false when the C library has none.
  bool at(std::int64_t seconds, std::int32_t& offset) {
    follow_zone();
    const std::int64_t quarter = seconds / kQuarterHour;
    std::int32_t known = of_quarter[quarter].load(std::memory_order_acquire);
    if (known == 0) {
      fill_day(quarter);
      known = of_quarter[quarter].load(std::memory_order_acquire);
    }
    if (known != kChanges) {
      offset = known - kKnown;
      return true;
    }
    bool ok = false;
    offset = offset_of(static_cast<std::time_t>(seconds), ok);
    return ok;
  }
};

void local_offset(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;  // no instant, no local time
  const sqlite3_int64 seconds = sqlite3_value_int64(argv[0]);
  static Memo memo;
  std::int32_t offset = 0;
  // Outside 1970-2037 SQLite reads the zone of a like year in its range:
  // those instants, and any the C library cannot convert, are left to its own modifier.
  if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max() || !memo.at(seconds, offset)) {
    sqlite3_result_text(ctx, "localtime", -1, SQLITE_STATIC);
    return;
  }
  char modifier[32];
  const int n = std::snprintf(modifier, sizeof modifier, "%+d seconds", offset);
  sqlite3_result_text(ctx, modifier, n, SQLITE_TRANSIENT);
}

}  // namespace

int add_local_offset_function(sqlite3* db) {
  return sqlite3_create_function_v2(db, "local_offset", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, local_offset,
                                    nullptr, nullptr, nullptr);
}

}  // namespace tavolyn::db
