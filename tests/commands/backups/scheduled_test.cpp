/*
 * Drives the timed backup loop and the day-close backup against a real test database, with
 * waiting, opening and the clock under the test's control. The loop tests script what happens
 * during each wait, then compare the recorded waits and the number of files in the backup folder.
 * The loop ends once it reads a role other than primary, so a script has to change the role at a
 * chosen wait. The day-close tests call the backup directly and check that its result, the files,
 * the health record and the log agree.
 */
#include "commands/backups/scheduled.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "auth_fixture.hpp"
#include "backup_health.hpp"
#include "db/init.hpp"
#include "sync/sync_testing.hpp"

namespace tavolyn::backups {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class ScheduledBackupTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    folder_ = test_db_->dir.path() / "auto";
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  }
  // Runs the loop; `on_wait` sees each wait (its index) and may end the loop
  // by making the terminal a client.
  std::vector<seconds> run(const std::function<void(std::size_t)>& on_wait) {
    // Nothing really sleeps: a wait is recorded and returns at once, so hours of schedule run
    // instantly and time moves only when a test advances it.
    std::vector<seconds> waits;
    BackupLoopEnv env{.open = [this](const fs::path&) -> Result<std::shared_ptr<db::Database>> {
                        if (fail_open_) return err("cannot open");
                        return test_db_->db;
                      },
                      .wait =
                          [&](seconds s) {
                            waits.push_back(s);
                            on_wait(waits.size() - 1);
                            // Backstop for a script that leaves the terminal primary: the 21st
                            // wait makes it a client, which the loop can see as long as opening
                            // works.
                            if (waits.size() > 20) exec("UPDATE terminal_config SET role = 'client'");
                            return true;
                          },
                      .now = [this] { return now_; }};
    scheduled_backup_loop(db().path(), env);
    return waits;
  }
  std::size_t backups() {
    std::size_t n = 0;
    // A folder that was never created counts as zero; otherwise every entry counts, whatever its
    // name.
    if (fs::exists(folder_)) for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++n;
    return n;
  }
  fs::path folder_;
  bool fail_open_ = false;
};

TEST_F(ScheduledBackupTest, WaitsAMinuteThenBacksUpEveryIntervalUntilNoLongerPrimary) {
  exec("UPDATE settings SET backup_enabled = 1, backup_interval_hours = 2, backup_folder_path = '" +
       folder_.string() + "' WHERE id = 1");
  auto waits = run([&](std::size_t i) {
    advance(seconds(3600));  // a new second for each file name
    if (i == 2) exec("UPDATE terminal_config SET role = 'client'");
  });
  // Backups follow waits 0 and 1. Wait 2 turns the terminal into a client, so the loop stops
  // before a third copy: three waits, two files.
  EXPECT_EQ(waits, (std::vector<seconds>{seconds(60), seconds(7200), seconds(7200)}));
  EXPECT_EQ(backups(), 2u);
  for (const auto& e : fs::directory_iterator(folder_)) {
    EXPECT_TRUE(e.path().filename().string().ends_with("_scheduled.db")) << e.path();
  }
  EXPECT_EQ(count("SELECT backup_consecutive_failures FROM settings WHERE id = 1"), 0);
}

TEST_F(ScheduledBackupTest, OffOrOddSettingsWaitAtLeastAnHourAndWriteNothing) {
  struct Case {
    const char* settings;
    seconds wait;
  };
  // An interval of 3 gives 10800 seconds, while 0 and -4 are both raised to 3600.
  for (const Case& c : {Case{"backup_enabled = 0, backup_interval_hours = 3", seconds(3 * 3600)},
                        Case{"backup_enabled = 2, backup_interval_hours = 0", seconds(3600)},
                        Case{"backup_enabled = 1, backup_folder_path = '', backup_interval_hours = -4", seconds(3600)}}) {
    SCOPED_TRACE(c.settings);
    // The previous case ended its loop by leaving the role as client, so each case has to start as
    // primary again.
    exec("UPDATE terminal_config SET role = 'primary'");
    exec(std::string("UPDATE settings SET backup_folder_path = NULL WHERE id = 1"));
    exec(std::string("UPDATE settings SET ") + c.settings + " WHERE id = 1");
    auto waits = run([&](std::size_t i) {
      if (i == 1) exec("UPDATE terminal_config SET role = 'client'");
    });
    EXPECT_EQ(waits, (std::vector<seconds>{seconds(60), c.wait}));
  }
  EXPECT_EQ(backups(), 0u);
}

TEST_F(ScheduledBackupTest, AFailedSettingsReadRetriesAfterFiveMinutes) {
  fail_open_ = true;  // the role check goes on as primary; the settings read fails
  auto waits = run([&](std::size_t i) {
    // Both changes are needed: while opening fails the loop can't read the new role and would
    // carry on as primary.
    if (i == 2) {
      fail_open_ = false;
      exec("UPDATE terminal_config SET role = 'client'");
    }
  });
  EXPECT_EQ(waits, (std::vector<seconds>{seconds(60), seconds(300), seconds(300)}));
}

// Adds the captured report log and the health record, read as one string: last backup time, last
// error and failure count, with "-" for an absent value.
class DayCloseBackupTest : public ScheduledBackupTest {
 protected:
  std::string health() { return with_conn(testing::backup_health); }
  sync::testing::LogCapture log_{{"tavolyn_lib::commands::reports"}};
};

TEST_F(DayCloseBackupTest, MakesASettlementCopyRecordsItAndPrunesToTheRetention) {
  exec("UPDATE settings SET backup_enabled = 1, backup_retention_count = 2, backup_folder_path = '" +
       folder_.string() + "' WHERE id = 1");
  std::vector<std::string> names;
  for (int day = 0; day < 3; ++day) {
    auto made = back_up_at_day_close(db(), now_);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->filename.ends_with("_settlement.db")) << made->filename;
    names.push_back(made->filename);
    // Moves on a day after each copy, so the clock ends one day past the last one; the health
    // check below subtracts that day.
    advance(seconds(86400));
  }
  EXPECT_EQ(backups(), 2u);
  // With a retention of 2, the third copy pushes out the oldest, names[0].
  EXPECT_FALSE(fs::exists(folder_ / names[0]));
  EXPECT_EQ(health(), format_backup_time(now_ - seconds(86400)) + "|-|0");
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "info Auto-backup on Z-report close: " + names[2]);
}

TEST_F(DayCloseBackupTest, BackupsOffOrNoFolderMakeNoneAndLogNothing) {
  // Settings carry over from case to case: the last one changes only the flag and keeps the empty
  // folder path set before it.
  for (const char* settings : {"backup_enabled = 0, backup_folder_path = 'FOLDER'",
                               "backup_enabled = 1, backup_folder_path = NULL",
                               "backup_enabled = 1, backup_folder_path = ''", "backup_enabled = NULL"}) {
    SCOPED_TRACE(settings);
    std::string sql = std::string("UPDATE settings SET ") + settings + " WHERE id = 1";
    // The real path is known only at run time, so it replaces the six-letter marker. That case has
    // a usable folder, leaving the disabled flag as the sole reason for no backup.
    if (auto at = sql.find("FOLDER"); at != std::string::npos) sql.replace(at, 6, folder_.string());
    exec(sql);
    EXPECT_FALSE(back_up_at_day_close(db(), now_).has_value());
  }
  EXPECT_EQ(backups(), 0u);
  EXPECT_EQ(health(), "-|-|0");
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DayCloseBackupTest, AFailedCopyIsAWarningAndAFailureOnRecord) {
  exec("UPDATE settings SET backup_enabled = 1, backup_folder_path = '" + folder_.string() + "' WHERE id = 1");
  // The callback reports 0 bytes free, which makes the copy fail for lack of space without filling
  // a disk.
  auto made = back_up_at_day_close(db(), now_, [](const fs::path&) -> Result<std::uint64_t> { return 0; });
  EXPECT_FALSE(made.has_value());
  EXPECT_EQ(backups(), 0u);
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "warning Auto-backup on Z-report close failed (non-fatal): Insufficient disk space";
  EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
  // Cutting off the fixed lead-in leaves the bare error text, which must match the recorded one
  // exactly, whatever follows "Insufficient disk space".
  std::string error = lines[0].substr(std::string("warning Auto-backup on Z-report close failed (non-fatal): ").size());
  EXPECT_EQ(health(), "-|" + error + "|1");
}

}  // namespace
}  // namespace tavolyn::backups
