#pragma once
// The offline queue: sync messages of data-change types that no link took,
// kept in a SQLite file of their own ("queue.db" beside "pos.db") so that
// they survive a restart, and replayed in order of queueing once a client
// terminal is connected again.
//
// File: opened read-write (created when missing), then
//   PRAGMA journal_mode=WAL; PRAGMA busy_timeout=2000;
//   CREATE TABLE IF NOT EXISTS offline_queue (
//     id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT NOT NULL UNIQUE,
//     payload TEXT NOT NULL, queued_at TEXT NOT NULL,
//     retry_count INTEGER DEFAULT 0, last_retry_at TEXT)
// `payload` is the whole message's JSON text; `queued_at` and
// `last_retry_at` are UTC stamps in the "+00:00" form of utc_time.hpp, so
// that they compare as text in time order.
//
// Failures are logged under "tavolyn_lib::sync::queue" and never reach the
// caller: a failed insert loses that one message, a failed delete or update
// leaves its row as it was.
//
// Thread safety: every statement runs under the queue's one lock (a
// db::Database: a holder that unwinds with an exception poisons it, after
// which enqueue logs "Failed to acquire queue lock for enqueue: ..." and the
// other operations do nothing). The replay holds the lock only while it
// reads the rows and for each row's delete or update, never while it waits
// on the client, so messages can be queued during a replay. One replay pass
// runs at a time; a second one started meanwhile returns 0 at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "db/database.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

inline constexpr std::uint32_t kQueuePruneAgeDays = 7;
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
  OfflineQueue(const OfflineQueue&) = delete;
  OfflineQueue& operator=(const OfflineQueue&) = delete;

  const std::filesystem::path& path() const { return database_.path(); }

  // Stores the message's text under its message id, stamped now; a message
  // id already queued leaves the first row as it is.
  void enqueue_sync_message(const SyncMessage& message);
  // Rows in the queue; 0 when they cannot be counted.
  std::uint64_t count();
  void clear();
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
  std::string stamp_now() const;

  db::Database database_;
  Clock clock_;
  std::atomic<bool> replay_in_progress_{false};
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
