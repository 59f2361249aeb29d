/*
 * Makes, lists, checks and prunes backups of the test database in a temporary folder. Most tests
 * point the settings row at that folder, call the backup command as the owner and compare the file
 * names and the health columns afterwards. File names and timestamps are in local time, so the
 * zone is fixed before the clock is set. Retention is tested on real folders and, for months and
 * financial years, on a plain list of names.
 */
#include "commands/backups/backup_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "auth_fixture.hpp"
#include "backup_health.hpp"
#include "commands/backups/commands.hpp"

namespace tavolyn::backups {
namespace {

namespace fs = std::filesystem;
using testing::kOwnerId;

class BackupsTest : public testing::AuthTest {
 protected:
  // The zone comes first because AuthTest::SetUp reads its start time as local time; set later,
  // now_ would mean another instant. In a POSIX zone string the sign is reversed, so "IST-5:30"
  // lies 5:30 ahead of UTC.
  void SetUp() override {
    // A fixed zone with a half-hour offset, needing no zone database.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    AuthTest::SetUp();
    // Neither level exists yet, so a backup that succeeds has also created both.
    folder_ = test_db_->dir.path() / "backups" / "nested";
    owner_ = session_for(kOwnerId);
  }
  void configure_folder() { exec("UPDATE settings SET backup_folder_path = '" + folder_.string() + "' WHERE id = 1"); }
  // The names come back as a set, so the order of the directory does not matter. The folder must
  // exist, or the iterator throws.
  std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  // The content is a single byte and no database, which is enough where a file is judged by its
  // name.
  void touch(const std::string& name) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / name) << "x";
  }
  std::string health() { return with_conn(testing::backup_health); }
  fs::path folder_;
  std::string owner_;
};

TEST(BackupTime, WritesFractionsOnlyWhenPresentInTheFewestExactDigits) {
  setenv("TZ", "IST-5:30", 1);
  tzset();
  // 16:00:05 UTC is 21:30:05 in this zone, the time in the expected texts.
  const SystemTime base = std::chrono::sys_days{std::chrono::March / 7 / 2025} + std::chrono::hours(16) +
                          std::chrono::minutes(0) + std::chrono::seconds(5);
  struct Case {
    std::chrono::nanoseconds extra;
    const char* text;
  };
  // The fraction takes 0, 3, 6 or 9 digits, the shortest that loses nothing: 250 microseconds need
  // six, 1500 nanoseconds need nine.
  for (const Case& c : {Case{std::chrono::nanoseconds(0), "2025-03-07T21:30:05+05:30"},
                        Case{std::chrono::milliseconds(500), "2025-03-07T21:30:05.500+05:30"},
                        Case{std::chrono::microseconds(250), "2025-03-07T21:30:05.000250+05:30"},
                        Case{std::chrono::nanoseconds(1500), "2025-03-07T21:30:05.000001500+05:30"}}) {
    // The cast fits the extra time to the clock's own tick. The last case depends on a clock that
    // counts nanoseconds.
    EXPECT_EQ(format_backup_time(base + std::chrono::duration_cast<SystemTime::duration>(c.extra)), c.text);
  }
  EXPECT_EQ(backup_file_name(base, kScheduledSuffix), "pos_backup_2025-03-07_213005_scheduled.db");
}

TEST_F(BackupsTest, WithoutAFolderNothingIsWrittenAndTheListIsEmpty) {
  // Kept to show that a missing setting is not counted as a failed backup: the health row stays
  // the same.
  const std::string before = health();
  EXPECT_EQ(create_database_backup_command(ctx_, {owner_, std::nullopt}).error(),
            "No backup folder configured. Please set a backup folder in Settings → Backup.");
  EXPECT_EQ(health(), before);
  auto list = get_backup_list_command(ctx_, {owner_});
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_TRUE(list->empty());
  // The session is checked first, even where the answer would be an empty list.
  EXPECT_EQ(get_backup_list_command(ctx_, {"nope"}).error(), "Invalid or expired session");
  EXPECT_EQ(create_database_backup_command(ctx_, {"nope", std::nullopt}).error(), "Invalid or expired session");
}

TEST_F(BackupsTest, ManualBackupCreatesTheFolderAndACheckedCopy) {
  configure_folder();
  // A row to look for in the copy, which shows that data was copied and not just the schema.
  exec("INSERT INTO audit_logs (id, action, created_at) VALUES ('marker', 'login', '2025-03-14 09:00:00.000')");
  auto made = create_database_backup_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(made.ok()) << made.error();
  // Cuts the digits from "2025-03-14 09:15:00", which gives pos_backup_2025-03-14_091500.db. A
  // manual backup has no suffix after the time.
  EXPECT_EQ(made->filename, "pos_backup_" + format_local(now_).substr(0, 10) + "_" +
                                format_local(now_).substr(11, 2) + format_local(now_).substr(14, 2) +
                                format_local(now_).substr(17, 2) + ".db");
  EXPECT_EQ(made->path, (folder_ / made->filename).string());
  EXPECT_EQ(made->created_at, format_backup_time(now_));
  EXPECT_EQ(made->size_bytes, fs::file_size(made->path));
  EXPECT_TRUE(verify_backup_integrity(made->path).ok());

  // The copy holds the data.
  auto copy = db::Connection::open(made->path, db::OpenMode::ReadOnly);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(*copy->query_one<std::int64_t>("SELECT COUNT(*) FROM audit_logs WHERE id = 'marker'"), 1);

  // The last backup's time, no error and no failures in a row.
  EXPECT_EQ(health(), format_backup_time(now_) + "|-|0");
  auto list = get_backup_list_command(ctx_, {owner_});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().filename, made->filename);
  EXPECT_EQ(list->front().size_bytes, made->size_bytes);
}

// Each backup by hand prunes the folder to its retention: a session without
// the backup screen's right could otherwise rotate the owner's backups away.
TEST_F(BackupsTest, OnlyTheBackupScreensRightMakesABackupByHand) {
  configure_folder();
  // With room for a single backup, one more made by another user could push out the owner's.
  exec("UPDATE settings SET backup_retention_count = 1");
  auto owners = create_database_backup_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(owners.ok()) << owners.error();
  const std::string before = health();
  for (const char* user : {testing::kWaiterId, testing::kCashierId, testing::kKitchenId}) {
    const auto session = session_for(user);
    // Each user tries the configured folder and then a path of their own; both need the same
    // right.
    for (const auto& path : {std::optional<std::string>{}, std::optional<std::string>((folder_ / "x").string())}) {
      EXPECT_EQ(create_database_backup_command(ctx_, {session, path}).error(),
                "Permission denied: settings:edit_security permission required")
          << user;
    }
  }
  EXPECT_TRUE(fs::exists(owners->path));  // nothing was pruned
  // A refusal for lack of permission is not a failed backup and leaves the health row alone.
  EXPECT_EQ(health(), before);
  EXPECT_FALSE(fs::exists(folder_ / "x"));
}

TEST_F(BackupsTest, DiskSpaceMustBeTwiceTheDatabase) {
  const std::uint64_t size = fs::file_size(db().path());
  ASSERT_GT(size, 0u);
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Replaces the query for free space with a fixed answer, so the limit can be tested to the byte.
  auto with_space = [&](Result<std::uint64_t> space) {
    return create_backup_file(db(), folder_.string(), kManualSuffix, now_,
                              [space](const fs::path&) { return space; });
  };
  auto short_by_one = with_space(2 * size - 1);
  ASSERT_FALSE(short_by_one.ok());
  // Both figures are cut to whole megabytes, so the two may read alike: for a database of 300 KiB
  // each would be 0.
  EXPECT_EQ(short_by_one.error(), "Insufficient disk space for backup. Available: " +
                                      std::to_string((2 * size - 1) / kMiB) + " MB, Required: ~" +
                                      std::to_string(2 * size / kMiB) + " MB");
  EXPECT_TRUE(with_space(2 * size).ok());
  // A failed query is only a warning.
  EXPECT_TRUE(with_space(err("no statvfs")).ok());
}

TEST_F(BackupsTest, PruneSharesRetentionKeepsThreeSafetyCopiesAndIgnoresOtherFiles) {
  configure_folder();
  exec("UPDATE settings SET backup_retention_count = 7 WHERE id = 1");
  // Backups this installation made (as its record says).
  const auto made_here = [&](const std::string& name) {
    touch(name);
    note_own_backup(db(), folder_ / name);
  };
  for (int day = 1; day <= 7; ++day) made_here("pos_backup_2025-03-0" + std::to_string(day) + "_120000.db");
  made_here("pos_backup_2025-02-28_120000_settlement.db");
  // Safety copies have a limit of their own: five are made and the newest three stay, without
  // using up the seven places.
  for (int day = 1; day <= 5; ++day) made_here("pos_backup_2025-03-0" + std::to_string(day) + "_110000_pre_restore.db");
  touch("pos_backup_notes.db");  // placed by hand: nobody's to delete, nor counted
  touch("backup.db");
  touch("pos_backup_x.sqlite");

  // The new backup takes one of the seven places, so the daily ones from 7 back to 2 March stay
  // and 1 March goes.
  auto made = create_database_backup_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(made.ok()) << made.error();
  // February's last backup stays beside the newest seven, as its month's end.
  const std::set<std::string> expected = {
      "pos_backup_notes.db", made->filename, "pos_backup_2025-03-07_120000.db", "pos_backup_2025-03-06_120000.db",
      "pos_backup_2025-03-05_120000.db", "pos_backup_2025-03-04_120000.db", "pos_backup_2025-03-03_120000.db",
      "pos_backup_2025-03-02_120000.db", "pos_backup_2025-02-28_120000_settlement.db",
      "pos_backup_2025-03-05_110000_pre_restore.db", "pos_backup_2025-03-04_110000_pre_restore.db",
      "pos_backup_2025-03-03_110000_pre_restore.db", "backup.db", "pos_backup_x.sqlite"};
  EXPECT_EQ(names(folder_), expected);

  auto list = list_backups(folder_.string());
  ASSERT_TRUE(list.ok());
  // The list runs backwards by file name, and a letter sorts after the digits of a date, so the
  // notes file comes first.
  EXPECT_EQ(list->front().filename, "pos_backup_notes.db");
  // The expected files less backup.db and pos_backup_x.sqlite, which do not fit the name pattern.
  EXPECT_EQ(list->size(), 12u);
}

// An installation of an earlier release kept no record of its backups: its
// first backup under this one takes into the record the folder's backups
// that name this restaurant and this terminal, and nothing of another's.
TEST_F(BackupsTest, TheFirstRecordTakesTheEarlierBackupsThatNameThisTillAndNoOtherTills) {
  configure_folder();
  exec("UPDATE settings SET restaurant_uid = 'r-1', backup_retention_count = 1 WHERE id = 1");
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
       "'primary')");
  fs::create_directories(folder_);
  struct Earlier {
    const char* name;
    const char* terminal;
    const char* restaurant;
    bool stays;
  };
  // The first entry matches in both terminal and restaurant, so it is taken into the record and
  // then pruned. The others differ in one of the two and must stay.
  const Earlier earlier[] = {{"pos_backup_2025-03-01_120000.db", "T1", "r-1", false},
                             {"pos_backup_2025-03-02_120000.db", "T2", "r-1", true},
                             {"pos_backup_2025-03-03_120000.db", "T1", "r-9", true}};
  for (const auto& e : earlier) {
    // Real copies are needed here, because the terminal and the restaurant are read from inside
    // each backup.
    ASSERT_TRUE(copy_online(db().path(), folder_ / e.name).ok());
    auto c = db::Connection::open(folder_ / e.name);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute("UPDATE terminal_config SET terminal_id = ?1", std::string(e.terminal)).ok());
    ASSERT_TRUE(c->execute("UPDATE settings SET restaurant_uid = ?1", std::string(e.restaurant)).ok());
  }
  // Without its record file this database looks like an installation that has yet to note a
  // backup.
  fs::remove(db().path().parent_path() / kOwnBackupsFileName);
  auto made = create_database_backup_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(made.ok()) << made.error();
  for (const auto& e : earlier) EXPECT_EQ(fs::exists(folder_ / e.name), e.stays) << e.name;
  EXPECT_TRUE(fs::exists(folder_ / made->filename));
}

// The newest backups move on every day; the books a month or a year closed
// with stay: the last backup of each month of the year up to the newest, and
// of every financial year (April to March), each by when it was taken.
TEST(BackupsToKeep, KeepsTheNewestAndTheLastOfEachMonthAndFinancialYear) {
  // `name` gives the date of a dated backup; `created_at` matters where the name has none. `why`
  // is printed when a case fails.
  struct Listed {
    const char* name;
    const char* created_at;  // the file's last change
    bool kept;
    const char* why;
  };
  // The newest is from April 2026, so the months reach back to May 2025 and April 2025 falls
  // outside. Older ones stay as the last of a financial year: 31 March 2025 closes 2024-25, while
  // 31 December 2024 lies in that same year and goes. January 2024 is the last one found for
  // 2023-24.
  const Listed listed[] = {
      {"pos_backup_notes.db", "2025-09-09T10:00:00+05:30", true, "September 2025's, by its file's time"},
      {"pos_backup_2026-04-02_220000_settlement.db", "2026-04-09T10:00:00+05:30", true, "newest"},
      {"pos_backup_2026-04-01_220000_settlement.db", "2026-04-09T10:00:00+05:30", false, "April's is the newer"},
      {"pos_backup_2026-03-31_230000_settlement.db", "2026-04-09T10:00:00+05:30", true, "the year's end"},
      {"pos_backup_2026-03-31_120000_scheduled.db", "2026-04-09T10:00:00+05:30", false, "earlier that day"},
      {"pos_backup_2026-03-15_120000.db", "2026-04-09T10:00:00+05:30", false, "mid-month"},
      {"pos_backup_2026-02-27_220000_settlement.db", "2026-04-09T10:00:00+05:30", true, "February's last"},
      {"pos_backup_2026-02-10_120000_scheduled.db", "2026-04-09T10:00:00+05:30", false, "mid-month"},
      {"pos_backup_2025-05-31_220000.db", "2026-04-09T10:00:00+05:30", true, "May 2025, a year's month"},
      {"pos_backup_2025-04-30_220000.db", "2026-04-09T10:00:00+05:30", false, "thirteen months back"},
      {"pos_backup_2025-03-31_220000_settlement.db", "2026-04-09T10:00:00+05:30", true, "2024-25's end"},
      {"pos_backup_2025-03-30_220000.db", "2026-04-09T10:00:00+05:30", false, "the day before it"},
      {"pos_backup_2024-12-31_220000.db", "2026-04-09T10:00:00+05:30", false, "a month too old"},
      {"pos_backup_2024-01-31_220000.db", "2026-04-09T10:00:00+05:30", true, "2023-24's last"},
  };
  std::vector<BackupInfo> regular;
  // The dated files all share one late change time, so a result that followed the file's time
  // instead of the name would fail.
  for (const auto& l : listed) regular.push_back({std::string("/b/") + l.name, l.name, 1, l.created_at});
  // Sorted by name from last to first. The result has one flag for each entry in this order.
  std::sort(regular.begin(), regular.end(),
            [](const BackupInfo& a, const BackupInfo& b) { return a.filename > b.filename; });
  const auto keep = backups_to_keep(regular, 1);
  ASSERT_EQ(keep.size(), regular.size());
  for (std::size_t i = 0; i < regular.size(); ++i) {
    // Sorting has changed the order, so each expectation is found again by its name.
    const auto& l = *std::find_if(std::begin(listed), std::end(listed),
                                  [&](const Listed& x) { return regular[i].filename == x.name; });
    EXPECT_EQ(keep[i], l.kept) << l.name << ": " << l.why;
  }
  // The newest retention-count are kept whatever their month.
  EXPECT_EQ(std::count(keep.begin(), keep.end(), true), 7);
  const auto two = backups_to_keep(regular, 3);
  // Index 2 is the backup of 1 April, which the month rule alone dropped. The other places were
  // kept already, so the total rises from 7 to 8.
  EXPECT_TRUE(two[2]) << regular[2].filename;
  EXPECT_EQ(std::count(two.begin(), two.end(), true), 8);
}

TEST_F(BackupsTest, ExportNeedsSecurityRightAndLeavesTheConfiguredFolderAlone) {
  configure_folder();
  exec("UPDATE settings SET backup_retention_count = 1 WHERE id = 1");
  touch("pos_backup_2025-03-01_120000.db");
  touch("pos_backup_2025-03-02_120000.db");
  const fs::path elsewhere = test_db_->dir.path() / "usb";

  auto waiter = session_for(testing::kWaiterId);
  EXPECT_EQ(create_database_backup_command(ctx_, {waiter, elsewhere.string()}).error(),
            "Permission denied: settings:edit_security permission required");
  // The refusal comes before the folder is made.
  EXPECT_FALSE(fs::exists(elsewhere));

  auto made = create_database_backup_command(ctx_, {owner_, elsewhere.string()});
  ASSERT_TRUE(made.ok()) << made.error();
  // An export goes to the path given and creates that folder if needed.
  EXPECT_EQ(names(elsewhere), std::set<std::string>{made->filename});
  // The two files are still there and nothing was added, although the retention count is 1.
  EXPECT_EQ(names(folder_).size(), 2u);
}

TEST_F(BackupsTest, HealthCountsFailuresUntilTheNextSuccess) {
  // A file where the folder should be: every copy fails.
  fs::create_directories(folder_.parent_path());
  // A plain file stands at the folder's path, so no folder can be created there.
  std::ofstream(folder_) << "not a folder";
  configure_folder();
  std::string last;
  for (int i = 0; i < 3; ++i) {
    auto failed = create_database_backup_command(ctx_, {owner_, std::nullopt});
    ASSERT_FALSE(failed.ok());
    last = failed.error();
  }
  EXPECT_TRUE(last.starts_with("Failed to create backup file: ")) << last;
  // There has been no successful backup yet, so the time is still empty; the newest error is kept
  // and each failure adds one.
  EXPECT_EQ(health(), "-|" + last + "|3");

  fs::remove(folder_);
  ASSERT_TRUE(create_database_backup_command(ctx_, {owner_, std::nullopt}).ok());
  // One success sets the time, clears the error and brings the count back to zero.
  EXPECT_EQ(health(), format_backup_time(now_) + "|-|0");
}

TEST_F(BackupsTest, SameSecondKindsListSuffixFirstAndCorruptFilesFailTheCheck) {
  ASSERT_TRUE(create_backup_file(db(), folder_.string(), kManualSuffix, now_).ok());
  ASSERT_TRUE(create_backup_file(db(), folder_.string(), kScheduledSuffix, now_).ok());
  auto list = list_backups(folder_.string());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  // Both names start with the same second. They differ first at "_" against ".", and "_" sorts
  // higher, so a backwards list begins with the scheduled one.
  EXPECT_TRUE(list->front().filename.ends_with("_scheduled.db"));

  touch("pos_backup_garbage.db");
  // Writes over the single byte with 4096 letters, which lack the header of a SQLite file.
  std::ofstream(folder_ / "pos_backup_garbage.db") << std::string(4096, 'z');
  auto checked = verify_backup_integrity(folder_ / "pos_backup_garbage.db");
  ASSERT_FALSE(checked.ok());
  EXPECT_TRUE(checked.error().starts_with("Integrity check failed: ")) << checked.error();
}

// A till that writes between the copy's steps must not send the copy back to
// its first page: with a write every millisecond such a copy never ends. The
// writer gives up after a long bound, so a broken copy fails here, not hangs.
TEST_F(BackupsTest, CopyFinishesWhileAnotherConnectionKeepsWriting) {
  exec("CREATE TABLE till_writes (n INTEGER)");
  std::atomic<bool> copied{false};
  std::atomic<bool> gave_up{false};
  std::thread till([&] {
    // The writer needs a connection of its own: SQLite restarts a running backup when another
    // connection changes the source, but not for writes made through the source connection itself.
    auto conn = db::Connection::open(test_db_->path());
    ASSERT_TRUE(conn.ok());
    (void)conn->set_busy_timeout(5000);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int n = 0; !copied; ++n) {
      // Ends the writes after 60 seconds, which lets a copy that keeps starting over finish at
      // last and be reported through `gave_up`.
      if (std::chrono::steady_clock::now() > bound) {
        gave_up = true;
        return;
      }
      (void)conn->execute("INSERT INTO till_writes (n) VALUES (?1)", std::int64_t{n});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto made = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  // The flag is set and the thread joined before the result is asserted, because an early return
  // with the thread still joinable would end the program.
  copied = true;
  till.join();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_FALSE(gave_up) << "the copy only finished once the writes stopped";
  // Shows that writes really reached the table, without which the test would prove nothing.
  EXPECT_GT(count("SELECT COUNT(*) FROM till_writes"), 0);
}

}  // namespace
}  // namespace tavolyn::backups
