#pragma once
// The managed database state that every command shares: the path of "pos.db"
// and one connection behind a mutual-exclusion lock.
//
// A command locks the connection for its whole body. When a holder unwinds
// with an exception (an unexpected fault, not an error result) the lock is
// poisoned for good and every later lock() fails with
// "poisoned lock: another task failed inside".

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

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

class Database {
 public:
  Database(std::filesystem::path path, Connection conn);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Waits for the connection; fails with kPoisonedLockText once poisoned.
  Result<LockedConnection, std::string> lock();

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  Connection conn_;        // guarded by mutex_
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace tavolyn::db
