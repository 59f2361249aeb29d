#pragma once
// Which rows a financial archive takes, found through the schema's foreign
// keys rather than a list of tables: the rows of the archived tables made
// before the cutoff, then every row that names one of those by a key that
// may not be empty (a tax row, a KOT, a refund, a note's lines), and every row
// that names one of those, and so on. Such a row has no meaning without
// what it names, and the database would refuse to delete its parent while it
// stays. A row that names an archived row only by a key that may be empty
// (a table's current order, a pour's order line) lives on without it: the
// archive clears that key and the file keeps what it named.
//
// The set is kept in a temporary table of the connection for one run, made
// and dropped inside the archive's transaction. Thread safety: none of its
// own; the caller holds the database lock.

#include <string>
#include <vector>

#include "commands/data_retention/retention.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::data_retention {

// The tables that hold rows of the set, each with how many.
struct ArchivedTable {
  std::string name;
  std::int64_t rows = 0;
};

// Gathers the set: the rows of `roots` whose `created_at` sorts below
// `cutoff`, and what names them, as above. Answers the tables that hold
// rows of it, by name.
Result<std::vector<ArchivedTable>> gather_archived_rows(db::Connection& conn, const std::vector<std::string>& roots,
                                                        const std::string& cutoff);

// The rows of the set in `table`, every column, in rowid order.
Result<ExportTable> read_archived_rows(db::Connection& conn, const std::string& table);

// The member of the file that lists the cleared keys (named kDetachedMember):
// a row per cleared column, giving the table, the row's key column and value,
// the column and the value it held.
inline constexpr const char* kDetachedMember = "detached_references";
Result<ExportTable> read_detached_references(db::Connection& conn);

// Clears the keys that read_detached_references lists, then deletes every row
// of the set, with the foreign keys checked at commit. Fails with "Failed to
// delete <table>: <cause>", also when a row of the set is still there after
// its deletion (a trigger that kept it).
Status delete_archived_rows(db::Connection& conn, const std::vector<ArchivedTable>& tables);

// Drops the temporary table of the set.
Status forget_archived_rows(db::Connection& conn);

}  // namespace tavolyn::data_retention
