#pragma once
// Building blocks shared by the two migration passes. Internal to src/db.
//
// A step tests the schema for what it adds and acts only when that is missing;
// there is no version number. The test for a column is a query of that column
// that is compiled and never run: it compiles only while the column exists.

#include <initializer_list>
#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::db::migration {

// One column that a step adds: its table and its definition as ALTER TABLE
// ADD COLUMN takes it ("name TYPE ..."), the name being the first word.
struct Column {
  std::string_view table;
  std::string_view definition;
};

// True when `column` of `table` can be selected. A missing table also reads
// as a missing column.
bool has_column(Connection& conn, std::string_view table, std::string_view column);

// Adds `columns` in order unless the first one already exists: the first
// column stands for the whole group, so a group that an interrupted run left
// half-added is not completed. True when the columns were added.
DbResult<bool> add_columns(Connection& conn, std::initializer_list<Column> columns);
DbResult<bool> add_columns(Connection& conn, std::string_view table,
                           std::initializer_list<std::string_view> definitions);

// For the steps whose failure does not stop the pass: adds the column when it
// is missing and discards any error.
void add_column_quietly(Connection& conn, std::string_view table, std::string_view definition);

// The batch named `name` of the embedded migration_tables.sql.
std::string_view tables_section(std::string_view name);
DbResult<void> run_section(Connection& conn, std::string_view name);

bool index_exists(Connection& conn, std::string_view name);

// What each customer's ledgers sum to (customer_ledger_sums), summed anew
// from the ledgers' rows (db/migrations.cpp).
DbResult<void> sum_customer_ledgers_again(Connection& conn);
// A failing count reads as "absent".
bool role_exists(Connection& conn, std::string_view role_id);
bool permission_code_exists(Connection& conn, std::string_view code);

// Grants the permission with `code` to `role_id` when both exist; an existing
// grant is kept as it is.
DbResult<void> grant(Connection& conn, std::string_view role_id, std::string_view code);

// Runs `body` (which replaces a table) with foreign-key enforcement off and
// inside one transaction: either the whole replacement lands or the file is
// left as it was. The connection's foreign-key setting is restored in both
// cases. Foreign keys must be off during the swap, or dropping the old table
// would delete or refuse the rows that refer to it.
//
// Called inside a transaction, which only the opening that creates a file
// does, it runs `body` in a savepoint instead: the foreign-key setting cannot
// change within a transaction, and need not while the tables are still empty.
template <class Body>
DbResult<void> replace_table(Connection& conn, Body&& body);

// ---- implementation ----

DbResult<bool> foreign_keys_enabled(Connection& conn);
DbResult<void> restore_foreign_keys(Connection& conn, bool enabled);

template <class Body>
DbResult<void> replace_table(Connection& conn, Body&& body) {
  if (conn.in_transaction()) {
    auto savepoint = TRY(conn.savepoint("replace_table"));
    TRY(body());
    return savepoint.commit();
  }
  const bool enabled = TRY(foreign_keys_enabled(conn));
  TRY(conn.execute_batch("PRAGMA foreign_keys = OFF"));
  DbResult<void> result = [&]() -> DbResult<void> {
    auto tx = TRY(conn.transaction());
    TRY(body());
    return tx.commit();
  }();
  auto restored = restore_foreign_keys(conn, enabled);
  if (!result.ok()) return result;
  return restored;
}

}  // namespace tavolyn::db::migration
