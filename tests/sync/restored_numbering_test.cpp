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
  EXPECT_EQ(waits(now), std::nullopt) << "a client's lost rows come back with its pull, from its primary";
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
// a life the file never knew: what the terminals hold of it is noted as
// lost, to be taken back, and the file numbers on from a new epoch above
// it, its numbers waiting again.
TEST_F(RestoredNumbering, ATerminalHoldingMoreThanTheFileEverNumberedBeginsANewEpochAboveIt) {
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
  numbered_up_to(22);
  ASSERT_EQ(on_file<std::uint64_t>([](db::Connection& c) { return SyncLog::begin_epoch(c, "T1"); }), kEpochSize);
  numbered_up_to(kEpochSize + 1);  // this life's first change, before any terminal has reported
  (void)report("T2", 36);
  const std::string first_lost = "22 to 36";
  ASSERT_EQ(gaps(), std::vector<std::string>{first_lost});
  exec("UPDATE change_epochs SET noted_at = noted_at - 600");
  EXPECT_EQ(waits(std::chrono::system_clock::now()), std::nullopt);

  const auto noted = report("T2", kEpochSize + 50);
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->after, kEpochSize + 1);
  EXPECT_EQ(noted->upto, kEpochSize + 50);
  EXPECT_EQ(gaps(), (std::vector<std::string>{"22 to " + std::to_string(kEpochSize),
                                              std::to_string(kEpochSize + 1) + " to " + std::to_string(kEpochSize + 50)}));
  EXPECT_EQ(next_number(), 2 * kEpochSize + 1);
  EXPECT_EQ(waits(std::chrono::system_clock::now()), std::optional<std::string>(db::kTakingBackText));
  numbered_up_to(2 * kEpochSize + 1);
  (void)report("T2", 2 * kEpochSize + 1);
  EXPECT_EQ(gaps().size(), 2u) << "of the new epoch: the file's own";
  EXPECT_EQ(next_number(), 2 * kEpochSize + 2);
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
