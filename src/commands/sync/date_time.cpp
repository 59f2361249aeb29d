#include "commands/sync/date_time.hpp"

#include <cstdio>

namespace tavolyn::commands {
namespace {

constexpr const char* kShort = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kRange = "input is out of range";

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  // Reads exactly `n` digits.
  Result<int> digits(int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      if (at_end()) return err(kShort);
      char c = s_[i_];
      if (c < '0' || c > '9') return err(kInvalid);
      v = v * 10 + (c - '0');
      ++i_;
    }
    return v;
  }
  Status expect(std::string_view choices) {
    if (at_end()) return err(kShort);
    if (choices.find(s_[i_]) == std::string_view::npos) return err(kInvalid);
    ++i_;
    return {};
  }
  char take() { return s_[i_++]; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Result<UtcDateTime> parse_rfc3339(std::string_view text) {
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
  std::int64_t micros = 0;
  if (!c.at_end() && c.peek() == '.') {
    c.take();
    int count = 0;
    while (!c.at_end() && c.peek() >= '0' && c.peek() <= '9') {
      int d = c.take() - '0';
      if (count < 6) micros = micros * 10 + d;
      ++count;
    }
    if (count == 0) return err(c.at_end() ? kShort : kInvalid);
    for (int k = count; k < 6; ++k) micros *= 10;
  }
  if (c.at_end()) return err(kShort);
  int offset_minutes = 0;
  char sign = c.take();
  if (sign == '+' || sign == '-') {
    int oh = TRY(c.digits(2));
    TRY(c.expect(":"));
    int om = TRY(c.digits(2));
    if (oh > 23 || om > 59) return err(kRange);
    offset_minutes = (oh * 60 + om) * (sign == '-' ? -1 : 1);
  } else if (sign != 'Z' && sign != 'z') {
    return err(kInvalid);
  }
  if (!c.at_end()) return err("trailing input");

  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return err(kRange);
  auto local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);
  return UtcDateTime{local - minutes(offset_minutes)};
}

std::string format_rfc3339(const UtcDateTime& t) {
  using namespace std::chrono;
  auto days = floor<std::chrono::days>(t.instant);
  year_month_day date(days);
  hh_mm_ss<microseconds> time(t.instant - days);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string out = buf;
  auto micros = time.subseconds().count();
  if (micros % 1000 == 0 && micros != 0) {
    std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(micros / 1000));
    out += buf;
  } else if (micros != 0) {
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
    out += buf;
  }
  out += 'Z';
  return out;
}

}  // namespace tavolyn::commands
