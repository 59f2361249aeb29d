#include <gtest/gtest.h>

#include <chrono>

#include "sync/messages/utc_time.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono;

UtcTime at(sys_days day, nanoseconds since_midnight) { return UtcTime{day + since_midnight}; }
constexpr sys_days kDay = 2025y / March / 1d;

TEST(UtcTime, WritesTheFewestFractionDigitsThatKeepEveryNonZeroDigit) {
  struct Case {
    nanoseconds sub;
    const char* z;
  } cases[] = {
      {0ns, "2025-03-01T18:45:07Z"},
      {250ms, "2025-03-01T18:45:07.250Z"},
      {1us, "2025-03-01T18:45:07.000001Z"},
      {100ns, "2025-03-01T18:45:07.000000100Z"},
      {520918300ns, "2025-03-01T18:45:07.520918300Z"},
      {120000us, "2025-03-01T18:45:07.120Z"},
  };
  for (const auto& c : cases) {
    UtcTime t = at(kDay, 18h + 45min + 7s + c.sub);
    EXPECT_EQ(format_utc_time(t), c.z);
    std::string offset = c.z;
    offset.replace(offset.size() - 1, 1, "+00:00");
    EXPECT_EQ(format_utc_time_offset(t), offset);
  }
}

TEST(UtcTime, OffsetFormStampsCompareAsTextInTimeOrder) {
  // Whole seconds, then ever finer fractions: text order must follow.
  std::vector<UtcTime> times = {at(kDay, 10h), at(kDay, 10h + 1ns), at(kDay, 10h + 1us), at(kDay, 10h + 250ms),
                                at(kDay, 10h + 250ms + 1ns), at(kDay, 10h + 1s)};
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_LT(format_utc_time_offset(times[i - 1]), format_utc_time_offset(times[i])) << i;
  }
}

TEST(UtcTime, ReadsTheRelaxedFormsIntoUtc) {
  struct Case {
    const char* text;
    const char* utc;
  } cases[] = {
      {"2025-03-01T18:45:07+05:30", "2025-03-01T13:15:07Z"},
      {"2025-03-01 18:45:07Z", "2025-03-01T18:45:07Z"},
      {"2025-03-01t18:45:07z", "2025-03-01T18:45:07Z"},
      {"2025-03-01T18:45:07-0800", "2025-03-02T02:45:07Z"},
      {"2025-03-01T18:45:07.5+00:00", "2025-03-01T18:45:07.500Z"},
      {"2025-03-01T18:45:07.1234567891234Z", "2025-03-01T18:45:07.123456789Z"},
      {"2025-03-01T18:45:07Z  ", "2025-03-01T18:45:07Z"},
      {"2025-03-01T00:10:00+23:59", "2025-02-28T00:11:00Z"},
  };
  for (const auto& c : cases) {
    auto t = parse_utc_time(c.text);
    ASSERT_TRUE(t.ok()) << c.text << ": " << t.error();
    EXPECT_EQ(format_utc_time(*t), c.utc) << c.text;
  }
}

TEST(UtcTime, RefusesWithTheParsersReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"2025-03-01T18:45:07", "premature end of input"},
      {"2025-03-01T18:45", "premature end of input"},
      {"2025-03-01T18:45:07.", "premature end of input"},
      {"2025-03-01T18:45:07+05", "premature end of input"},
      {"2025-03-01X18:45:07Z", "input contains invalid characters"},
      {"2025-3-01T18:45:07Z", "input contains invalid characters"},
      {"2025-03-01T18:45:07 Z", "input contains invalid characters"},
      {"2025-13-01T18:45:07Z", "input is out of range"},
      {"2025-02-29T18:45:07Z", "input is out of range"},
      {"2025-03-01T24:00:00Z", "input is out of range"},
      {"2025-03-01T18:45:07+24:00", "input is out of range"},
      {"9999-12-31T23:59:59Z", "input is out of range"},
      {"2025-03-01T18:45:07Zx", "trailing input"},
      {"2025-03-01T18:45:07+05:30:00", "trailing input"},
  };
  for (const auto& c : cases) {
    auto t = parse_utc_time(c.text);
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_EQ(t.error(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace tavolyn::sync
