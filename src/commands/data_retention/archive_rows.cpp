/*
 * Picks the rows older than a cutoff together with the rows that cannot exist without them, reads
 * them for export and deletes them. `gather_archived_rows` has to run first: it fills
 * `temp.archive_rows` with table names and rowids, and the reading, detaching and deleting all
 * work from that set, on the same connection because a temp table belongs to one. A foreign key
 * that may be NULL does not pull its row into the set; it is cleared on the row that stays. Both
 * reads must therefore come before `delete_archived_rows`, which removes the rows and the key
 * values they report. `forget_archived_rows` drops the set at the end.
 */
#include "commands/data_retention/archive_rows.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "models/row.hpp"

namespace tavolyn::data_retention {
namespace {

// Quotes a name for splicing into SQL, where table and column names cannot be bound as parameters.
// The mark is doubled inside the name: `a"b` becomes `"a""b"`. With a single quote as mark the
// result is a string literal instead of an identifier.
std::string sql_name(std::string_view name, char mark = '"') {
  std::string out(1, mark);
  for (char ch : name) {
    if (ch == mark) out += mark;
    out += ch;
  }
  return out + mark;
}

// A foreign key as its table declares it, `to` spelled out where the schema
// leaves it to the parent's primary key.
struct Reference {
  // `from[i]` pairs with `to[i]`, so both must have the same length by the time `names_archived`
  // walks them.
  std::string child, parent;
  std::vector<std::string> from, to;
  bool required = true;  // every column of `from` is NOT NULL
};

// `pk` is a column's place in the primary key, counted from 1, and 0 outside it, so the order is
// that of the key and not of the table.
Result<std::vector<std::string>> key_columns(db::Connection& conn, const std::string& table) {
  auto key = conn.query_column<std::string>(
      "SELECT name FROM pragma_table_info(?1, 'main') WHERE pk > 0 ORDER BY pk", table);
  if (!key) return err("Failed to read the schema of " + table + ": " + key.error().text());
  // A table that declares no primary key is addressed by its rowid, so the result is not empty.
  if (key->empty()) key->push_back("rowid");
  return std::move(key).value();
}

// One column of a foreign key, read by name: the table that declares it, the
// key's number there, the parent table, the column and the parent's column
// it names (NULL where the parent's primary key is meant), and whether the
// column is NOT NULL.
struct KeyColumn {
  std::string child;
  std::int64_t key_id = 0;
  std::string parent;
  std::string from_column;
  std::optional<std::string> to_column;
  std::int64_t not_null = 0;
};
constexpr auto json_record(std::type_identity<KeyColumn>) {
  using K = KeyColumn;
  using models::column;
  // These names are the aliases in the query of `schema_references`; the two must change together.
  return json::record<K>("ArchiveKeyColumn", column("child", &K::child), column("key_id", &K::key_id),
                         column("parent", &K::parent), column("from_column", &K::from_column),
                         column("to_column", &K::to_column), column("not_null", &K::not_null));
}

Result<std::vector<Reference>> schema_references(db::Connection& conn) {
  const std::string failed = "Failed to read the schema's foreign keys: ";
  // The sort keeps the columns of one key next to each other and in key order, which the grouping
  // loop below relies on. A column whose NOT NULL flag is not found counts as one that may be
  // NULL.
  auto columns = conn.query_map(
      "SELECT m.name AS child, f.id AS key_id, f.\"table\" AS parent, f.\"from\" AS from_column, "
      "f.\"to\" AS to_column, "
      "COALESCE((SELECT t.\"notnull\" FROM pragma_table_info(m.name, 'main') t WHERE t.name = f.\"from\"), 0) "
      "AS not_null FROM main.sqlite_schema m, pragma_foreign_key_list(m.name, 'main') f "
      "WHERE m.type = 'table' ORDER BY m.name, f.id, f.seq",
      models::RowReader<KeyColumn>{});
  if (!columns) return err(failed + columns.error().text());
  std::vector<Reference> out;
  std::pair<std::string, std::int64_t> current{"", -1};
  for (KeyColumn& c : *columns) {
    std::pair<std::string, std::int64_t> at{c.child, c.key_id};
    // A new key begins when the table or the key number changes. `at` holds its own copy of the
    // name because `c.child` is moved away here.
    if (out.empty() || at != current) {
      current = at;
      out.push_back({std::move(c.child), std::move(c.parent), {}, {}, true});
    }
    Reference& ref = out.back();
    ref.from.push_back(std::move(c.from_column));
    if (c.to_column) ref.to.push_back(std::move(*c.to_column));
    // One column that may be NULL makes the whole key optional, since SQLite does not enforce a
    // key with a NULL in it.
    ref.required = ref.required && c.not_null != 0;
  }
  for (auto& ref : out) {
    // `to` comes out shorter where the schema named no parent columns; the parent's primary key,
    // in key order, takes its place.
    if (ref.to.size() != ref.from.size()) ref.to = TRY(key_columns(conn, ref.parent));
  }
  return out;
}

// The condition on a row `c` of ref.child that it names a row of the set.
std::string names_archived(const Reference& ref) {
  // Expects the outer query to call the child row `c`. A NULL in the key equals nothing, so a row
  // without a parent does not match. The set is matched by rowid, so the parent table must have
  // one.
  std::string sql = "EXISTS (SELECT 1 FROM main." + sql_name(ref.parent) + " p WHERE ";
  for (std::size_t i = 0; i < ref.from.size(); ++i) {
    sql += "p." + sql_name(ref.to[i]) + " = c." + sql_name(ref.from[i]) + " AND ";
  }
  return sql + "EXISTS (SELECT 1 FROM temp.archive_rows a WHERE a.tbl = " + sql_name(ref.parent, '\'') +
         " AND a.rid = p.rowid))";
}

// `?1` must be bound to the table that `c` stands for.
constexpr const char* kNotArchived = "NOT EXISTS (SELECT 1 FROM temp.archive_rows a WHERE a.tbl = ?1 AND a.rid = c.rowid)";

// Every column of a statement's rows by name, in ascending byte order.
Result<ExportTable> read_rows(db::Connection& conn, const std::string& table, const std::string& sql) {
  const std::string tail = table + ": ";
  auto stmt = conn.prepare(sql);
  if (!stmt) return err("Failed to prepare query for " + tail + stmt.error().text());
  // The table name is bound as `?1`, so a statement passed in has to use `?1` for it.
  if (auto bound = stmt->bind_all(table); !bound) return err("Failed to query " + tail + bound.error().text());
  ExportTable out{table, {}};
  std::vector<std::pair<std::string, int>> order;
  for (int i = 0; i < stmt->column_count(); ++i) order.emplace_back(sqlite3_column_name(stmt->raw(), i), i);
  // Sorted once as name and position; each row is then read through this list, so all rows carry
  // their columns in the same order.
  std::sort(order.begin(), order.end());
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to read rows from " + tail + more.error().text());
    if (!*more) break;
    db::Row row = stmt->row();
    ExportRow exported;
    exported.columns.reserve(order.size());
    for (const auto& [name, index] : order) exported.columns.emplace_back(name, row.value(index));
    out.rows.push_back(std::move(exported));
  }
  return out;
}

struct TableCount {
  std::string table_name;
  std::int64_t row_count = 0;
};
constexpr auto json_record(std::type_identity<TableCount>) {
  using T = TableCount;
  return json::record<T>("ArchivedTableCount", models::column("table_name", &T::table_name),
                         models::column("row_count", &T::row_count));
}

// The keys that name a row of the set but may be empty, on rows outside it.
Result<std::vector<Reference>> detachable(db::Connection& conn) {
  auto refs = TRY(schema_references(conn));
  // The exact complement of the filter in `gather_archived_rows`: a key either pulls its row into
  // the set or is cleared, not both.
  std::erase_if(refs, [](const Reference& r) { return r.required; });
  return refs;
}

}  // namespace

Result<std::vector<ArchivedTable>> gather_archived_rows(db::Connection& conn, const std::vector<std::string>& roots,
                                                        const std::string& cutoff) {
  const std::string failed = "Failed to gather the rows to archive: ";
  // Dropped first so that rows of an earlier gathering do not mix in. The primary key is what
  // makes the later INSERT OR IGNORE pass over rows already in the set.
  if (auto made = conn.execute_batch(
          "DROP TABLE IF EXISTS temp.archive_rows;"
          "CREATE TEMP TABLE archive_rows (tbl TEXT NOT NULL, rid INTEGER NOT NULL, PRIMARY KEY (tbl, rid)) "
          "WITHOUT ROWID;");
      !made) {
    return err(failed + made.error().text());
  }
  std::set<std::string> grown;
  for (const auto& table : roots) {
    // A row dated exactly at the cutoff stays, and so does one with a NULL date. This is a plain
    // INSERT, so naming a table with matching rows twice in `roots` fails on the primary key.
    auto added = conn.execute("INSERT INTO temp.archive_rows (tbl, rid) SELECT ?1, rowid FROM main." + sql_name(table) +
                                  " WHERE created_at < ?2",
                              table, cutoff);
    if (!added) return err(failed + table + ": " + added.error().text());
    if (*added > 0) grown.insert(table);
  }
  // A row that must name its parent goes with it, whatever its own date;
  // the walk goes on from each table that gained rows until none does.
  auto refs = TRY(schema_references(conn));
  std::erase_if(refs, [](const Reference& r) { return !r.required; });
  // If old orders are roots, the first round adds their items, the second what must belong to
  // those items, and a round that adds nothing ends the walk. Only newly added rows count as
  // growth, so tables that refer to each other or to themselves do not keep it going.
  while (!grown.empty()) {
    std::set<std::string> next;
    for (const auto& ref : refs) {
      if (!grown.contains(ref.parent)) continue;
      auto added = conn.execute("INSERT OR IGNORE INTO temp.archive_rows (tbl, rid) SELECT ?1, c.rowid FROM main." +
                                    sql_name(ref.child) + " c WHERE " + names_archived(ref),
                                ref.child);
      if (!added) return err(failed + ref.child + ": " + added.error().text());
      if (*added > 0) next.insert(ref.child);
    }
    grown = std::move(next);
  }
  // Lists the tables that have rows in the set, including ones that were not roots; a root without
  // old rows is absent.
  auto counts = conn.query_map(
      "SELECT tbl AS table_name, COUNT(*) AS row_count FROM temp.archive_rows GROUP BY tbl ORDER BY tbl",
      models::RowReader<TableCount>{});
  if (!counts) return err(failed + counts.error().text());
  std::vector<ArchivedTable> out;
  for (TableCount& c : *counts) out.push_back({std::move(c.table_name), c.row_count});
  return out;
}

Result<ExportTable> read_archived_rows(db::Connection& conn, const std::string& table) {
  return read_rows(conn, table,
                   "SELECT * FROM main." + sql_name(table) +
                       " WHERE rowid IN (SELECT rid FROM temp.archive_rows WHERE tbl = ?1) ORDER BY rowid");
}

Result<ExportTable> read_detached_references(db::Connection& conn) {
  // Gathers the rows of all child tables into one export table, each naming its table, its key,
  // the column about to be cleared and the value it holds.
  ExportTable out{kDetachedMember, {}};
  for (const auto& ref : TRY(detachable(conn))) {
    const auto key = TRY(key_columns(conn, ref.child));
    // The output has room for one key value, so a row with a composite key is identified by its
    // rowid.
    const std::string key_column = key.size() == 1 ? key[0] : "rowid";
    // One output row for each column of the foreign key: a two-column key on one row gives two.
    for (const auto& column : ref.from) {
      auto rows = TRY(read_rows(conn, ref.child,
                                "SELECT ?1 AS \"table\", " + sql_name(key_column, '\'') + " AS key_column, c." +
                                    sql_name(key_column) + " AS key, " + sql_name(column, '\'') + " AS \"column\", c." +
                                    sql_name(column) +
                                    " AS value FROM main." + sql_name(ref.child) + " c WHERE " + kNotArchived + " AND " +
                                    names_archived(ref) + " ORDER BY c.rowid"));
      for (auto& row : rows.rows) out.rows.push_back(std::move(row));
    }
  }
  return out;
}

// Needs an open transaction: `defer_foreign_keys` lasts only until the next commit or rollback, so
// without one it would not cover the statements that follow.
Status delete_archived_rows(db::Connection& conn, const std::vector<ArchivedTable>& tables) {
  // The set is closed under the keys that may not be empty, so whatever order
  // the tables go in, the keys hold again once it is gone: they are checked
  // then, at the commit.
  if (auto deferred = conn.execute_batch("PRAGMA defer_foreign_keys = ON"); !deferred) {
    return err("Failed to delete archived rows: " + deferred.error().text());
  }
  // Must come before the deletes. `names_archived` looks the parent up in its own table, and once
  // the parent is gone no child would match and its key would keep pointing at a missing row.
  for (const auto& ref : TRY(detachable(conn))) {
    std::string cleared;
    for (const auto& column : ref.from) cleared += (cleared.empty() ? "" : ", ") + sql_name(column) + " = NULL";
    // The subquery is there to give the child the alias `c` that both conditions use.
    auto done = conn.execute("UPDATE main." + sql_name(ref.child) + " SET " + cleared +
                                 " WHERE rowid IN (SELECT c.rowid FROM main." + sql_name(ref.child) + " c WHERE " +
                                 kNotArchived + " AND " + names_archived(ref) + ")",
                             ref.child);
    if (!done) return err("Failed to detach " + ref.child + ": " + done.error().text());
  }
  // Expects the list that `gather_archived_rows` returned; rows of a table left out of it stay in
  // the database.
  for (const auto& table : tables) {
    const std::string of_set = " WHERE rowid IN (SELECT rid FROM temp.archive_rows WHERE tbl = ?1)";
    auto deleted = conn.execute("DELETE FROM main." + sql_name(table.name) + of_set, table.name);
    if (!deleted) return err("Failed to delete " + table.name + ": " + deleted.error().text());
    // Counted again because a DELETE can succeed and still leave rows, for instance where a
    // trigger skips them. Even one row left is an error, so the caller can roll back instead of
    // committing half an archive.
    auto left = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM main." + sql_name(table.name) + of_set, table.name);
    if (!left) return err("Failed to delete " + table.name + ": " + left.error().text());
    if (*left > 0) {
      return err("Failed to delete " + table.name + ": " + std::to_string(*left) + (*left == 1 ? " row remains" : " rows remain"));
    }
  }
  return {};
}

Status forget_archived_rows(db::Connection& conn) {
  // IF EXISTS makes the call harmless when nothing was gathered or the set is already gone.
  // Otherwise the table would last as long as the connection.
  if (auto dropped = conn.execute_batch("DROP TABLE IF EXISTS temp.archive_rows"); !dropped) {
    return err("Failed to gather the rows to archive: " + dropped.error().text());
  }
  return {};
}

}  // namespace tavolyn::data_retention
