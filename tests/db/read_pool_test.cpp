// The read-only connections of a Database: reads run beside the shared
// connection's writes, see every committed write and no uncommitted one,
// cannot write, and fall back to the shared connection where the file gives
// no pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "db/init.hpp"
#include "db/replace.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A database file in WAL mode with one table of numbers, as init_database
// opens files (the schema is not needed here).
class ReadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = open_connection(path());
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1)").ok());
    db_ = std::make_unique<Database>(path(), std::move(*conn));
  }

  fs::path path() const { return dir_ / "pos.db"; }

  // What a read sees, and whether it ran on a read-only connection.
  struct Seen {
    std::int64_t rows = -1;
    bool read_only = false;
  };
  Result<Seen> read_rows() {
    return db_->read([](Connection& conn) -> Result<Seen> {
      auto rows = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM n"));
      return Seen{rows, sqlite3_db_readonly(conn.raw(), "main") == 1};
    });
  }

  Status insert(int v) {
    return db_->run([&](LockedConnection& locked) -> Status {
      TRY(locked->execute("INSERT INTO n VALUES (?1)", v));
      return {};
    });
  }

  testing::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(ReadPool, AReadSeesEveryWriteCommittedBeforeIt) {
  for (int i = 2; i <= 5; ++i) {
    ASSERT_TRUE(insert(i).ok());
    auto seen = read_rows();
    ASSERT_TRUE(seen.ok()) << seen.error();
    EXPECT_EQ(seen->rows, i);
    EXPECT_TRUE(seen->read_only);
  }
  // Through another connection to the file as well.
  auto other = open_connection(path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->execute("INSERT INTO n VALUES (6)").ok());
  EXPECT_EQ(read_rows()->rows, 6);
  // A lone caller keeps meeting the same connection.
  EXPECT_EQ(db_->open_reader_count(), 1u);
}

// A write in progress on the shared connection: the read neither waits for
// it nor sees what it has not committed, and sees it once committed.
TEST_F(ReadPool, AReadNeverSeesTheSharedConnectionsUncommittedWrites) {
  std::promise<void> written, release;
  auto released = release.get_future().share();
  auto writer = std::async(std::launch::async, [&] {
    return db_->run([&](LockedConnection& locked) -> Status {
      auto tx = TRY(locked->immediate_transaction());
      TRY(locked->execute("INSERT INTO n VALUES (2)"));
      written.set_value();
      released.wait();
      TRY(tx.commit());
      return {};
    });
  });
  written.get_future().wait();
  auto reader = std::async(std::launch::async, [&] { return read_rows(); });
  bool answered = reader.wait_for(tavolyn::testing::kPatience) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(answered) << "the read waited for the write";
  auto seen = reader.get();
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(seen->rows, 1);
  EXPECT_TRUE(seen->read_only);
  ASSERT_TRUE(writer.get().ok());
  EXPECT_EQ(read_rows()->rows, 2);
}

// All statements of one read see the same moment, whatever commits meanwhile.
TEST_F(ReadPool, OneReadSeesOneMoment) {
  auto counts = db_->read([&](Connection& conn) -> Result<std::pair<std::int64_t, std::int64_t>> {
    auto before = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM n"));
    Status inserted;
    std::thread([&] { inserted = insert(2); }).join();
    if (!inserted) return err(inserted.error());
    auto after = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM n"));
    return std::pair{before, after};
  });
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->first, 1);
  EXPECT_EQ(counts->second, 1);
  EXPECT_EQ(read_rows()->rows, 2);
}

TEST_F(ReadPool, AReadCannotWrite) {
  auto wrote = db_->read([](Connection& conn) -> Status {
    TRY(conn.execute("INSERT INTO n VALUES (2)"));
    return {};
  });
  ASSERT_FALSE(wrote.ok());
  EXPECT_EQ(wrote.error(), "attempt to write a readonly database");
  EXPECT_EQ(read_rows()->rows, 1);
  // The refusal spoils nothing: the pool and the shared connection go on.
  ASSERT_TRUE(insert(2).ok());
  EXPECT_EQ(read_rows()->rows, 2);
}

TEST_F(ReadPool, WorkInsideOtherWorkIsRefused) {
  auto read_in_run = db_->run([&](LockedConnection&) -> Status {
    auto inner = read_rows();
    if (!inner) return err(inner.error());
    return {};
  });
  EXPECT_EQ(read_in_run.error(), kNestedRunText);
  auto run_in_read = db_->read([&](Connection&) -> Status { return insert(2); });
  EXPECT_EQ(run_in_read.error(), kNestedRunText);
  auto read_in_read = db_->read([&](Connection&) -> Status {
    auto inner = read_rows();
    if (!inner) return err(inner.error());
    return {};
  });
  EXPECT_EQ(read_in_read.error(), kNestedRunText);
  EXPECT_EQ(read_rows()->rows, 1);
}

// Readers and a writer at once: each read sees a count that only grows, at
// most kReaders connections are ever open, and every call is answered.
TEST_F(ReadPool, ManyReadersBesideAWriter) {
  constexpr int kWrites = 200;
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      std::int64_t last = 0;
      for (int i = 0; i < 200; ++i) {
        auto seen = read_rows();
        if (!seen || !seen->read_only || seen->rows < last) wrong = true;
        if (seen) last = seen->rows;
      }
    });
  }
  for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(insert(i).ok());
  for (auto& t : readers) t.join();
  EXPECT_FALSE(wrong);
  EXPECT_LE(db_->open_reader_count(), Database::kReaders);
  EXPECT_EQ(read_rows()->rows, 1 + kWrites);
}

// A fault inside a read poisons the lock as a fault inside run() does.
TEST_F(ReadPool, AFaultInsideAReadPoisonsTheLock) {
  EXPECT_THROW((void)db_->read([](Connection&) -> Status { throw std::logic_error("fault inside a read"); }),
               std::logic_error);
  EXPECT_EQ(read_rows().error(), kPoisonedLockText);
  EXPECT_EQ(insert(2).error(), kPoisonedLockText);
}

// The file replaced: reads meet the new file from then on, never the old one.
TEST_F(ReadPool, ReadsFollowAReplacedFile) {
  ASSERT_EQ(read_rows()->rows, 1);
  fs::create_directory(dir_ / "incoming");
  fs::path incoming = testing::make_fresh_database_file(dir_ / "incoming");
  {
    auto conn = open_connection(incoming);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1), (2), (3)").ok());
  }
  ASSERT_TRUE(replace_database_file(*db_, incoming, std::nullopt).ok());
  auto seen = read_rows();
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(seen->rows, 3);
  EXPECT_TRUE(seen->read_only);
  ASSERT_TRUE(insert(4).ok());
  EXPECT_EQ(read_rows()->rows, 4);
}

// Without a file in WAL mode there is no pool: reads go to the shared
// connection, between the writes.
TEST(ReadPoolFallback, ADatabaseInMemoryReadsOnTheSharedConnection) {
  auto memory = Connection::open(":memory:");
  ASSERT_TRUE(memory.ok());
  ASSERT_TRUE(memory->execute_batch("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1)").ok());
  Database db(":memory:", std::move(*memory));
  std::set<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    auto rows = db.read([&](Connection& conn) -> Result<std::int64_t> {
      threads.insert(std::this_thread::get_id());
      return TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM n"));
    });
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(*rows, 1);
  }
  EXPECT_EQ(db.open_reader_count(), 0u);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(ReadPoolFallback, AFileNotInWalModeReadsOnTheSharedConnection) {
  testing::TempDir dir;
  auto conn = Connection::open(dir / "rollback.db");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1)").ok());
  Database db(dir / "rollback.db", std::move(*conn));
  auto rows = db.read([](Connection& c) -> Result<std::int64_t> {
    return TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM n"));
  });
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, 1);
  EXPECT_EQ(db.open_reader_count(), 0u);
}

}  // namespace
}  // namespace tavolyn::db
