#pragma once
// Named writes of row 1 of `settings` for the families that keep a switch of
// theirs there but do not own the table. Each runs on the caller's
// connection, under the caller's lock, and passes the database's text up.

#include "db/sqlite.hpp"

namespace tavolyn::settings {

// `aggregator_enabled`: 1 while some delivery platform is switched on, which
// the next start-up reads to decide whether the platform event processor runs.
// Leaves `updated_at` alone: the switch follows other rows, no one edits it.
db::DbResult<void> write_aggregator_switch(db::Connection& conn, bool on);

}  // namespace tavolyn::settings
