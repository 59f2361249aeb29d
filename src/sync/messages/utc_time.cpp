/*
 * Writes and reads UTC instants as date-time text. Reading walks the text once from left to right,
 * stops at the first error, then checks the ranges and shifts the local time by its offset. Strict
 * and lenient reading differ only in the offset's colon and in what may trail the zone.
 */
#include "sync/messages/utc_time.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace tavolyn::sync {
namespace {

constexpr const char* kShort = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kRange = "input is out of range";

// A forward-only reader over text it does not own. peek and take do not check for the end, so
// callers test at_end or peek_digit first.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  char take() { return s_[i_++]; }
  bool peek_digit() const { return !at_end() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // Exactly `n` digits.
  Result<int> digits(int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      if (at_end()) return err(kShort);
      if (!peek_digit()) return err(kInvalid);
      v = v * 10 + (take() - '0');
    }
    return v;
  }
  Status expect(std::string_view choices) {
    if (at_end()) return err(kShort);
    if (choices.find(s_[i_]) == std::string_view::npos) return err(kInvalid);
    ++i_;
    return {};
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::string format(UtcTime t, std::string_view zone) {
  using namespace std::chrono;
  // floor, not truncation, keeps the time of day non-negative before 1970: one nanosecond before
  // the epoch gives 1969-12-31T23:59:59.999999999.
  auto days = floor<std::chrono::days>(t.instant);
  year_month_day date(days);
  hh_mm_ss<nanoseconds> time(t.instant - days);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                        static_cast<int>(time.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  long long nanos = time.subseconds().count();
  if (nanos != 0) {
    // The shortest of three widths that loses nothing: 500'000'000 gives ".500", 1'500'000 gives
    // ".001500".
    if (nanos % 1'000'000 == 0) n = std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1'000'000);
    else if (nanos % 1'000 == 0) n = std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1'000);
    else n = std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    out.append(buf, static_cast<std::size_t>(n));
  }
  out.append(zone);
  return out;
}

}  // namespace

std::string format_utc_time(UtcTime t) { return format(t, "Z"); }
std::string format_utc_time_offset(UtcTime t) { return format(t, "+00:00"); }

Result<UtcTime> parse_utc_time(std::string_view text, UtcReading reading) {
  const bool strict = reading == UtcReading::Strict;
  using namespace std::chrono;
  Cursor c(text);
  int year = TRY(c.digits(4));
  TRY(c.expect("-"));
  int month = TRY(c.digits(2));
  TRY(c.expect("-"));
  int day = TRY(c.digits(2));
  TRY(c.expect("Tt "));
  int hour = TRY(c.digits(2));
  TRY(c.expect(":"));
  int minute = TRY(c.digits(2));
  TRY(c.expect(":"));
  int second = TRY(c.digits(2));
  std::int64_t nanos = 0;
  if (!c.at_end() && c.peek() == '.') {
    c.take();
    int count = 0;
    while (c.peek_digit()) {
      int d = c.take() - '0';
      // Digits past the ninth are consumed but dropped, not rounded, which also keeps nanos from
      // overflowing.
      if (count < 9) nanos = nanos * 10 + d;
      ++count;
    }
    if (count == 0) return err(c.at_end() ? kShort : kInvalid);
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and becomes 500'000'000.
    for (int k = count; k < 9; ++k) nanos *= 10;
  }
  // A zone is required, so a text that stops after its seconds or fraction is refused as too
  // short.
  if (c.at_end()) return err(kShort);
  int offset_minutes = 0;
  char sign = c.take();
  if (sign == '+' || sign == '-') {
    int oh = TRY(c.digits(2));
    if (strict) TRY(c.expect(":"));
    else if (!c.at_end() && c.peek() == ':') c.take();
    int om = TRY(c.digits(2));
    if (oh > 23 || om > 59) return err(kRange);
    offset_minutes = (oh * 60 + om) * (sign == '-' ? -1 : 1);
  } else if (sign != 'Z' && sign != 'z') {
    return err(kInvalid);
  }
  while (!c.at_end()) {
    char rest = c.take();
    if (strict || (rest != ' ' && rest != '\t')) return err("trailing input");
  }

  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // Refuses dates such as February 30 before the conversion to days; a leap second written as 60
  // is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return err(kRange);
  // Seconds first: only instants that nanoseconds since 1970 can hold (the
  // years 1678 to 2261) are representable.
  std::int64_t secs = sys_days(date).time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second -
                      offset_minutes * 60LL;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000LL - 1;
  // The limit is 9'223'372'035, one second inside the largest whole value, so adding up to
  // 999'999'999 nanoseconds below cannot overflow.
  if (secs > kLimit || secs < -kLimit) return err(kRange);
  return UtcTime{sys_time<nanoseconds>(nanoseconds(secs * 1'000'000'000LL + nanos))};
}

}  // namespace tavolyn::sync
