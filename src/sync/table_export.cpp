/*
 * Reads tables and the settings row out of the database as JSON, for sending elsewhere. Both
 * exports run a SELECT * and turn rows into objects through one shared helper, so a new column
 * appears in the output without a change here. Settings pass through a name filter, which is what
 * keeps terminal-specific columns back. Database errors come back as results with the failing step
 * in their text.
 */
#include "sync/table_export.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "common/utf8.hpp"

namespace tavolyn::sync {
namespace {

// Counts from the front of the list, so a printer column added or moved there must stay within the
// head and this number must follow.
constexpr std::size_t kPrinterColumns = 6;  // the head of kLocalOnlySettings

// The name is concatenated into the SQL, since a table name cannot be a bound parameter;
// "orders_2" passes, while a space, quote or semicolon is refused.
bool valid_table_name(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool is_printer_column(std::string_view column) {
  auto printers = std::span(kLocalOnlySettings).first(kPrinterColumns);
  return std::find(printers.begin(), printers.end(), column) != printers.end();
}

// The row's members in ascending byte order of their names.
json::Value row_object(const db::Row& row, bool (*skip)(std::string_view)) {
  json::Object members;
  for (int i = 0; i < row.column_count(); ++i) {
    std::string_view name = row.column_name_view(i);
    if (skip != nullptr && skip(name)) continue;
    members.push_back({std::string(name), sql_value_to_json(row, i)});
  }
  json::Value object(std::move(members));
  json::merge_keys(object);
  return object;
}

}  // namespace

bool is_local_only_setting(std::string_view column) {
  return std::find(kLocalOnlySettings.begin(), kLocalOnlySettings.end(), column) != kLocalOnlySettings.end();
}

bool is_setting_for_joining_terminals(std::string_view column) {
  return std::find(kSettingsForJoiningTerminals.begin(), kSettingsForJoiningTerminals.end(), column) !=
         kSettingsForJoiningTerminals.end();
}

json::Value sql_value_to_json(const db::Row& row, int index) {
  db::Value v = row.value(index);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // JSON has no NaN or infinity, so such a value becomes null.
  if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? json::Value(*d) : json::Value(nullptr);
  if (auto* t = std::get_if<std::string>(&v)) {
    // Text that is not valid UTF-8 is sent as null, and the rest of the row still goes out.
    if (first_invalid_utf8(*t)) return nullptr;
    return std::move(*t);
  }
  return nullptr;
}

Result<json::Array> export_table_as_json(db::Connection& conn, std::string_view table) {
  const std::string name(table);
  if (!valid_table_name(table)) return err("Invalid table name: " + name);
  auto stmt = conn.prepare("SELECT * FROM " + name);
  if (!stmt) return err("Failed to prepare query for " + name + ": " + stmt.error().text());
  json::Array rows;
  // Tells a query that failed on its first step from one that broke off after yielding rows; in
  // both cases the rows gathered so far are dropped.
  bool first = true;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) {
      return err((first ? "Failed to query " : "Row error in ") + name + ": " + has_row.error().text());
    }
    first = false;
    if (!*has_row) break;
    rows.push_back(row_object(stmt->row(), nullptr));
  }
  return rows;
}

Result<json::Value> export_settings_as_json(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT * FROM settings WHERE id = 1");
  if (!stmt) return err("Failed to prepare settings query: " + stmt.error().text());
  auto has_row = stmt->step();
  if (!has_row) return err("Failed to export settings: " + has_row.error().text());
  // A missing settings row is an error, not an empty object.
  if (!*has_row) return err("Failed to export settings: " + db::DbError::no_rows().text());
  return row_object(stmt->row(), is_printer_column);
}

Result<json::Value> export_bundle_settings(db::Connection& conn) {
  json::Value settings = TRY(export_settings_as_json(conn));
  if (!settings.is_object()) return settings;
  // Removes the whole local-only list, where the export above dropped just its printer head.
  std::erase_if(settings.as_object(), [](const json::Member& m) { return is_local_only_setting(m.key); });
  return settings;
}

}  // namespace tavolyn::sync
