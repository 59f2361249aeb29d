#pragma once
// The two probe-guarded migration passes. Each step tests for what it adds (a
// query of the column that fails to compile while the column is missing) and
// runs only when needed, so running a pass twice changes nothing.

#include "db/sqlite.hpp"

namespace tavolyn::db {

// Whether the opening created the file: the passes then only complete what
// the base schema has just made, and log nothing about it.
enum class FileAge { existing, created };

// First pass: runs after the base schema, before the default rows.
DbResult<void> run_migrations(Connection& conn, FileAge age = FileAge::existing);

// Two back-fills of the first pass that the sample rows need as well: the bar
// flag of menu items served at the bar, and the creator (the first owner) of
// opening stock movements that have none. They run again after the sample
// rows are written, so that a new file is complete after its first opening.
DbResult<void> backfill_bar_items(Connection& conn);
DbResult<void> backfill_opening_stock_creator(Connection& conn);

// Run when a migration adds `setup_completed`: an installation that has an
// owner other than the seeded one, or a restaurant name of its own, was set up
// before the flag existed and gets 1.
DbResult<void> backfill_setup_completed(Connection& conn);

// Second pass: runs last; also seeds the permission catalogue and system roles.
DbResult<void> seed_rbac_and_migrate(Connection& conn, FileAge age = FileAge::existing);

// What the program keeps beside the rows it is made of, made again from the
// rows of a file put in place of the till's (a restore, a download), never
// taken from it: the overpaid orders, the orders awaiting collection, each
// customer's ledger sums and the bar's pour totals per day; and every
// report day stale, so that the reports sum its rows until its figures
// are kept anew. In one savepoint; on a file brought to this layout.
DbResult<void> make_kept_figures_again(Connection& conn);

}  // namespace tavolyn::db
