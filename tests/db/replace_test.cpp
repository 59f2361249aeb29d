#include "db/replace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/log.hpp"
#include "db/init.hpp"
#include "db_test_util.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::db {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Which database a file holds: the value of its `probe` row, or the error.
std::string probe(const fs::path& p) {
  auto conn = Connection::open(p, OpenMode::ReadOnly);
  if (!conn) return "error: " + conn.error().text();
  auto v = conn->query_one<std::string>("SELECT v FROM probe");
  return v ? *v : "error: " + v.error().text();
}

std::string probe(Database& db) {
  auto locked = db.lock();
  if (!locked) return "error: " + locked.error();
  auto v = (*locked)->query_one<std::string>("SELECT v FROM probe");
  return v ? *v : "error: " + v.error().text();
}

using test::LogCapture;

// A live "pos.db" holding probe "old" (partly still in its write-ahead log)
// and a new file holding probe "new".
class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.reset();
    dir_ = std::make_unique<testing::TempDir>();
    testing::make_fresh_database_file(dir_->path());
    fs::create_directory(*dir_ / "incoming");
    fs::copy_file(*dir_ / "pos.db", incoming());
    auto with_probe = [](const fs::path& p, const char* value) {
      auto conn = open_connection(p);
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(conn->execute_batch("CREATE TABLE probe (v TEXT)").ok());
      ASSERT_TRUE(conn->execute("INSERT INTO probe (v) VALUES (?1)", value).ok());
    };
    with_probe(incoming(), "new");
    fs::copy_file(*dir_ / "pos.db", safety_backup());
    with_probe(safety_backup(), "old");
    open_live();
  }

  void open_live() {
    auto db = init_database(db_path());
    ASSERT_TRUE(db.ok()) << db.error().text();
    db_ = *db;
    auto locked = db_->lock();
    ASSERT_TRUE(locked.ok());
    if (!(*locked)->can_prepare("SELECT v FROM probe")) {
      ASSERT_TRUE((*locked)->execute_batch("CREATE TABLE probe (v TEXT); INSERT INTO probe VALUES ('old')").ok());
    }
  }

  // What the next start does: repair, then the normal opening.
  void restart() {
    db_.reset();
    recover_interrupted_replacement(db_path());
    open_live();
  }

  fs::path db_path() const { return *dir_ / "pos.db"; }
  fs::path marker() const { return *dir_ / "pos.db.restoring"; }
  fs::path incoming() const { return *dir_ / "incoming" / "pos.db.restore_tmp"; }
  fs::path safety_backup() const { return *dir_ / "safety.db"; }

  std::unique_ptr<testing::TempDir> dir_;
  std::shared_ptr<Database> db_;
};

TEST_F(Replacement, SwapsTheFileAndTheSharedConnection) {
  LogCapture log;
  ASSERT_TRUE(replace_database_file(*db_, incoming(), safety_backup()).ok());
  EXPECT_EQ(probe(*db_), "new");
  EXPECT_FALSE(fs::exists(incoming()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(log.has("Database file replaced successfully from " + incoming().string()));
  // The new connection writes to the new file.
  {
    auto locked = db_->lock();
    ASSERT_TRUE(locked.ok());
    ASSERT_TRUE((*locked)->execute("UPDATE probe SET v = 'newer'").ok());
  }
  restart();
  EXPECT_EQ(probe(*db_), "newer");
}

// What the caller needs of the new file holds before anything else meets
// it: the preparation runs first, then what every writer of the file carries
// is set up on the new file, never on the empty placeholder between the two.
TEST_F(Replacement, TheNewFileIsPreparedBeforeAnyWorkMeetsIt) {
  LogCapture log;
  std::vector<std::string> seen;
  ASSERT_TRUE(db_->set_connection_setup([&](Connection& c) -> Status {
                   auto v = c.query_one<std::string>("SELECT v FROM probe");
                   if (!v) return err(v.error().text());
                   seen.push_back("set up on " + *v);
                   return {};
                 })
                  .ok());
  seen.clear();
  const auto generation = db_->file_generation();
  auto prepare = [&](Connection& c) -> Status {
    seen.push_back("prepared");
    auto w = c.execute("UPDATE probe SET v = 'prepared'");
    if (!w) return err(w.error().text());
    return {};
  };
  ASSERT_TRUE(replace_database_file(*db_, incoming(), safety_backup(), prepare).ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"prepared", "set up on prepared"}));
  EXPECT_EQ(probe(*db_), "prepared");
  // Once for the swap: the placeholder between the two files is no file.
  EXPECT_EQ(db_->file_generation(), generation + 1);
  EXPECT_FALSE(log.has("Failed to set up the replaced database connection")) << log.text();
}

// The web server, the platforms' processor and the background tasks each
// write through a Database of their own on the file: those move with the
// swap. While two of them write without pause, each of their writes lands
// on the old file until the swap begins and on the new one after it (none
// answered and lost with the old file), and the new file holds, after a
// restart too, every write either of them was answered for on it.
TEST_F(Replacement, EveryDatabaseOnTheFileMovesWithTheSwapAndNoAnsweredWriteIsLost) {
  for (const fs::path& file : {db_path(), incoming()}) {
    auto conn = open_connection(file);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE writes (writer INTEGER, n INTEGER, seen TEXT)").ok());
  }
  constexpr int kWriters = 2;
  std::vector<std::shared_ptr<Database>> own;
  for (int i = 0; i < kWriters; ++i) {
    auto opened = init_database(db_path());
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    own.push_back(*opened);
  }
  struct Answered {
    std::mutex mutex;
    std::vector<std::string> seen;  // guarded by mutex: the file each write was answered on, in order
  };
  std::vector<Answered> answered(kWriters);
  std::atomic<bool> stop{false};
  auto seen_new = [&](int w) {
    std::lock_guard lock(answered[w].mutex);
    return std::count(answered[w].seen.begin(), answered[w].seen.end(), "new");
  };
  auto written = [&](int w) {
    std::lock_guard lock(answered[w].mutex);
    return answered[w].seen.size();
  };
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int n = 0; !stop.load(); ++n) {
        auto seen = own[w]->run([&](LockedConnection& c) -> Result<std::string> {
          auto v = c->query_one<std::string>("SELECT v FROM probe");
          if (!v) return err(v.error().text());
          auto put = c->execute("INSERT INTO writes (writer, n, seen) VALUES (?1, ?2, ?3)", w, n, *v);
          if (!put) return err(put.error().text());
          return *v;
        });
        if (!seen) continue;  // not answered: nothing to hold the file to
        std::lock_guard lock(answered[w].mutex);
        answered[w].seen.push_back(*seen);
      }
    });
  }
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_TRUE(testing::eventually([&] { return written(w) >= 3; }));
  }
  auto replaced = replace_database_file(*db_, incoming(), safety_backup());
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_TRUE(testing::eventually([&] { return seen_new(w) >= 3; })) << "writer " << w << " stays on the old file";
  }
  stop = true;
  for (auto& t : writers) t.join();
  ASSERT_TRUE(replaced.ok()) << replaced.error();

  auto rows_on_file = [&](int w) {
    auto locked = db_->lock();
    EXPECT_TRUE(locked.ok());
    return (*locked)->query_one<std::int64_t>("SELECT COUNT(*) FROM writes WHERE writer = ?1 AND seen = 'new'", w)
        .value_or(-1);
  };
  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const auto& seen = answered[w].seen;
    // Old, then new, once: never back on the old file.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const std::string& a, const std::string& b) {
      return a == "old" && b == "new";
    }));
    EXPECT_EQ(rows_on_file(w), seen_new(w));
    EXPECT_EQ(probe(*own[w]), "new");
  }
  {
    auto locked = db_->lock();
    ASSERT_TRUE(locked.ok());
    EXPECT_EQ((*locked)->query_one<std::int64_t>("SELECT COUNT(*) FROM writes WHERE seen = 'old'").value_or(-1), 0);
  }
  own.clear();
  restart();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(rows_on_file(w), seen_new(w)) << "writer " << w;
}

// A preparation that fails leaves the new file in place all the same, done
// with the marker, and its error is the replacement's, word for word.
TEST_F(Replacement, AFailedPreparationLeavesTheNewFileInPlaceAndSaysWhy) {
  auto r = replace_database_file(*db_, incoming(), safety_backup(),
                                 [](Connection&) -> Status { return err("Failed to migrate restored database: x"); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to migrate restored database: x");
  EXPECT_EQ(probe(*db_), "new");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(incoming()));
}

// A new file whose data break a rule of this layout (a unique index it
// lacks) is refused while the live file is still in place: nothing is
// replaced, the shared connection stays on the live file, and the next
// start opens it as before.
TEST_F(Replacement, ANewFileTheLayoutCannotTakeReplacesNothing) {
  {
    auto conn = open_connection(incoming());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(
                        "PRAGMA foreign_keys = OFF; DROP INDEX idx_reservations_no_double_booking; INSERT INTO "
                        "reservations (id, table_id, customer_name, customer_phone, party_size, reservation_date, "
                        "reservation_time) VALUES ('r1', 't-5', 'Asha', '1', 2, '2026-03-14', '20:00'), ('r2', "
                        "'t-5', 'Ravi', '2', 4, '2026-03-14', '20:00')")
                    .ok());
  }
  auto r = replace_database_file(*db_, incoming(), safety_backup());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().substr(0, 59), "Failed to run migrations on replaced DB: UNIQUE constraint ");
  EXPECT_EQ(probe(*db_), "old");
  EXPECT_FALSE(fs::exists(marker()));
  restart();
  EXPECT_EQ(probe(*db_), "old");
}

TEST_F(Replacement, MarkerNamesTheFilesInCompactJson) {
  ASSERT_EQ(replace_database_file_until(*db_, incoming(), std::nullopt, 2).error(), "stopped after step 2");
  auto text = read_bytes(marker());
  std::string prefix = "{\"original_db_path\":\"" + db_path().string() +
                       "\",\"safety_backup_path\":null,\"source_path\":\"" + incoming().string() + "\",\"timestamp\":\"";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  std::string stamp = text.substr(prefix.size());
  // 2025-06-15T21:04:05.123456+05:30 and the closing quote and brace.
  ASSERT_GE(stamp.size(), 27u) << stamp;
  EXPECT_EQ(stamp[10], 'T') << stamp;
  EXPECT_TRUE(stamp.ends_with("\"}")) << stamp;
  char sign = stamp[stamp.size() - 8];
  EXPECT_TRUE(sign == '+' || sign == '-') << stamp;
  EXPECT_EQ(stamp[stamp.size() - 5], ':') << stamp;
}

// Paths are written as escaped JSON text, with U+FFFD for bytes that are not UTF-8.
TEST_F(Replacement, MarkerPathsAreEscapedAndMadeUtf8) {
  fs::path odd = *dir_ / "in \"coming\"\\\xff.db";
  ASSERT_EQ(replace_database_file_until(*db_, odd, std::nullopt, 2).error(), "stopped after step 2");
  auto text = read_bytes(marker());
  std::string expected = "\"source_path\":\"" + (*dir_ / "in \\\"coming\\\"\\\\\xef\xbf\xbd.db").string() + "\"";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// A crash after any step leaves, after the next start, a valid "pos.db"
// with either the old or the new data, and no marker.
TEST_F(Replacement, InterruptedAfterEveryStep) {
  for (int step = 1; step <= 14; ++step) {
    SCOPED_TRACE("stopped after step " + std::to_string(step));
    SetUp();  // a new folder for each case
    auto r = replace_database_file_until(*db_, incoming(), safety_backup(), step);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "stopped after step " + std::to_string(step));
    EXPECT_EQ(fs::exists(marker()), step >= 2 && step < 14);
    restart();
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(check_database_file(db_path()).ok());
    EXPECT_EQ(probe(*db_), step >= 7 ? "new" : "old");
  }
}

// A corrupt new file replaces nothing; one damaged once it is in place
// (the program stopped after the rename, the disk lost the file) is undone
// from the safety backup at the next start.
TEST_F(Replacement, CorruptNewFileReplacesNothingAndOneDamagedInPlaceIsUndoneFromTheSafetyBackup) {
  const std::string sound = read_bytes(incoming());
  write_bytes(incoming(), std::string(8192, 'x'));
  auto r = replace_database_file(*db_, incoming(), safety_backup());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to run migrations on replaced DB: file is not a database");
  EXPECT_EQ(probe(*db_), "old");
  EXPECT_FALSE(fs::exists(marker()));

  write_bytes(incoming(), sound);
  ASSERT_EQ(replace_database_file_until(*db_, incoming(), safety_backup(), 7).error(), "stopped after step 7");
  // Until the restart the shared connection is the empty placeholder.
  EXPECT_EQ(probe(*db_), "error: no such table: probe");
  EXPECT_TRUE(fs::exists(marker()));
  write_bytes(db_path(), std::string(8192, 'x'));
  LogCapture log;
  restart();
  EXPECT_TRUE(log.has("pos.db is missing or corrupted after interrupted replacement"));
  EXPECT_TRUE(log.has("Recovering from safety backup: " + safety_backup().string()));
  EXPECT_EQ(probe(*db_), "old");
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(Replacement, PoisonedLockStopsBeforeAnything) {
  try {
    auto locked = db_->lock();
    throw std::runtime_error("a task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto r = replace_database_file(*db_, incoming(), safety_backup());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "DB lock error: poisoned lock: another task failed inside");
  EXPECT_TRUE(fs::exists(incoming()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(probe(db_path()), "old");
}

TEST_F(Replacement, CopiesWhenTheNewFileIsOnAnotherFileSystem) {
  struct stat shm {}, here {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_->path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system to move from";
  }
  std::string pattern = "/dev/shm/tavolyn-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::path other = fs::path(pattern) / "pos.db.restore_tmp";
  fs::copy_file(incoming(), other);
  LogCapture log;
  auto r = replace_database_file(*db_, other, std::nullopt);
  bool gone = !fs::exists(other);
  fs::remove_all(pattern);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(log.has("Atomic rename failed ("));
  EXPECT_TRUE(log.has("), falling back to copy+delete"));
  EXPECT_TRUE(gone);
  EXPECT_EQ(probe(*db_), "new");
  EXPECT_FALSE(fs::exists(*dir_ / "pos.db.copying"));
}

class Recovery : public Replacement {
 protected:
  void SetUp() override {
    Replacement::SetUp();
    db_.reset();
  }
  void write_marker(const std::string& json) { write_bytes(marker(), json); }
  std::string marker_for(const std::string& source, const std::string& backup) {
    return "{\"original_db_path\":\"" + db_path().string() + "\",\"safety_backup_path\":" + backup +
           ",\"source_path\":" + source + ",\"timestamp\":\"2025-06-15T21:04:05+05:30\"}";
  }
  static std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }
};

TEST_F(Recovery, ValidDatabaseIsKeptEvenWhenTheSourceStillExists) {
  write_marker(marker_for(quoted(incoming()), "null"));
  LogCapture log;
  recover_interrupted_replacement(db_path());
  EXPECT_TRUE(log.has("Detected interrupted DB replacement — attempting recovery"));
  EXPECT_TRUE(log.has("pos.db is valid — interrupted replacement did not cause damage"));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(probe(db_path()), "old");
  EXPECT_TRUE(fs::exists(incoming()));
}

TEST_F(Recovery, MissingDatabaseIsRestoredFromTheSourceWhichStays) {
  fs::remove(db_path());
  write_marker(marker_for(quoted(incoming()), quoted(safety_backup())));
  LogCapture log;
  recover_interrupted_replacement(db_path());
  EXPECT_TRUE(log.has("Recovering from source: " + incoming().string()));
  EXPECT_EQ(probe(db_path()), "new");
  EXPECT_TRUE(fs::exists(incoming()));
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(Recovery, HalfCopiedDatabaseFailsItsCheckAndIsRestored) {
  auto whole = read_bytes(db_path());
  write_bytes(db_path(), whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(check_database_file(db_path()).ok());
  write_marker(marker_for(quoted(incoming()), "null"));
  recover_interrupted_replacement(db_path());
  EXPECT_EQ(probe(db_path()), "new");
  EXPECT_TRUE(check_database_file(db_path()).ok());
}

// A write-ahead log left by the damaged file must not be replayed onto the
// restored one.
TEST_F(Recovery, StaleWriteAheadLogIsDroppedWithTheDamagedFile) {
  {
    auto conn = open_connection(db_path());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("PRAGMA wal_autocheckpoint = 0; CREATE TABLE filler (x); "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                    "INSERT INTO filler SELECT randomblob(100) FROM n; UPDATE probe SET v = 'stale'").ok());
    fs::copy_file(*dir_ / "pos.db-wal", *dir_ / "stale-wal");
  }
  write_bytes(db_path(), std::string(4096, '\0'));
  fs::copy_file(*dir_ / "stale-wal", *dir_ / "pos.db-wal", fs::copy_options::overwrite_existing);
  write_marker(marker_for(quoted(incoming()), "null"));
  recover_interrupted_replacement(db_path());
  EXPECT_EQ(probe(db_path()), "new");
  EXPECT_TRUE(check_database_file(db_path()).ok());
}

struct BadCase {
  const char* name;
  bool damage_db;
  std::string marker;  // "$SRC", "$BAD", "$MISSING" and "$BACKUP" stand for paths
  const char* expected_probe;
  std::vector<std::string> expected_log;
};

TEST_F(Recovery, BadInputLeavesTheLiveDatabaseUntouched) {
  const BadCase cases[] = {
      {"not JSON", true, "{not json", nullptr, {}},
      {"binary marker", true, "\xff\xfe{}", nullptr, {}},
      {"missing source, no backup", true, "{\"source_path\":\"$MISSING\",\"safety_backup_path\":null}", nullptr,
       {"pos.db is missing or corrupted after interrupted replacement",
        "CRITICAL: Could not recover database — will start with blank DB"}},
      {"paths that are not text", true, "{\"source_path\":7,\"safety_backup_path\":[\"$BACKUP\"]}", nullptr,
       {"CRITICAL: Could not recover database — will start with blank DB"}},
      {"corrupt source and backup", true, "{\"source_path\":\"$BAD\",\"safety_backup_path\":\"$BAD\"}", nullptr,
       {"Not recovering from source " , "Not recovering from safety backup ",
        "CRITICAL: Could not recover database — will start with blank DB"}},
      {"corrupt source, good backup", true, "{\"source_path\":\"$BAD\",\"safety_backup_path\":\"$BACKUP\"}", "old",
       {"Recovering from safety backup: "}},
      {"valid database, corrupt source", false, "{\"source_path\":\"$BAD\",\"safety_backup_path\":null}", "old",
       {"pos.db is valid — interrupted replacement did not cause damage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a new folder for each case
    fs::path bad = *dir_ / "corrupt.db";
    write_bytes(bad, "SQLite format 3" + std::string(5000, '\x01'));
    std::string marker_text = c.marker;
    auto put = [&](const std::string& name, const fs::path& p) {
      for (auto at = marker_text.find(name); at != std::string::npos; at = marker_text.find(name)) {
        marker_text.replace(at, name.size(), p.string());
      }
    };
    put("$MISSING", *dir_ / "gone.db");
    put("$BAD", bad);
    put("$BACKUP", safety_backup());
    put("$SRC", incoming());
    std::string damaged = "not a database" + std::string(4000, '\x02');
    if (c.damage_db) write_bytes(db_path(), damaged);
    std::string before = read_bytes(db_path());
    write_marker(marker_text);

    LogCapture log;
    recover_interrupted_replacement(db_path());
    EXPECT_FALSE(fs::exists(marker()));
    for (const auto& line : c.expected_log) EXPECT_TRUE(log.has(line)) << "missing log: " << line << "\n" << log.text();
    if (c.expected_probe != nullptr) {
      EXPECT_EQ(probe(db_path()), c.expected_probe);
    } else {
      EXPECT_EQ(read_bytes(db_path()), before);
      auto opened = init_database(db_path());
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().text(), "file is not a database");
    }
  }
}

TEST_F(Recovery, NoMarkerNoAction) {
  std::string before = read_bytes(db_path());
  LogCapture log;
  recover_interrupted_replacement(db_path());
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(read_bytes(db_path()), before);
}

}  // namespace
}  // namespace tavolyn::db
