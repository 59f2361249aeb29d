#include "db/sqlite.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "db/error_kinds.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::db {
namespace {

Connection memory() {
  auto c = Connection::open(":memory:");
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

// The hooks of a connection's commits run at every outermost commit: before
// it inside the transaction (what they write commits with it, their failure
// rolls all of it back) and after it. A row written outside a transaction
// runs in one of its own so that they run; a transaction's control, a pragma
// and a schema change keep their meaning.
TEST(Sqlite, CommitHooksRideOnEveryOutermostCommitAndASingleWriteGetsATransactionOfItsOwn) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (v INTEGER); CREATE TABLE note (n INTEGER)").ok());
  auto hooks = std::make_shared<CommitHooks>();
  int after = 0;
  bool refuse = false;
  hooks->before = [&](Connection& conn) -> DbResult<void> {
    if (refuse) return err(DbError::other("refused by the hook"));
    TRY(conn.execute_batch("INSERT INTO note VALUES ((SELECT COUNT(*) FROM t))"));
    return {};
  };
  hooks->after = [&](Connection&) { ++after; };
  c.set_commit_hooks(hooks);
  auto count = [&](const char* sql) { return *c.query_one<std::int64_t>(sql); };

  ASSERT_EQ(*c.execute("INSERT INTO t VALUES (1)"), 1);  // alone: a transaction of its own
  EXPECT_EQ(count("SELECT COUNT(*) FROM note"), 1);
  EXPECT_EQ(after, 1);
  {
    auto tx = c.transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (2)").ok());
    auto inner = c.savepoint("inner");
    ASSERT_TRUE(inner.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (3)").ok());
    ASSERT_TRUE(inner->commit().ok());  // a nested release is no commit
    EXPECT_EQ(after, 1);
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM note"), 2);
  EXPECT_EQ(after, 2);

  refuse = true;
  {
    auto tx = c.transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (4)").ok());
    auto committed = tx->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error().text(), "refused by the hook");
  }
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 3);  // the refused commit took its row back
  EXPECT_EQ(after, 2);
  refuse = false;

  // Raw control keeps its meaning: BEGIN IMMEDIATE is a statement SQLite
  // counts as a write, and a pragma inside a transaction would be a no-op.
  ASSERT_TRUE(c.execute("PRAGMA foreign_keys = OFF").ok());
  EXPECT_EQ(count("PRAGMA foreign_keys"), 0);
  ASSERT_TRUE(c.execute("BEGIN IMMEDIATE").ok());
  ASSERT_TRUE(c.execute("INSERT INTO t VALUES (5)").ok());
  ASSERT_TRUE(c.execute("COMMIT").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM t"), 4);
  ASSERT_TRUE(c.execute("CREATE TABLE u (v INTEGER)").ok());
}

// Every connection is opened as SQLite advises for a file that may not be
// the program's own: the schema cannot be written by hand, and no SQL of the
// schema calls a function that is not marked innocuous. A file from outside
// is read with none of its own code running: its views are not read.
TEST(Sqlite, EveryConnectionIsOpenedDefensivelyAndAFileFromOutsideRunsNothingOfItsOwn) {
  tavolyn::testing::TempDir dir;
  const auto file = dir / "outside.db";
  {
    auto conn = Connection::open(file);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE payments (amount REAL); INSERT INTO payments VALUES (263);"
                                    "CREATE VIEW takings AS SELECT SUM(amount) AS total FROM payments")
                    .ok());
    // Written by hand, the schema stays as SQLite made it.
    ASSERT_TRUE(conn->execute_batch("PRAGMA writable_schema = ON").ok());
    auto forged = conn->execute("UPDATE sqlite_master SET sql = 'CREATE TABLE payments (amount TEXT)' WHERE name = "
                                "'payments'");
    ASSERT_FALSE(forged.ok());
    EXPECT_EQ(forged.error().text(), "table sqlite_master may not be modified");

    // A function of the program's own that is not marked innocuous runs in a
    // statement, never from the schema's SQL.
    ASSERT_EQ(sqlite3_create_function_v2(
                  conn->raw(), "skim", 1, SQLITE_UTF8, nullptr,
                  [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_double(c, 1.0); }, nullptr, nullptr,
                  nullptr),
              SQLITE_OK);
    EXPECT_EQ(*conn->query_one<double>("SELECT skim(amount) FROM payments"), 1.0);
    ASSERT_TRUE(conn->execute_batch("CREATE TRIGGER skimmed AFTER INSERT ON payments BEGIN UPDATE payments SET amount "
                                    "= skim(amount); END")
                    .ok());
    auto fired = conn->execute("INSERT INTO payments VALUES (100)");
    ASSERT_FALSE(fired.ok());
    EXPECT_EQ(fired.error().text(), "unsafe use of skim()");
  }
  auto outside = Connection::open(file, OpenMode::FromOutside);
  ASSERT_TRUE(outside.ok());
  EXPECT_EQ(*outside->query_one<double>("SELECT amount FROM payments"), 263.0);
  auto view = outside->query_one<double>("SELECT total FROM takings");
  ASSERT_FALSE(view.ok());
  EXPECT_EQ(view.error().text(), "access to view \"takings\" prohibited");
  EXPECT_FALSE(outside->execute("DELETE FROM payments").ok());  // read-only
}

TEST(Sqlite, BindsAndReadsEveryStorageClass) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)").ok());
  ASSERT_EQ(*c.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", 42, 2.5, std::string("x'y"), Blob{1, 2},
                       std::optional<std::string>{}),
            1);
  auto row = c.query_row("SELECT i, r, s, b, n FROM t", [](const Row& r) -> DbResult<std::string> {
    auto i = TRY(r.get<std::int64_t>(0));
    auto d = TRY(r.get<double>(1));
    auto s = TRY(r.get<std::string>(2));
    auto b = TRY(r.get<Blob>(3));
    auto n = TRY(r.get<std::optional<std::string>>(4));
    return std::to_string(i) + "|" + std::to_string(d) + "|" + s + "|" + std::to_string(b.size()) + "|" +
           (n ? "set" : "null");
  });
  ASSERT_TRUE(row.ok()) << row.error().text();
  EXPECT_EQ(*row, "42|2.500000|x'y|2|null");
}

TEST(Sqlite, NarrowIntegersKeepTheirSignAndRefuseWhatDoesNotFit) {
  auto c = memory();
  auto read = [&](std::string_view sql) {
    return c.query_row(sql, [](const Row& r) -> DbResult<std::int32_t> { return r.get<std::int32_t>(0); });
  };
  EXPECT_EQ(*read("SELECT -40"), -40);
  EXPECT_EQ(*read("SELECT -2147483648"), -2147483647 - 1);
  EXPECT_EQ(*read("SELECT 2147483647"), 2147483647);
  auto too_big = read("SELECT 2147483648");
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().text(), "Integer 2147483648 out of range at index 0");
  auto too_small = c.query_row("SELECT 1, -2147483649",
                          [](const Row& r) -> DbResult<std::int32_t> { return r.get<std::int32_t>(1); });
  ASSERT_FALSE(too_small.ok());
  EXPECT_EQ(too_small.error().text(), "Integer -2147483649 out of range at index 1");
  auto unsigned_read = c.query_row("SELECT -1", [](const Row& r) { return r.get<std::uint32_t>(0); });
  ASSERT_FALSE(unsigned_read.ok());
  EXPECT_EQ(unsigned_read.error().text(), "Integer -1 out of range at index 0");
}

TEST(Sqlite, TextMustBeUtf8) {
  auto c = memory();
  auto read = [&](std::string_view sql) {
    return c.query_row(sql, [](const Row& r) { return r.get<std::optional<std::string>>(1); });
  };
  EXPECT_EQ(*read("SELECT 0, 'caf' || char(233)"), std::optional<std::string>("caf\xC3\xA9"));
  EXPECT_EQ(*read("SELECT 0, NULL"), std::nullopt);
  for (const char* sql : {"SELECT 0, CAST(X'FF' AS TEXT) AS note", "SELECT 0, CAST(X'636166C3' AS TEXT) AS note",
                          "SELECT 0, CAST(X'EDA080' AS TEXT) AS note"}) {
    auto bad = read(sql);
    ASSERT_FALSE(bad.ok()) << sql;
    EXPECT_EQ(bad.error().text(), "Invalid UTF-8 text at index: 1, name: note") << sql;
  }
}

TEST(Sqlite, ErrorsCarryTheirTexts) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE u (k TEXT PRIMARY KEY, v INTEGER)").ok());
  ASSERT_TRUE(c.execute("INSERT INTO u VALUES (?1, NULL)", "a").ok());

  struct Case {
    const char* name;
    DbResult<int> result;
    const char* text;
  };
  Case cases[] = {
      {"unique", c.execute("INSERT INTO u VALUES (?1, 1)", "a"), "UNIQUE constraint failed: u.k"},
      {"parameter count", c.execute("INSERT INTO u VALUES (?1, ?2)", "b"),
       "Wrong number of parameters passed to query. Got 1, needed 2"},
      {"no rows", c.query_one<int>("SELECT v FROM u WHERE k = 'zzz'"), "Query returned no rows"},
      {"null into integer", c.query_one<int>("SELECT v FROM u"), "Invalid column type Null at index: 0, name: v"},
      {"syntax", c.execute("SELEC 1"), "near \"SELEC\": syntax error"},
      {"rows from execute", c.execute("SELECT 1"), "Statement returned rows where none were expected"},
  };
  for (auto& k : cases) {
    ASSERT_FALSE(k.result.ok()) << k.name;
    EXPECT_EQ(k.result.error().text(), k.text) << k.name;
  }
}


// Callers branch on a repeated idempotency key by the error's kind: only a
// UNIQUE index's refusal is one, never the key's primary key or another rule.
TEST(Sqlite, ErrorsTellAUniqueIndexApartFromOtherRefusals) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE m (id TEXT PRIMARY KEY, key TEXT, n INTEGER NOT NULL CHECK (n > 0));"
                              "CREATE UNIQUE INDEX m_key ON m(key) WHERE key IS NOT NULL;"
                              "INSERT INTO m VALUES ('a', 'k1', 1);")
                  .ok());
  struct Case {
    const char* name;
    const char* sql;
    bool unique;
  };
  const Case cases[] = {
      {"the same key", "INSERT INTO m VALUES ('b', 'k1', 1)", true},
      {"the same primary key", "INSERT INTO m VALUES ('a', 'k2', 1)", false},
      {"a missing value", "INSERT INTO m VALUES ('c', 'k3', NULL)", false},
      {"a failed check", "INSERT INTO m VALUES ('d', 'k4', 0)", false},
  };
  for (const auto& k : cases) {
    auto done = c.execute(k.sql);
    ASSERT_FALSE(done.ok()) << k.name;
    EXPECT_TRUE(done.error().is_constraint()) << k.name;
    EXPECT_EQ(is_unique_violation(done.error()), k.unique) << k.name << ": " << done.error().text();
  }
}
TEST(Sqlite, StatementCacheReusesAndEvicts) {
  auto c = memory();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) {
      auto v = c.query_one<std::int64_t>("SELECT ?1 + " + std::to_string(i), 1);
      ASSERT_TRUE(v.ok());
      EXPECT_EQ(*v, i + 1);
    }
  }
}

// A command's statements stay compiled between its calls, however many other
// statements ran in between, up to the cache's capacity.
TEST(Sqlite, StatementCacheKeepsEveryTextItCanHold) {
  auto c = memory();
  const std::size_t n = Connection::kStatementCacheCapacity;
  auto text = [](std::size_t i) { return "SELECT ?1 + " + std::to_string(i); };
  auto run = [&](std::size_t i) {
    auto v = c.query_one<std::int64_t>(text(i), 1);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, static_cast<std::int64_t>(i) + 1);
  };
  for (std::size_t i = 0; i < n; ++i) run(i);
  const auto compiled = c.compiled_statement_count();
  EXPECT_EQ(compiled, n);
  for (std::size_t i = 0; i < n; ++i) run(i);
  EXPECT_EQ(c.compiled_statement_count(), compiled);
  EXPECT_EQ(c.cached_statement_count(), n);

  // One more text evicts the one returned longest ago, and only that one.
  run(n);
  run(n - 1);
  EXPECT_EQ(c.compiled_statement_count(), compiled + 1);
  run(0);
  EXPECT_EQ(c.compiled_statement_count(), compiled + 2);
  EXPECT_EQ(c.cached_statement_count(), n);
}

TEST(Sqlite, StatementCacheTellsApartTextsThatDifferOnlyInTheMiddle) {
  auto c = memory();
  const std::string head = "SELECT " + std::string(200, ' ');
  const std::string tail = std::string(200, ' ') + " + ?1";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) {
      auto v = c.query_one<std::int64_t>(head + std::to_string(i) + tail, 10);
      ASSERT_TRUE(v.ok()) << v.error().text();
      EXPECT_EQ(*v, i + 10);
    }
  }
  EXPECT_EQ(c.compiled_statement_count(), 5u);
}

// A text in use (a query inside another's row loop) gets a statement of its
// own; both come back and the cache keeps one.
TEST(Sqlite, StatementCacheServesTheSameTextTwiceAtOnce) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);").ok());
  const char* sql = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";
  auto sums = c.query_map(sql, [&](const Row& r) -> DbResult<std::int64_t> {
    auto v = TRY(r.get<std::int64_t>(0));
    auto inner = TRY(c.query_map(sql, [](const Row& x) { return x.get<std::int64_t>(0); }, v));
    std::int64_t sum = 0;
    for (auto x : inner) sum += x;
    return sum;
  }, 1);
  ASSERT_TRUE(sums.ok()) << sums.error().text();
  EXPECT_EQ(*sums, (std::vector<std::int64_t>{6, 5, 3}));
  EXPECT_EQ(c.cached_statement_count(), 1u);
  auto again = c.query_map(sql, [](const Row& x) { return x.get<std::int64_t>(0); }, 3);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(c.compiled_statement_count(), 2u);
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (v INTEGER)").ok());
  {
    auto tx = c.transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (1)").ok());
  }
  EXPECT_EQ(*c.query_one<int>("SELECT COUNT(*) FROM t"), 0);
  {
    auto tx = c.transaction();
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (1)").ok());
    {
      auto sp = c.savepoint("inner");
      ASSERT_TRUE(sp.ok());
      ASSERT_TRUE(c.execute("INSERT INTO t VALUES (2)").ok());
    }
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(*c.query_one<int>("SELECT COUNT(*) FROM t"), 1);
  EXPECT_FALSE(c.savepoint("bad name; DROP TABLE t").ok());
}

// A rehearsal runs an operation to its end and keeps nothing: the
// transactions it begins are savepoints inside it, whose commits run no
// hook, and all of it rolls back when the rehearsal goes; the connection
// then begins and commits as before.
TEST(Sqlite, ARehearsalKeepsNothingItsTransactionsCommitted) {
  auto c = memory();
  ASSERT_TRUE(c.execute_batch("CREATE TABLE t (v INTEGER)").ok());
  auto hooks = std::make_shared<CommitHooks>();
  int before = 0, after = 0;
  hooks->before = [&](Connection&) -> DbResult<void> {
    ++before;
    return {};
  };
  hooks->after = [&](Connection&) { ++after; };
  c.set_commit_hooks(hooks);
  {
    auto rehearsal = c.rehearse();
    ASSERT_TRUE(rehearsal.ok());
    auto tx = c.immediate_transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (1)").ok());
    ASSERT_TRUE(tx->commit().ok());
    auto plain = c.transaction();
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (2)").ok());
    ASSERT_TRUE(plain->commit().ok());
    // What the rehearsed operation wrote reads back while it lasts.
    EXPECT_EQ(*c.query_one<int>("SELECT COUNT(*) FROM t"), 2);
    EXPECT_FALSE(c.rehearse().ok());  // one rehearsal at a time, outside any transaction
  }
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(*c.query_one<int>("SELECT COUNT(*) FROM t"), 0);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 0);
  {
    auto tx = c.transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (3)").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(*c.query_one<int>("SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(after, 1);
}

// Two writers on one file, as the commands' Database and the web server's
// are: a transaction of the shared connection that has read must still
// write after the other writer has had its turn, whether it began as a
// transaction or as a savepoint.
TEST(Database, ATransactionThatHasReadStillWritesBesideAnotherWriter) {
  testing::TempDir dir;
  auto first = Connection::open(dir / "two.db");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->execute_batch("PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER)").ok());
  Database shared(dir / "two.db", std::move(*first));
  auto other = Connection::open(dir / "two.db");
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->set_busy_timeout(0).ok());
  auto locked = shared.lock();
  ASSERT_TRUE(locked.ok()) << locked.error();
  Connection& a = **locked;
  for (const bool as_savepoint : {false, true}) {
    SCOPED_TRACE(as_savepoint ? "savepoint" : "transaction");
    auto tx = as_savepoint ? a.savepoint("outer") : a.transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(a.query_one<int>("SELECT COUNT(*) FROM t").ok());
    // The other writer comes between the read and the write: it may wait
    // its turn (refused here at once, having no wait), never take the
    // reader's moment away.
    const bool other_wrote = other->execute("INSERT INTO t VALUES (2)").ok();
    auto written = a.execute("INSERT INTO t VALUES (1)");
    ASSERT_TRUE(written.ok()) << written.error().text();
    ASSERT_TRUE(tx->commit().ok());
    if (!other_wrote) {
      ASSERT_TRUE(other->execute("INSERT INTO t VALUES (2)").ok());
    }
  }
  EXPECT_EQ(*other->query_one<int>("SELECT COUNT(*) FROM t WHERE v = 1"), 2);
  EXPECT_EQ(*other->query_one<int>("SELECT COUNT(*) FROM t WHERE v = 2"), 2);
}

TEST(Database, ExceptionWhileLockedPoisonsForGood) {
  Database db(":memory:", memory());
  try {
    auto guard = db.lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("fault inside a command");
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 2; ++i) {
    auto again = db.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

TEST(Database, ErrorResultDoesNotPoison) {
  Database db(":memory:", memory());
  {
    auto guard = db.lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_FALSE((*guard)->execute("NOT SQL").ok());
  }
  EXPECT_TRUE(db.lock().ok());
}

// One holder at a time, and a holder that keeps the connection for a while
// still lets every waiter in.
TEST(Database, OneHolderAtATimeUnderContention) {
  Database db(":memory:", memory());
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  long long count = 0;  // guarded by the lock alone
  auto hold = [&](std::chrono::microseconds for_how_long) {
    auto guard = db.lock();
    ASSERT_TRUE(guard.ok());
    if (inside.fetch_add(1) != 0) overlapped = true;
    ++count;
    if (for_how_long.count() > 0) std::this_thread::sleep_for(for_how_long);
    inside.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) hold(std::chrono::microseconds(t == 0 && i % 100 == 0 ? 5000 : 0));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(count, 8 * 500);
  EXPECT_TRUE(db.lock().ok());
}

// Work handed to run() from many threads, beside threads that lock directly:
// each caller gets its own answer, no two holders ever overlap, and all the
// work runs on one thread that is none of the callers'.
TEST(Database, RunServesEveryCallerOneAtATimeOnOneThread) {
  Database db(":memory:", memory());
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  long long count = 0;  // guarded by the lock alone
  std::mutex seen_mutex;
  std::set<std::thread::id> workers, callers;
  auto enter = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    ++count;
    inside.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      {
        std::lock_guard g(seen_mutex);
        callers.insert(std::this_thread::get_id());
      }
      for (int i = 0; i < 300; ++i) {
        if (t % 4 == 3) {
          auto guard = db.lock();
          ASSERT_TRUE(guard.ok());
          enter();
          continue;
        }
        Result<int> answer = db.run([&](LockedConnection& locked) -> Result<int> {
          enter();
          {
            std::lock_guard g(seen_mutex);
            workers.insert(std::this_thread::get_id());
          }
          return TRY(locked->query_one<int>("SELECT ?1 * 1000 + ?2", t, i));
        });
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(*answer, t * 1000 + i);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(count, 8 * 300);
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_FALSE(callers.contains(*workers.begin()));
  EXPECT_NE(*workers.begin(), std::this_thread::get_id());
}

// Work handed over while the server is still awake after its last job, and
// after it has gone to sleep: each is served.
TEST(Database, RunServesWhetherTheServerIsAwakeOrAsleep) {
  Database db(":memory:", memory());
  for (auto pause : {0, 0, 20, 0, 20, 20}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    Result<int> answer = db.run([&](LockedConnection& locked) -> Result<int> {
      return TRY(locked->query_one<int>("SELECT ?1", pause));
    });
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, pause);
  }
}

// A fault inside handed-over work reaches its caller as the same exception
// and poisons the lock for good, for run() and lock() alike; an error result
// poisons nothing.
TEST(Database, FaultInsideRunPoisonsAndReachesTheCaller) {
  Database db(":memory:", memory());
  Result<int> refused = db.run([](LockedConnection& locked) -> Result<int> {
    return TRY(locked->query_one<int>("NOT SQL"));
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(db.lock().ok());

  EXPECT_THROW((void)db.run([](LockedConnection&) -> Result<int> { throw std::logic_error("fault inside a command"); }),
               std::logic_error);
  Result<int> after = db.run([](LockedConnection&) -> Result<int> { return 1; });
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
  auto locked = db.lock();
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error(), "poisoned lock: another task failed inside");
}

// Work that hands over more work would wait for itself for ever: refused.
TEST(Database, RunFromInsideRunIsRefused) {
  Database db(":memory:", memory());
  Result<int> outer = db.run([&](LockedConnection&) -> Result<int> {
    Result<int> inner = db.run([](LockedConnection&) -> Result<int> { return 2; });
    if (inner.ok()) return 2;
    return err(inner.error());
  });
  ASSERT_FALSE(outer.ok());
  EXPECT_EQ(outer.error(), "database work was started from inside other database work");
  EXPECT_TRUE(db.run([](LockedConnection&) -> Result<int> { return 3; }).ok());
}

}  // namespace
}  // namespace tavolyn::db
