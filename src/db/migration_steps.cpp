#include "db/migration_steps.hpp"

#include <algorithm>
#include <map>
#include <vector>
#include <string>

namespace tavolyn::embedded {
extern const std::string_view base_schema_sql;
extern const std::string_view migration_tables_sql;
}

namespace tavolyn::db::migration {
namespace {

std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

// The column names that follow " without " in a reference, or none.
std::vector<std::string_view> split_names(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    auto comma = list.find(',');
    auto item = list.substr(0, comma);
    while (item.starts_with(' ')) item.remove_prefix(1);
    out.push_back(item);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return out;
}

// The base schema's statement that creates the table or index that
// `reference` names ("name", "name as other", "name without a, b"): a table
// runs to the line that closes its column list, an index to its semicolon.
// Empty when the base schema has no such statement.
std::string base_statement(std::string_view reference) {
  std::string_view base = embedded::base_schema_sql;
  std::string_view renamed, dropped;
  if (auto at = reference.find(" as "); at != std::string_view::npos) {
    renamed = reference.substr(at + 4);
    reference = reference.substr(0, at);
  }
  if (auto at = reference.find(" without "); at != std::string_view::npos) {
    dropped = reference.substr(at + 9);
    reference = reference.substr(0, at);
  }
  const std::string name(reference);
  if (name.starts_with("idx_")) {
    auto at = base.find("INDEX IF NOT EXISTS " + name + " ");
    if (at == std::string_view::npos) return {};
    auto start = base.rfind("CREATE", at);
    return std::string(base.substr(start, base.find(';', at) + 1 - start));
  }
  const std::string header = "CREATE TABLE IF NOT EXISTS " + name + " (\n";
  auto start = base.find(header);
  if (start == std::string_view::npos) return {};
  auto end = base.find("\n);", start);
  std::string_view body = base.substr(start + header.size(), end - start - header.size());
  auto without = split_names(dropped);
  std::vector<std::string_view> kept;
  while (!body.empty()) {
    auto nl = body.find('\n');
    auto line = body.substr(0, nl);
    body = nl == std::string_view::npos ? std::string_view{} : body.substr(nl + 1);
    if (line.ends_with(',')) line.remove_suffix(1);
    auto first = line.substr(line.find_first_not_of(' '));
    first = first.substr(0, first.find(' '));
    if (std::find(without.begin(), without.end(), first) == without.end()) kept.push_back(line);
  }
  if (kept.size() + without.size() != static_cast<std::size_t>(std::count(base.begin() + start, base.begin() + end, '\n')))
    return {};  // a column to leave out that the table does not have
  std::string statement = renamed.empty() ? header : "CREATE TABLE " + std::string(renamed) + " (\n";
  for (std::size_t i = 0; i < kept.size(); ++i) statement.append(kept[i]).append(i + 1 < kept.size() ? ",\n" : "\n");
  return statement + ");";
}

// Splits the embedded file at its "-- @@ name" lines and expands its
// "-- @base" lines, once. A reference that names nothing in the base schema
// leaves its section empty, which run_section reports.
const std::map<std::string, std::string, std::less<>>& sections() {
  static const auto parsed = [] {
    std::map<std::string, std::string, std::less<>> out;
    constexpr std::string_view section_marker = "-- @@ ", base_marker = "-- @base ";
    std::string_view text = embedded::migration_tables_sql;
    std::string* current = nullptr;
    bool broken = false;
    while (!text.empty()) {
      auto end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      if (line.starts_with(section_marker)) {
        if (broken && current != nullptr) current->clear();
        current = &out[std::string(line.substr(section_marker.size()))];
        broken = false;
      } else if (current == nullptr) {
        continue;  // the file's own comments
      } else if (line.starts_with(base_marker)) {
        std::string statement = base_statement(line.substr(base_marker.size()));
        broken = broken || statement.empty();
        current->append(statement).append("\n");
      } else {
        current->append(line).append("\n");
      }
    }
    if (broken && current != nullptr) current->clear();
    return out;
  }();
  return parsed;
}

}  // namespace

bool has_column(Connection& conn, std::string_view table, std::string_view column) {
  std::string probe = "SELECT ";
  probe.append(column).append(" FROM ").append(table).append(" LIMIT 1");
  return conn.can_prepare(probe);
}

DbResult<bool> add_columns(Connection& conn, std::initializer_list<Column> columns) {
  const Column& first = *columns.begin();
  if (has_column(conn, first.table, first_word(first.definition))) return false;
  for (const auto& c : columns) {
    std::string sql = "ALTER TABLE ";
    sql.append(c.table).append(" ADD COLUMN ").append(c.definition);
    TRY(conn.execute_batch(sql));
  }
  return true;
}

DbResult<bool> add_columns(Connection& conn, std::string_view table,
                           std::initializer_list<std::string_view> definitions) {
  if (has_column(conn, table, first_word(*definitions.begin()))) return false;
  for (auto d : definitions) {
    std::string sql = "ALTER TABLE ";
    sql.append(table).append(" ADD COLUMN ").append(d);
    TRY(conn.execute_batch(sql));
  }
  return true;
}

void add_column_quietly(Connection& conn, std::string_view table, std::string_view definition) {
  (void)add_columns(conn, table, {definition});
}

std::string_view tables_section(std::string_view name) {
  auto it = sections().find(name);
  return it == sections().end() ? std::string_view{} : std::string_view(it->second);
}

DbResult<void> run_section(Connection& conn, std::string_view name) {
  auto sql = tables_section(name);
  if (sql.empty()) return err(DbError::other("Unknown migration batch: " + std::string(name)));
  return conn.execute_batch(sql);
}

bool index_exists(Connection& conn, std::string_view name) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", name);
  return found.ok() && found->has_value();
}

bool role_exists(Connection& conn, std::string_view role_id) {
  auto n = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM roles WHERE id = ?1", role_id);
  return n.ok() && *n > 0;
}

bool permission_code_exists(Connection& conn, std::string_view code) {
  auto n = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM permissions WHERE code = ?1", code);
  return n.ok() && *n > 0;
}

DbResult<void> grant(Connection& conn, std::string_view role_id, std::string_view code) {
  TRY(conn.execute(
      "INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id, created_at) "
      "SELECT ?1, id, datetime('now') FROM permissions WHERE code = ?2 AND EXISTS (SELECT 1 FROM roles WHERE id = ?1)",
      role_id, code));
  return {};
}

DbResult<bool> foreign_keys_enabled(Connection& conn) {
  return TRY(conn.query_one<std::int64_t>("PRAGMA foreign_keys")) == 1;
}

DbResult<void> restore_foreign_keys(Connection& conn, bool enabled) {
  return conn.execute_batch(enabled ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

}  // namespace tavolyn::db::migration
