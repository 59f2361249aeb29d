#pragma once
// The offline queue: the changes that no link took and that no change log
// entry carries (kept_in_queue), kept in a SQLite file of their own
// ("queue.db" beside "pos.db") so that they survive a restart, and replayed
// in order of queueing once a client terminal is connected again. What the
// log carries is asked for between the terminals by its numbers
// (sync_log.hpp) and is never queued besides.
//
// File: opened read-write (created when missing), then
//   PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=2000;
//   CREATE TABLE IF NOT EXISTS offline_queue (
//     id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT NOT NULL UNIQUE,
//     payload TEXT NOT NULL, queued_at TEXT NOT NULL,
//     retry_count INTEGER DEFAULT 0, last_retry_at TEXT)
// `payload` is the whole message's JSON text; `queued_at` and
// `last_retry_at` are UTC stamps in the "+00:00" form of utc_time.hpp, so
// that they compare as text in time order.
//
// Commits do not wait for the disk (synchronous=NORMAL): a power cut may
// lose the last messages queued, and the full sync that follows every
// reconnection brings the primary up to date with them anyway, while every
// command's own change in pos.db keeps its full durability. A command thus
// pays for one flush to disk, its own.
//
// Queueing never waits for the file: enqueue hands the messages to the
// queue's own writer thread, which stores each hand-over (and whatever else
// is waiting by then) in one transaction, and then drops the oldest rows
// beyond kQueueSizeCap, so that a terminal that never meets a peer keeps a
// bounded file. The other operations first wait for what was handed over
// before them (flush), so they see it.
//
// Failures are logged under "tavolyn_lib::sync::queue" and never reach the
// caller: a failed insert loses that one message, a failed delete or update
// leaves its row as it was.
//
// Thread safety: every operation may be called from any thread. Every
// statement runs under the queue's one lock (a db::Database: a holder that
// unwinds with an exception poisons it, after which the writer logs "Failed
// to acquire queue lock for enqueue: ..." and drops what it holds, and the
// other operations do nothing). The replay holds the lock only while it
// reads the rows and for each row's delete or update, never while it waits
// on the client, so messages can be queued during a replay. One replay pass
// runs at a time; a second one started meanwhile returns 0 at once. Going
// away, the queue first stores what was handed to it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

inline constexpr std::uint32_t kQueuePruneAgeDays = 7;

// True for the one change an earlier release sent live and kept here while
// apart: a table's status (seated, freed). This release logs a table's
// state with the change that made it (change_capture.hpp) and sends none
// live; a queue an earlier release left still sends its statuses once. The
// rows of every other change travel in the entries, and its message only
// tells the screens: queued as well, it was written twice and then cleared
// unsent by the next full sync.
bool kept_in_queue(const SyncPayload& payload);
inline constexpr std::uint64_t kQueueSizeCap = 5000;
inline constexpr std::int64_t kMaxRetriesPerMessage = 3;

// Why opening the queue file failed; `damaged` when SQLite reported that the
// file is not a database or is corrupt (the only cases in which the file may
// be deleted).
struct QueueOpenError {
  std::string text;  // "Failed to open queue.db: ..." or "Failed to initialize queue schema: ..."
  bool damaged = false;
};

// The open, prepared connection of the queue file at `path`.
Result<db::Connection, QueueOpenError> open_offline_queue(const std::filesystem::path& path);

class OfflineQueue {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  OfflineQueue(std::filesystem::path path, db::Connection conn, Clock clock = {});
  ~OfflineQueue();
  OfflineQueue(const OfflineQueue&) = delete;
  OfflineQueue& operator=(const OfflineQueue&) = delete;

  const std::filesystem::path& path() const { return database_.path(); }

  // Hands the messages to the writer and returns at once. The writer stores
  // each message's text under its message id, stamped with the time of this
  // call, all of them in one transaction; a message id already queued leaves
  // the first row as it is.
  void enqueue_sync_messages(std::vector<SyncMessage> messages);
  void enqueue_sync_message(SyncMessage message);
  // Waits until everything handed over before this call is stored (or, when
  // its write failed, dropped): for a reader of the file beside the queue.
  void flush();
  // Rows in the queue; 0 when they cannot be counted.
  std::uint64_t count();
  void clear();
  // Deletes every row but the messages of type `kept` (a row whose text is
  // no message goes too), in one transaction; the kept rows stay in order.
  void clear_except(std::string_view kept);
  // Deletes the rows queued more than `days` days ago.
  void prune_expired_messages(std::uint32_t days);
  // Deletes the oldest rows beyond `cap`.
  void enforce_queue_size_cap(std::uint64_t cap);
  // Sends every row in order of queueing through `client` and deletes each
  // row the client accepts; returns the number sent. A refused send counts a
  // retry on its row; a row refused kMaxRetriesPerMessage times is skipped
  // (and warned of) at every later pass until the prune, the cap or a clear
  // removes it; a row whose text is no message is deleted.
  std::uint64_t replay_queued_messages(SyncClientTransport& client);

 private:
  struct Pending {
    SyncMessage message;
    std::string queued_at;
  };
  std::string stamp_now() const;
  void write_handed_over();
  void store(const std::vector<Pending>& batch);

  db::Database database_;
  Clock clock_;
  std::atomic<bool> replay_in_progress_{false};

  std::mutex handover_mutex_;
  std::condition_variable handed_over_;  // wakes the writer
  std::condition_variable stored_;       // wakes flush()
  std::vector<Pending> pending_;         // guarded by handover_mutex_
  std::uint64_t handed_count_ = 0;       // guarded by handover_mutex_: messages handed over so far
  std::uint64_t stored_count_ = 0;       // guarded by handover_mutex_: of those, stored or dropped
  bool stopping_ = false;                // guarded by handover_mutex_
  std::thread writer_;                   // last: started once the fields above exist
};

// Opens the queue file at `path`. A file that SQLite reports as not a
// database or corrupt is deleted with its "-wal" and "-shm" companions and
// created anew (its rows are lost; warning "queue.db open failed (...),
// deleting and recreating"). Any other failure (a locked file, a folder
// that cannot be written) leaves the file alone and is returned, so that the
// start-up falls back to a temporary queue and the rows survive for a later
// start.
Result<std::shared_ptr<OfflineQueue>> new_offline_queue(const std::filesystem::path& path,
                                                        OfflineQueue::Clock clock = {});

}  // namespace tavolyn::sync
