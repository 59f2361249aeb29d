#pragma once
// Fakes of the two transports and a side door into a queue file, for the
// queue and manager tests.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync::testing {

// A client link whose answer a test chooses; records what it accepted.
class FakeClient final : public SyncClientTransport {
 public:
  bool connected = true;
  // The answer to each send; accepts when unset.
  std::function<Status(const SyncMessage&)> answer;

  bool is_connected() const override { return connected; }
  Status send(SyncMessage message) override {
    Status result = answer ? answer(message) : Status{};
    std::lock_guard lock(mutex_);
    attempts_.push_back(message);
    if (result) accepted_.push_back(std::move(message));
    return result;
  }
  std::vector<SyncMessage> accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  std::vector<SyncMessage> attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  std::mutex mutex_;
  std::vector<SyncMessage> accepted_;
  std::vector<SyncMessage> attempts_;
};

inline Status channel_closed(const SyncMessage&) { return err("Failed to send message: channel closed"); }

// Kept under a lock: the manager broadcasts from every sending thread at once.
class FakeServer final : public SyncServerTransport {
 public:
  std::uint64_t clients = 0;
  std::vector<SyncMessage> broadcast;  // guarded by mutex_ while sends run
  void broadcast_sync_message(SyncMessage message) override {
    std::lock_guard lock(mutex_);
    broadcast.push_back(std::move(message));
  }
  std::uint64_t connected_client_count() const override { return clients; }

 private:
  std::mutex mutex_;
};

// A gate that a blocked thread waits at until a test opens it.
class Gate {
 public:
  void wait_open() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void wait_arrived() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool arrived_ = false;
  bool open_ = false;
};

// A row of offline_queue as a second connection sees it.
struct QueueRow {
  std::int64_t id = 0;
  std::string message_id;
  std::string payload;
  std::string queued_at;
  std::int64_t retry_count = 0;
  std::optional<std::string> last_retry_at;
};

inline std::vector<QueueRow> queue_rows(const std::filesystem::path& path) {
  auto conn = db::Connection::open(path);
  EXPECT_TRUE(conn.ok());
  if (!conn) return {};
  auto rows = conn->query_map(
      "SELECT id, message_id, payload, queued_at, retry_count, last_retry_at FROM offline_queue ORDER BY id",
      [](const db::Row& r) -> db::DbResult<QueueRow> {
        return QueueRow{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                        TRY(r.get<std::string>(3)), TRY(r.get<std::int64_t>(4)),
                        TRY(r.get<std::optional<std::string>>(5))};
      });
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().text());
  return rows.ok() ? *rows : std::vector<QueueRow>{};
}

inline void exec_on(const std::filesystem::path& path, std::string_view sql) {
  auto conn = db::Connection::open(path);
  ASSERT_TRUE(conn.ok());
  auto r = conn->execute_batch(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
}

// A queue file in rollback-journal mode holding one row ("m1"), so that a
// second connection's BEGIN EXCLUSIVE locks every other opener out at once.
inline void write_rollback_journal_queue(const std::filesystem::path& path) {
  exec_on(path,
          "PRAGMA journal_mode=DELETE;"
          "CREATE TABLE offline_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT NOT NULL UNIQUE, "
          "payload TEXT NOT NULL, queued_at TEXT NOT NULL, retry_count INTEGER DEFAULT 0, last_retry_at TEXT);"
          "INSERT INTO offline_queue (message_id, payload, queued_at) VALUES ('m1', 'x', 't');");
}

}  // namespace tavolyn::sync::testing
