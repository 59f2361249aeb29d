/*
 * Runs the persistent offline queue against a real SQLite file in a temporary folder, then checks
 * the stored rows, the messages a fake client took and the exact log lines. Messages go in by
 * enqueueing and leave by replay, clear, the age prune or the size cap, and tests also edit the
 * file by its path to set up states the queue would not reach quickly. Where a test reads or edits
 * rows by path right after a hand-over, it calls flush() first, so that the write is finished.
 * count() and replay are called on the queue itself and need no flush.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "queue_testing.hpp"
#include "sync/offline_queue.hpp"
#include "sync_testing.hpp"
#include "testing/counting_vfs.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::FakeClient;
using testing::LogCapture;
using testing::queue_rows;

// Captures are limited to this log target, so a test can demand the complete list of lines and
// fail on an extra one.
constexpr const char* kQueueLog = "tavolyn_lib::sync::queue";

// The number ends up in the kot id, so printed(2) can be recognised as "k2" after a replay. The
// message id is made by new_sync_message, so a test that needs it reads it from the message.
SyncMessage printed(int n) {
  return new_sync_message("T2", KotPrintedEvent{"k" + std::to_string(n), "o1", "2025-03-01T18:45:07+05:30"});
}

// Binary mode keeps the bytes exactly as given. An existing file is overwritten, and the stream
// closes on return, so the next open sees the full text.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A missing file reads as an empty string, so a check that stale text is gone passes whether the
// file was deleted or written anew.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OfflineQueueTest : public ::testing::Test {
 protected:
  // A failed open is recorded as a test failure and gives back null. Tests about ages or retry
  // times pass their own clock.
  std::shared_ptr<OfflineQueue> open(OfflineQueue::Clock clock = {}) {
    auto q = new_offline_queue(path_, std::move(clock));
    EXPECT_TRUE(q.ok()) << (q.ok() ? "" : q.error());
    return q.ok() ? *q : nullptr;
  }

  // Rows printed(1) to printed(rows), written by a second connection in one transaction.
  void store_behind_the_queue(int rows) {
    // These rows bypass the queue, so no cap is applied to them, and one transaction keeps
    // thousands of inserts quick. In a fresh table their ids run from 1, which the cap tests count
    // on. A failed ASSERT here leaves only this helper; the calling test runs on.
    auto conn = db::Connection::open(path_);
    ASSERT_TRUE(conn.ok());
    auto tx = conn->transaction();
    ASSERT_TRUE(tx.ok());
    for (int n = 1; n <= rows; ++n) {
      SyncMessage m = printed(n);
      ASSERT_TRUE(conn->execute("INSERT INTO offline_queue (message_id, payload, queued_at) VALUES (?1, ?2, ?3)",
                                m.message_id, serialize_sync_message(m), format_utc_time_offset(UtcTime::now()))
                      .ok());
    }
    ASSERT_TRUE(tx->commit().ok());
  }

  // Must stay declared before path_, whose initializer reads it.
  tavolyn::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "queue.db";
};

TEST_F(OfflineQueueTest, KeepsTheWholeEnvelopeUnderItsMessageId) {
  auto queue = open();
  SyncMessage m = printed(1);
  auto before = UtcTime::now();
  queue->enqueue_sync_message(m);
  queue->flush();
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message_id, m.message_id);
  EXPECT_EQ(rows[0].payload, serialize_sync_message(m));
  EXPECT_THAT(rows[0].queued_at, EndsWith("+00:00"));
  auto stamped = parse_utc_time(rows[0].queued_at);
  ASSERT_TRUE(stamped.ok());
  EXPECT_LE(before, *stamped);
  EXPECT_EQ(rows[0].retry_count, 0);
  EXPECT_FALSE(rows[0].last_retry_at.has_value());
  EXPECT_EQ(queue->count(), 1u);
}

TEST_F(OfflineQueueTest, AMessageIdIsQueuedOnceAndTheFirstRowStays) {
  auto queue = open();
  SyncMessage m = printed(1);
  queue->enqueue_sync_message(m);
  queue->flush();
  // The changed count marks the first row. Had the second hand-over replaced that row, either this
  // 2 or the original payload would be gone.
  testing::exec_on(path_, "UPDATE offline_queue SET retry_count = 2");
  SyncMessage again = m;
  again.payload = KotPrintedEvent{"other", "o2", "t"};
  queue->enqueue_sync_message(again);
  queue->flush();
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].payload, serialize_sync_message(m));
  EXPECT_EQ(rows[0].retry_count, 2);
}

TEST_F(OfflineQueueTest, RowsSurviveARestartAndReplayAsTheSameMessages) {
  std::vector<SyncMessage> sent;
  {
    // The queue is destroyed at the end of this block without a flush, so the three rows must be
    // on file by the time its destructor is done.
    auto queue = open();
    for (int n = 1; n <= 3; ++n) {
      sent.push_back(printed(n));
      queue->enqueue_sync_message(sent.back());
    }
  }
  auto reopened = open();
  ASSERT_EQ(reopened->count(), 3u);
  FakeClient client;
  EXPECT_EQ(reopened->replay_queued_messages(client), 3u);
  auto accepted = client.accepted();
  ASSERT_EQ(accepted.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(serialize_sync_message(accepted[i]), serialize_sync_message(sent[i]));
  EXPECT_EQ(reopened->count(), 0u);
}

TEST_F(OfflineQueueTest, AFileThatIsNoDatabaseIsReplacedWithItsCompanions) {
  // These 4096 bytes lack SQLite's file header, which gives the "file is not a database" error
  // expected below.
  write_file(path_, std::string(4096, 'x'));
  write_file(dir_ / "queue.db-wal", "stale wal");
  write_file(dir_ / "queue.db-shm", "stale shm");
  LogCapture log({kQueueLog});
  auto queue = open();
  ASSERT_NE(queue, nullptr);
  EXPECT_THAT(log.lines(), ElementsAre("warning queue.db open failed (Failed to initialize queue schema: file is not a "
                                       "database), deleting and recreating"));
  EXPECT_EQ(queue->count(), 0u);
  // The new database may have companions of its own under the same names, so the test asks only
  // that the stale contents are gone, not that the files are.
  EXPECT_NE(read_file(dir_ / "queue.db-wal"), "stale wal");
  EXPECT_NE(read_file(dir_ / "queue.db-shm"), "stale shm");
  queue->enqueue_sync_message(printed(1));
  EXPECT_EQ(queue->count(), 1u);
}

TEST_F(OfflineQueueTest, ACorruptFileIsReplaced) {
  // The queue is a temporary here and is released at the end of the statement, before the file is
  // damaged.
  open()->enqueue_sync_message(printed(1));
  {
    // Scribble over the schema page's b-tree, past the file header.
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite's header fills bytes 0 to 99. Overwriting bytes 100 to 299 leaves it whole, so the
    // damage shows only when the schema is read.
    f.seekp(100);
    std::string junk(200, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  LogCapture log({kQueueLog});
  auto queue = open();
  ASSERT_NE(queue, nullptr);
  EXPECT_THAT(log.lines(), ElementsAre(::testing::AllOf(HasSubstr("warning queue.db open failed (Failed to initialize "
                                                                  "queue schema: "),
                                                        EndsWith("), deleting and recreating"))));
  EXPECT_EQ(queue->count(), 0u);
}

TEST_F(OfflineQueueTest, ALockedFileIsLeftAloneWithItsRows) {
  // A queue file in rollback-journal mode that another connection holds
  // exclusively: the open fails at once, and the file must not be deleted.
  testing::write_rollback_journal_queue(path_);
  // In rollback-journal mode an exclusive transaction shuts out readers as well as writers. In WAL
  // mode readers would still get in, and the open might not meet the lock.
  auto holder = db::Connection::open(path_);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->execute_batch("BEGIN EXCLUSIVE").ok());

  LogCapture log({kQueueLog});
  auto refused = new_offline_queue(path_);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), HasSubstr("database is locked"));
  EXPECT_THAT(log.lines(), IsEmpty());
  // The lock has to go before the rows are read, since the reader would be refused too.
  ASSERT_TRUE(holder->execute_batch("ROLLBACK").ok());

  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message_id, "m1");
}

TEST_F(OfflineQueueTest, AFolderThatCannotHoldTheFileIsReportedNotEmptied) {
  // SQLite cannot open a directory as a database. The child folder shows whether the failed open
  // went on to delete what stands at the path.
  std::filesystem::create_directories(path_ / "inside");
  auto refused = new_offline_queue(path_);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), ::testing::StartsWith("Failed to open queue.db: "));
  EXPECT_TRUE(std::filesystem::exists(path_ / "inside"));
}

TEST_F(OfflineQueueTest, CountIsZeroWhenTheQueueCannotBeRead) {
  auto queue = open();
  queue->enqueue_sync_message(printed(1));
  // Makes sure the first row's write is over before the table is dropped, so it cannot add a
  // warning of its own.
  queue->flush();
  testing::exec_on(path_, "DROP TABLE offline_queue");
  EXPECT_EQ(queue->count(), 0u);
  // Capture starts after count(), so the list below holds only what the failed hand-over logs.
  // Enqueueing returns no error to the caller; the warning is its one trace.
  LogCapture log({kQueueLog});
  SyncMessage m = printed(2);
  queue->enqueue_sync_message(m);  // lost, with a warning
  queue->flush();
  EXPECT_THAT(log.lines(), ElementsAre("warning Failed to enqueue message " + m.message_id +
                                       ": no such table: offline_queue"));
}

TEST_F(OfflineQueueTest, ClearEmptiesTheQueueAndSaysHowMany) {
  auto queue = open();
  for (int n = 1; n <= 3; ++n) queue->enqueue_sync_message(printed(n));
  LogCapture log({kQueueLog});
  queue->clear();
  // The second call finds nothing to remove and must log nothing, which the single expected line
  // checks.
  queue->clear();
  EXPECT_EQ(queue->count(), 0u);
  EXPECT_THAT(log.lines(), ElementsAre("info Cleared 3 entries from persistent offline queue"));
}

TEST_F(OfflineQueueTest, PruneDeletesRowsOlderThanItsAge) {
  auto now = std::chrono::system_clock::now();
  // Shared with the lambda given to the queue, so the test can move time under a queue that is
  // already open.
  auto clock_at = std::make_shared<std::chrono::system_clock::time_point>(now - std::chrono::hours(24 * 8));
  auto queue = open([clock_at] { return *clock_at; });
  SyncMessage old_one = printed(1);
  // The clock moves on without a flush, so the test relies on queued_at being taken during this
  // call. Stamped later, the row could look 6 days old and survive the prune.
  queue->enqueue_sync_message(old_one);
  *clock_at = now - std::chrono::hours(24 * 6);
  SyncMessage recent = printed(2);
  queue->enqueue_sync_message(recent);
  *clock_at = now;

  LogCapture log({kQueueLog});
  // With a limit of 7 days, the row queued 8 days ago goes and the one queued 6 days ago stays.
  // The repeated call has nothing left to delete and stays silent.
  queue->prune_expired_messages(kQueuePruneAgeDays);
  queue->prune_expired_messages(kQueuePruneAgeDays);
  EXPECT_THAT(log.lines(), ElementsAre("info Pruned 1 expired messages (older than 7 days) from offline queue"));
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message_id, recent.message_id);
}

TEST_F(OfflineQueueTest, SizeCapDeletesTheOldestRowsBeyondIt) {
  auto queue = open();
  store_behind_the_queue(5003);
  LogCapture log({kQueueLog});
  // 5003 rows against a cap of 5000 leave 3 to remove: ids 1 to 3, so the rest run from 4 to 5003.
  // The second call is already within the cap and logs nothing.
  queue->enforce_queue_size_cap(kQueueSizeCap);
  queue->enforce_queue_size_cap(kQueueSizeCap);
  EXPECT_THAT(log.lines(), ElementsAre("info Enforced size cap: removed 3 oldest messages (cap=5000, was=5003)"));
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows.front().id, 4);
  EXPECT_EQ(rows.back().id, 5003);
}

// The cap holds at every moment, not only at the next reconnection: the
// hand-over that passes it drops the oldest rows in the same transaction.
TEST_F(OfflineQueueTest, AHandOverPastTheCapDropsTheOldestRows) {
  auto queue = open();
  store_behind_the_queue(4999);
  LogCapture log({kQueueLog});
  std::vector<SyncMessage> batch;
  // Four messages on top of 4999 rows make 5003, three over the cap. The rows dropped are the
  // earliest stored ones, ids 1 to 3, never part of the new batch.
  for (int n = 5000; n <= 5003; ++n) batch.push_back(printed(n));
  const std::string newest = batch.back().message_id;
  queue->enqueue_sync_messages(batch);
  queue->flush();
  EXPECT_THAT(log.lines(), ElementsAre("info Enforced size cap: removed 3 oldest messages (cap=5000, was=5003)"));
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows.front().id, 4);
  EXPECT_EQ(rows.back().message_id, newest);

  // The queue is exactly full here, so one more message pushes out one old row and the count stays
  // at 5000.
  queue->enqueue_sync_message(printed(6000));
  EXPECT_EQ(queue->count(), 5000u);
}

// A hand-over is one transaction, committed without a flush to disk: the
// queue's file never costs a command a second fsync.
TEST_F(OfflineQueueTest, AHandOverIsOneTransactionThatDoesNotWaitForTheDisk) {
  // Installed before the queue opens, because SQLite picks a connection's file layer when it opens
  // it.
  auto& files = tavolyn::testing::CountingVfs::install();
  auto queue = open();
  // Forgets the writes of opening and creating the schema, so the counts cover the hand-over
  // alone.
  files.reset();
  std::vector<SyncMessage> batch = {printed(1), printed(2), printed(3)};
  queue->enqueue_sync_messages(batch);
  queue->flush();
  auto counted = files.counts(path_);
  EXPECT_EQ(counted.commits, 1u);
  EXPECT_EQ(counted.syncs, 0u);
  EXPECT_EQ(queue_rows(path_).size(), 3u);
}

TEST_F(OfflineQueueTest, ReplaySendsInOrderDeletesWhatWasTakenAndGivesBackTheJournal) {
  auto queue = open();
  std::vector<std::string> ids;
  for (int n = 1; n <= 3; ++n) {
    SyncMessage m = printed(n);
    ids.push_back(m.message_id);
    queue->enqueue_sync_message(m);
  }
  // Without this, the zero size checked after the replay would prove nothing, since the journal
  // could have been empty all along.
  ASSERT_GT(std::filesystem::file_size(dir_ / "queue.db-wal"), 0u);
  FakeClient client;
  LogCapture log({kQueueLog});
  EXPECT_EQ(queue->replay_queued_messages(client), 3u);
  std::vector<std::string> sent;
  for (const auto& m : client.accepted()) sent.push_back(m.message_id);
  EXPECT_EQ(sent, ids);
  EXPECT_EQ(queue->count(), 0u);
  // An ordinary checkpoint leaves the WAL file at its length; only a truncating one brings it down
  // to 0 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "queue.db-wal"), 0u);
  EXPECT_THAT(log.lines(), ElementsAre("info Starting offline queue replay, 3 entries",
                                       "info Queue replay complete: 3 sent, 0 remaining"));
}

// A replay long enough to wake the copier of the queue's log: the journal
// still goes back at the end, its truncation never refused as busy beside
// a copy under way.
TEST_F(OfflineQueueTest, AReplayThatWokeTheLogsCopierStillGivesBackTheJournal) {
  auto queue = open();
  // A clash between the copy and the truncation depends on timing, so the replay is repeated. Each
  // round starts from the queue the last one emptied.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    store_behind_the_queue(1500);
    FakeClient client;
    ASSERT_EQ(queue->replay_queued_messages(client), 1500u);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "queue.db-wal"), 0u);
  }
}

TEST_F(OfflineQueueTest, ARefusedSendCountsARetryAndThePassGoesOn) {
  auto clock_at = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
  auto queue = open([clock_at] { return *clock_at; });
  for (int n = 1; n <= 3; ++n) queue->enqueue_sync_message(printed(n));
  FakeClient client;
  int calls = 0;
  client.answer = [&](const SyncMessage& m) {
    // Only the second send fails, the one for row 2. Rows 1 and 3 are still sent, which gives 2
    // sent and 1 remaining.
    return ++calls == 2 ? testing::channel_closed(m) : Status{};
  };
  LogCapture log({kQueueLog});
  *clock_at += std::chrono::seconds(90);
  EXPECT_EQ(queue->replay_queued_messages(client), 2u);
  EXPECT_THAT(log.lines(), ElementsAre("info Starting offline queue replay, 3 entries",
                                       "warning Failed to replay queued message (id=2): Failed to send message: "
                                       "channel closed",
                                       "info Queue replay complete: 2 sent, 1 remaining"));
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 2);
  EXPECT_EQ(rows[0].retry_count, 1);
  // The clock was moved 90 seconds after queueing, so this can match only if the time of the
  // attempt was stored, not the time of queueing.
  EXPECT_EQ(rows[0].last_retry_at, format_utc_time_offset(UtcTime::from(*clock_at)));
  // Rows remain: the journal is not truncated.
  EXPECT_GT(std::filesystem::file_size(dir_ / "queue.db-wal"), 0u);
}

TEST_F(OfflineQueueTest, AClosedClientLeavesEveryRowWithOneMoreRetry) {
  auto queue = open();
  for (int n = 1; n <= 2; ++n) queue->enqueue_sync_message(printed(n));
  FakeClient client;
  // Every send is refused, yet both rows end with a count of 1: the pass does not stop at the
  // first failure, and it tries each row once.
  client.answer = testing::channel_closed;
  LogCapture log({kQueueLog});
  EXPECT_EQ(queue->replay_queued_messages(client), 0u);
  EXPECT_THAT(log.lines(), Contains("info Queue replay complete: 0 sent, 2 remaining"));
  for (const auto& row : queue_rows(path_)) {
    EXPECT_EQ(row.retry_count, 1);
    EXPECT_TRUE(row.last_retry_at.has_value());
  }
}

TEST_F(OfflineQueueTest, PoisonRowsAreSkippedAtEveryPassAndUnreadableRowsDeleted) {
  auto queue = open();
  for (int n = 1; n <= 4; ++n) queue->enqueue_sync_message(printed(n));
  // Row 1 has failed three times, row 2 twice; row 3 holds no message.
  queue->flush();
  // The limit is 3 failures, so row 1 is skipped while row 2, at 2, still gets a try and is sent.
  // Row 3 is also below the limit, so its deletion comes from its unreadable payload and not from
  // its count.
  testing::exec_on(path_,
                   "UPDATE offline_queue SET retry_count = 3 WHERE id = 1;"
                   "UPDATE offline_queue SET retry_count = 2 WHERE id IN (2, 3);"
                   "UPDATE offline_queue SET payload = '{\"version\":1}' WHERE id = 3;");
  FakeClient client;
  for (int pass = 0; pass < 2; ++pass) {
    LogCapture log({kQueueLog});
    queue->replay_queued_messages(client);
    auto lines = log.lines();
    EXPECT_THAT(lines, Contains("warning Skipping poison message (id=1, retry_count=3): exceeded "
                                "MAX_RETRIES_PER_MESSAGE=3"))
        << "pass " << pass;
    // Row 3 is deleted in the first pass, so the second meets only row 1 and logs just the skip.
    if (pass == 0) {
      EXPECT_THAT(lines, Contains(::testing::StartsWith(
                             "warning Failed to deserialize queued message (id=3): missing field `messageId` at line 1")));
      EXPECT_THAT(lines, Contains(EndsWith(". Deleting.")));
    }
  }
  std::vector<std::string> sent;
  for (const auto& m : client.accepted()) sent.push_back(std::get<KotPrintedEvent>(m.payload).kot_id);
  EXPECT_THAT(sent, ElementsAre("k2", "k4"));
  auto rows = queue_rows(path_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 1);
  // Skipping is not counted as a retry, and the row stays in the file after both passes.
  EXPECT_EQ(rows[0].retry_count, 3);
}

TEST_F(OfflineQueueTest, AnEmptyQueueReplaysNothingQuietly) {
  auto queue = open();
  FakeClient client;
  LogCapture log({kQueueLog});
  // Not even the starting line is logged when there is nothing to send.
  EXPECT_EQ(queue->replay_queued_messages(client), 0u);
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(OfflineQueueTest, OnePassAtATimeAndQueueingGoesOnDuringIt) {
  auto queue = open();
  queue->enqueue_sync_message(printed(1));
  testing::Gate gate;
  FakeClient client;
  // Holds the first pass inside its send until the test opens the gate, so the calls below surely
  // fall in the middle of it.
  client.answer = [&](const SyncMessage&) {
    gate.wait_open();
    return Status{};
  };
  std::uint64_t first_pass = 0;
  std::thread replaying([&] { first_pass = queue->replay_queued_messages(client); });
  gate.wait_arrived();

  // The first pass has logged its starting line by now, so the capture sees only the skipped
  // second pass.
  LogCapture log({kQueueLog});
  FakeClient other;
  EXPECT_EQ(queue->replay_queued_messages(other), 0u);
  EXPECT_THAT(log.lines(), ElementsAre("debug Queue replay already in progress, skipping"));
  queue->enqueue_sync_message(printed(2));  // does not wait for the pass
  // Row 1 is still counted, because its send has not been answered yet and a row is deleted only
  // once taken.
  EXPECT_EQ(queue->count(), 2u);

  gate.open();
  // first_pass is a plain integer written by the other thread, so it may be read only after the
  // join.
  replaying.join();
  EXPECT_EQ(first_pass, 1u);
  EXPECT_TRUE(other.attempts().empty());
  // The row queued during the pass was not part of it.
  EXPECT_EQ(queue->count(), 1u);
  // Once the first pass is over another can run, and it sends the row that was queued meanwhile.
  EXPECT_EQ(queue->replay_queued_messages(other), 1u);
}

}  // namespace
}  // namespace tavolyn::sync
