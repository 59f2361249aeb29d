#include "db/local_time.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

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

Memo& memo() {
  static Memo memo;
  return memo;
}

void local_offset(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;  // no instant, no local time
  const sqlite3_int64 seconds = sqlite3_value_int64(argv[0]);
  std::int32_t offset = 0;
  // Outside 1970-2037 SQLite reads the zone of a like year in its range:
  // those instants, and any the C library cannot convert, are left to its own modifier.
  if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max() || !memo().at(seconds, offset)) {
    sqlite3_result_text(ctx, "localtime", -1, SQLITE_STATIC);
    return;
  }
  char modifier[32];
  const int n = std::snprintf(modifier, sizeof modifier, "%+d seconds", offset);
  sqlite3_result_text(ctx, modifier, n, SQLITE_TRANSIENT);
}

// The number `digits` long at `at` of `text`, if it is one within [low, high].
bool number_at(std::string_view text, std::size_t at, std::size_t digits, int low, int high, int& out) {
  if (at + digits > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return out >= low && out <= high;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A stored instant in a form the program and its peers write: "YYYY-MM-DD
// HH:MM[:SS[.f...]]", with a space or a "T", then nothing (UTC), "Z" or an
// offset "+HH:MM" / "-HH:MM": its whole seconds since 1970 UTC, the
// nanoseconds of its fraction and how many digits the fraction had. Any
// other text, also a date SQLite would carry into the next month or a year
// outside [lowest, highest], is nothing here, for SQLite's own reading.
struct StoredInstant {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  std::size_t fraction_digits = 0;
  bool zoned = false;  // "Z" or an offset written
};
std::optional<StoredInstant> read_instant(std::string_view t, int lowest, int highest) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!number_at(t, 0, 4, lowest, highest, y) || t.size() < 16 || t[4] != '-' || !number_at(t, 5, 2, 1, 12, mo) ||
      t[7] != '-' || !number_at(t, 8, 2, 1, 31, d) || d > days_in_month(y, mo) || (t[10] != ' ' && t[10] != 'T') ||
      !number_at(t, 11, 2, 0, 23, h) || t[13] != ':' || !number_at(t, 14, 2, 0, 59, mi)) {
    return std::nullopt;
  }
  StoredInstant out;
  std::size_t at = 16;
  if (at < t.size() && t[at] == ':') {
    if (!number_at(t, at + 1, 2, 0, 59, s)) return std::nullopt;
    at += 3;
    if (at < t.size() && t[at] == '.') {
      const std::size_t first = ++at;
      std::int64_t scale = 100'000'000;
      for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at) {
        out.nanos += (t[at] - '0') * scale;  // digits past the ninth name no nanosecond
        scale /= 10;
      }
      out.fraction_digits = at - first;
      if (out.fraction_digits == 0) return std::nullopt;
    }
  }
  std::int64_t zone = 0;
  if (at < t.size() && t[at] == 'Z') {
    ++at;
    out.zoned = true;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    int zh = 0, zm = 0;
    if (!number_at(t, at + 1, 2, 0, 14, zh) || at + 3 >= t.size() || t[at + 3] != ':' ||
        !number_at(t, at + 4, 2, 0, 59, zm)) {
      return std::nullopt;
    }
    zone = (t[at] == '+' ? 1 : -1) * (zh * 3600 + zm * 60);
    at += 6;
    out.zoned = true;
  }
  if (at != t.size()) return std::nullopt;
  out.seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - zone;
  return out;
}

// The whole seconds of a stored instant, as SQLite reads it. At most three
// digits of a second are taken: SQLite rounds to the millisecond, which a
// fourth could carry into the next second.
std::optional<std::int64_t> plain_instant(std::string_view t) {
  const auto read = read_instant(t, 0, 9999);
  if (!read || read->fraction_digits > 3) return std::nullopt;
  return read->seconds;
}

// The local time of `argv[0]` in whole seconds since 1970 as on a clock of
// UTC, when it is a plain instant of 1970-2037 whose offset is known.
std::optional<std::int64_t> local_seconds(sqlite3_value* at) {
  if (sqlite3_value_type(at) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(at));
  const auto utc = plain_instant(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(at))));
  std::int32_t offset = 0;
  if (!utc || *utc < 0 || *utc > std::numeric_limits<std::int32_t>::max() || !memo().at(*utc, offset)) {
    return std::nullopt;
  }
  return *utc + offset;
}

void local_hour(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (const auto local = local_seconds(argv[0])) {
    const std::int64_t of_day = (*local % 86400 + 86400) % 86400;
    sqlite3_result_int64(ctx, of_day / 3600);
  }
}

void local_weekday(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (const auto local = local_seconds(argv[0])) {
    const std::int64_t day = *local >= 0 ? *local / 86400 : (*local - 86399) / 86400;
    sqlite3_result_int64(ctx, ((day + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  }
}

void stamp_instant_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (const auto at = stamp_instant(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))))) {
    sqlite3_result_int64(ctx, *at);
  }
}

void local_stamp_instant_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string_view stamp(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  if (const auto at = local_stamp_instant(stamp)) sqlite3_result_int64(ctx, *at);
}

// The offset of the zone at `seconds` since 1970 UTC; 0 where the C library
// knows none.
std::int32_t offset_at(std::int64_t seconds) {
  std::int32_t offset = 0;
  if (seconds >= 0 && seconds <= std::numeric_limits<std::int32_t>::max() && memo().at(seconds, offset)) return offset;
  bool ok = false;
  offset = offset_of(static_cast<std::time_t>(seconds), ok);
  return ok ? offset : 0;
}

}  // namespace

std::optional<std::int64_t> local_stamp_instant(std::string_view stamp) {
  const auto read = read_instant(stamp, 1678, 2261);
  if (!read) return std::nullopt;
  std::int64_t seconds = read->seconds;
  if (!read->zoned) {
    // A wall clock reads the instant plus the zone's offset at that instant:
    // the offset is looked up at the instant the wall clock's own would
    // give, the same one but in the hour a change of offset skips or
    // repeats.
    seconds -= offset_at(seconds - offset_at(seconds));
  }
  return seconds * 1'000'000'000 + read->nanos;
}

std::optional<std::int64_t> stamp_instant(std::string_view stamp) {
  // Within the years whose nanoseconds a signed 64 bits hold.
  const auto read = read_instant(stamp, 1678, 2261);
  if (!read) return std::nullopt;
  return read->seconds * 1'000'000'000 + read->nanos;
}

int add_local_offset_function(sqlite3* db) {
  for (const auto& [name, function] : {std::pair{"local_offset", &local_offset}, std::pair{"local_hour", &local_hour},
                                       std::pair{"local_weekday", &local_weekday},
                                       std::pair{"stamp_instant", &stamp_instant_sql},
                                       std::pair{"local_stamp_instant", &local_stamp_instant_sql}}) {
    const int rc = sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, function,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tavolyn::db
