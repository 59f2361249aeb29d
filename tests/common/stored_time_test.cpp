// Stored timestamps as tickets and screens show them, in the terminal's zone.

#include "common/time.hpp"

#include <gtest/gtest.h>

#include "testing/time_zone.hpp"

namespace tavolyn {
namespace {

using testing::ZoneFor;

TEST(TicketTime, StoredTimestampsInLocalTime) {
  ZoneFor zone("Asia/Kolkata");
  struct Case {
    const char* stored;
    const char* time;
    const char* datetime;
  };
  const Case cases[] = {
      {"2025-03-05 08:37:00", "14:07", "05-Mar-2025 14:07"},          // the database's form is UTC
      {"2025-03-05T08:37:00Z", "14:07", "05-Mar-2025 14:07"},
      {"2025-03-05T14:07:59.123+05:30", "14:07", "05-Mar-2025 14:07"},
      {"2025-03-05T03:07:00-05:00", "13:37", "05-Mar-2025 13:37"},
      {"2025-12-31 20:00:00", "01:30", "01-Jan-2026 01:30"},          // the local date moves on
      {"2024-02-29 00:00:00", "05:30", "29-Feb-2024 05:30"},
      {"not a date", "not a date", "not a date"},
      {"", "", ""},
      {"2025-02-30 10:00:00", "2025-02-30 10:00:00", "2025-02-30 10:00:00"},  // no such day
      {"2025-03-05 08:37", "2025-03-05 08:37", "2025-03-05 08:37"},
      {"2025-03-05 08:37:00.5", "2025-03-05 08:37:00.5", "2025-03-05 08:37:00.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_print_time(c.stored), c.time) << c.stored;
    EXPECT_EQ(format_print_datetime(c.stored), c.datetime) << c.stored;
  }
}

TEST(TicketTime, SummerTimeFollowsTheZoneRulesOfThatDate) {
  ZoneFor zone("Europe/London");
  EXPECT_EQ(format_print_time("2025-01-15 12:00:00"), "12:00");
  EXPECT_EQ(format_print_time("2025-07-15 12:00:00"), "13:00");
}

TEST(TicketTime, BusinessDateKeepsTheDayWithTheLocalClockTime) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(format_business_datetime("2025-03-05", "2025-03-05 19:00:00"), "05-Mar-2025 00:30");
  EXPECT_EQ(format_business_datetime("2025-03-05", "2025-03-06T01:15:00+05:30"), "05-Mar-2025 01:15");
  EXPECT_EQ(format_business_datetime("05/03/2025", "2025-03-05 08:37:00"), "05-Mar-2025 14:07");
  EXPECT_EQ(format_business_datetime("2025-03-05", "soon"), "soon");
}

TEST(TicketTime, LocalRfc3339WritesTheFewestFractionDigits) {
  ZoneFor zone("Asia/Kolkata");
  using namespace std::chrono;
  const SystemTime base = sys_days{year{2025} / March / 5} + hours{8} + minutes{37};
  EXPECT_EQ(format_local_rfc3339(base), "2025-03-05T14:07:00+05:30");
  EXPECT_EQ(format_local_rfc3339(base + milliseconds{120}), "2025-03-05T14:07:00.120+05:30");
  EXPECT_EQ(format_local_rfc3339(base + microseconds{123456}), "2025-03-05T14:07:00.123456+05:30");
  EXPECT_EQ(format_local_rfc3339(base + nanoseconds{1}), "2025-03-05T14:07:00.000000001+05:30");
  ZoneFor west("America/New_York");
  EXPECT_EQ(format_local_rfc3339(base), "2025-03-05T03:37:00-05:00");
}

}  // namespace
}  // namespace tavolyn
