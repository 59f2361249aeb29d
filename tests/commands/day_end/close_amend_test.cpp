// Closing a terminal's day with the counted cash, and correcting the count
// afterwards under the numbered amendment log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/day_end/z_report_commands.hpp"
#include "day_end_fixture.hpp"
#include "json/json.hpp"

namespace tavolyn::day_end {
namespace {

namespace fs = std::filesystem;
using commands::AmendZReportInput;
using commands::CloseZReportInput;

// Opening cash 1000 and a cash sale of 250: 1250 expected.
class CloseTest : public testing::DayEndTest {
 protected:
  void SetUp() override {
    DayEndTest::SetUp();
    shift("s1", "asha", "2025-03-05 09:00:00", std::nullopt, 1000);
    order({.id = "o1", .subtotal = 500, .food = 500, .grand_total = 500});
    payment("p1", "o1", "cash", 250);
    payment("p2", "o1", "card", 250);
  }
  Result<models::ZReport> generate() { return generate_z_report_command(ctx_, {owner_, kDay}); }
  Result<models::ZReport> close(double declared, std::optional<std::string> notes = {},
                                std::optional<std::string> breakdown = {}, const std::string& token = "") {
    return close_z_report_command(ctx_, {token.empty() ? owner_ : token, kDay, {declared, notes, breakdown}});
  }
  Result<models::ZReport> amend(double declared, const std::string& reason, std::optional<std::string> breakdown = {},
                                const std::string& token = "") {
    return amend_z_report_command(ctx_, {token.empty() ? owner_ : token, kDay, {declared, reason, breakdown}});
  }
  std::string audit_details(const std::string& action) {
    return text("SELECT group_concat(details, '|') FROM (SELECT details FROM audit_logs WHERE action = '" + action +
                "' ORDER BY rowid)");
  }
};

TEST_F(CloseTest, AMovedExpectedCashRefusesTheCloseAndLeavesTheReportAsItWas) {
  auto generated = generate();
  ASSERT_TRUE(generated.ok()) << generated.error();
  ASSERT_EQ(generated->expected_cash, 1250);
  payment("p3", "o1", "cash", 250, "2025-03-05T21:00:00.000+05:30");

  EXPECT_EQ(close(1480).error(),
            "Expected cash updated from Rs.1250.00 to Rs.1500.00 due to recent transactions. "
            "Please review the updated Z-report and try again.");
  auto kept = stored();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, "open");
  EXPECT_EQ(kept->expected_cash, 1250);
  EXPECT_EQ(kept->declared_cash, 0.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'z_report_close'"), 0);

  // Generated again, the same close goes through.
  ASSERT_TRUE(generate().ok());
  auto closed = close(1480, std::string("Counted twice"), std::string(R"({"500":2,"200":2,"50":1,"20":1,"10":1})"));
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(closed->status, "closed");
  EXPECT_EQ(closed->expected_cash, 1500);
  EXPECT_EQ(closed->declared_cash, 1480.0);
  EXPECT_EQ(closed->closing_cash, 1480);
  EXPECT_EQ(closed->cash_variance, -20.0);
  EXPECT_EQ(closed->closed_by, testing::kOwnerId);
  // The row keeps the sign-in name; the report names the closer as every screen does.
  EXPECT_EQ(text("SELECT closed_by_name FROM z_reports WHERE id = '" + closed->id + "'"),
            text("SELECT username FROM users WHERE id = 'user_default_owner'"));
  EXPECT_EQ(closed->closed_by_name, text("SELECT display_name FROM users WHERE id = 'user_default_owner'"));
  EXPECT_EQ(closed->closed_at, "2025-03-05 22:00:00");
  EXPECT_EQ(closed->notes, "Counted twice");
  EXPECT_EQ(closed->denomination_breakdown, R"({"500":2,"200":2,"50":1,"20":1,"10":1})");
  EXPECT_EQ(audit_details("z_report_close"),
            R"({"date":"2025-03-05","declared_cash":1480.00,"expected_cash":1500.00,"variance":-20.00})");
  EXPECT_EQ(text("SELECT entity_id || ' ' || entity_type || ' ' || username FROM audit_logs "
                 "WHERE action = 'z_report_close'"),
            closed->id + " z_report " + text("SELECT username FROM users WHERE id = 'user_default_owner'"));

  // A second close is refused and keeps the first count.
  EXPECT_EQ(close(9999).error(), "Z-report is already closed");
  EXPECT_EQ(stored()->declared_cash, 1480.0);
}

TEST_F(CloseTest, RefusalsComeInTheirOrder) {
  EXPECT_EQ(close(1, {}, {}, waiter_).error(), "Permission denied: manage:billing permission required");
  EXPECT_EQ(close_z_report_command(ctx_, {waiter_, "2025-03-06", {1, {}, {}}}).error(),
            "Permission denied: manage:billing permission required");
  EXPECT_EQ(close_z_report_command(ctx_, {owner_, "2025-03-06", {1, {}, {}}}).error(),
            "Cannot generate reports for future dates");
  EXPECT_EQ(close(1250).error(), "No Z-report found for date 2025-03-05");
  EXPECT_EQ(count("SELECT COUNT(*) FROM z_reports"), 0);
  // A drift within half a paisa passes.
  ASSERT_TRUE(generate().ok());
  exec("UPDATE z_reports SET expected_cash = 1250.004, notes = 'earlier'");
  auto closed = close(1250);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(closed->notes, std::nullopt);  // an absent note clears the earlier one
  EXPECT_EQ(closed->denomination_breakdown, std::nullopt);
}

TEST_F(CloseTest, ADriftOfMoreThanHalfAPaisaRefuses) {
  ASSERT_TRUE(generate().ok());
  exec("UPDATE z_reports SET expected_cash = 1250.006");
  EXPECT_EQ(close(1250).error(),
            "Expected cash updated from Rs.1250.01 to Rs.1250.00 due to recent transactions. "
            "Please review the updated Z-report and try again.");
  EXPECT_EQ(stored()->expected_cash, 1250.006);
}

TEST_F(CloseTest, WithBackupsOnTheCloseLeavesASettlementCopy) {
  const fs::path folder = test_db_->dir.path() / "day-close";
  exec("UPDATE settings SET backup_enabled = 1, backup_folder_path = '" + folder.string() + "' WHERE id = 1");
  ASSERT_TRUE(generate().ok());
  auto closed = close(1250);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_TRUE(fs::exists(folder / "pos_backup_2025-03-05_220000_settlement.db"));
  EXPECT_EQ(text("SELECT COALESCE(last_backup_error, 'none') FROM settings WHERE id = 1"), "none");
}

TEST_F(CloseTest, AFailedBackupNeverFailsTheClose) {
  const fs::path blocked = test_db_->dir.path() / "a-file";
  exec("UPDATE settings SET backup_enabled = 1, backup_folder_path = '" + (blocked / "inside").string() +
       "' WHERE id = 1");
  { std::ofstream(blocked) << "x"; }
  ASSERT_TRUE(generate().ok());
  auto closed = close(1250);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(count("SELECT COALESCE(backup_consecutive_failures, 0) FROM settings WHERE id = 1"), 1);
  EXPECT_NE(text("SELECT COALESCE(last_backup_error, '') FROM settings WHERE id = 1"), "");
}

TEST_F(CloseTest, AmendmentsAreNumberedAndEachReadsThePreviousOne) {
  ASSERT_TRUE(generate().ok());
  ASSERT_TRUE(close(1230, std::string("note"), std::string(R"({"500":2})")).ok());  // expected 1250: −20

  auto first = amend(1250, "  recount  ");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->status, "closed");
  EXPECT_EQ(first->amendment_count, 1);
  EXPECT_EQ(first->declared_cash, 1250.0);
  EXPECT_EQ(first->closing_cash, 1250);
  EXPECT_EQ(first->cash_variance, 0.0);
  EXPECT_EQ(first->denomination_breakdown, std::nullopt);  // none given: cleared
  EXPECT_EQ(first->notes, "note");
  EXPECT_EQ(first->expected_cash, 1250);

  set_now("2025-03-05 23:10:00");
  const std::string reason = R"(Found "two" notes \ under the tray)";
  auto second = amend(1290.5, reason, std::string(R"({"500":2,"20":1})"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->amendment_count, 2);
  EXPECT_EQ(second->cash_variance, 40.5);
  EXPECT_EQ(second->closed_at, "2025-03-05 22:00:00");

  auto listed = get_z_report_amendments_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  const auto& a1 = (*listed)[0];
  const auto& a2 = (*listed)[1];
  EXPECT_EQ(a1.amendment_number, 1);
  EXPECT_EQ(a1.old_declared_cash, 1230);
  EXPECT_EQ(a1.new_declared_cash, 1250);
  EXPECT_EQ(a1.old_cash_variance, -20);
  EXPECT_EQ(a1.new_cash_variance, 0);
  EXPECT_EQ(a1.reason, "recount");
  EXPECT_EQ(a1.created_at, "2025-03-05 22:00:00");
  EXPECT_EQ(a1.terminal_id, "T1");
  EXPECT_EQ(a1.z_report_id, first->id);
  // The row keeps the sign-in name; the log names the person as the Z names its closer.
  ASSERT_TRUE(a1.amended_by.has_value());
  EXPECT_EQ(a1.amended_by_name, text("SELECT display_name FROM users WHERE id = '" + *a1.amended_by + "'"));
  EXPECT_EQ(text("SELECT amended_by_name FROM z_report_amendments WHERE amendment_number = 1"),
            text("SELECT username FROM users WHERE id = '" + *a1.amended_by + "'"));
  EXPECT_NE(a1.amended_by_name, text("SELECT username FROM users WHERE id = '" + *a1.amended_by + "'"));
  EXPECT_EQ(a2.amendment_number, 2);
  EXPECT_EQ(a2.old_declared_cash, a1.new_declared_cash);
  EXPECT_EQ(a2.old_cash_variance, a1.new_cash_variance);
  EXPECT_EQ(a2.new_declared_cash, 1290.5);
  EXPECT_EQ(a2.reason, reason);
  EXPECT_EQ(a2.denomination_breakdown, R"({"500":2,"20":1})");
  EXPECT_EQ(a2.created_at, "2025-03-05 23:10:00");

  // The audit details are byte-exact and stay JSON whatever the reason holds.
  const std::string details = audit_details("z_report_amend");
  EXPECT_EQ(details,
            R"({"date":"2025-03-05","amendment_number":1,"old_declared_cash":1230.00,"new_declared_cash":1250.00,)"
            R"("old_variance":-20.00,"new_variance":0.00,"reason":"recount"}|)"
            R"({"date":"2025-03-05","amendment_number":2,"old_declared_cash":1250.00,"new_declared_cash":1290.50,)"
            R"("old_variance":0.00,"new_variance":40.50,"reason":"Found \"two\" notes \\ under the tray"})");
  auto parsed = json::parse(details.substr(details.find('|') + 1));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->find("reason")->as_string(), reason);
}

TEST_F(CloseTest, AmendmentRefusalsLeaveEverythingUnchanged) {
  EXPECT_EQ(amend(1, "x", {}, waiter_).error(), "Permission denied: manage:billing permission required");
  EXPECT_EQ(amend_z_report_command(ctx_, {owner_, "2025-13-01", {1, "x", {}}}).error(),
            "Invalid date format. Use YYYY-MM-DD");
  EXPECT_EQ(amend(1, " \t ").error(), "Amendment reason is required");
  EXPECT_EQ(amend(1, "x").error(), "No Z-report found for date 2025-03-05");
  ASSERT_TRUE(generate().ok());
  EXPECT_EQ(amend(1, "x").error(), "Only closed Z-reports can be amended");
  ASSERT_TRUE(close(1500).ok());
  EXPECT_EQ(amend(1500.004, "x").error(), "New declared cash is the same as the current value");
  EXPECT_EQ(count("SELECT COUNT(*) FROM z_report_amendments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'z_report_amend'"), 0);
  EXPECT_EQ(stored()->amendment_count, 0);
  auto small = amend(1500.006, "x");
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small->amendment_count, 1);

  // Another terminal's amendments of the date are not listed here.
  exec("INSERT INTO z_reports (id, report_date, terminal_id, status) VALUES ('z-t2', '2025-03-05', 'T2', 'closed');"
       "INSERT INTO z_report_amendments (id, z_report_id, report_date, amendment_number, old_declared_cash, "
       "new_declared_cash, old_cash_variance, new_cash_variance, reason) "
       "VALUES ('a-t2', 'z-t2', '2025-03-05', 1, 0, 1, 0, 1, 'other till')");
  auto listed = get_z_report_amendments_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 1u);
  auto empty = get_z_report_amendments_command(ctx_, {waiter_, "2025-03-01"});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace tavolyn::day_end
