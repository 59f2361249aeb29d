#pragma once
// The backup health columns of the settings row as "last|error|failures",
// "-" for NULL, so a test compares them in one line.

#include <string>

#include "db/sqlite.hpp"

namespace tavolyn::testing {

inline std::string backup_health(db::Connection& c) {
  return *c.query_row(
      "SELECT COALESCE(last_backup_at, '-') || '|' || COALESCE(last_backup_error, '-') || '|' || "
      "COALESCE(backup_consecutive_failures, 0) FROM settings WHERE id = 1",
      [](const db::Row& r) { return r.get<std::string>(0); });
}

}  // namespace tavolyn::testing
