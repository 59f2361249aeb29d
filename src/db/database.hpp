#pragma once
// The managed database state that every command shares: the path of "pos.db"
// and one connection behind a mutual-exclusion lock.
//
// A command locks the connection for its whole body. When a holder unwinds
// with an exception (an unexpected fault, not an error result) the lock is
// poisoned for good and every later lock() fails with
// "poisoned lock: another task failed inside".
//
// Commands hand their bodies to run(), which locks the connection on a thread
// of its own and runs them there one after another, while the caller waits.
// Run on whichever thread asked, each body met the connection cold: SQLite's
// pages, the prepared statements and the connection itself followed the lock
// from processor to processor, and that roughly doubled what a small read
// held the connection for. On one thread they stay in one processor's caches.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class Database;

// Exclusive access to the shared connection for as long as it lives.
class LockedConnection {
 public:
  LockedConnection(LockedConnection&&) noexcept = default;
  ~LockedConnection();

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }
  Connection& connection() const { return *conn_; }

  // Swaps in another connection (replacement of the database file); the old
  // connection is returned so that the caller closes it at a moment of its choosing.
  Connection replace(Connection fresh);

 private:
  friend class Database;
  LockedConnection(std::unique_lock<std::mutex> lock, Connection* conn, bool* poisoned)
      : lock_(std::move(lock)), conn_(conn), poisoned_(poisoned), exceptions_at_entry_(std::uncaught_exceptions()) {}

  std::unique_lock<std::mutex> lock_;
  Connection* conn_;
  bool* poisoned_;
  int exceptions_at_entry_;
};

inline constexpr const char* kNestedRunText = "database work was started from inside other database work";

class Database {
 public:
  Database(std::filesystem::path path, Connection conn);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  const std::filesystem::path& path() const { return path_; }

  // Waits for the connection; fails with kPoisonedLockText once poisoned.
  Result<LockedConnection, std::string> lock();

  // Calls work(locked) with the connection locked, on the connection's own
  // thread, and returns what it returned; R(err(kPoisonedLockText)) once the
  // lock is poisoned, and R(err(kNestedRunText)) when called from inside
  // such work (which would otherwise wait for itself). An exception thrown by
  // the work poisons the lock and is rethrown here, in the caller's thread.
  template <class F, class R = std::invoke_result_t<F&, LockedConnection&>>
    requires std::is_constructible_v<R, Err<std::string>>
  R run(F&& work) {
    struct Call final : Job {
      explicit Call(F& f) : f(f) {}
      void run(LockedConnection& locked) override { result.emplace(f(locked)); }
      void refuse(std::string text) override { result.emplace(err(std::move(text))); }
      F& f;
      std::optional<R> result;
    } call(work);
    hand_over(call);
    return std::move(*call.result);
  }

 private:
  // One call of run(), on its caller's stack until it is done.
  struct Job {
    virtual void run(LockedConnection& locked) = 0;
    virtual void refuse(std::string text) = 0;
    std::exception_ptr fault;
    std::atomic<std::uint32_t> state{0};  // 0 queued, 1 done, 2 queued with its caller asleep

   protected:
    ~Job() = default;
  };
  void hand_over(Job& job);
  void serve();

  std::filesystem::path path_;
  std::mutex mutex_;
  Connection conn_;        // guarded by mutex_
  bool poisoned_ = false;  // guarded by mutex_

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<Job*> queue_;                // guarded by queue_mutex_
  std::atomic<std::size_t> queued_{0};    // its size, for a server awake without the queue's lock
  std::atomic<bool> stopping_{false};     // set under queue_mutex_
  bool server_asleep_ = false;            // guarded by queue_mutex_
  std::thread server_;                    // started by the first run()
  std::atomic<std::thread::id> server_id_{};
};

}  // namespace tavolyn::db
