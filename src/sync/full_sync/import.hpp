#pragma once
// Applying a received full-sync bundle (a client's push, the primary's answer
// to a pull) to this terminal's database. The import merges, table by table,
// each under its own rule: the newest `updated_at` wins for rows that change,
// KOT statuses only move forward, quantities that only grow take the larger
// value, append-only rows are inserted once, tax-breakdown rows are replaced,
// and the role permissions are replaced whole when the bundle carries any.
//
// Owners come before what points at them (users, customers, reservations and
// orders before their dependants, refunds before their tax rows, Z reports
// before their breakdowns, open bottles before their pours), and a record
// whose owner is stored nowhere (SQLite's foreign-key error) is logged at
// WARN and skipped rather than ending the import: the same rows come again in
// every bundle, so one such row would stop full sync for good.
//
// A bundle carries no credentials and never sets them: a new user gets an
// empty password hash and no PIN, a stored user keeps both. The settings
// merge never writes a column that describes only this terminal or
// installation (identity, printers, cloud link, key material, manager PIN,
// recovery key, sync and backup state).
//
// Log target "tavolyn_lib::sync::full_sync". The import takes no lock: the
// caller holds the database lock for the whole call.

#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

// Everything inside one "BEGIN IMMEDIATE" transaction, committed only when
// every step succeeded; any error rolls back all of it and is returned as
// one text: "Failed to start import transaction: ", "Failed to import <kind>
// <id>: " + the database's text for a record that ends the import, "Failed
// to commit import transaction: ". Applying the same bundle again changes
// nothing (the role permissions are written again, the tax breakdowns
// replaced by the same rows).
Result<ImportStats> import_full_sync_bundle(db::Connection& conn, const FullSyncBundle& bundle);

// The same steps inside the caller's open transaction, which the caller
// commits or rolls back: for a writer that has more to do in the same
// commit. Errors: the per-record texts above.
Result<ImportStats> import_bundle_in_transaction(db::Connection& conn, const FullSyncBundle& bundle);

// The texts in column `column` of the rows of a prepared, bound statement
// that has not run yet, in row order; a value that is not valid text drops
// its row, a failed step ends the list. The statement is reset afterwards.
std::vector<std::string> collect_text_column(db::Statement& rows, int column);

// The ids of the KOTs whose status is exactly "cancelled", in list order.
std::vector<std::string> collect_cancelled_kot_ids(const std::vector<models::SyncKot>& kots);

}  // namespace tavolyn::sync::full_sync
