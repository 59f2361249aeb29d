#pragma once
// The two probe-guarded migration passes. Each step tests for what it adds (a
// query of the column that fails to compile while the column is missing) and
// runs only when needed, so running a pass twice changes nothing.

#include "db/sqlite.hpp"

namespace tavolyn::db {

// First pass: runs after the base schema, before the default rows.
DbResult<void> run_migrations(Connection& conn);

// Run when a migration adds `setup_completed`: an installation that has an
// owner other than the seeded one, or a restaurant name of its own, was set up
// before the flag existed and gets 1.
DbResult<void> backfill_setup_completed(Connection& conn);

// Second pass: runs last; also seeds the permission catalogue and system roles.
DbResult<void> seed_rbac_and_migrate(Connection& conn);

}  // namespace tavolyn::db
