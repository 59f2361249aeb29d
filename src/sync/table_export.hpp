#pragma once
// Database rows as JSON without knowing a table's columns in advance: what a
// terminal ships of its master tables and settings to a joining terminal, in
// a full-sync bundle or to the cloud service.
//
//   row object  = { column-name: value, ... }   keys in ascending byte order
//   value       = INTEGER -> integer | REAL -> number (5.0 stays 5.0; not
//                 finite -> null) | TEXT -> string (not UTF-8 -> null)
//               | NULL, BLOB -> null
//
// Every function only reads, on a connection whose lock the caller holds,
// starts no transaction and keeps no state. Errors are texts, named below.

#include <array>
#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/value.hpp"

namespace tavolyn::sync {

// The master tables one terminal hands another, in the order they are read:
// a full-sync bundle's `masterData` carries all 32, a joining terminal's
// bootstrap the first 28.
inline constexpr std::array<std::string_view, 32> kMasterTables = {
    "roles",          "permissions",     "role_permissions_v2",      "users",
    "categories",     "menu_items",      "item_variants",            "item_addons",
    "tables",         "discount_reasons", "special_instructions",    "coupons",
    "offers",         "offer_rules",     "offer_rewards",            "loyalty_tiers",
    "units",          "storage_locations", "kitchen_stations",       "station_location_mapping",
    "suppliers",      "stock_items",     "location_stock",           "recipes",
    "drink_recipes",  "drink_recipe_ingredients", "aggregator_configs", "aggregator_item_mappings",
    "food_waste_categories", "station_printers", "counters",           "aggregator_webhooks",
};
inline constexpr std::size_t kBootstrapMasterTableCount = 28;


// Settings columns that describe only the terminal or installation that
// holds them (its printers, identity, cloud link and sync state, key
// material, manager PIN, recovery key, backup state): never sent to another
// terminal in a bundle, never taken from one. The first six are also
// withheld from the plain settings export. Compared exactly.
inline constexpr std::array<std::string_view, 26> kLocalOnlySettings = {
    "printer_bill",       "printer_kot",           "printer_counter",
    "bill_paper_width",   "kot_paper_width",       "counter_paper_width",
    "id",                 "terminal_id",           "terminal_name",
    "cloud_api_key",      "cloud_api_url",         "cloud_full_sync_done",
    "cloud_settings_hash", "cloud_master_data_hash", "audit_key_seed",
    "audit_hmac_key_backup", "setup_completed",    "last_successful_lan_sync_date",
    "cloud_last_successful_sync_at", "cloud_backfill_watermark", "manager_pin",
    "recovery_key_hash",  "encryption_key_source", "last_backup_at",
    "last_backup_error",  "backup_consecutive_failures",
};
bool is_local_only_setting(std::string_view column);

// Of those, what a joining terminal does get from the bootstrap: it checks
// the manager PIN itself and signs its audit entries with the
// installation's key.
inline constexpr std::array<std::string_view, 3> kSettingsForJoiningTerminals = {
    "manager_pin", "audit_key_seed", "audit_hmac_key_backup"};
bool is_setting_for_joining_terminals(std::string_view column);

// Column `index` of `row` by the conversion above; never fails.
json::Value sql_value_to_json(const db::Row& row, int index);

// Every row of `table` ("SELECT * FROM " + table, in SQLite's order).
// Errors: "Invalid table name: " + table (a character other than an ASCII
// letter, digit or "_"; checked before the database sees it), "Failed to
// prepare query for <table>: " + cause, "Failed to query <table>: " + cause,
// "Row error in <table>: " + cause.
Result<json::Array> export_table_as_json(db::Connection& conn, std::string_view table);

// Settings row 1 without the printers and paper widths (the first six local
// columns). Errors: "Failed to prepare settings query: " + cause, "Failed to
// export settings: " + cause ("Query returned no rows" without a row).
Result<json::Value> export_settings_as_json(db::Connection& conn);

// The settings of a bundle: export_settings_as_json without any of
// kLocalOnlySettings; its errors unchanged. A column that a later migration
// adds travels without any change here.
Result<json::Value> export_bundle_settings(db::Connection& conn);

}  // namespace tavolyn::sync
