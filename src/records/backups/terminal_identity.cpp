/*
 * Saves this terminal's row of terminal_config and the installation's own columns of settings as
 * plain values, and writes them back with an UPDATE of row 1. Constant column lists drive both
 * directions, so a value's place in a SavedRow is its column's place in the list, and the two must
 * keep the same order. A read checks the kind of a value before keeping it, and one wrong kind
 * fails the whole row. The caller reads from the old database and restores into the new one.
 */
#include "records/backups/terminal_identity.hpp"

#include <iterator>
#include <string>
#include <string_view>

namespace tavolyn::backups {
namespace {

// Fixed column lists (never outside input), so the statements below are
// built from constants only.
// What a saved value must be: a value of another kind (a NULL id, a text
// port) fails the snapshot, so that nothing is replaced on its strength.
enum class Kind { Any, Text, Integer, Int32 };

constexpr const char* kTerminalColumns[] = {"terminal_id",     "terminal_name",  "role",     "primary_address",
                                            "backup_address", "websocket_port", "rest_port"};
// Matched to kTerminalColumns by index, so a column added there needs its kind at the same place
// here. read_row goes by the number of kinds: a last column without one would be selected but
// neither checked nor saved.
constexpr Kind kTerminalKinds[] = {Kind::Text, Kind::Any, Kind::Text, Kind::Any, Kind::Any, Kind::Integer,
                                   Kind::Integer};
// The SELECT uses `read` and the UPDATE uses `name`, so a default filled in on reading is what
// gets stored: a NULL backup_interval_hours is read as 4 and written back as 4.
struct IdentityColumn {
  const char* name;
  const char* read;  // how it is read: NULLs as their defaults
  Kind kind;
};
// backup_enabled is read as the result of a comparison, so a stored 2 is saved, and later written
// back, as 0.
constexpr IdentityColumn kSettingsIdentity[] = {
    {"cloud_api_key", "cloud_api_key", Kind::Any},
    {"cloud_api_url", "cloud_api_url", Kind::Any},
    {"cloud_full_sync_done", "COALESCE(cloud_full_sync_done, 0)", Kind::Int32},
    // Enabled only by exactly 1, as the scheduler reads it.
    {"backup_enabled", "(COALESCE(backup_enabled, 0) = 1)", Kind::Integer},
    {"backup_folder_path", "backup_folder_path", Kind::Any},
    {"backup_interval_hours", "COALESCE(backup_interval_hours, 4)", Kind::Int32},
    {"backup_retention_count", "COALESCE(backup_retention_count, 7)", Kind::Int32},
    {"restaurant_uid", "restaurant_uid", Kind::Any},
};
// With another column at the end, pop_back would drop that one and the saved restaurant_uid would
// overwrite the new file's.
static_assert(std::string_view(kSettingsIdentity[std::size(kSettingsIdentity) - 1].name) == "restaurant_uid",
              "restore_settings_identity leaves the restaurant out by dropping the last column");

// The typed get is made only for its failure, which TRY passes on; the value read is dropped. Any
// accepts whatever is stored, NULL included.
db::DbResult<void> check_kind(const db::Row& r, int index, Kind kind) {
  switch (kind) {
    case Kind::Text: TRY(r.get<std::string>(index)); break;
    case Kind::Integer: TRY(r.get<std::int64_t>(index)); break;
    case Kind::Int32: TRY(r.get<std::int32_t>(index)); break;
    case Kind::Any: break;
  }
  return {};
}

// Values are kept as the database gave them, in SELECT order; the kinds only test them. The select
// must yield at least as many columns as there are kinds.
db::DbResult<SavedRow> read_row(db::Connection& conn, const std::string& select, const std::vector<Kind>& kinds) {
  return conn.query_row(select, [&kinds](const db::Row& r) -> db::DbResult<SavedRow> {
    SavedRow saved;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      TRY(check_kind(r, static_cast<int>(i), kinds[i]));
      saved.values.push_back(r.value(static_cast<int>(i)));
    }
    return saved;
  });
}

// The columns number the placeholders and the values are bound by position, so both must have the
// same length and order. Columns a and b give "SET a = ?1, b = ?2 WHERE id = 1". Table and column
// names go into the text as they are and must come from constants.
db::DbResult<int> write_row(db::Connection& conn, const std::string& table, const std::vector<std::string>& columns,
                            const SavedRow& saved) {
  std::string sql = "UPDATE " + table + " SET ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? ", " : "") + columns[i] + " = ?" + std::to_string(i + 1);
  }
  sql += " WHERE id = 1";
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < saved.values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), saved.values[i]));
  TRY(stmt.step());
  return conn.changes();
}

std::vector<std::string> terminal_columns() { return {std::begin(kTerminalColumns), std::end(kTerminalColumns)}; }
std::vector<std::string> identity_columns() {
  std::vector<std::string> out;
  for (const auto& c : kSettingsIdentity) out.push_back(c.name);
  return out;
}

}  // namespace

Result<SavedRow> snapshot_terminal_config(db::Connection& conn) {
  std::string select = "SELECT ";
  for (std::size_t i = 0; i < std::size(kTerminalColumns); ++i) select += (i ? ", " : "") + std::string(kTerminalColumns[i]);
  auto saved = read_row(conn, select + " FROM terminal_config WHERE id = 1",
                        std::vector<Kind>(std::begin(kTerminalKinds), std::end(kTerminalKinds)));
  if (!saved) return err("Failed to read terminal_config: " + saved.error().text());
  return *saved;
}

// Counting first tells a missing row from an unreadable one: no row gives an empty optional, while
// a row with a NULL terminal_id is still an error.
Result<std::optional<SavedRow>> find_terminal_config(db::Connection& conn) {
  auto present = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_config WHERE id = 1");
  if (!present) return err("Failed to read terminal_config: " + present.error().text());
  if (*present == 0) return std::optional<SavedRow>{};
  return std::optional<SavedRow>(TRY(snapshot_terminal_config(conn)));
}

Status restore_terminal_config(db::Connection& conn, const SavedRow& saved) {
  if (auto r = write_row(conn, "terminal_config", terminal_columns(), saved); !r) {
    return err("Failed to restore terminal_config: " + r.error().text());
  }
  return {};
}

// Expressions and kinds are both taken in the order of kSettingsIdentity, the order
// identity_columns gives the write-back.
Result<SavedRow> read_settings_identity(db::Connection& conn) {
  std::string select = "SELECT ";
  for (std::size_t i = 0; i < std::size(kSettingsIdentity); ++i) select += (i ? ", " : "") + std::string(kSettingsIdentity[i].read);
  std::vector<Kind> kinds;
  for (const auto& c : kSettingsIdentity) kinds.push_back(c.kind);
  auto saved = read_row(conn, select + " FROM settings WHERE id = 1", kinds);
  if (!saved) return err("Failed to read settings identity: " + saved.error().text());
  return *saved;
}

Status restore_settings_identity(db::Connection& conn, const SavedRow& saved, RestaurantIdentity restaurant) {
  std::vector<std::string> columns = identity_columns();
  SavedRow written = saved;
  if (restaurant == RestaurantIdentity::take_new_files) {
    // restaurant_uid is the last column of the list, read and written alike.
    columns.pop_back();
    // The values must shrink with the columns: eight columns become seven, the statement ends at
    // ?7, and an eighth value would have no placeholder to bind to.
    written.values.resize(columns.size());
  }
  if (auto r = write_row(conn, "settings", columns, written); !r) {
    return err("Failed to restore settings identity: " + r.error().text());
  }
  return {};
}

}  // namespace tavolyn::backups
