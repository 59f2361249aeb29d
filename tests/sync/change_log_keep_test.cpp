// What the change log keeps as the terminal runs: the prune by what every
// known terminal has applied and by age, an older release's log taken in
// slice by slice (its own file, and the log's table in its former form),
// and the keeper that does both beside the writes, a till's own changes
// among them waiting for it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "crypto/secrets.hpp"
#include "db/init.hpp"
#include "logged_terminal.hpp"
#include "queue_testing.hpp"
#include "sync/log_follower.hpp"
#include "sync/log_keeper.hpp"
#include "sync/sync_log.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

std::int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
constexpr std::int64_t kDay = 86400;

void exec(db::Database& db, const std::string& sql) {
  auto done = db.run([&](db::LockedConnection& conn) -> Status {
    if (auto r = conn->execute_batch(sql); !r) return err(r.error().text());
    return {};
  });
  ASSERT_TRUE(done.ok()) << done.error() << "\n" << sql;
}

template <class T>
T scalar(db::Database& db, const std::string& sql) {
  auto got = db.read([&](db::Connection& conn) -> Result<T> {
    auto v = conn.query_one<T>(sql);
    if (!v) return err(v.error().text());
    return *v;
  });
  EXPECT_TRUE(got.ok()) << got.error() << "\n" << sql;
  return got.ok() ? *got : T{};
}

// Entries `from`..`to` of `origin`, logged `days_ago`.
void log_entries(db::Database& db, const std::string& origin, int from, int to, double days_ago = 0) {
  exec(db, "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(to) + ") INSERT INTO change_log (origin, seq, logged_at, message) SELECT '" + origin +
               "', i, " + std::to_string(now_s() - static_cast<std::int64_t>(days_ago * kDay)) +
               ", '{\"n\":' || i || '}' FROM n");
}

// "T1:5-10 T2:9-10": each origin's entries left, as ranges.
std::string held(db::Database& db) {
  return scalar<std::string>(
      db,
      "SELECT COALESCE(group_concat(origin || ':' || lo || '-' || hi, ' '), '') FROM (SELECT origin, MIN(seq) AS lo, "
      "MAX(seq) AS hi, COUNT(*) AS n FROM change_log GROUP BY origin ORDER BY origin)");
}

void be(db::Database& db, const std::string& id, const std::string& role) {
  exec(db, "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, '" + id + "', '" + role + "')");
}

// The number the next change of `origin` takes here.
std::uint64_t next_number(db::Database& db, SyncLog& log, const std::string& origin) {
  auto next = db.run([&](db::LockedConnection& conn) -> Result<std::uint64_t> {
    auto n = log.take_number(*conn, origin);
    if (!n) return err(n.error().text());
    return *n;
  });
  EXPECT_TRUE(next.ok()) << next.error();
  return next.ok() ? *next : 0;
}

std::vector<LogCursor> cursors(std::initializer_list<std::pair<const char*, std::uint64_t>> list) {
  std::vector<LogCursor> out;
  for (const auto& [origin, seq] : list) out.push_back(LogCursor{origin, seq});
  return out;
}

// On the primary an entry goes once every terminal it knows of has applied
// it; one that has not said what it applied holds everything back, and
// with nobody else to hand them to, all but each origin's last go.
TEST(ChangeLogKeep, ThePrimaryDropsWhatEveryTerminalItKnowsHasApplied) {
  struct Case {
    const char* name;
    std::function<void(db::Database&, SyncLog&)> known;
    const char* left;
  } cases[] = {
      {"two clients that said", [](db::Database& db, SyncLog& log) {
         exec(db, "INSERT INTO terminal_heartbeats (terminal_id, last_seen) VALUES ('T3', 'now')");
         log.note_applied_by("T2", cursors({{"T1", 6}}));
         log.note_applied_by("T3", cursors({{"T1", 4}, {"T2", 8}}));
       }, "T1:5-10 T2:9-10"},
      {"one client that never said", [](db::Database& db, SyncLog& log) {
         exec(db, "INSERT INTO terminal_heartbeats (terminal_id, last_seen) VALUES ('T3', 'now')");
         log.note_applied_by("T2", cursors({{"T1", 6}}));
       }, "T1:1-10 T2:1-10"},
      {"a later word lower than the first (a restored client)", [](db::Database&, SyncLog& log) {
         log.note_applied_by("T2", cursors({{"T1", 9}}));
         log.note_applied_by("T2", cursors({{"T1", 3}}));
       }, "T1:4-10 T2:10-10"},
      {"only the client whose changes these are", [](db::Database&, SyncLog&) {}, "T1:1-10 T2:10-10"},
      {"a client heard only on its link, beside one that never said", [](db::Database&, SyncLog& log) {
         log.note_applied_by("T4", cursors({{"T1", 7}, {"T2", 2}}));
       }, "T1:1-10 T2:3-10"},
  };
  for (const auto& c : cases) {
    auto fresh = tavolyn::testing::open_fresh_database();
    db::Database& db = *fresh->db;
    be(db, "T1", "primary");
    log_entries(db, "T1", 1, 10);
    log_entries(db, "T2", 1, 10);
    exec(db, "INSERT INTO change_heads (origin, seq) VALUES ('T2', 10)");
    SyncLog log(fresh->db);
    c.known(db, log);
    (void)log.prune();
    EXPECT_EQ(held(db), c.left) << c.name;
    // Numbering goes on past what went.
    EXPECT_EQ(next_number(db, log, "T1"), 11u) << c.name;
  }
}

// A client keeps its own and the primary's entries for the whole retention
// (a primary restored from an older file takes them back); past it, every
// terminal drops them, each origin's last but.
TEST(ChangeLogKeep, AClientKeepsAWeekAndEveryTerminalDropsWhatIsOlder) {
  for (const char* role : {"client", "primary"}) {
    auto fresh = tavolyn::testing::open_fresh_database();
    db::Database& db = *fresh->db;
    be(db, "T2", role);
    log_entries(db, "T1", 1, 5, 9);
    log_entries(db, "T1", 6, 8, 6.5);
    log_entries(db, "T2", 1, 3, 8);
    log_entries(db, "T3", 1, 2, 30);
    exec(db, "INSERT INTO terminal_heartbeats (terminal_id, last_seen) VALUES ('T5', 'now')");  // never says
    SyncLog log(fresh->db);
    log.note_applied_by("T1", cursors({{"T2", 3}, {"T3", 2}}));  // a client's word is not the primary's
    const auto pruned = log.prune();
    EXPECT_EQ(held(db), "T1:6-8 T2:3-3 T3:2-2") << role;
    EXPECT_EQ(pruned.aged, 8u) << role;
    EXPECT_EQ(pruned.applied, 0u) << role;
  }
}

// The primary remembers who ever said what it applied: after its restart
// a client away meanwhile still holds back what it has not had.
TEST(ChangeLogKeep, AClientThatSpokeBeforeTheRestartIsStillWaitedFor) {
  auto fresh = tavolyn::testing::open_fresh_database();
  db::Database& db = *fresh->db;
  be(db, "T1", "primary");
  log_entries(db, "T1", 1, 10);
  {
    SyncLog before(fresh->db);
    before.note_applied_by("T7", cursors({{"T1", 3}}));
    (void)before.prune();
  }
  EXPECT_EQ(held(db), "T1:4-10");
  SyncLog after(fresh->db);
  (void)after.prune();
  EXPECT_EQ(held(db), "T1:4-10");
  after.note_applied_by("T7", cursors({{"T1", 8}}));
  (void)after.prune();
  EXPECT_EQ(held(db), "T1:9-10");
}

TEST(ChangeLogKeep, APruneCutShortStopsBetweenSlicesAndTheNextGoesOn) {
  auto fresh = tavolyn::testing::open_fresh_database();
  db::Database& db = *fresh->db;
  be(db, "T2", "client");
  log_entries(db, "T2", 1, static_cast<int>(3 * kLogSlice), 10);
  SyncLog log(fresh->db);
  int asked = 0;
  const auto cut = log.prune([&] { return ++asked > 1; });
  EXPECT_EQ(cut.aged, kLogSlice);
  const auto rest = log.prune();
  EXPECT_EQ(rest.aged, 2 * kLogSlice - 1);
  EXPECT_EQ(held(db), "T2:" + std::to_string(3 * kLogSlice) + "-" + std::to_string(3 * kLogSlice));
}

// The applied cursors a heartbeat's answer carries are those last read off
// the file, never read on the caller's thread.
TEST(ChangeLogKeep, TheAppliedCursorsAreThoseLastRead) {
  auto fresh = tavolyn::testing::open_fresh_database();
  SyncLog log(fresh->db);
  exec(*fresh->db, "INSERT INTO change_cursors (origin, seq) VALUES ('T1', 41), ('T3', 7)");
  EXPECT_TRUE(log.applied_as_read().empty());
  log.refresh_applied();
  exec(*fresh->db, "UPDATE change_cursors SET seq = 42 WHERE origin = 'T1'");
  auto text = [](const std::vector<LogCursor>& cs) {
    std::string out;
    for (const auto& c : cs) out += c.origin + "=" + std::to_string(c.seq) + " ";
    return out;
  };
  EXPECT_EQ(text(log.applied_as_read()), "T1=41 T3=7 ");
  log.refresh_applied();
  EXPECT_EQ(text(log.applied_as_read()), "T1=42 T3=7 ");
}

// An older release's own file: 1,200 entries of T2's, ten minutes apart
// (the last 1,009 within the week), T3's two of three weeks ago, and its
// cursors. No entry sits near the week's edge, whatever the test's pace.
std::filesystem::path older_file(const std::filesystem::path& dir) {
  const auto file = dir / "sync_log.db";
  auto conn = db::Connection::open(file);
  EXPECT_TRUE(conn.ok());
  const std::string now = std::to_string(now_s());
  EXPECT_TRUE(conn->execute_batch(
                      "PRAGMA journal_mode=WAL;"
                      "CREATE TABLE sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
                      "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                      "CREATE TABLE sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                      "INSERT INTO sync_log SELECT 'T2', i, '{\"n\":' || i || '}', " + now +
                      " - (1200 - i) * 600 + 300 FROM n;"
                      "INSERT INTO sync_log VALUES ('T3', 1, 'a', " + now + " - 20 * 86400), ('T3', 2, 'b', " + now +
                      " - 19 * 86400);"
                      "INSERT INTO sync_cursors VALUES ('T3', 2), ('T4', 'seven')")
                  .ok());
  return file;
}

// Only what the retention keeps comes in, in slices; the numbering and the
// cursors first, so that nothing is numbered twice; a cut-short import goes
// on at the next start without taking anything twice, and the file goes
// with its companions once every entry is in.
TEST(ChangeLogKeep, AnOlderReleasesFileComesInSliceBySliceKeepingAWeek) {
  auto fresh = tavolyn::testing::open_fresh_database();
  db::Database& db = *fresh->db;
  const auto file = older_file(fresh->dir.path());
  SyncLog log(fresh->db);

  int slices = 0;
  ASSERT_TRUE(log.import_older_file(file, [&] { return ++slices > 2; }).ok());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(log.head("T2"), 1200u);
  EXPECT_EQ(log.applied("T3"), 2u);
  EXPECT_EQ(log.applied("T4"), 0u);
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_log"), 2 * static_cast<std::int64_t>(kLogSlice));

  ASSERT_TRUE(log.import_older_file(file).ok());
  EXPECT_EQ(held(db), "T2:192-1200 T3:2-2");
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_log"), 1009 + 1);
  EXPECT_EQ(log.texts_after("T2", 1199, 5), std::vector<std::string>{"{\"n\":1200}"});
  for (const char* side : {"", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(file.string() + side)) << side;
  EXPECT_EQ(next_number(db, log, "T2"), 1201u);
}

TEST(ChangeLogKeep, AnOlderFileThatIsNoDatabaseIsKeptAndSaidSo) {
  auto fresh = tavolyn::testing::open_fresh_database();
  const auto file = fresh->dir.path() / "sync_log.db";
  std::ofstream(file) << std::string(4096, 'x');
  SyncLog log(fresh->db);
  auto in = log.import_older_file(file);
  ASSERT_FALSE(in.ok());
  EXPECT_THAT(in.error(), ::testing::StartsWith("Failed to read sync_log.db: "));
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The log's table in its former form (keyed by origin and number, every
// entry spilling to a page of its own) is put aside at the opening with its
// numbering carried over at once, and its kept entries move over as the
// program runs; then it is gone.
TEST(ChangeLogKeep, TheLogsFormerTableIsPutAsideNumberedOnAndTakenIn) {
  tavolyn::testing::TempDir dir;
  const auto path = tavolyn::testing::make_fresh_database_file(dir.path());
  {
    auto conn = db::Connection::open(path);
    ASSERT_TRUE(conn.ok());
    const std::string now = std::to_string(now_s());
    ASSERT_TRUE(conn->execute_batch(
                        "DROP TABLE change_log;"
                        "CREATE TABLE change_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
                        "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                        "INSERT INTO change_log SELECT 'T1', i, printf('%.*c', 3000, 'x'), " + now +
                        " - (600 - i) * 1800 + 900 FROM n;"
                        "INSERT INTO change_log VALUES ('T2', 4, 'old', " + now + " - 40 * 86400);"
                        "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')")
                    .ok());
  }
  auto opened = db::init_database(path);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  db::Database& db = **opened;
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_log_older"), 601);
  SyncLog log(*opened);
  EXPECT_EQ(log.head("T1"), 600u);
  EXPECT_EQ(log.head("T2"), 4u);

  ASSERT_TRUE(log.import_older_table().ok());
  // Half an hour apart: the week's last 337.
  EXPECT_EQ(held(db), "T1:264-600 T2:4-4");
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'change_log_older'"), 0);
  EXPECT_EQ(next_number(db, log, "T1"), 601u);
  // A second opening finds the new form and puts nothing aside.
  opened->reset();
  auto again = db::init_database(path);
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(scalar<std::int64_t>(**again, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'change_log_older'"), 0);
  EXPECT_EQ(scalar<std::int64_t>(**again, "SELECT COUNT(*) FROM change_log"), 337 + 1);
}

// A refusal keeps its reason, origin, number and a digest of the change,
// never the change: at most kRefusalsKeptPerOrigin of an origin, its
// newest, and none past the retention.
TEST(ChangeLogKeep, ARefusalKeepsADigestOfWhatItRefusedBoundedPerOriginAndPrunedWithTheLog) {
  auto fresh = tavolyn::testing::open_fresh_database();
  db::Database& db = *fresh->db;
  be(db, "T1", "primary");
  SyncLog log(fresh->db);
  auto refuse = [&](const std::string& origin, std::uint64_t seq, std::string note, std::string reason) {
    RecordsChangedEvent rows{{"orders"}, std::move(note)};
    SyncMessage m = new_sync_message(origin, std::move(rows));
    m.seq = seq;
    auto kept = db.run([&](db::LockedConnection& conn) -> Status {
      if (auto r = log.refuse(*conn, m, reason, std::string(200, 'o')); !r) return err(r.error().text());
      return {};
    });
    EXPECT_TRUE(kept.ok()) << kept.error();
    return serialize_sync_message(m);
  };
  const std::string big = refuse("T3", 1, std::string(900'000, 'n'), std::string(5'000, 'r'));
  EXPECT_EQ(scalar<std::string>(db, "SELECT digest FROM change_refusals WHERE origin = 'T3'"),
            "records_changed of " + std::to_string(big.size()) + " bytes, SHA-256 " + crypto::sha256_hex(big));
  EXPECT_LT(scalar<std::int64_t>(db, "SELECT length(reason) + length(order_id) FROM change_refusals"), 1200);
  for (std::uint64_t seq = 1; seq <= kRefusalsKeptPerOrigin + 5; ++seq) refuse("T2", seq, "{}", "Refused: no");
  EXPECT_EQ(scalar<std::string>(db, "SELECT COUNT(*) || ' ' || MIN(seq) || '-' || MAX(seq) FROM change_refusals "
                                    "WHERE origin = 'T2'"),
            std::to_string(kRefusalsKeptPerOrigin) + " 6-" + std::to_string(kRefusalsKeptPerOrigin + 5));
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T3'"), 1);

  // Past the retention they go with the log, in its stamps' own form.
  exec(db, "UPDATE change_refusals SET refused_at = strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now', '-8 days') "
           "WHERE origin = 'T2' AND seq < 500");
  const auto pruned = log.prune();
  EXPECT_EQ(pruned.refusals, 494u);
  EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_refusals"),
            static_cast<std::int64_t>(kRefusalsKeptPerOrigin) + 1 - 494);
}

// Refusals an earlier release kept whole give up their texts at the
// opening and keep what SQL can tell of them.
TEST(ChangeLogKeep, RefusalsKeptWholeBeforeKeepTheirTypeAndSizeOnly) {
  tavolyn::testing::TempDir dir;
  const auto path = tavolyn::testing::make_fresh_database_file(dir.path());
  {
    auto conn = db::Connection::open(path);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(
                        "DROP TABLE change_refusals;"
                        "CREATE TABLE change_refusals (origin TEXT NOT NULL, seq INTEGER NOT NULL, "
                        "message TEXT NOT NULL, reason TEXT NOT NULL, order_id TEXT, refused_at TEXT NOT NULL, "
                        "PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                        "INSERT INTO change_refusals VALUES ('T2', 7, '{\"payload\":{\"type\":\"order_records\","
                        "\"notes\":\"' || printf('%.*c', 5000, 'n') || '\"}}', 'Refused: notes', 'o-1', "
                        "'2027-01-01T10:00:00+05:30'), ('T2', 8, 'not json', 'Refused: odd', NULL, "
                        "'2027-01-01T10:00:01+05:30')")
                    .ok());
  }
  auto opened = db::init_database(path);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(scalar<std::string>(**opened, "SELECT group_concat(seq || ': ' || digest || ' | ' || reason || ' | ' || "
                                          "COALESCE(order_id, '-'), '; ') FROM change_refusals"),
            "7: order_records of 5047 bytes | Refused: notes | o-1; 8: change of 8 bytes | Refused: odd | -");
  SyncLog log(*opened);
  ASSERT_EQ(log.refusals().size(), 2u);
  EXPECT_EQ(log.refusals()[0].reason, "Refused: odd");
}

// The keeper takes an older file in on its own thread, then prunes at once
// and whenever woken.
TEST(ChangeLogKeep, TheKeeperTakesTheOlderLogInAndPrunesWhenWoken) {
  auto fresh = tavolyn::testing::open_fresh_database();
  db::Database& db = *fresh->db;
  be(db, "T1", "primary");
  const auto file = older_file(fresh->dir.path());
  auto log = std::make_shared<SyncLog>(fresh->db);
  ASSERT_TRUE(log->take_older_numbering(file).ok());
  {
    LogKeeper keeper(log, file, std::chrono::hours(1));
    ASSERT_TRUE(keeper.wait_passes(2, std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The file's terminals are known here and have said nothing yet.
    EXPECT_EQ(held(db), "T2:192-1200 T3:2-2");
    log_entries(db, "T1", 1, 5);
    log->note_applied_by("T2", cursors({{"T1", 5}, {"T3", 2}}));
    log->note_applied_by("T3", cursors({{"T1", 5}, {"T2", 1200}}));
    log->note_applied_by("T4", cursors({{"T1", 3}, {"T2", 1200}, {"T3", 2}}));
    keeper.wake();
    ASSERT_TRUE(keeper.wait_passes(3, std::chrono::seconds(30)));
    EXPECT_EQ(held(db), "T1:4-5 T2:1200-1200 T3:2-2");
  }
}

// A till started on this release over an older one's file links before its
// keeper has taken the file in: the primary holds its changes up to 1, the
// log numbers them up to 3 and holds none of them yet. They wait for the
// file and go as they were made; pushed as gone instead, they would reach
// no terminal that follows the log.
TEST(ChangeLogKeep, ATillsOwnChangesStillInAnOlderFileWaitForItAndGoAsTheyWere) {
  testing::Terminal before("T2");
  for (const char* id : {"o1", "o2", "o3"}) {
    ASSERT_EQ(before.write("INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, "
                           "created_at, updated_at) VALUES ('" + std::string(id) + "', 'T2-" + id +
                           "', 'takeaway', 'active', '2025-03-01', 'T2', '2025-03-01T18:45:07+05:30', "
                           "'2025-03-01T18:45:07+05:30')")
                  .size(),
              1u);
  }
  testing::Terminal t2("T2");
  const auto file = t2.db->dir.path() / "sync_log.db";
  {
    auto conn = db::Connection::open(file);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT "
                                    "NOT NULL, logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                                    "CREATE TABLE sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL)")
                    .ok());
    for (const SyncMessage& m : before.entries) {
      ASSERT_TRUE(conn->execute("INSERT INTO sync_log VALUES ('T2', ?1, ?2, ?3)",
                                static_cast<std::int64_t>(m.seq.value_or(0)), serialize_sync_message(m), now_s())
                      .ok());
    }
  }
  // As a start does: the numbering at once, the keeper's pass to come.
  ASSERT_TRUE(t2.log->take_older_numbering(file).ok());
  ASSERT_TRUE(t2.log->expect_older(file));
  ASSERT_EQ(t2.log->head("T2"), 3u);

  auto link = std::make_shared<testing::FakeClient>();
  auto handler = std::make_shared<MessageHandler>(std::make_shared<TableLockManager>(), "T2", &t2.host);
  LogFollower follower(t2.log, handler, "T2", link, [] { return std::uint64_t{1}; });
  int pushes = 0;
  follower.set_full_sync([&] {
    ++pushes;
    return Status{};
  });
  follower.take(new_sync_message("T1", LogPositionEvent{"T1", {LogCursor{"T2", 1}}}));
  follower.tick();
  const auto sent = [&] {
    std::string out;
    for (const SyncMessage& m : link->attempts()) {
      if (std::holds_alternative<LogGoneEvent>(m.payload)) out += "gone ";
      if (m.terminal_id == "T2" && m.seq) out += std::to_string(*m.seq) + " ";
    }
    return out;
  };
  EXPECT_EQ(sent(), "");

  {
    LogKeeper keeper(t2.log, file, std::chrono::hours(1));
    ASSERT_TRUE(keeper.wait_passes(1, std::chrono::seconds(30)));
  }
  EXPECT_FALSE(t2.log->older_pending());
  EXPECT_TRUE(tavolyn::testing::eventually([&] {
    follower.tick();
    return sent() == "2 3 ";
  })) << sent();
  EXPECT_EQ(pushes, 0);
}

}  // namespace
}  // namespace tavolyn::sync
