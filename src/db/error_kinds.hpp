#pragma once
// What kind of refusal a database error is, for the callers that answer one
// kind apart (a repeated request) without reading the error's text.

#include <sqlite3.h>

#include "db/sqlite.hpp"

namespace tavolyn::db {

// A UNIQUE index refused the row (not the primary key, not another rule):
// how a repeated request with the same idempotency key shows itself.
inline bool is_unique_violation(const DbError& error) { return error.extended_code == SQLITE_CONSTRAINT_UNIQUE; }

}  // namespace tavolyn::db
