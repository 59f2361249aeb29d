#pragma once
// Row 1 of `settings` as the front end reads it: the record of 121 fields,
// the one query that selects them and the reader that turns its row into
// the record's JSON object.
//
// One table (settings_row.cpp) declares every field once: its place in the
// query, its JSON key, its column, its kind and the fallback that the query
// puts in place of NULL. The query, the reader and the key order all follow
// from it. The record never carries the manager PIN or any other hash or key.
//
// Kinds: integer (INTEGER within 32 bits), real (REAL, or INTEGER taken as a
// real), flag (INTEGER; true exactly when it is 1), text, optional text (NULL
// gives null). A NULL where the query has no fallback, or a value of another
// storage class, fails the whole read; nothing partial is returned.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/auth/env.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "json/value.hpp"

namespace tavolyn::settings {

enum class Kind : std::uint8_t { Int, Real, Flag, Text, OptText };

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

// One row of settings_select_sql() as the record's JSON object.
db::DbResult<json::Value> read_settings_row(const db::Row& row);

// The record of row 1 on a connection the caller holds; the database error on failure.
db::DbResult<json::Value> load_settings(db::Connection& conn);

// The command: any valid session. Errors: the session check's text,
// "poisoned lock: another task failed inside", "Failed to get settings: " + cause.
Result<json::Value> get_settings(db::Database& db, const auth::AuthEnv& env, std::string_view token);

// `backup_folder_path` of row 1 (none when NULL), on the caller's connection.
db::DbResult<std::optional<std::string>> read_backup_folder_path(db::Connection& conn);

}  // namespace tavolyn::settings
