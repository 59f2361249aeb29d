#include "commands/setup/bootstrap_import.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "commands/stock/stock_store.hpp"
#include "db/seed.hpp"
#include "json/write.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::setup {
namespace {

// The demo and seed rows of a fresh installation, cleared in this order (the
// order keeps every row's referrers gone before it), the stock's through the
// stock store after them: the import's foreign keys wait for its commit.
// Kitchen stations and the counters stay: this terminal keeps its own.
constexpr const char* kClearSeedData =
    "DELETE FROM user_sessions; DELETE FROM captain_sessions; DELETE FROM audit_logs; DELETE FROM kds_sessions; "
    "UPDATE users SET created_by = NULL; DELETE FROM users; DELETE FROM drink_recipe_ingredients; "
    "DELETE FROM drink_recipes; DELETE FROM recipes; "
    "DELETE FROM station_location_mapping; DELETE FROM aggregator_item_mappings; DELETE FROM offer_rewards; "
    "DELETE FROM offer_rules; DELETE FROM offers; DELETE FROM coupon_usages; DELETE FROM coupons; "
    "DELETE FROM item_addons; DELETE FROM item_variants; DELETE FROM menu_items; DELETE FROM categories; "
    "DELETE FROM tables; DELETE FROM discount_reasons; DELETE FROM special_instructions; "
    "DELETE FROM loyalty_tiers; DELETE FROM suppliers; "
    "DELETE FROM aggregator_configs; DELETE FROM role_permissions_v2; "
    "DELETE FROM permissions; DELETE FROM roles;";

// In this order every table comes after the listed tables it refers to.
constexpr std::array<std::string_view, 27> kMasterTables = {
    "roles",          "permissions",       "role_permissions_v2",
    "users",          "categories",        "menu_items",
    "item_variants",  "item_addons",       "tables",
    "discount_reasons", "special_instructions", "coupons",
    "offers",         "offer_rules",       "offer_rewards",
    "loyalty_tiers",  "units",             "storage_locations",
    "station_location_mapping", "suppliers", "stock_items",
    "location_stock", "recipes",           "drink_recipes",
    "drink_recipe_ingredients", "aggregator_configs", "aggregator_item_mappings",
};

// What this terminal keeps as its own of the primary's settings: the local
// columns, less those a joining terminal takes over from the primary.
bool is_local_setting(std::string_view key) {
  return sync::is_local_only_setting(key) && !sync::is_setting_for_joining_terminals(key);
}

// The members of `object` in ascending key order, the last of equal keys kept.
json::Object sorted_members(const json::Value& object) {
  json::Value copy = object;
  json::Value* top = &copy;
  // Only the top level decides columns; nested values are written as sorted
  // JSON text anyway.
  json::merge_keys(*top);
  return std::move(top->as_object());
}

Status failed(const char* prefix, const db::DbError& e) { return err(std::string(prefix) + e.text()); }

Status run_with_params(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return err(stmt.error().text());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto b = stmt->bind(static_cast<int>(i + 1), params[i]); !b) return err(b.error().text());
  }
  if (auto s = stmt->step(); !s) return err(s.error().text());
  return {};
}

Status import_settings(db::Connection& conn, const json::Value& settings) {
  if (!settings.is_object()) return {};
  std::string sql = "UPDATE settings SET ";
  std::vector<db::Value> params;
  for (const auto& m : sorted_members(settings)) {
    if (is_local_setting(m.key)) continue;
    params.push_back(json_value_to_sql_param(m.value));
    sql += quote_identifier(m.key) + " = ?" + std::to_string(params.size()) + ", ";
  }
  params.emplace_back(std::int64_t{1});
  sql += "setup_completed = ?" + std::to_string(params.size()) + " WHERE id = 1";
  if (auto r = run_with_params(conn, sql, params); !r) return err("Failed to update settings: " + r.error());
  return {};
}

Status import_row(db::Connection& conn, std::string_view table, const json::Value& row) {
  if (!row.is_object() || row.as_object().empty()) return {};
  std::string columns, placeholders;
  std::vector<db::Value> params;
  for (const auto& m : sorted_members(row)) {
    if (!params.empty()) {
      columns += ", ";
      placeholders += ", ";
    }
    // Orders are not part of the bundle, so a table that is occupied on the
    // primary would name an order this terminal does not have; sync brings
    // the orders and their tables' state later.
    bool unknown_order = table == "tables" && m.key == "current_order_id";
    params.push_back(unknown_order ? db::Value{db::Null{}} : json_value_to_sql_param(m.value));
    columns += quote_identifier(m.key);
    placeholders += "?" + std::to_string(params.size());
  }
  std::string sql = "INSERT OR REPLACE INTO " + quote_identifier(table) + " (" + columns + ") VALUES (" +
                    placeholders + ")";
  if (auto r = run_with_params(conn, sql, params); !r) {
    return err("Failed to insert into " + std::string(table) + ": " + r.error());
  }
  return {};
}

Status import_master_data(db::Connection& conn, const json::Value& master_data) {
  for (std::string_view table : kMasterTables) {
    const json::Value* rows = master_data.find(table);
    if (rows == nullptr || !rows->is_array()) continue;
    for (const auto& row : rows->as_array()) TRY(import_row(conn, table, row));
  }
  // The seed's unit conversions name the seed's units; those the primary
  // does not have again are gone with them.
  if (auto r = conn.execute("DELETE FROM unit_conversions WHERE from_unit_id NOT IN (SELECT id FROM units) "
                            "OR to_unit_id NOT IN (SELECT id FROM units)");
      !r) {
    return failed("Failed to clear seeded data: ", r.error());
  }
  // References are checked once every row is in (see import_setup_bundle);
  // a row whose reference is still missing fails its table.
  for (std::string_view table : kMasterTables) {
    auto broken = conn.query_optional<std::string>("SELECT \"table\" FROM pragma_foreign_key_check(?1) LIMIT 1",
                                                   std::string(table));
    if (!broken) return err("Failed to insert into " + std::string(table) + ": " + broken.error().text());
    if (*broken) return err("Failed to insert into " + std::string(table) + ": FOREIGN KEY constraint failed");
  }
  return {};
}

Status write_identity(db::Connection& conn, const BootstrapImport& b) {
  auto r = conn.execute(
      "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role, primary_address, terminal_name, updated_at) "
      "VALUES (1, ?1, ?2, ?3, ?4, datetime('now'))",
      b.assigned_terminal_id, std::string(db::terminal_role_text(b.role)), b.primary_address, b.terminal_name);
  if (!r) return failed("Failed to set terminal_config: ", r.error());

  struct Counter {
    const char* row_prefix;
    std::string prefix;
    const char* failure;
  };
  const Counter counters[] = {
      {"order_number_", b.assigned_terminal_id, "Failed to init order counter: "},
      {"kot_number_", "K-" + b.assigned_terminal_id, "Failed to init KOT counter: "},
      {"token_number_", b.assigned_terminal_id, "Failed to init token counter: "},
  };
  for (const auto& c : counters) {
    auto w = conn.execute(
        "INSERT OR REPLACE INTO counters (id, prefix, current_value, reset_daily, last_reset_date) "
        "VALUES (?1, ?2, 0, 1, ?3)",
        c.row_prefix + b.assigned_terminal_id, c.prefix, b.today);
    if (!w) return failed(c.failure, w.error());
  }
  return {};
}

}  // namespace

db::Value json_value_to_sql_param(const json::Value& value) {
  using Kind = json::Value::Kind;
  switch (value.kind()) {
    case Kind::Null:
      return db::Null{};
    case Kind::Bool:
      return std::int64_t{value.as_bool() ? 1 : 0};
    case Kind::Int:
      return value.as_int();
    case Kind::UInt:
      if (value.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value.as_uint());
      }
      return static_cast<double>(value.as_uint());
    case Kind::Float:
      return value.as_float();
    case Kind::String:
      return value.as_string();
    case Kind::Array:
    case Kind::Object: {
      json::Value sorted = value;
      json::sort_keys(sorted);
      return json::to_string(sorted);
    }
  }
  return db::Null{};
}

Status import_setup_bundle(db::Connection& conn, const BootstrapImport& bundle) {
  // The primary's set-up, not this terminal's change.
  const db::ReceivedWrites received(conn);
  auto tx = conn.transaction();
  if (!tx) return failed("Failed to begin import transaction: ", tx.error());
  // Until the commit: the seed rows that refer to the rows being replaced
  // (unit conversions to units), and rows of the bundle that refer to rows
  // later in their own list (a user's creator, a category's parent), are
  // only wrong in between. Whatever still dangles at the end fails the import.
  if (auto r = conn.execute_batch("PRAGMA defer_foreign_keys = ON"); !r) {
    return failed("Failed to begin import transaction: ", r.error());
  }
  if (auto r = conn.execute_batch(kClearSeedData); !r) return failed("Failed to clear seeded data: ", r.error());
  if (auto r = stock::clear_all_stock(conn); !r) return failed("Failed to clear seeded data: ", r.error());
  TRY(import_settings(conn, bundle.settings));
  TRY(import_master_data(conn, bundle.master_data));
  // A primary from before platform orders sends no placeholder item; this
  // terminal books unmapped dishes on its own from the first full sync on.
  if (auto r = db::seed_placeholder_menu_item(conn); !r) return failed("Failed to import master data: ", r.error());
  TRY(write_identity(conn, bundle));
  if (auto c = tx->commit(); !c) return failed("Failed to commit import: ", c.error());
  return {};
}

}  // namespace tavolyn::setup
