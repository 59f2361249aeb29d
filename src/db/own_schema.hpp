#pragma once
// Whether a database file holds only what the program itself makes. A
// backup is a file from outside, and once restored whatever its schema
// holds runs inside the till: a trigger fires on every payment, a view is
// read in place of a table, a column's default fills what a command leaves
// out. So before anything is replaced, a file is taken only when
//
//   - it holds no view and no virtual table: no release makes one;
//   - each trigger it holds is one the program makes, word for word, or one
//     an earlier release made that the opening makes again: the restore's
//     own migrations write to the file before the first command does, and a
//     trigger fires on those writes, so it is judged as found;
//   - brought to this release's layout as its next opening would bring it
//     (its schema alone, in memory, with nothing of it running), each of its
//     tables, indexes and triggers is the program's: a known name with the
//     same definition. A table's definition is its columns (each declared as
//     this release or an earlier one declares it), its links to other tables
//     with what a deletion does to them, its unique and check rules (the
//     same ones, none added and none left out), its clauses that resolve a
//     broken rule or compare texts (ON CONFLICT, COLLATE: the program writes
//     none) and its layout; its column order and the spelling of its text
//     may differ, as the migrations add columns at the end and rename tables
//     they rebuild. Spelling is read token by token: white space and
//     comments, and double quotes around a plain name; any other quoted
//     text is part of the definition as written;
//   - the indexes an interrupted import listed to be made again (which the
//     next opening runs as they are written) are the program's own.
//
// A backup of an earlier release holds an earlier layout, which the same
// migrations bring forward; what they leave of it counts as the program's:
// the change log's first form while it is taken in, the list an import sets
// indexes aside in, and the columns an earlier release declared otherwise.
// Found by bringing the previous release's new file and the oldest layout
// forward and comparing them with a new file of this release.
//
// Thread safety: any thread; the program's own schema is built once, in
// memory, at the first check.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// The table in which the full-sync import lists the indexes it dropped for
// a large first import, until it makes them again.
inline constexpr std::string_view kIndexesSetAsideTable =
    "CREATE TABLE IF NOT EXISTS full_sync_dropped_indexes (name TEXT PRIMARY KEY, sql TEXT NOT NULL)";

// Every index a read names (INDEXED BY): without it such a read fails
// outright ("no such index") rather than running slower, so the import never
// sets one of these aside. A read that comes to name another adds it here (a
// test reads the sources for the names).
inline constexpr std::string_view kIndexesNamedByReads[] = {
    "idx_orders_opened_at_table",         "idx_order_items_discounted",     "idx_discount_logs_item",
    "idx_customers_active",               "idx_customers_listed_by_name",   "idx_customers_listed_by_created",
    "idx_customers_listed_by_spent",      "idx_customers_listed_by_orders", "idx_customers_listed_by_last_order",
};

// `file` opened with OpenMode::FromOutside. The refusal names the object in
// plain words and begins "Backup refused: ": "it holds <a view, an automatic
// rule (a trigger), an index, a table, a virtual table> that Tavolyn never
// makes, "<name>"", "its <kind> "<name>" is not the one Tavolyn makes", "its
// table "<t>" has a column Tavolyn never makes, "<c>"", "... declares the
// column "<c>" otherwise than Tavolyn does", "... links to other rows
// otherwise than Tavolyn does (<link>)", "... lacks a link to other rows that
// Tavolyn makes (<link>)", "... holds a rule Tavolyn never makes (<rule>)",
// "... lacks a rule Tavolyn makes (<rule>)", "... is laid out otherwise than
// Tavolyn lays it out", "it lists
// an index to be made again that Tavolyn never makes, "<name>"", "its layout
// cannot be brought to this release's: <cause>"; each ends "Nothing was
// replaced.". A file whose schema cannot be read: "Failed to read backup file
// schema: " + cause. A table that numbers its rows (AUTOINCREMENT) and holds
// a row at the last number there is would take no row more: "its table
// "<t>" has numbered its rows to the last number there is".
Status check_own_schema(Connection& file);

// What a file put in place of the till's (a restore, a download) holds of
// the program's own schema whatever it lacked: every index and trigger a
// new file of this release has, made as this release makes it where the
// file has none of that name (the migrations make many of them once only,
// and a file of this layout that lost one would never get it back). On a
// file already brought to this layout. Their names, in the order made.
// Errors: "cannot make <an index, an automatic rule (a trigger)> Tavolyn
// makes, "<name>": " + cause (rows that break a unique index, say).
DbResult<std::vector<std::string>> make_missing_own_objects(Connection& conn);

// Every counter of sqlite_sequence of a table that numbers its rows, set
// back to the highest row it counts where it stands beyond it (a file's
// counter is the file's word, and one at the last number there is would
// refuse every row after it); the counters of tables that are not there
// go. Rows keep their numbers.
DbResult<void> set_back_row_counters(Connection& conn);

}  // namespace tavolyn::db
