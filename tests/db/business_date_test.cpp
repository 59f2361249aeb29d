#include "db/business_date.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "testing/db_fixture.hpp"

namespace tavolyn::db {
namespace {

// A fixed zone with a half-hour offset, so that a date taken in UTC by
// mistake shows up in the cases around midnight.
class BusinessDate : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    t_ = testing::open_fresh_database();
    auto locked = t_->db->lock();
    ASSERT_TRUE(locked.ok());
    conn_ = &locked->connection();
    // The column comes with a migration; add it when this build lacks it.
    if (!conn_->can_prepare("SELECT business_day_start_hour FROM settings")) {
      ASSERT_TRUE(conn_->execute_batch("ALTER TABLE settings ADD COLUMN business_day_start_hour INTEGER DEFAULT 0").ok());
    }
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }

  void set_start_hour(const char* sql_value) {
    ASSERT_TRUE(conn_->execute_batch(std::string("UPDATE settings SET business_day_start_hour = ") + sql_value).ok());
  }

  std::string at(const char* local_time) {
    std::tm tm{};
    EXPECT_NE(::strptime(local_time, "%Y-%m-%d %H:%M:%S", &tm), nullptr) << local_time;
    tm.tm_isdst = -1;
    return current_business_date(*conn_, std::chrono::system_clock::from_time_t(std::mktime(&tm)));
  }

  std::unique_ptr<testing::TestDatabase> t_;
  Connection* conn_ = nullptr;  // the test owns the only handle to the database
};

struct DateCase {
  const char* local_time;
  const char* expected;
};

TEST_F(BusinessDate, StartHourFour) {
  set_start_hour("4");
  const DateCase cases[] = {
      {"2025-06-15 02:30:00", "2025-06-14"},
      {"2025-06-15 00:00:00", "2025-06-14"},
      {"2025-06-15 03:59:00", "2025-06-14"},
      {"2025-06-15 03:59:59", "2025-06-14"},
      {"2025-06-15 04:00:00", "2025-06-15"},
      {"2025-06-15 23:59:59", "2025-06-15"},
      {"2025-03-01 03:59:00", "2025-02-28"},  // month end
      {"2024-03-01 03:59:00", "2024-02-29"},  // leap year
      {"2025-03-01 04:00:00", "2025-03-01"},
      {"2025-01-01 01:00:00", "2024-12-31"},  // year end
      {"2025-01-01 04:00:00", "2025-01-01"},
      {"2025-01-05 12:00:00", "2025-01-05"},  // zero-padded
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.local_time), c.expected) << c.local_time;
}

TEST_F(BusinessDate, StartHourZeroIsTheCalendarDate) {
  for (const char* value : {"0", "NULL"}) {
    set_start_hour(value);
    const DateCase cases[] = {
        {"2025-06-15 23:59:00", "2025-06-15"},
        {"2025-06-16 00:00:00", "2025-06-16"},
        {"2025-12-31 23:59:59", "2025-12-31"},
        {"2026-01-01 00:00:00", "2026-01-01"},
        {"2025-06-15 05:29:00", "2025-06-15"},  // still the previous day in UTC
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.local_time), c.expected) << value << " at " << c.local_time;
  }
}

TEST_F(BusinessDate, UnreadableSettingCountsAsHourZero) {
  set_start_hour("'four'");  // text that the column's affinity cannot make a number
  EXPECT_EQ(at("2025-06-15 02:30:00"), "2025-06-15");
  set_start_hour("4.5");
  EXPECT_EQ(at("2025-06-15 02:30:00"), "2025-06-15");
  set_start_hour("4294967296");  // beyond 32 bits
  EXPECT_EQ(at("2025-06-15 02:30:00"), "2025-06-15");
  ASSERT_TRUE(conn_->execute_batch("DELETE FROM settings").ok());
  EXPECT_EQ(at("2025-06-15 02:30:00"), "2025-06-15");
}

TEST_F(BusinessDate, StoredValuesOutsideTheDayApplyAsTheyAre) {
  set_start_hour("-2");
  EXPECT_EQ(at("2025-06-15 22:30:00"), "2025-06-16");
  set_start_hour("30");
  EXPECT_EQ(at("2025-06-15 05:00:00"), "2025-06-13");
}

TEST_F(BusinessDate, SeesTheCallersUncommittedSetting) {
  auto tx = conn_->transaction();
  ASSERT_TRUE(tx.ok());
  set_start_hour("4");
  EXPECT_EQ(at("2025-06-15 02:30:00"), "2025-06-14");
}

TEST_F(BusinessDate, NowIsTenCharacters) {
  auto today = current_business_date(*conn_);
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], '-');
  EXPECT_EQ(today[7], '-');
}

}  // namespace
}  // namespace tavolyn::db
