// The reservation report over a range of reservation dates, through the command table.

#include <gtest/gtest.h>

#include "commands/reports/reservation_report.hpp"
#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::OperationsReportsTest;

// Text that does not read as a whole number counts as hour 0, so both "7:" and "" give "12 AM".
// The "7:" case is what the first two characters of an unpadded "7:30" look like.
TEST(ReservationHourLabel, TwelveHourClockWithTextThatIsNoNumberAtMidnight) {
  const std::pair<const char*, const char*> cases[] = {
      {"00", "12 AM"}, {"09", "9 AM"}, {"12", "12 PM"}, {"13", "1 PM"}, {"19", "7 PM"}, {"23", "11 PM"},
      {"7:", "12 AM"}, {"", "12 AM"},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(reservation_hour_label(text), label) << text;
}

class ReservationReportTest : public OperationsReportsTest {
 protected:
  // Date and time are stored as given, without padding or checks, which lets a test store "7:30".
  // Without a reason the column is NULL.
  void booking(const std::string& id, const std::string& date, const std::string& time, const std::string& status,
               int party, const char* reason = nullptr) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, "
          "reservation_time, status, cancel_reason) VALUES (?1, 'Guest', '98450', ?2, ?3, ?4, ?5, ?6)",
          id, party, date, time, status, reason ? std::optional<std::string>(reason) : std::nullopt);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }
};

// Six bookings fall in the range; r-out lies one day after it and would change the total, the
// no-show rate and the average party of 18 / 6 = 3. Equal status counts are listed by name.
TEST_F(ReservationReportTest, StatusesRatesHoursWeekdaysReasonsAndDays) {
  // Friday 2025-03-14 and Saturday 2025-03-15.
  booking("r1", "2025-03-14", "19:30", "completed", 2);
  booking("r2", "2025-03-14", "19:45", "no_show", 4);
  booking("r3", "2025-03-14", "00:15", "cancelled", 3, "Rain");
  booking("r4", "2025-03-15", "7:30", "cancelled", 2);
  booking("r5", "2025-03-15", "13:00", "cancelled", 6, "Rain");
  booking("r6", "2025-03-15", "13:10", "confirmed", 1);
  booking("r-out", "2025-03-16", "19:00", "no_show", 9);

  // The no-show rate's last digits come from dividing before multiplying: 1 / 6 * 100 ends in 64,
  // while 100 / 6 would end in 68. Hours are grouped by their stored text and not by their label,
  // so "00" and "7:" give two "12 AM" entries, the second sorted after "19". r6 is confirmed, so
  // Saturday's total of 3 exceeds its three listed statuses.
  EXPECT_EQ(ok("get_reservation_report", R"("startDate":"2025-03-14","endDate":"2025-03-15")"),
            R"({"startDate":"2025-03-14","endDate":"2025-03-15","totalReservations":6,)"
            R"("byStatus":[{"status":"cancelled","count":3},{"status":"completed","count":1},)"
            R"({"status":"confirmed","count":1},{"status":"no_show","count":1}],)"
            R"("noShowRate":16.666666666666664,"cancellationRate":50.0,"avgPartySize":3.0,)"
            R"("byHour":[{"hour":"12 AM","count":1},{"hour":"1 PM","count":2},{"hour":"7 PM","count":2},)"
            R"({"hour":"12 AM","count":1}],)"
            R"("byDayOfWeek":[{"day":"Fri","count":3},{"day":"Sat","count":3}],)"
            R"("topCancelReasons":[{"reason":"Rain","count":2},{"reason":"No reason given","count":1}],)"
            R"("dailyBreakdown":[{"date":"2025-03-14","total":3,"completed":1,"noShow":1,"cancelled":1},)"
            R"({"date":"2025-03-15","total":3,"completed":0,"noShow":0,"cancelled":2}]})");
}

// With no bookings the rates and the average are 0.0 and not the result of a division by zero.
TEST_F(ReservationReportTest, AnEmptyRangeGivesZerosAndThePermissionComesFirst) {
  EXPECT_EQ(ok("get_reservation_report", R"("startDate":"2025-01-01","endDate":"2025-01-31")"),
            R"({"startDate":"2025-01-01","endDate":"2025-01-31","totalReservations":0,"byStatus":[],)"
            R"("noShowRate":0.0,"cancellationRate":0.0,"avgPartySize":0.0,"byHour":[],"byDayOfWeek":[],)"
            R"("topCancelReasons":[],"dailyBreakdown":[]})");
  const std::string staff_only = session_with(testing::kWaiterId, "role_waiter", {"perm_report_staff"});
  // The start date is malformed as well, so getting the permission message proves that the
  // permission is checked before the range. The sales report does it the other way round.
  EXPECT_EQ(call("get_reservation_report", R"("startDate":"x","endDate":"2025-01-31")", staff_only).json,
            R"("Permission denied: report:sales permission required")");
  EXPECT_EQ(call("get_reservation_report", R"("startDate":"2025-02-01","endDate":"2025-01-31")").json,
            R"("Start date must not be after end date")");
}

}  // namespace
}  // namespace tavolyn::reports
