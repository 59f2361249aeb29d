#include "db/local_time.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::db {
namespace {

// The local time read through local_offset() must be the one SQLite's own
// 'localtime' reads, in zones whose offset changes by an hour, by half an
// hour or never, with odd offsets, across their changes of offset, also
// changes within a quarter hour (a rule of the TZ variable's own at 2:07).
class LocalOffset : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ::setenv("TZ", GetParam(), 1);
    ::tzset();
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    conn_.emplace(std::move(*opened));
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }

  // How many of `instants` (a SELECT of `at` values) read apart, through
  // the offset or as a local hour and weekday, and how many were read.
  std::pair<std::int64_t, std::int64_t> differences(const std::string& instants) {
    using Counts = std::pair<std::int64_t, std::int64_t>;
    auto row = conn_->query_row(
        "WITH instants(at) AS (" + instants +
            ") SELECT SUM((strftime('%Y-%m-%d %H:%M:%f %w', at, " TAVOLYN_SQL_LOCAL("at") ") IS NOT "
            "strftime('%Y-%m-%d %H:%M:%f %w', at, 'localtime')) + (" TAVOLYN_SQL_LOCAL_HOUR("at") " IS NOT "
            "CAST(strftime('%H', at, 'localtime') AS INTEGER)) + (" TAVOLYN_SQL_LOCAL_WEEKDAY("at") " IS NOT "
            "CAST(strftime('%w', at, 'localtime') AS INTEGER))), COUNT(*) FROM instants",
        [](const Row& r) -> DbResult<Counts> { return Counts{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))}; });
    EXPECT_TRUE(row.ok()) << (row.ok() ? "" : row.error().text());
    return row.ok() ? *row : std::pair<std::int64_t, std::int64_t>{-1, -1};
  }

  // How many of `instants` local_hour() reads itself, rather than leaving them to strftime.
  std::int64_t read_in_cpp(const std::string& instants) {
    return conn_->query_one<std::int64_t>("WITH instants(at) AS (" + instants +
                                          ") SELECT COUNT(local_hour(at)) + COUNT(local_weekday(at)) FROM instants")
        .value_or(-1);
  }

  std::optional<Connection> conn_;
};

TEST_P(LocalOffset, ReadsTheLocalTimeSQLiteReadsAcrossTwoYears) {
  // Every 17 minutes 13.25 seconds of 2025 and 2026, in the stored forms:
  // UTC with "Z", local time with an offset, and the database's UTC form.
  const auto [apart, read] = differences(
      "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < 61040) "
      "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 1735689600 + n * 1033.25, 'unixepoch') FROM s UNION ALL "
      "SELECT strftime('%Y-%m-%dT%H:%M:%S+05:30', 1735689600 + n * 1033, 'unixepoch') FROM s WHERE n % 5 = 0 "
      "UNION ALL SELECT datetime(1735689600 + n * 1033, 'unixepoch') FROM s WHERE n % 5 = 1");
  EXPECT_EQ(apart, 0);
  EXPECT_EQ(read, 61041 + 12209 + 12208);
  // The stored forms are read in C++.
  EXPECT_EQ(read_in_cpp("SELECT '2026-03-08T07:30:00.125Z' UNION ALL SELECT '2026-03-08 07:30:00' UNION ALL "
                        "SELECT '2026-03-08T13:00:59+05:30' UNION ALL SELECT '2026-03-08T02:00-04:00'"),
            8);
}

TEST_P(LocalOffset, EveryMinuteAroundTheChangesOfOffset) {
  // Two days around each change of 2026 in the zones above, minute by minute.
  const auto [apart, read] = differences(
      "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < 2880), "
      "days(d) AS (VALUES ('2026-03-07'), ('2026-03-28'), ('2026-04-04'), ('2026-10-03'), ('2026-10-24'), "
      "('2026-10-31')) SELECT datetime(d, '+' || n || ' minutes', '+59 seconds') FROM days, s");
  EXPECT_EQ(apart, 0);
  EXPECT_EQ(read, 6 * 2881);
}

TEST_P(LocalOffset, NoInstantAndFarInstantsReadAsSQLiteReadsThem) {
  const auto [apart, read] = differences(
      "VALUES (NULL), ('not a time'), ('1969-12-31T23:59:59Z'), ('1900-06-01 12:00:00'), "
      "('2038-01-19T03:14:07Z'), ('2038-01-19T03:14:08Z'), ('2051-07-01 08:30:00'), ('2026-06-01'), "
      // Forms SQLite reads its own way: a day carried into the next month,
      // a fourth digit of a second that rounds into the next, hour 24, a
      // lower-case zone, spaces, a Julian day number, offsets at their limits.
      "('2025-02-29 23:30:00'), ('2025-04-31T23:59:59Z'), ('2026-12-31T23:59:59.9996Z'), "
      "('2026-12-31T23:59:59.999Z'), ('2026-06-01 24:00:00'), ('2026-06-01T10:00:00z'), "
      "('2026-06-01T10:00:00 +05:30'), (' 2026-06-01 10:00:00'), ('2026-06-01  10:00:00'), (2461192.75), "
      "('2026-06-01T10:00:00+14:00'), ('2026-06-01T10:00:00-14:59'), ('2026-06-01T10:00:00+15:00'), "
      "('2026-06-01T10:00:00+05:3'), ('2024-02-29T23:59:59-01:00'), ('2026-06-01T10:00:00.Z')");
  EXPECT_EQ(apart, 0);
  EXPECT_EQ(read, 24);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalOffset,
                         ::testing::Values("UTC", "Asia/Kolkata", "America/New_York", "Europe/London",
                                           "Australia/Lord_Howe", "Asia/Kathmandu", "IST-5:30",
                                           "EST5EDT,M3.2.0,M11.1.0", "XST-1XDT,M3.5.0/2:07,M10.5.0/3:07"),
                         [](const auto& zone) { return "Zone" + std::to_string(zone.index); });

// A zone named after conversions were remembered is the one read.
TEST(LocalOffsetZone, AZoneNamedLaterIsRead) {
  auto conn = Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  const char* sql = "SELECT strftime('%H:%M', '2026-07-01T12:00:00Z', " TAVOLYN_SQL_LOCAL("'2026-07-01T12:00:00Z'") ")";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  EXPECT_EQ(conn->query_one<std::string>(sql).value_or("?"), "17:30");
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  EXPECT_EQ(conn->query_one<std::string>(sql).value_or("?"), "08:00");
  ::unsetenv("TZ");
  ::tzset();
}

// Two stamps of one row, in the forms the terminals have written them, are
// weighed as the instants they name, to the last digit of either, whatever
// this terminal's zone: a stamp without an offset as SQLite reads it.
// Text that is no time names none.
TEST(StampInstant, WeighsEveryFormAsTheInstantItNames) {
  struct Case {
    const char* zone;
    const char* first;
    const char* second;
    const char* weighed;  // first < second, first = second
  };
  const Case cases[] = {
      {"UTC", "2027-01-01 22:26:03", "2027-01-01T22:26:03.504503374+00:00", "1 0"},
      {"UTC", "2027-01-01T22:26:03.504+00:00", "2027-01-01T22:26:03.504503374+00:00", "1 0"},
      {"UTC", "2027-01-01T22:26:03.504503374+00:00", "2027-01-01T22:26:03.504503375Z", "1 0"},
      {"UTC", "2027-01-01T22:26:03.5+00:00", "2027-01-01T22:26:03.500000000Z", "0 1"},
      {"UTC", "2027-01-01T22:26:03.9+05:30", "2027-01-01T17:00:00+00:00", "1 0"},
      {"UTC", "2027-01-01T10:00:00+02:00", "2027-01-01T13:00:00+05:30", "0 0"},
      {"Asia/Kolkata", "2027-01-01 22:26:03", "2027-01-01T22:26:03Z", "0 1"},
      {"Asia/Kolkata", "2027-01-01T22:26:03.25+05:30", "2027-01-01 16:56:04", "1 0"},
      {"UTC", "soon", "2027-01-01T22:26:03Z", "- -"},
      {"UTC", "2027-02-30 10:00:00", "2027-01-01T22:26:03Z", "- -"},
      {"UTC", "2027-01-01T22:26:03+5:30", "2027-01-01T22:26:03Z", "- -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.first + " against " + c.second);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(conn.ok());
    auto weighed = conn->query_one<std::string>(
        "SELECT COALESCE(stamp_instant(?1) < stamp_instant(?2), '-') || ' ' || "
        "COALESCE(stamp_instant(?1) = stamp_instant(?2), '-')",
        c.first, c.second);
    ASSERT_TRUE(weighed.ok()) << weighed.error().text();
    EXPECT_EQ(*weighed, c.weighed);
  }
  ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(stamp_instant("1970-01-01T00:00:01.000000001Z"), std::optional<std::int64_t>(1'000'000'001));
  EXPECT_EQ(stamp_instant("2027-01-01T22:26:03.5043+01:00"),
            std::optional<std::int64_t>(1'798'838'763'504'300'000));
}

// A stamp without a zone is a wall clock of this terminal's zone, at the
// offset of its date; one with a zone names its instant wherever it is read.
TEST(LocalStampInstant, ReadsAStampWithoutAZoneOnThisTerminalsClock) {
  struct Case {
    const char* zone;
    const char* stamp;
    const char* utc;  // the instant as UTC text, "-" for none
  };
  const Case cases[] = {
      {"Asia/Kolkata", "2026-07-01 20:00:05", "2026-07-01 14:30:05"},
      {"Asia/Kolkata", "2026-07-01T20:00:05", "2026-07-01 14:30:05"},
      {"Asia/Kolkata", "2026-07-01T20:00:00+05:30", "2026-07-01 14:30:00"},
      {"America/New_York", "2026-07-01 20:00:05", "2026-07-02 00:00:05"},  // daylight time, -04:00
      {"America/New_York", "2026-01-15 20:00:05", "2026-01-16 01:00:05"},  // standard time, -05:00
      {"America/New_York", "2026-07-01T20:00:00+05:30", "2026-07-01 14:30:00"},
      {"America/New_York", "2026-07-01T14:30:00Z", "2026-07-01 14:30:00"},
      {"UTC", "2026-07-01 20:00:05", "2026-07-01 20:00:05"},
      {"Asia/Kolkata", "zzzz", "-"},
      {"Asia/Kolkata", "2026-02-30 10:00:00", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.stamp);
    const testing::ZoneFor zone(c.zone);
    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(conn.ok());
    auto read = conn->query_one<std::string>(
        "SELECT COALESCE(datetime(local_stamp_instant(?1) / 1000000000, 'unixepoch'), '-')", c.stamp);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(*read, c.utc);
  }
  const testing::ZoneFor india("Asia/Kolkata");
  EXPECT_EQ(local_stamp_instant("1970-01-01 05:30:01.000000001"), std::optional<std::int64_t>(1'000'000'001));
}

}  // namespace
}  // namespace tavolyn::db
