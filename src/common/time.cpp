/*
 * Turns stored timestamp text into local time for display, and system clock values into text. For
 * stored text, small readers share a position that each moves past what it has read; they build up
 * to two whole-string parsers, whose result in UTC seconds then goes through the process's time
 * zone. A failure at any step travels up as nullopt, and the print functions answer it with the
 * stored text itself. The functions that start from a SystemTime skip parsing and format directly.
 */
#include "common/time.hpp"

#include <ctime>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace tavolyn {
namespace {

std::string format_tm(const std::tm& tm) {
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}


// Fixed English names, so the printed month does not follow the process's locale. Indexed by month
// minus one.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Reads exactly `n` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // The position moves only once all n digits are read, so a failed read leaves it where it was.
  pos += n;
  return v;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date.
long long days_from_civil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yoe 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days since 1 March. For 1970-01-01 the year is now 1969, era 4 and yoe 369; doy is 306 and doe
  // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<Date> read_date(std::string_view s, std::size_t& pos) {
  auto y = digits(s, pos, 4);
  if (!y || !expect(s, pos, '-')) return std::nullopt;
  auto m = digits(s, pos, 2);
  if (!m || !expect(s, pos, '-')) return std::nullopt;
  auto d = digits(s, pos, 2);
  // The month's range is tested before days_in_month is called, which relies on it. 2025-02-29
  // fails here, 2024-02-29 passes.
  if (!d || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m)) return std::nullopt;
  return Date{*y, *m, *d};
}

// HH:MM:SS; seconds since midnight.
std::optional<long long> read_clock(std::string_view s, std::size_t& pos) {
  auto h = digits(s, pos, 2);
  if (!h || !expect(s, pos, ':')) return std::nullopt;
  auto mi = digits(s, pos, 2);
  if (!mi || !expect(s, pos, ':')) return std::nullopt;
  auto sec = digits(s, pos, 2);
  // A seconds value of 60 is refused, so a leap second does not parse.
  if (!sec || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  return *h * 3600LL + *mi * 60LL + *sec;
}

// "YYYY-MM-DD HH:MM:SS" as UTC.
std::optional<std::time_t> parse_database_form(std::string_view s) {
  std::size_t pos = 0;
  auto date = read_date(s, pos);
  if (!date || !expect(s, pos, ' ')) return std::nullopt;
  auto clock = read_clock(s, pos);
  if (!clock || pos != s.size()) return std::nullopt;
  return static_cast<std::time_t>(days_from_civil(date->year, date->month, date->day) * 86400LL + *clock);
}

// RFC 3339: date, "T" (or "t" or a space), time, optional fraction, "Z" or
// an offset "+HH:MM" / "-HH:MM". The fraction does not change the minute.
std::optional<std::time_t> parse_rfc3339(std::string_view s) {
  std::size_t pos = 0;
  auto date = read_date(s, pos);
  if (!date || pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  auto clock = read_clock(s, pos);
  if (!clock) return std::nullopt;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    // A point must be followed by at least one digit; the digits themselves are skipped, not kept.
    if (pos == start) return std::nullopt;
  }
  if (pos >= s.size()) return std::nullopt;
  long long offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = digits(s, pos, 2);
    if (!oh || !expect(s, pos, ':')) return std::nullopt;
    auto om = digits(s, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * (*oh * 3600LL + *om * 60LL);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // The offset is local minus UTC, so it is subtracted: 14:07:00+05:30 has an offset of 19800
  // seconds and becomes 08:37:00 UTC.
  return static_cast<std::time_t>(days_from_civil(date->year, date->month, date->day) * 86400LL + *clock - offset);
}

std::optional<std::tm> local(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm;
}

std::string date_time_text(int year, int month, int day, const std::tm& clock) {
  return fmt::format("{:02}-{}-{:04} {:02}:{:02}", day, kMonths[month - 1], year, clock.tm_hour, clock.tm_min);
}

std::optional<std::tm> local_of(std::string_view stored, bool rfc_first) {
  // The database form must end after the seconds and the RFC 3339 form must carry a zone, so no
  // text fits both. The flag decides which is tried first, not what comes out.
  auto t = rfc_first ? parse_rfc3339(stored) : parse_database_form(stored);
  if (!t) t = rfc_first ? parse_database_form(stored) : parse_rfc3339(stored);
  if (!t) return std::nullopt;
  return local(*t);
}

}  // namespace

std::string format_local(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return format_tm(tm);
}

std::string format_local_millis(SystemTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%03d", static_cast<int>(ms));
  return format_local(std::chrono::time_point_cast<std::chrono::seconds>(t)) + tail;
}

std::string format_utc(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return format_tm(tm);
}

std::string format_print_time(std::string_view stored) {
  auto tm = local_of(stored, false);
  if (!tm) return std::string(stored);
  return fmt::format("{:02}:{:02}", tm->tm_hour, tm->tm_min);
}

std::string format_print_datetime(std::string_view stored) {
  auto tm = local_of(stored, false);
  if (!tm) return std::string(stored);
  return date_time_text(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, *tm);
}

std::string format_business_datetime(std::string_view business_date, std::string_view stored) {
  std::size_t pos = 0;
  auto date = read_date(business_date, pos);
  // Text after the date also counts as not parsing, so a full timestamp passed as the business
  // date falls back to the stored one.
  if (!date || pos != business_date.size()) return format_print_datetime(stored);
  auto tm = local_of(stored, true);
  if (!tm) return format_print_datetime(stored);
  // Only the clock comes from the timestamp: business date 2025-03-05 with a local time of 00:40
  // on the 6th prints "05-Mar-2025 00:40".
  return date_time_text(date->year, date->month, date->day, *tm);
}

std::string format_local_rfc3339(SystemTime t) {
  using namespace std::chrono;
  // floor rounds down even before 1970, which keeps nanos from being negative: -1.5 s splits into
  // -2 s and 500000000 ns.
  auto secs = floor<seconds>(t);
  auto nanos = duration_cast<nanoseconds>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    // The shortest of the three widths that loses nothing: 250000000 ns gives ".250", 250000 ns
    // ".000250" and 1500 ns ".000001500".
    if (nanos % 1'000'000 == 0) out += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0) out += fmt::format(".{:06}", nanos / 1'000);
    else out += fmt::format(".{:09}", nanos);
  }
  // Seconds east of UTC. The sign is taken before the value is made positive, so that -12600
  // splits into 3 and 30 and prints "-03:30".
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  out += fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
  return out;
}

}  // namespace tavolyn
