#pragma once
// Row 1 of `settings` as the front end reads it: the `Settings` record
// (models/settings/settings.hpp), the one query that selects its columns and
// the reader that turns the query's row into the record.
//
// The record's declaration gives every field's key, column and kind and the
// order of the keys. Beside it settings_row.cpp keeps only what the query
// adds: the order in which it lists the columns and the value it puts in
// place of NULL in most of them. The reader adds no defaults of its own, and
// the record never carries the manager PIN or any other hash or key.
//
// Kinds follow the member's type: integer (std::int32_t: INTEGER within 32
// bits), real (double: REAL, or INTEGER taken as a real), flag (bool: INTEGER
// within 32 bits, true exactly when it is 1), text (valid UTF-8), optional
// text (NULL gives none). A NULL where the query has no fallback, a value of
// another storage class, an integer beyond 32 bits or text that is not UTF-8
// fails the whole read; nothing partial is returned.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::settings {

enum class Kind : std::uint8_t { Int, Real, Flag, Text, OptText };

// One field of the record as the query and the reader see it.
struct SettingsField {
  int place;                 // position in the query's select list
  std::string_view key;      // JSON key (the column in lower camel case)
  std::string_view column;
  Kind kind;
  const char* fallback;      // SQL literal put in place of NULL, or nullptr
};

// Every field, in the order of the record's JSON keys.
std::span<const SettingsField> settings_fields();

// "SELECT <the 121 columns by place, COALESCE'd where they fall back> FROM settings WHERE id = 1".
const std::string& settings_select_sql();

// One row of settings_select_sql() as the record; the error of the first
// column (by place) that cannot be read.
db::DbResult<models::Settings> read_settings_row(const db::Row& row);

// The record of row 1 on a connection the caller holds; the database error on failure.
db::DbResult<models::Settings> load_settings(db::Connection& conn);

// The operation of get_settings (any session): "Failed to get settings: " + cause.
Result<models::Settings> get_settings(db::Connection& conn, const commands::Services& services,
                                      const commands::Actor& actor);

// `backup_folder_path` of row 1 (none when NULL), on the caller's connection.
db::DbResult<std::optional<std::string>> read_backup_folder_path(db::Connection& conn);

}  // namespace tavolyn::settings
