/*
 * Stores sync messages in SQLite through one writer thread and sends them again on request.
 * Callers append to a vector under the handover mutex; the writer swaps that vector out, writes it
 * in one transaction under the database lock, then raises the counter that flush() waits on.
 * Counting, clearing, pruning, capping and replaying flush first and lock the database afterwards,
 * so they see what was handed over before them. That order matters: the writer needs the database
 * lock to advance the counter, so a flush made while holding it could wait forever.
 */
#include "sync/offline_queue.hpp"

#include <optional>
#include <variant>
#include <system_error>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::queue"); }

// AUTOINCREMENT keeps SQLite from giving a deleted row's id to a later one. The replay relies on
// this: it deletes and updates by id after letting go of the lock, when the row it read may
// already have been cleared.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA busy_timeout=2000;"
    "CREATE TABLE IF NOT EXISTS offline_queue ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "message_id TEXT NOT NULL UNIQUE, "
    "payload TEXT NOT NULL, "
    "queued_at TEXT NOT NULL, "
    "retry_count INTEGER DEFAULT 0, "
    "last_retry_at TEXT)";

constexpr const char* kInsert =
    "INSERT OR IGNORE INTO offline_queue (message_id, payload, queued_at) VALUES (?1, ?2, ?3)";
constexpr const char* kCount = "SELECT COUNT(*) FROM offline_queue";
constexpr const char* kClear = "DELETE FROM offline_queue";
// Compares text, which works because "+" sorts before "." and before the digits: "12:00:05+00:00"
// comes before "12:00:05.250+00:00", whereas a closing "Z" would sort after the fraction.
constexpr const char* kPrune = "DELETE FROM offline_queue WHERE queued_at < ?1";
constexpr const char* kCap =
    "DELETE FROM offline_queue WHERE id IN (SELECT id FROM offline_queue ORDER BY id ASC LIMIT ?1)";
constexpr const char* kReadAll = "SELECT id, payload, retry_count FROM offline_queue ORDER BY id ASC";
constexpr const char* kDeleteRow = "DELETE FROM offline_queue WHERE id = ?1";
constexpr const char* kCountRetry =
    "UPDATE offline_queue SET retry_count = retry_count + 1, last_retry_at = ?1 WHERE id = ?2";

bool is_damage(const db::DbError& e) { return e.code == SQLITE_NOTADB || e.code == SQLITE_CORRUPT; }

// Uses the error_code overload, so a missing "-wal" or "-shm" file does not throw.
void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

std::filesystem::path with_suffix(const std::filesystem::path& p, const char* suffix) {
  std::filesystem::path out = p;
  out += suffix;
  return out;
}

struct QueuedRow {
  std::int64_t id = 0;
  std::string payload;
  std::int64_t retry_count = 0;
};
constexpr auto json_record(std::type_identity<QueuedRow>) {
  using models::column;
  return json::record<QueuedRow>("QueuedRow", column("id", &QueuedRow::id), column("payload", &QueuedRow::payload),
                                 column("retry_count", &QueuedRow::retry_count));
}

// Every row that reads as (integer, text, integer); a statement that fails
// gives what was read before the failure.
std::vector<QueuedRow> read_rows(db::Connection& conn) {
  std::vector<QueuedRow> rows;
  auto stmt = conn.prepare_cached(kReadAll);
  if (!stmt) return rows;
  models::RowReader<QueuedRow> read_row;
  for (;;) {
    auto more = stmt->step();
    if (!more || !*more) break;
    if (auto row = read_row(stmt->row())) rows.push_back(std::move(row).value());
  }
  return rows;
}

// Deletes the oldest rows beyond `cap` on a locked connection.
void remove_beyond_cap(db::Connection& conn, std::uint64_t cap) {
  auto rows = conn.query_one<std::int64_t>(kCount);
  // The count is checked for a negative before the cast, and the early return ensures that the
  // subtraction below cannot wrap. With 5003 rows and a cap of 5000, excess is 3 and the three
  // lowest ids go.
  if (!rows || *rows < 0 || static_cast<std::uint64_t>(*rows) <= cap) return;
  auto excess = static_cast<std::int64_t>(static_cast<std::uint64_t>(*rows) - cap);
  auto deleted = conn.execute(kCap, excess);
  if (deleted && *deleted > 0) {
    logger()->info("Enforced size cap: removed {} oldest messages (cap={}, was={})", *deleted, cap, *rows);
  }
}

// Clears the replay flag however the pass ends.
class ReplayPass {
 public:
  // Construct it only after winning the flag: built by a pass that lost, its destructor would
  // clear the flag of the pass still running.
  explicit ReplayPass(std::atomic<bool>& flag) : flag_(flag) {}
  ~ReplayPass() { flag_.store(false); }
  ReplayPass(const ReplayPass&) = delete;
  ReplayPass& operator=(const ReplayPass&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// The enqueue methods do not consult this; they store whatever type they are handed, so the choice
// is the caller's.
bool kept_in_queue(const SyncPayload& payload) { return std::holds_alternative<TableStatusChangedEvent>(payload); }

Result<db::Connection, QueueOpenError> open_offline_queue(const std::filesystem::path& path) {
  auto conn = db::Connection::open(path, db::OpenMode::ReadWriteCreate);
  if (!conn) return err(QueueOpenError{"Failed to open queue.db: " + conn.error().text(), is_damage(conn.error())});
  // SQLite reads the file lazily, so a file that is no database can open without error and fail
  // only here. Damage is therefore judged at both steps.
  auto prepared = conn->execute_batch(kSchema);
  if (!prepared) {
    return err(QueueOpenError{"Failed to initialize queue schema: " + prepared.error().text(),
                              is_damage(prepared.error())});
  }
  return std::move(conn).value();
}

Result<std::shared_ptr<OfflineQueue>> new_offline_queue(const std::filesystem::path& path, OfflineQueue::Clock clock) {
  auto opened = open_offline_queue(path);
  if (!opened) {
    QueueOpenError first = std::move(opened).error();
    if (!first.damaged) return err(std::move(first.text));
    logger()->warn("queue.db open failed ({}), deleting and recreating", first.text);
    remove_quietly(path);
    // The companions go with the main file, so that the new database does not start beside the old
    // one's log.
    remove_quietly(with_suffix(path, "-wal"));
    remove_quietly(with_suffix(path, "-shm"));
    opened = open_offline_queue(path);
    if (!opened) return err(std::move(opened).error().text);
  }
  return std::make_shared<OfflineQueue>(path, std::move(opened).value(), std::move(clock));
}

OfflineQueue::OfflineQueue(std::filesystem::path path, db::Connection conn, Clock clock)
    : database_(std::move(path), std::move(conn)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
  // Started in the body, once an empty clock has been replaced and every other member exists,
  // since the thread uses them at once.
  writer_ = std::thread([this] { write_handed_over(); });
}

OfflineQueue::~OfflineQueue() {
  {
    std::lock_guard guard(handover_mutex_);
    // Set under the mutex so that the writer cannot miss it between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  handed_over_.notify_one();
  writer_.join();
}

std::string OfflineQueue::stamp_now() const { return format_utc_time_offset(UtcTime::from(clock_())); }

void OfflineQueue::enqueue_sync_messages(std::vector<SyncMessage> messages) {
  if (messages.empty()) return;
  // Taken on the caller's thread, so the stamp is the time of queueing however late the writer
  // gets to it; the whole call shares one stamp.
  std::string queued_at = stamp_now();
  {
    std::lock_guard guard(handover_mutex_);
    for (auto& message : messages) pending_.push_back(Pending{std::move(message), queued_at});
    // The loop moved from the elements but not from the vector, so its size still holds.
    handed_count_ += messages.size();
  }
  handed_over_.notify_one();
}

void OfflineQueue::enqueue_sync_message(SyncMessage message) {
  std::vector<SyncMessage> one;
  one.push_back(std::move(message));
  enqueue_sync_messages(std::move(one));
}

void OfflineQueue::flush() {
  std::unique_lock lock(handover_mutex_);
  // The target is fixed on entry, so messages queued by others meanwhile do not prolong the wait.
  // With 12 handed over and 9 stored, it returns once the count reaches 12 or more.
  const std::uint64_t target = handed_count_;
  stored_.wait(lock, [&] { return stored_count_ >= target; });
}

// The writer: whatever is waiting when it wakes goes into one transaction.
// Going away, it stores what is left before it ends.
void OfflineQueue::write_handed_over() {
  std::unique_lock lock(handover_mutex_);
  for (;;) {
    handed_over_.wait(lock, [&] { return !pending_.empty() || stopping_; });
    // Waking with nothing pending means stopping_ is set. Testing for work first is what stores
    // the remainder before the thread ends.
    if (pending_.empty()) return;
    std::vector<Pending> batch = std::exchange(pending_, {});
    // The mutex is released while writing, so enqueueing callers do not wait for the file.
    lock.unlock();
    store(batch);
    lock.lock();
    // Counts the batch even when store() failed; otherwise flush(), and each operation that begins
    // with it, would hang after a failed write.
    stored_count_ += batch.size();
    stored_.notify_all();
  }
}

void OfflineQueue::store(const std::vector<Pending>& batch) {
  auto conn = database_.lock();
  if (!conn) {
    logger()->warn("Failed to acquire queue lock for enqueue: {}", conn.error());
    return;
  }
  auto fail_all = [&](const db::DbError& e) {
    for (const auto& p : batch) logger()->warn("Failed to enqueue message {}: {}", p.message.message_id, e.text());
  };
  auto tx = (*conn)->immediate_transaction();
  if (!tx) return fail_all(tx.error());
  for (const auto& p : batch) {
    const std::string& message_id = p.message.message_id;
    auto inserted = (*conn)->execute(kInsert, message_id, serialize_sync_message(p.message), p.queued_at);
    // A failed insert does not end the loop, so the other messages of the batch still get their
    // turn. A duplicate id is no failure: the statement ignores it.
    if (!inserted) logger()->warn("Failed to enqueue message {}: {}", message_id, inserted.error().text());
  }
  remove_beyond_cap(**conn, kQueueSizeCap);
  if (auto committed = tx->commit(); !committed) fail_all(committed.error());
}

std::uint64_t OfflineQueue::count() {
  flush();
  auto conn = database_.lock();
  if (!conn) return 0;
  auto n = (*conn)->query_one<std::int64_t>(kCount);
  return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

void OfflineQueue::clear() {
  flush();
  auto conn = database_.lock();
  if (!conn) return;
  auto deleted = (*conn)->execute(kClear);
  if (deleted && *deleted > 0) logger()->info("Cleared {} entries from persistent offline queue", *deleted);
}

void OfflineQueue::clear_except(std::string_view kept) {
  flush();
  auto conn = database_.lock();
  if (!conn) return;
  // Read under the same lock that covers the deletes, so the writer cannot add a row in between.
  const std::vector<QueuedRow> rows = read_rows(**conn);
  auto tx = (*conn)->immediate_transaction();
  if (!tx) {
    logger()->warn("Failed to clear offline queue: {}", tx.error().text());
    return;
  }
  std::uint64_t deleted = 0;
  for (const auto& row : rows) {
    auto message = deserialize_sync_message(row.payload);
    if (message && message_type_name(*message) == kept) continue;
    if (auto gone = (*conn)->execute(kDeleteRow, row.id); gone) deleted += static_cast<std::uint64_t>(*gone);
  }
  if (auto committed = tx->commit(); !committed) {
    logger()->warn("Failed to clear offline queue: {}", committed.error().text());
    return;
  }
  if (deleted > 0) logger()->info("Cleared {} entries from persistent offline queue", deleted);
}

void OfflineQueue::prune_expired_messages(std::uint32_t days) {
  flush();
  auto conn = database_.lock();
  if (!conn) return;
  // The days are widened to 64 bits before multiplying, as 50000 days already exceed 32 bits in
  // seconds. Seven days give 604800 seconds, and a row stamped exactly at the cutoff stays.
  auto cutoff = clock_() - std::chrono::seconds(std::int64_t{days} * 86400);
  auto deleted = (*conn)->execute(kPrune, format_utc_time_offset(UtcTime::from(cutoff)));
  if (deleted && *deleted > 0) {
    logger()->info("Pruned {} expired messages (older than {} days) from offline queue", *deleted, days);
  }
}

void OfflineQueue::enforce_queue_size_cap(std::uint64_t cap) {
  flush();
  auto conn = database_.lock();
  if (!conn) return;
  remove_beyond_cap(**conn, cap);
}

std::uint64_t OfflineQueue::replay_queued_messages(SyncClientTransport& client) {
  bool idle = false;
  // The exchange tests and sets in one step, so of two simultaneous calls only one goes on.
  if (!replay_in_progress_.compare_exchange_strong(idle, true)) {
    logger()->debug("Queue replay already in progress, skipping");
    return 0;
  }
  ReplayPass pass(replay_in_progress_);
  flush();

  std::vector<QueuedRow> rows;
  {
    // The lock lives only in this block; the sends below work on the copied rows.
    auto conn = database_.lock();
    if (!conn) return 0;
    rows = read_rows(**conn);
  }
  if (rows.empty()) return 0;

  logger()->info("Starting offline queue replay, {} entries", rows.size());
  std::uint64_t sent = 0;
  for (auto& row : rows) {
    // Counts of 0, 1 and 2 are still sent; a row is passed over from 3 on.
    if (row.retry_count >= kMaxRetriesPerMessage) {
      logger()->warn("Skipping poison message (id={}, retry_count={}): exceeded MAX_RETRIES_PER_MESSAGE={}", row.id,
                     row.retry_count, kMaxRetriesPerMessage);
      continue;
    }
    auto message = deserialize_sync_message(row.payload);
    if (!message) {
      logger()->warn("Failed to deserialize queued message (id={}): {}. Deleting.", row.id, message.error());
      if (auto conn = database_.lock()) (void)(*conn)->execute(kDeleteRow, row.id);
      continue;
    }
    // The envelope goes out unchanged: same message id and time as queued,
    // so that a repeat is dropped by the primary's duplicate filter.
    auto delivered = client.send(std::move(message).value());
    if (delivered) {
      // Deleted only after the client accepted it, so a stop in between repeats the message at a
      // later pass instead of losing it.
      if (auto conn = database_.lock()) (void)(*conn)->execute(kDeleteRow, row.id);
      ++sent;
      continue;
    }
    // A refusal does not end the pass; the rows after it are still tried, so a later message can
    // arrive before an earlier one.
    logger()->warn("Failed to replay queued message (id={}): {}", row.id, delivered.error());
    if (auto conn = database_.lock()) (void)(*conn)->execute(kCountRetry, stamp_now(), row.id);
  }

  if (sent > 0) {
    if (auto conn = database_.lock()) {
      auto left = (*conn)->query_one<std::int64_t>(kCount);
      // The log file is cut back only when the queue is empty, and its result is ignored since no
      // row depends on it.
      if (left && *left == 0) {
        // SQLite would refuse the truncation as busy beside a copy of the
        // log's copier under way.
        const db::Database::LogCopyHold no_copier(database_);
        (void)(*conn)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
      }
    }
  }
  // count() flushes and locks again, which is why the lock above ends with its block. The
  // remainder includes skipped and refused rows and those queued during the pass.
  logger()->info("Queue replay complete: {} sent, {} remaining", sent, count());
  return sent;
}

}  // namespace tavolyn::sync
