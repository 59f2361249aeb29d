// A file restored where its terminal's numbering could not be carried (a
// backup on a new machine): its changes are numbered from a new epoch, past
// anything its earlier life used, and it learns what that life lost from
// what each terminal says it holds of it, one gap from where the file's
// knowledge ends, however many say so and however much of it has come back
// meanwhile. A primary's order, ticket, credit-note and token numbers wait
// for the terminals it knows to say so and hand back what it lost, for a
// minute at most; alone, or once it has heard them all, it numbers at once.
// That minute runs from when it first serves its tills after the restore,
// however long its start took, and a clock set back since ends it. Once it
// is over, a change handed back beyond the first one missing passes over
// what no terminal could hand back, and before then waits for it.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "db/number_series.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_server.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;

class RestoredNumbering : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = tavolyn::testing::open_fresh_database();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Counter', "
         "'primary')");
  }

  void exec(const std::string& sql) {
    auto r = file_->db->run([&](db::LockedConnection& c) -> Status {
      auto w = c->execute_batch(sql);
      if (!w) return err(w.error().text());
      return {};
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }
  template <class T, class F>
  T on_file(F&& work) {
    auto r = file_->db->run([&](db::LockedConnection& c) -> Result<T> {
      auto done = work(*c);
      if (!done) return err(done.error().text());
      return T(std::move(done).value());
    });
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error());
    return r ? std::move(r).value() : T{};
  }
  std::vector<std::string> gaps() {
    return on_file<std::vector<std::string>>([](db::Connection& c) {
      return c.query_column<std::string>(
          "SELECT after_seq || ' to ' || upto_seq FROM change_gaps WHERE origin = 'T1' ORDER BY after_seq");
    });
  }
  std::optional<SyncLog::Gap> report(const std::string& terminal, std::uint64_t seq) {
    return on_file<std::optional<SyncLog::Gap>>(
        [&](db::Connection& c) { return SyncLog::note_report(c, "T1", terminal, seq); });
  }
  // The file numbered its own changes up to `head` in its earlier life.
  void numbered_up_to(std::uint64_t head) {
    SyncLog log(file_->db);
    (void)on_file<bool>([&](db::Connection& c) { return log.advance_own(c, "T1", head); });
  }
  std::uint64_t next_number() {
    SyncLog log(file_->db);
    return on_file<std::uint64_t>([&](db::Connection& c) { return log.take_number(c, "T1"); });
  }
  std::string mark() {
    auto conn = file_->db->lock();
    EXPECT_TRUE(conn.ok());
    return db::series_mark(**conn, "T1");
  }
  // Stored change numbers below 0 or at none (a word beyond the log's
  // columns read as a negative number).
  std::int64_t numbers_out_of_range() {
    return on_file<std::int64_t>([](db::Connection& c) {
      return c.query_one<std::int64_t>(
          "SELECT (SELECT COUNT(*) FROM change_heads WHERE seq < 0) + (SELECT COUNT(*) FROM change_epochs WHERE "
          "known_upto < 0 OR from_seq < 1) + (SELECT COUNT(*) FROM change_epoch_reports WHERE seq < 0) + "
          "(SELECT COUNT(*) FROM change_gaps WHERE after_seq < 0 OR upto_seq < 1)");
    });
  }
  std::optional<std::string> waits(std::chrono::system_clock::time_point at) {
    auto conn = file_->db->lock();
    EXPECT_TRUE(conn.ok());
    return db::numbering_waits(**conn, "T1", at);
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> file_;
};

TEST_F(RestoredNumbering, ANewEpochNumbersPastItsEarlierLivesAndLearnsWhatTheyLostFromWhatTheTerminalsHold) {
  numbered_up_to(22);
  EXPECT_EQ(on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); }), kEpochSize);
  EXPECT_EQ(next_number(), kEpochSize + 1);
  numbered_up_to(kEpochSize + 3);  // its first changes of this life, written

  struct Word {
    const char* terminal;
    std::uint64_t holds;
    std::vector<std::string> gaps;  // what the file notes it lacks after
  };
  const std::vector<Word> words{
      {"T2", 20, {}},                      // behind what the file holds: nothing lost
      {"T2", 36, {"22 to 36"}},            // beyond it: 23 to 36 lost
      {"T3", 30, {"22 to 36"}},            // within what is known lost
      {"T3", 40, {"22 to 40"}},            // the same gap runs on
      {"T2", kEpochSize + 3, {"22 to 40"}},  // of the new epoch: the file's own
  };
  for (const Word& w : words) {
    SCOPED_TRACE(std::string(w.terminal) + " holds up to " + std::to_string(w.holds));
    (void)report(w.terminal, w.holds);
    EXPECT_EQ(gaps(), w.gaps);
  }
  // Some come back, then a terminal that was away says it holds more: the
  // gap still open runs on from where the file now stands.
  exec("UPDATE change_gaps SET after_seq = 25 WHERE origin = 'T1'");
  const auto more = report("T4", 45);
  ASSERT_TRUE(more.has_value());
  EXPECT_EQ(more->after, 40u);
  EXPECT_EQ(gaps(), std::vector<std::string>{"25 to 45"});

  // Restored again on a new machine: a new epoch above this one.
  EXPECT_EQ(on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); }), 2 * kEpochSize);
}

TEST_F(RestoredNumbering, ItsNumbersWaitForTheTerminalsItKnowsAndWhatTheyHandBackForAMinuteAtMost) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(waits(now), std::nullopt) << "a terminal never restored numbers at once";
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01'), "
       "('T3', 'Terrace', '2026-01-01'), ('T1', 'Counter', '2026-01-01')");
  numbered_up_to(22);
  (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
  const std::optional<std::string> waiting(db::kTakingBackText);

  EXPECT_EQ(waits(now), waiting) << "T2 and T3 unheard";
  exec("UPDATE terminal_config SET role = 'client' WHERE id = 1");
  EXPECT_EQ(waits(now), waiting) << "a client's lost rows come back with its first pull, from its primary";
  EXPECT_EQ(waits(now + db::kTakeBackWait + 1s), std::nullopt);
  exec("UPDATE terminal_config SET role = 'primary' WHERE id = 1");
  (void)report("T2", 36);
  EXPECT_EQ(waits(now), waiting) << "T3 unheard, and 23 to 36 not back";
  (void)report("T3", 30);
  EXPECT_EQ(waits(now), waiting) << "23 to 36 not back";
  EXPECT_EQ(waits(now + db::kTakeBackWait + 1s), std::nullopt) << "a minute on, it numbers whatever is missing";
  exec("DELETE FROM change_gaps");
  EXPECT_EQ(waits(now), std::nullopt) << "every terminal heard, everything back";

  // Alone, it numbers at once.
  exec("DELETE FROM terminal_heartbeats WHERE terminal_id <> 'T1'; DELETE FROM change_epoch_reports");
  (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
  EXPECT_EQ(waits(now), std::nullopt);
}

// The same backup restored on one new machine, which numbered on in its
// epoch until it died, then on another: both epochs begin at the same
// number. A terminal holding more of it than this file ever numbered names
// a life the file never knew, whose changes carry a seal no key of this
// file checks: they stay on the terminals, and what is noted as lost is
// only the rest of the earlier lives this file's line holds. The file moves
// once to a new epoch above it, and to a series of its own, and the wait it
// keeps for its tills stays where it began; a word of more again, or of
// more than its columns hold, moves nothing further and stores no number
// beyond them.
TEST_F(RestoredNumbering, ATerminalHoldingMoreThanTheFileEverNumberedMovesItOnceToANewEpochAndSeries) {
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
  numbered_up_to(22);
  ASSERT_EQ(on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); }), kEpochSize);
  EXPECT_EQ(mark(), "A");
  numbered_up_to(kEpochSize + 1);  // this life's first change, before any terminal has reported
  (void)report("T2", 36);
  ASSERT_EQ(gaps(), std::vector<std::string>{"22 to 36"});
  exec("UPDATE change_epochs SET noted_at = noted_at - 600");
  EXPECT_EQ(waits(std::chrono::system_clock::now()), std::nullopt);

  const auto noted = report("T2", kEpochSize + 50);
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->after, 36u);
  EXPECT_EQ(noted->upto, kEpochSize);
  EXPECT_EQ(gaps(), std::vector<std::string>{"22 to " + std::to_string(kEpochSize)});
  EXPECT_EQ(next_number(), 2 * kEpochSize + 1);
  EXPECT_EQ(mark(), "B");
  EXPECT_EQ(waits(std::chrono::system_clock::now()), std::nullopt) << "its tills' wait does not begin again";

  struct Word {
    const char* terminal;
    std::uint64_t holds;
  };
  for (const Word& w : {Word{"T2", 2 * kEpochSize + 1}, Word{"T3", std::numeric_limits<std::uint64_t>::max()},
                        Word{"T2", (std::uint64_t{1} << 63) + 1}, Word{"T3", kEpochSize + 7}}) {
    SCOPED_TRACE(std::string(w.terminal) + " holds up to " + std::to_string(w.holds));
    EXPECT_EQ(report(w.terminal, w.holds), std::nullopt);
    EXPECT_EQ(next_number(), 2 * kEpochSize + 1);
    EXPECT_EQ(mark(), "B");
    EXPECT_EQ(gaps(), std::vector<std::string>{"22 to " + std::to_string(kEpochSize)});
    EXPECT_EQ(numbers_out_of_range(), 0);
  }
}

// Before its first word since the restore a till has had nothing of this
// life: one that holds changes of the epoch already holds another life's,
// however few, and however many this life has numbered meanwhile.
TEST_F(RestoredNumbering, ATillsFirstWordOfThisEpochNamesAnotherLifeWhateverThisOneNumbered) {
  numbered_up_to(22);
  (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
  numbered_up_to(kEpochSize + 10);
  (void)report("T2", kEpochSize + 10);
  EXPECT_EQ(next_number(), 2 * kEpochSize + 1);
  EXPECT_EQ(mark(), "B");
  numbered_up_to(2 * kEpochSize + 4);
  (void)report("T2", 2 * kEpochSize + 4);
  (void)report("T3", kEpochSize + 3);
  EXPECT_EQ(next_number(), 2 * kEpochSize + 5) << "once per restore";
}

// A till that says, again and again, it holds one more of this file's
// changes than its head, or more than any number the log can hold: the
// file moves once, a bounded way, never to a number beyond what its columns
// hold, and the wait for its tills ends where it would have.
TEST_F(RestoredNumbering, AWordOfMoreThanTheLogCanHoldMovesItOnceAndStoresNoNumberBeyondIt) {
  for (const std::uint64_t said : {std::numeric_limits<std::uint64_t>::max(), (std::uint64_t{1} << 63) + 1}) {
    SCOPED_TRACE(said);
    SetUp();
    exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
    numbered_up_to(22);
    (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
    exec("UPDATE change_epochs SET noted_at = noted_at - 50");
    const auto began = std::chrono::system_clock::now() - 50s;
    EXPECT_TRUE(report("T2", said).has_value());
    const std::uint64_t next = next_number();
    EXPECT_GT(next, kEpochSize + 1);
    EXPECT_LE(next, kEpochSize * (kEpochsAhead + 2) + 1);
    EXPECT_EQ(numbers_out_of_range(), 0);
    for (int again = 0; again < 9; ++again) {
      (void)report("T2", next_number());
      (void)report("T2", said);
    }
    EXPECT_EQ(next_number(), next);
    EXPECT_EQ(numbers_out_of_range(), 0);
    EXPECT_EQ(waits(began + db::kTakeBackWait + 1s), std::nullopt) << "the wait ends a minute after it began";
    // Nothing of the earlier life comes back within the gap's own wait:
    // once it is over, the whole gap is passed over.
    const auto passed = on_file<std::optional<SyncLog::Gap>>([&](db::Connection& c) {
      return SyncLog::pass_over_lost(c, "T1", kEpochSize + 1,
                                     std::chrono::system_clock::now() + db::kTakeBackWait + 1s);
    });
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->after, 22u);
    EXPECT_EQ(passed->upto, kEpochSize);
    EXPECT_EQ(gaps(), std::vector<std::string>{});
  }
}

// A client restored on a new machine numbers nothing until its first pull
// since has brought its own orders back from its primary, a minute at most,
// and past that minute draws from its life's series; once they are back it
// numbers on in its own series as before.
TEST_F(RestoredNumbering, ARestoredClientWaitsForItsOwnOrdersAndThenNumbersOnInItsSeries) {
  exec("UPDATE terminal_config SET role = 'client', last_lan_pull_at = '2026-04-01T10:00:00Z' WHERE id = 1");
  numbered_up_to(22);
  (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
  const auto now = std::chrono::system_clock::now();
  EXPECT_TRUE(on_file<bool>([](db::Connection& c) { return SyncLog::own_sales_to_come_back(c, "T1"); }));
  EXPECT_EQ(waits(now), std::optional<std::string>(db::kTakingBackText));
  EXPECT_EQ(waits(now + db::kTakeBackWait + 1s), std::nullopt);
  EXPECT_EQ(mark(), "A") << "past the minute, its own life's series";
  EXPECT_FALSE(on_file<bool>([](db::Connection& c) {
    return SyncLog::own_sales_back(c, "T1", "2026-04-01T09:00:00Z");
  })) << "a pull that was not imported";
  EXPECT_TRUE(on_file<bool>([](db::Connection& c) {
    return SyncLog::own_sales_back(c, "T1", "2026-04-01T10:00:00Z");
  }));
  EXPECT_EQ(waits(now), std::nullopt);
  EXPECT_EQ(mark(), "");
  EXPECT_FALSE(on_file<bool>([](db::Connection& c) { return SyncLog::own_sales_to_come_back(c, "T1"); }));
  EXPECT_GT(next_number(), kEpochSize) << "its change numbers stay in the epoch";
}

// The restore, the program's start on the restored file and the tills'
// finding it again (every 30 s) took longer than the wait: it still waits,
// from when its sync server first listens; once a terminal has reported, a
// later start keeps the time it began.
TEST_F(RestoredNumbering, ItsWaitRunsFromWhenItFirstServesItsTillsAndAClockSetBackEndsIt) {
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
  numbered_up_to(22);
  (void)on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); });
  exec("UPDATE change_epochs SET noted_at = noted_at - 600");
  const auto serve = [&] {
    SyncServer::Options options;
    options.bind_address = "127.0.0.1";
    SyncServer server(0, std::string(64, 'a'), "T1", options);
    server.set_sync_log(std::make_shared<SyncLog>(file_->db));
    ASSERT_TRUE(server.start().ok());
    server.stop();
  };
  serve();
  const auto served = std::chrono::system_clock::now();
  const std::optional<std::string> waiting(db::kTakingBackText);
  EXPECT_EQ(waits(served), waiting) << "T2 unheard, a moment after it began serving";
  EXPECT_EQ(waits(served + db::kTakeBackWait + 1s), std::nullopt);
  EXPECT_EQ(waits(served - 10min), std::nullopt) << "a clock set back after the restore holds nothing";

  (void)report("T2", 36);
  exec("UPDATE change_epochs SET noted_at = noted_at - 600");
  serve();
  EXPECT_EQ(waits(std::chrono::system_clock::now()), std::nullopt) << "heard already: a restart begins no new wait";
}

TEST_F(RestoredNumbering, AChangeHandedBackBeyondTheFirstMissingPassesOverItOnlyOnceTheWaitIsOver) {
  exec("INSERT INTO change_gaps (origin, after_seq, upto_seq, noted_at) VALUES ('T1', 1000, 1500, "
       "CAST(strftime('%s', 'now') AS INTEGER))");
  const auto now = std::chrono::system_clock::now();
  const auto pass = [&](std::uint64_t seq, std::chrono::system_clock::time_point at) {
    return on_file<std::optional<SyncLog::Gap>>([&](db::Connection& c) { return SyncLog::pass_over_lost(c, "T1", seq, at); });
  };
  EXPECT_EQ(pass(1002, now), std::nullopt) << "1001 may still come";
  EXPECT_EQ(gaps(), std::vector<std::string>{"1000 to 1500"});
  EXPECT_EQ(pass(1001, now + db::kTakeBackWait + 1s), std::nullopt) << "the next one missing passes over nothing";
  EXPECT_EQ(pass(1600, now + db::kTakeBackWait + 1s), std::nullopt) << "beyond the gap";
  EXPECT_EQ(gaps(), std::vector<std::string>{"1000 to 1500"});

  const auto passed = pass(1002, now + db::kTakeBackWait + 1s);
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(passed->after, 1000u);
  EXPECT_EQ(passed->upto, 1001u);
  EXPECT_EQ(gaps(), std::vector<std::string>{"1001 to 1500"}) << "1002 comes next";
  EXPECT_TRUE(pass(1300, now - 10min).has_value()) << "a clock set back since the gap was noted";
  EXPECT_EQ(gaps(), std::vector<std::string>{"1299 to 1500"});
}

}  // namespace
}  // namespace tavolyn::sync
