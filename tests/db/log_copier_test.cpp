// The log's copier of a Database: commits never copy the log into the file
// themselves while the copier keeps up, the log stays bounded when it does
// not, a replaced file is followed, the copier ends before the Database
// it serves, and one file has one copier however many Databases are on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "db/database.hpp"
#include "db/init.hpp"
#include "db/replace.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::db {
namespace {

namespace fs = std::filesystem;

constexpr LogCopyLimits kCopierOnly{4, 1 << 30};
constexpr LogCopyLimits kSmallBound{4, 64};

Status insert(Database& db, int v) {
  return db.run([&](LockedConnection& locked) -> Status {
    TRY(locked->execute("INSERT INTO n VALUES (?1)", v));
    return {};
  });
}

// `count` rows of about 2 KB each in one commit: some 100 pages of log.
Status insert_many(Database& db, int count) {
  return db.run([&](LockedConnection& locked) -> Status {
    TRY(locked->execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?1) "
                        "INSERT INTO n SELECT randomblob(2000) FROM k",
                        count));
    return {};
  });
}

std::int64_t rows_of(const fs::path& file) {
  auto conn = Connection::open(file, OpenMode::ReadOnly);
  if (!conn) return -1;
  return conn->query_one<std::int64_t>("SELECT COUNT(*) FROM n").value_or(-1);
}

// Whether some descriptor of this process still points at `file` after it
// was unlinked (a connection that kept a replaced file open).
bool holds_a_removed(const fs::path& file) {
  const std::string removed = fs::absolute(file).string() + " (deleted)";
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string() == removed) return true;
  }
  return false;
}

class LogCopier : public ::testing::Test {
 protected:
  void open(LogCopyLimits limits) {
    auto conn = open_connection(path());
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER)").ok());
    db_ = std::make_unique<Database>(path(), std::move(*conn), limits);
    ASSERT_TRUE(db_->copies_log());
  }

  // Commits one row at a time until the log starts afresh (its frames fall
  // after a commit); false when it never did.
  bool commit_until_the_log_restarts() {
    int last = 0, v = 0;
    return testing::eventually([&] {
      if (!insert(*db_, ++v)) return false;
      const int frames = db_->log_frames();
      const bool fell = frames < last;
      last = frames;
      return fell;
    });
  }

  fs::path path() const { return dir_ / "pos.db"; }

  testing::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(LogCopier, CopiesTheLogBesideTheCommitsAndNoCommitCopies) {
  open(kCopierOnly);
  // The shared connection's commits no longer copy by SQLite's rule.
  {
    auto locked = db_->lock();
    ASSERT_TRUE(locked.ok());
    EXPECT_EQ((*locked)->query_one<std::int64_t>("PRAGMA wal_autocheckpoint").value_or(-1), 0);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto copies = db_->log_copies().by_copier;
    ASSERT_TRUE(commit_until_the_log_restarts());
    EXPECT_GT(db_->log_copies().by_copier, copies);
  }
  EXPECT_EQ(db_->log_copies().by_commits, 0u);
}

// The copier held back (it cannot keep up): past the bound the commits copy
// themselves, and the log never holds much more than the bound.
TEST_F(LogCopier, PastTheBoundACommitCopiesWhenTheCopierCannot) {
  open(kSmallBound);
  int most = 0;
  {
    const Database::LogCopyHold held(*db_);
    for (int v = 0; v < 400; ++v) {
      ASSERT_TRUE(insert(*db_, v).ok());
      most = std::max(most, db_->log_frames());
    }
    EXPECT_EQ(db_->log_copies().by_copier, 0u);
  }
  EXPECT_GT(db_->log_copies().by_commits, 0u);
  EXPECT_LE(most, kSmallBound.commit_frames + 4);
}

// A reader on old pages keeps every copy short of them: the commits go on
// past the bound without waiting for it, and once it ends the log is
// copied and starts afresh.
TEST_F(LogCopier, AReaderOnOldPagesHoldsTheLogOnlyUntilItEnds) {
  open(kSmallBound);
  ASSERT_TRUE(insert(*db_, 0).ok());
  auto reader = Connection::open(path(), OpenMode::ReadOnly);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->execute("BEGIN").ok());
  ASSERT_EQ(reader->query_one<std::int64_t>("SELECT COUNT(*) FROM n").value_or(-1), 1);
  for (int v = 1; v < 200; ++v) ASSERT_TRUE(insert(*db_, v).ok());
  EXPECT_GT(db_->log_frames(), kSmallBound.commit_frames);
  EXPECT_EQ(reader->query_one<std::int64_t>("SELECT COUNT(*) FROM n").value_or(-1), 1);
  ASSERT_TRUE(reader->execute("COMMIT").ok());

  EXPECT_TRUE(commit_until_the_log_restarts());
}

// One long stretch of log (a burst the copier trailed) leaves the log's
// file that long only until the log starts afresh: the first commit after
// cuts it back to twice `copier_frames`, and the rows are all in the file.
TEST_F(LogCopier, ALongStretchOfLogIsCutBackOnceTheLogStartsAfresh) {
  open(kCopierOnly);
  const fs::path log = path().string() + "-wal";
  const std::uintmax_t kept = 32 + 2 * kCopierOnly.copier_frames * (4096 + 24);
  ASSERT_TRUE(insert_many(*db_, 400).ok());
  ASSERT_GT(fs::file_size(log), 4 * kept);
  ASSERT_TRUE(commit_until_the_log_restarts());
  EXPECT_LE(fs::file_size(log), kept);
  EXPECT_GE(rows_of(path()), 401);
}

// A caller's own checkpoint (the restore's TRUNCATE) is never refused as
// busy beside the copier while it holds it off: each round a large commit
// wakes the copier, and the checkpoint runs while it may still be copying.
TEST_F(LogCopier, AHoldLetsACheckpointOfTheCallersOwnThrough) {
  open({1, 1 << 30});
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(insert_many(*db_, 2000).ok());
    auto locked = db_->lock();
    ASSERT_TRUE(locked.ok());
    const Database::LogCopyHold held(*db_);
    auto busy = (*locked)->query_one<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(busy.ok()) << busy.error().text();
    EXPECT_EQ(*busy, 0) << round;
  }
}

// A restore while the copier copies: the copier lets go of the old file and
// copies the new one's log from then on.
TEST_F(LogCopier, FollowsAReplacedFile) {
  open(kCopierOnly);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int v = 0; !done.load(); ++v) (void)insert(*db_, v);
  });
  ASSERT_TRUE(testing::eventually([&] { return db_->log_copies().by_copier > 0; }));
  for (int i = 0; i < 3; ++i) {
    const fs::path incoming_dir = dir_ / ("incoming" + std::to_string(i));
    fs::create_directory(incoming_dir);
    fs::path incoming = testing::make_fresh_database_file(incoming_dir);
    {
      auto conn = open_connection(incoming);
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER)").ok());
    }
    ASSERT_TRUE(replace_database_file(*db_, incoming, std::nullopt).ok());
  }
  done = true;
  writer.join();
  EXPECT_FALSE(holds_a_removed(path()));
  EXPECT_FALSE(holds_a_removed(path().string() + "-wal"));
  ASSERT_TRUE(db_->copies_log());
  const auto copies = db_->log_copies().by_copier;
  ASSERT_TRUE(commit_until_the_log_restarts());
  EXPECT_GT(db_->log_copies().by_copier, copies);
  EXPECT_EQ(db_->log_copies().by_commits, 0u);
}

// Destroyed while a copy may be under way: the copier ends first, and the
// last connection to close copies the rest, so the file alone is whole.
TEST_F(LogCopier, ADatabaseGoneMidCopyLeavesTheFileWhole) {
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      open({1, 1 << 30});
    } else {
      auto conn = open_connection(path());
      ASSERT_TRUE(conn.ok());
      db_ = std::make_unique<Database>(path(), std::move(*conn), LogCopyLimits{1, 1 << 30});
    }
    ASSERT_TRUE(insert_many(*db_, 1000).ok());
    ASSERT_TRUE(insert(*db_, 0).ok());
    db_.reset();
    EXPECT_FALSE(fs::exists(path().string() + "-wal"));
    EXPECT_EQ(rows_of(path()), 1001 * round);
  }
}

// A second Database on the file (the full sync's beside the commands')
// shares the first one's copier: its commits wake it, a hold on either
// keeps every copy out, so the holder's own checkpoint is never refused as
// busy beside a copy of the other's; and the copier goes on for the first
// once the second is gone.
TEST_F(LogCopier, TwoDatabasesOnOneFileShareOneCopier) {
  open({1, 1 << 30});
  auto conn = open_connection(path());
  ASSERT_TRUE(conn.ok());
  auto second = std::make_unique<Database>(path(), std::move(*conn), LogCopyLimits{1, 1 << 30});
  ASSERT_TRUE(second->copies_log());

  const auto copies = db_->log_copies().by_copier;
  ASSERT_TRUE(insert_many(*second, 200).ok());
  EXPECT_TRUE(testing::eventually([&] { return db_->log_copies().by_copier > copies; }));

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Database& writer = round % 2 == 0 ? *second : *db_;
    Database& holder = round % 2 == 0 ? *db_ : *second;
    ASSERT_TRUE(insert_many(writer, 2000).ok());
    auto locked = holder.lock();
    ASSERT_TRUE(locked.ok());
    const Database::LogCopyHold held(holder);
    auto busy = (*locked)->query_one<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(busy.ok()) << busy.error().text();
    EXPECT_EQ(*busy, 0);
  }

  second.reset();
  ASSERT_TRUE(db_->copies_log());
  const auto left = db_->log_copies().by_copier;
  ASSERT_TRUE(commit_until_the_log_restarts());
  EXPECT_GT(db_->log_copies().by_copier, left);
  EXPECT_EQ(db_->log_copies().by_commits, 0u);
}

TEST(LogCopierAbsent, NoCopierWhereThereIsNoLogOfAFile) {
  testing::TempDir dir;
  const std::tuple<const char*, std::string> cases[] = {
      {"in memory", ":memory:"},
      {"a file not in WAL mode", (dir / "rollback.db").string()},
  };
  for (const auto& [label, file] : cases) {
    SCOPED_TRACE(label);
    auto conn = Connection::open(file);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER)").ok());
    Database db(file, std::move(*conn), {1, 2});
    EXPECT_FALSE(db.copies_log());
    for (int v = 0; v < 20; ++v) ASSERT_TRUE(insert(db, v).ok());
    db.copy_log();
    db.request_log_copy();
    EXPECT_EQ(db.log_frames(), 0);
    EXPECT_EQ(db.log_copies().by_copier + db.log_copies().by_commits, 0u);
  }
}

}  // namespace
}  // namespace tavolyn::db
