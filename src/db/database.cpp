#include "db/database.hpp"

namespace tavolyn::db {

LockedConnection::~LockedConnection() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) *poisoned_ = true;
}

Connection LockedConnection::replace(Connection fresh) {
  Connection old = std::move(*conn_);
  *conn_ = std::move(fresh);
  return old;
}

Database::Database(std::filesystem::path path, Connection conn) : path_(std::move(path)), conn_(std::move(conn)) {}

Result<LockedConnection, std::string> Database::lock() {
  std::unique_lock lk(mutex_);
  if (poisoned_) return err(std::string(kPoisonedLockText));
  return LockedConnection(std::move(lk), &conn_, &poisoned_);
}

}  // namespace tavolyn::db
