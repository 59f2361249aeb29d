// The KOT timing report per station and local hour, through the command table.

#include <gtest/gtest.h>

#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::OperationsReportsTest;

// Writes kitchen tickets straight into the kots table and checks the exact JSON that
// get_kot_timing_report returns for them. A test describes each ticket as a TimedKot and passes it
// to timed(), which inserts it under order o1, the one sale SetUp makes. The report is then called
// over kRange, 10 to 11 March 2025, and its text compared. Tickets must be written before the call
// whose figures they should change, and they add up within a test.
struct TimedKot {
  std::string id;
  std::string station = "grill";
  std::string status = "completed";
  std::string date = "2025-03-10";
  std::string created_at = "2025-03-10T12:00:00+05:30";
  const char* acknowledged_at = nullptr;
  const char* preparing_at = nullptr;
  const char* ready_at = nullptr;
  const char* completed_at = nullptr;
};

class KotTimingTest : public OperationsReportsTest {
 protected:
  // The base SetUp has to come first, since sale() writes into the database it prepares.
  void SetUp() override {
    OperationsReportsTest::SetUp();
    sale({.id = "o1", .date = "2025-03-10"});
  }
  void timed(const TimedKot& k) {
    // A time left as nullptr is bound as SQL NULL, so the stage counts as not reached rather than
    // as an empty text.
    auto text = [](const char* t) { return t ? std::optional<std::string>(t) : std::nullopt; };
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, acknowledged_at, "
          "preparing_at, ready_at, completed_at) VALUES (?1, 'o1', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          k.id, k.station, k.status, k.date, k.created_at, text(k.acknowledged_at), text(k.preparing_at),
          text(k.ready_at), text(k.completed_at));
      ASSERT_TRUE(r.ok()) << k.id << ": " << r.error().text();
    });
  }
};

using tavolyn::testing::kRange;

// Averages count the tickets that have both times, whatever their status: the cancelled g4 took 30
// minutes, so grill averages (15 + 5 + 10 + 30) / 4 = 15 with a maximum of 30, and its hour 12
// gives (15 + 30) / 2 = 22.5.
TEST_F(KotTimingTest, StationsAndLocalHoursWithTheOverallAverageWeightedByCompletedKots) {
  // grill: 4 KOTs, 3 completed (15, 5 and 10 minutes), one acknowledged
  // after 2.5 minutes, one prepared in 6; the cancelled one has a
  // completion time but no completed status.
  timed({.id = "g1", .acknowledged_at = "2025-03-10T12:02:30+05:30", .preparing_at = "2025-03-10T12:03:00+05:30",
         .ready_at = "2025-03-10T12:09:00+05:30", .completed_at = "2025-03-10T12:15:00+05:30"});
  // Mixed offsets: 13:40Z is 19:10 in India, five minutes after creation.
  timed({.id = "g2", .created_at = "2025-03-10T19:05:00+05:30", .completed_at = "2025-03-10T13:40:00Z"});
  // Created at 19:50 local, so it falls in hour 19, not 14. Without a preparing time its ready
  // time adds nothing to avgPrepMins.
  timed({.id = "g3", .created_at = "2025-03-10T14:20:00Z", .ready_at = "2025-03-10T19:55:00+05:30",
         .completed_at = "2025-03-10T20:00:00+05:30"});
  timed({.id = "g4", .status = "cancelled", .date = "2025-03-11", .completed_at = "2025-03-10T12:30:00+05:30"});
  // bar: two open KOTs, never acknowledged; one outside the range.
  timed({.id = "b1", .station = "bar", .status = "pending"});
  timed({.id = "b2", .station = "bar", .status = "preparing", .created_at = "2025-03-10T12:40:00+05:30"});
  // Its order o1 lies inside the range, so only the ticket's own business date keeps it out.
  timed({.id = "b-late", .station = "bar", .date = "2025-03-12", .completed_at = "2025-03-12T12:40:00+05:30"});

  EXPECT_EQ(ok("get_kot_timing_report", kRange),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","stations":[)"
            R"({"station":"bar","totalKots":2,"completedKots":0,"completionRate":0.0,"avgAcknowledgeMins":0.0,)"
            R"("avgPrepMins":0.0,"avgTotalMins":0.0,"maxTotalMins":0.0,"minTotalMins":0.0},)"
            R"({"station":"grill","totalKots":4,"completedKots":3,"completionRate":75.0,"avgAcknowledgeMins":2.5,)"
            R"("avgPrepMins":6.0,"avgTotalMins":15.0,"maxTotalMins":30.0,"minTotalMins":5.0}],)"
            R"("heatmap":[{"hour":12,"station":"bar","avgTotalMins":0.0,"kotCount":2},)"
            R"({"hour":12,"station":"grill","avgTotalMins":22.5,"kotCount":2},)"
            R"({"hour":19,"station":"grill","avgTotalMins":7.5,"kotCount":2}],)"
            R"("overallAvgTotalMins":15.0,"overallCompletionRate":50.0,"totalKots":6,"totalCompleted":3})");

  // One station, compared exactly.
  const std::string grill = ok("get_kot_timing_report", std::string(kRange) + R"(,"station":"grill")");
  EXPECT_EQ(grill.find(R"("station":"bar")"), std::string::npos) << grill;
  EXPECT_NE(grill.find(R"("totalKots":4,"totalCompleted":3})"), std::string::npos) << grill;
  // The station match is case-sensitive, and no match gives empty lists and zero rates, not an
  // error.
  EXPECT_EQ(ok("get_kot_timing_report", std::string(kRange) + R"(,"station":"Grill")"),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","stations":[],"heatmap":[],)"
            R"("overallAvgTotalMins":0.0,"overallCompletionRate":0.0,"totalKots":0,"totalCompleted":0})");
}

// Two tickets of 10 minutes and one of 16 give (2 * 10 + 16) / 3 = 12; a plain mean of the two
// stations would give 13.
TEST_F(KotTimingTest, TheOverallAverageWeighsEachStationByItsCompletedKots) {
  for (int i = 0; i < 2; ++i) {
    timed({.id = "a" + std::to_string(i), .station = "a", .completed_at = "2025-03-10T12:10:00+05:30"});
  }
  timed({.id = "b0", .station = "b", .completed_at = "2025-03-10T12:16:00+05:30"});
  EXPECT_NE(ok("get_kot_timing_report", kRange).find(R"("overallAvgTotalMins":12.0,"overallCompletionRate":100.0,)"),
            std::string::npos);
}

// The reversed range comes with an unknown token, so getting the date message proves which check
// runs first.
TEST_F(KotTimingTest, TheRangeComesBeforeTheSessionAndAKotWithoutATimeFailsTheReport) {
  EXPECT_EQ(call("get_kot_timing_report", R"("startDate":"2025-03-12","endDate":"2025-03-11")",
                 std::string("no-such-token"))
                .json,
            R"("Start date must not be after end date")");
  const std::string sales_only = session_with(testing::kWaiterId, "role_waiter", {"perm_report_sales"});
  EXPECT_EQ(call("get_kot_timing_report", kRange, sales_only).json,
            R"("Permission denied: report:staff permission required")");
  // Open tickets without a completion time are reported normally; here the unreadable creation
  // time makes the whole report fail.
  timed({.id = "bad", .created_at = "not a time"});
  auto r = call("get_kot_timing_report", kRange);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("Null"), std::string::npos) << r.json;
}

}  // namespace
}  // namespace tavolyn::reports
