#include "db/migrations.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "db/audit_origins.hpp"
#include "db/migration_steps.hpp"
#include "db/permissions.hpp"

// The first pass. Steps run in the order in which older releases introduced
// what they add; each tests for its own addition, so any file, from the oldest
// layout to the current one, ends in the same shape. A failing statement ends
// the pass (the next opening resumes where the probes show work is left),
// except in the steps marked as quiet.

namespace tavolyn::db {
namespace {

using migration::add_column_quietly;
using migration::add_columns;
using migration::grant;
using migration::run_section;

DbResult<std::int64_t> row_count(Connection& c, std::string_view sql) { return c.query_one<std::int64_t>(sql); }

// Whether the query answers 1; a query that fails counts as false.
bool holds(Connection& c, std::string_view sql) {
  auto answer = c.query_one<std::int64_t>(sql);
  return answer.ok() && *answer == 1;
}

// The single-row additions to the catalogue that releases made one at a time.
// A failing presence check reads as "absent"; the insert then fails on the
// existing key and ends the pass, which is the only way to learn of it.
DbResult<bool> insert_permission_if_absent(Connection& c, std::string_view code) {
  if (migration::permission_code_exists(c, code)) return false;
  const PermissionDef* p = find_permission(code);
  TRY(c.execute("INSERT INTO permissions (id, code, category, name, description, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
                p->id, p->code, p->category, p->name, p->description));
  return true;
}

DbResult<void> grant_plain(Connection& c, std::string_view role_id, std::string_view permission_id) {
  if (!migration::role_exists(c, role_id)) return {};
  TRY(c.execute("INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES (?1, ?2, datetime('now'))",
                role_id, permission_id));
  return {};
}

DbResult<void> orders_and_settings(Connection& c) {
  TRY(add_columns(c, "settings", {"bill_paper_width TEXT DEFAULT 'width80mm'", "kot_paper_width TEXT DEFAULT 'width80mm'"}));
  TRY(add_columns(c, "orders", {"terminal_id TEXT DEFAULT 'T1'", "version INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "kots", {"terminal_id TEXT DEFAULT 'T1'", "version INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "orders", {"payment_mode TEXT"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_orders_pending_cod ON orders(order_type, payment_mode, status)"));
  TRY(add_columns(c, "settings", {"manager_pin TEXT"}));
  TRY(add_columns(c, "settings", {"max_discount_percent REAL DEFAULT 50.0", "max_discount_amount REAL DEFAULT 5000.0",
                                  "discount_approval_threshold REAL DEFAULT 500.0"}));
  TRY(add_columns(c, "orders", {"discount_type TEXT", "coupon_id TEXT", "coupon_code TEXT"}));
  TRY(add_columns(c, "order_items", {"is_comp INTEGER DEFAULT 0", "comp_reason TEXT"}));
  return {};
}

DbResult<void> discounts_and_reservations(Connection& c) {
  TRY(run_section(c, "discount_tables"));
  if (TRY(row_count(c, "SELECT COUNT(*) FROM discount_reasons")) == 0) {
    TRY(c.execute_batch(
        "INSERT INTO discount_reasons (id, name, requires_approval, is_active, display_order) VALUES "
        "('reason-1', 'Regular customer', 0, 1, 1), ('reason-2', 'Manager discretion', 1, 1, 2), "
        "('reason-3', 'Delayed service', 0, 1, 3), ('reason-4', 'Special occasion', 0, 1, 4), "
        "('reason-5', 'Promotion', 0, 1, 5), ('reason-6', 'Staff meal', 1, 1, 6), "
        "('reason-7', 'Complimentary', 1, 1, 7), ('reason-8', 'Other', 0, 1, 8)"));
  }
  TRY(run_section(c, "reservations"));
  TRY(c.execute_batch(
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_reservations_no_double_booking ON reservations(table_id, "
      "reservation_date, reservation_time) WHERE status IN ('pending', 'confirmed', 'seated')"));
  TRY(add_columns(c, "orders", {"reservation_id TEXT REFERENCES reservations(id)"}));
  TRY(add_columns(c, "tables", {"notes TEXT", "covers INTEGER"}));
  TRY(add_columns(c, "stock_movements", {"location_id TEXT REFERENCES storage_locations(id)"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_stock_movements_location ON stock_movements(location_id)"));
  return {};
}

// Recipe lines of add-ons: the old table tied every line to a menu item.
DbResult<void> rebuild_recipes(Connection& c) {
  if (!migration::has_column(c, "recipes", "addon_id")) {
    auto rebuild = [&]() -> DbResult<void> {
      TRY(run_section(c, "recipes_rebuild"));
      return c.execute_batch(
          "INSERT INTO recipes_new (id, menu_item_id, addon_id, stock_item_id, quantity, unit, notes, created_at, "
          "updated_at) SELECT id, menu_item_id, NULL, stock_item_id, quantity, unit, notes, created_at, updated_at "
          "FROM recipes;"
          "DROP TABLE recipes;"
          "ALTER TABLE recipes_new RENAME TO recipes;"
          "CREATE INDEX IF NOT EXISTS idx_recipes_menu_item ON recipes(menu_item_id);"
          "CREATE INDEX IF NOT EXISTS idx_recipes_stock_item ON recipes(stock_item_id);");
    };
    TRY(migration::replace_table(c, rebuild));
  }
  // Outside the probe: a new file gets the add-on column from the base
  // schema, and must have the index that an upgraded one has.
  return c.execute_batch("CREATE INDEX IF NOT EXISTS idx_recipes_addon ON recipes(addon_id)");
}

DbResult<void> kitchen_and_settings(Connection& c) {
  TRY(add_columns(c, "purchase_orders", {"shortage_amount REAL DEFAULT 0"}));
  TRY(add_columns(c, "kots", {"priority TEXT DEFAULT 'normal'"}));
  TRY(add_columns(c, "settings", {"kds_warning_threshold INTEGER DEFAULT 10", "kds_overdue_threshold INTEGER DEFAULT 15"}));
  TRY(add_columns(c, "settings", {"fssai_number TEXT", "enable_dine_in INTEGER DEFAULT 1", "enable_takeaway INTEGER DEFAULT 1",
                                  "enable_delivery INTEGER DEFAULT 1", "require_pin_for_void INTEGER DEFAULT 1",
                                  "require_pin_for_refund INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "settings", {"service_charge_type TEXT DEFAULT 'percent'", "service_charge_amount REAL DEFAULT 0"}));
  TRY(add_columns(c, "settings", {"apply_service_charge_dine_in INTEGER DEFAULT 1",
                                  "apply_service_charge_takeaway INTEGER DEFAULT 0",
                                  "apply_service_charge_delivery INTEGER DEFAULT 0",
                                  "apply_packaging_charge_dine_in INTEGER DEFAULT 0",
                                  "apply_packaging_charge_takeaway INTEGER DEFAULT 1",
                                  "apply_packaging_charge_delivery INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "settings", {"app_name TEXT DEFAULT 'Tavolyn'"}));
  TRY(add_columns(c, "settings", {"kds_pin TEXT"}));
  TRY(add_columns(c, "kots", {"acknowledged_at TEXT", "preparing_at TEXT", "ready_at TEXT", "completed_at TEXT"}));
  TRY(add_columns(c, "kots", {"stock_deducted_at TEXT"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_kots_completed_at ON kots(completed_at);"
                      "CREATE INDEX IF NOT EXISTS idx_kots_metrics ON kots(status, station, created_at);"));
  // The legacy factory-password owner account of older releases is not
  // removed here: this program never shipped one (the demonstration owner has
  // a drawn or configured password).
  if (TRY(add_columns(c, "kot_items", {"status TEXT DEFAULT 'pending'"}))) {
    TRY(c.execute_batch("UPDATE kot_items SET status = 'completed' "
                        "WHERE kot_id IN (SELECT id FROM kots WHERE status = 'completed')"));
  }
  TRY(add_columns(c, "kot_items", {"allergens TEXT"}));
  TRY(add_columns(c, "menu_items", {"contains_nuts INTEGER DEFAULT 0", "contains_gluten INTEGER DEFAULT 0",
                                    "contains_dairy INTEGER DEFAULT 0", "contains_shellfish INTEGER DEFAULT 0",
                                    "contains_eggs INTEGER DEFAULT 0", "contains_soy INTEGER DEFAULT 0",
                                    "contains_sesame INTEGER DEFAULT 0", "is_vegan INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "settings", {"kds_heartbeat_interval INTEGER DEFAULT 60", "kds_inactivity_timeout INTEGER DEFAULT 480",
                                  "kds_max_connections INTEGER DEFAULT 1"}));
  if (TRY(add_columns(c, "kds_sessions", {"user_id TEXT REFERENCES users(id)"}))) {
    // Sessions from before sign-in by user cannot name one: end them all.
    TRY(c.execute_batch("UPDATE kds_sessions SET is_active = 0"));
  }
  return c.execute_batch("CREATE INDEX IF NOT EXISTS idx_kds_sessions_user ON kds_sessions(user_id)");
}

DbResult<void> customers_and_loyalty(Connection& c) {
  TRY(run_section(c, "customers"));
  TRY(add_columns(c, "orders", {"customer_id TEXT REFERENCES customers(id)"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_orders_customer ON orders(customer_id)"));
  TRY(add_columns(c, "settings", {"customer_phone_dine_in TEXT DEFAULT 'at_billing'",
                                  "customer_phone_takeaway TEXT DEFAULT 'at_billing'",
                                  "customer_phone_delivery TEXT DEFAULT 'at_start'"}));
  TRY(add_columns(c, "settings", {"loyalty_enabled INTEGER DEFAULT 0", "points_per_rupee REAL DEFAULT 0.1",
                                  "redemption_rate REAL DEFAULT 0.1", "max_redemption_percent REAL DEFAULT 50.0",
                                  "points_expiry_months INTEGER DEFAULT 12"}));
  TRY(add_columns(c, "orders", {"loyalty_points_redeemed INTEGER DEFAULT 0", "loyalty_redemption_amount REAL DEFAULT 0",
                                "loyalty_points_earned INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "orders", {"loyalty_points_reversed INTEGER DEFAULT 0", "loyalty_amount_restored REAL DEFAULT 0"}));
  TRY(run_section(c, "loyalty_tiers"));
  if (TRY(row_count(c, "SELECT COUNT(*) FROM loyalty_tiers")) == 0) {
    TRY(c.execute_batch(
        "INSERT INTO loyalty_tiers (id, name, min_lifetime_spent, points_multiplier, display_order, benefits) VALUES "
        "('tier_bronze', 'Bronze', 0, 1.0, 1, '{\"perks\": [\"Base earning rate\"]}'), "
        "('tier_silver', 'Silver', 2000, 1.25, 2, '{\"perks\": [\"+25% bonus points\"]}'), "
        "('tier_gold', 'Gold', 8000, 1.5, 3, '{\"perks\": [\"+50% bonus points\", \"Priority seating\"]}'), "
        "('tier_platinum', 'Platinum', 25000, 2.0, 4, "
        "'{\"perks\": [\"Double points\", \"Free delivery\", \"Birthday reward\"]}')"));
  }
  TRY(run_section(c, "loyalty_transactions"));
  TRY(add_columns(c, "loyalty_transactions", {"reference_id TEXT"}));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_loyalty_transactions_reference "
                      "ON loyalty_transactions(reference_id) WHERE reference_id IS NOT NULL"));
  if (TRY(add_columns(c, "customers", {"last_loyalty_activity_at TEXT"}))) {
    TRY(c.execute_batch(
        "UPDATE customers SET last_loyalty_activity_at = (SELECT MAX(t.created_at) FROM loyalty_transactions t "
        "WHERE t.customer_id = customers.id AND t.transaction_type IN ('earn', 'redeem')) "
        "WHERE last_loyalty_activity_at IS NULL;"
        "UPDATE customers SET last_loyalty_activity_at = datetime('now') "
        "WHERE loyalty_points > 0 AND last_loyalty_activity_at IS NULL;"));
  }
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_customers_loyalty_activity ON customers(last_loyalty_activity_at);"
      "CREATE INDEX IF NOT EXISTS idx_customers_expiry_eligible ON customers(last_loyalty_activity_at) "
      "WHERE loyalty_points > 0 AND is_active = 1;"));
  TRY(add_columns(c, "settings", {"aggregator_enabled INTEGER DEFAULT 0", "aggregator_notification_sound TEXT DEFAULT 'default'",
                                  "aggregator_auto_print_kot INTEGER DEFAULT 1",
                                  "aggregator_default_prep_time INTEGER DEFAULT 20"}));
  TRY(add_columns(c, "orders", {"source TEXT NOT NULL DEFAULT 'pos'"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_orders_source ON orders(source)"));
  return {};
}

DbResult<void> users_and_permissions(Connection& c) {
  TRY(add_columns(c, "users", {"role_id TEXT REFERENCES roles(id)"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_users_role_id ON users(role_id)"));
  TRY(add_columns(c, "settings", {"waiter_can_process_payment INTEGER DEFAULT 0",
                                  "cashier_discount_limit_percent REAL DEFAULT 10.0",
                                  "kitchen_can_view_inventory INTEGER DEFAULT 1", "require_pin_for_comp INTEGER DEFAULT 1"}));
  if (TRY(add_columns(c, "users", {"must_change_password INTEGER DEFAULT 0"}))) {
    TRY(c.execute_batch("UPDATE users SET must_change_password = 1 WHERE id = 'user_default_owner'"));
  }
  if (TRY(add_columns(c, "user_sessions", {"role_permissions_at TEXT"}))) {
    TRY(c.execute_batch("UPDATE user_sessions SET role_permissions_at = created_at WHERE role_permissions_at IS NULL"));
  }
  if (TRY(insert_permission_if_absent(c, "roles:manage"))) TRY(grant_plain(c, "role_owner", "perm_roles_manage"));
  TRY(add_columns(c, {{"users", "requires_manager_unlock INTEGER DEFAULT 0"},
                      {"settings", "max_cumulative_login_failures INTEGER DEFAULT 20"}}));
  if (TRY(insert_permission_if_absent(c, "user:unlock_account"))) {
    TRY(grant_plain(c, "role_owner", "perm_user_unlock"));
    TRY(grant_plain(c, "role_manager", "perm_user_unlock"));
  }
  auto waiter_grants = c.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM role_permissions_v2 WHERE role_id = 'role_waiter' AND permission_id = 'perm_kot_update_status'");
  if (!waiter_grants.ok() || *waiter_grants == 0) {
    auto permission = c.query_one<std::int64_t>("SELECT COUNT(*) FROM permissions WHERE id = 'perm_kot_update_status'");
    if (migration::role_exists(c, "role_waiter") && permission.ok() && *permission > 0) {
      TRY(c.execute_batch("INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id, created_at) "
                          "VALUES ('role_waiter', 'perm_kot_update_status', datetime('now'))"));
    }
  }
  if (TRY(insert_permission_if_absent(c, "reservation:manage"))) {
    for (auto role : {"role_owner", "role_manager", "role_waiter"}) TRY(grant(c, role, "reservation:manage"));
  }
  return {};
}

DbResult<void> audit_reports_and_bar(Connection& c) {
  TRY(add_columns(c, "audit_logs", {"previous_hash TEXT", "entry_hash TEXT"}));
  TRY(c.execute_batch("DROP INDEX IF EXISTS idx_audit_logs_hash;"
                      "CREATE UNIQUE INDEX IF NOT EXISTS idx_audit_logs_entry_hash_unique ON audit_logs(entry_hash) "
                      "WHERE entry_hash IS NOT NULL;"));
  TRY(run_section(c, "daily_aggregates"));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_orders_date_status ON orders(status, created_at)"));
  TRY(add_columns(c, "menu_items", {"hsn_code TEXT"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_menu_items_hsn ON menu_items(hsn_code);"
                      "CREATE INDEX IF NOT EXISTS idx_orders_created_by_date ON orders(created_by, created_at);"));
  TRY(add_columns(c, "settings", {"food_cost_target_percent REAL DEFAULT 33.0", "expiry_critical_days INTEGER DEFAULT 3",
                                  "expiry_warning_days INTEGER DEFAULT 7"}));
  TRY(add_columns(c, "orders", {"covers INTEGER"}));
  TRY(add_columns(c, "settings", {"auto_export_enabled INTEGER DEFAULT 0", "auto_export_path TEXT",
                                  "auto_export_formats TEXT DEFAULT 'excel'",
                                  "auto_export_reports TEXT DEFAULT 'day-end'"}));
  TRY(run_section(c, "bar_transfer"));
  TRY(c.execute_batch(
      "INSERT OR IGNORE INTO bar_transfer_config (id, api_url, api_key, bar_location_id, last_synced_transfer_id, "
      "created_at, updated_at) VALUES ('default', '', '', 'loc_bar', 0, datetime('now'), datetime('now'))"));
  TRY(add_columns(c, "bar_transfer_item_mappings", {"last_synced_at TEXT"}));
  TRY(c.execute_batch("UPDATE bar_transfer_item_mappings SET last_synced_at = updated_at "
                      "WHERE local_stock_item_id IS NOT NULL AND last_synced_at IS NULL"));
  const bool bottles_added = TRY(add_columns(
      c, "stock_items", {"is_liquor INTEGER DEFAULT 0", "bottle_size_ml INTEGER", "default_peg_ml INTEGER DEFAULT 30",
                         "current_open_bottles INTEGER DEFAULT 0", "current_sealed_bottles REAL DEFAULT 0"}));
  TRY(add_columns(c, "menu_items", {"is_bar_item INTEGER DEFAULT 0", "consumption_model TEXT"}));
  TRY(c.execute_batch("UPDATE stock_items SET is_liquor = 1 WHERE sku LIKE 'LIQ-%' AND is_liquor = 0"));
  if (bottles_added) {
    // Only in the pass that introduces the sealed-bottle count: later, an
    // item whose sealed bottles have all been opened also reads 0 with stock
    // left, and counting its stock as sealed would count open bottles twice.
    TRY(c.execute_batch("UPDATE stock_items SET current_sealed_bottles = current_stock "
                        "WHERE is_liquor = 1 AND current_sealed_bottles = 0 AND current_stock > 0"));
  }
  TRY(backfill_bar_items(c));
  TRY(run_section(c, "bar_stock"));
  TRY(add_columns(c, "stock_items", {"alcohol_percentage REAL DEFAULT NULL"}));
  TRY(add_columns(c, "stock_movements", {"permit_number TEXT DEFAULT NULL", "invoice_number TEXT DEFAULT NULL"}));
  TRY(add_columns(c, "payments", {"idempotency_key TEXT"}));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_payments_idempotency ON payments(idempotency_key) "
                      "WHERE idempotency_key IS NOT NULL"));
  TRY(add_columns(c, "order_items", {"idempotency_key TEXT"}));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_order_items_idempotency ON order_items(idempotency_key) "
                      "WHERE idempotency_key IS NOT NULL"));
  TRY(add_columns(c, "payments", {"loyalty_reversed INTEGER DEFAULT 0"}));
  TRY(c.execute_batch("DROP INDEX IF EXISTS idx_bottle_pours_order_item_unique;"
                      "CREATE UNIQUE INDEX IF NOT EXISTS idx_bottle_pours_order_item_bottle_unique "
                      "ON bottle_pours(order_item_id, open_bottle_id) WHERE order_item_id IS NOT NULL AND pour_type = 'sale';"));
  TRY(add_columns(c, "kots", {"captain_id TEXT"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_kots_captain_id ON kots(captain_id)"));
  TRY(add_columns(c, "kots", {"served_at TEXT"}));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_kots_status_ready ON kots(status, ready_at) WHERE status = 'ready'"));
  TRY(add_columns(c, "settings", {"kot_ready_sound_enabled INTEGER DEFAULT 1", "kot_auto_complete_minutes INTEGER DEFAULT 10"}));
  return {};
}

// KOT lines gain ON DELETE CASCADE, the quantity check and one line per order
// line. Two lines for one order line make the unique index fail: the whole
// replacement is then undone and the pass fails until one line is removed.
DbResult<void> rebuild_kot_items(Connection& c, FileAge age) {
  if (migration::index_exists(c, "idx_kot_items_order_item_unique")) return {};
  // A file may already count cancelled quantities; keep them.
  const char* cancelled = migration::has_column(c, "kot_items", "cancelled_qty") ? "cancelled_qty" : "0";
  std::string copy =
      "INSERT INTO kot_items_new (id, kot_id, order_item_id, item_name, variant_name, quantity, cancelled_qty, notes, "
      "status, allergens, created_at) SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, ";
  copy.append(cancelled).append(", notes, status, allergens, created_at FROM kot_items;");
  auto rebuild = [&]() -> DbResult<void> {
    TRY(run_section(c, "kot_items_rebuild"));
    TRY(c.execute_batch(copy));
    return c.execute_batch(
        "DROP TABLE kot_items;"
        "ALTER TABLE kot_items_new RENAME TO kot_items;"
        "CREATE UNIQUE INDEX idx_kot_items_order_item_unique ON kot_items(order_item_id);"
        "CREATE INDEX IF NOT EXISTS idx_kot_items_kot ON kot_items(kot_id);");
  };
  TRY(migration::replace_table(c, rebuild));
  if (age == FileAge::existing) {
    log::get("tavolyn_lib::db")->info("Migrated kot_items: added ON DELETE CASCADE on order_item_id FK and UNIQUE constraint");
  }
  return {};
}

DbResult<void> refunds_audits_and_shifts(Connection& c) {
  TRY(run_section(c, "order_cancellations"));
  TRY(add_columns(c, "order_items", {"hsn_code TEXT"}));
  TRY(run_section(c, "credit_notes"));
  TRY(c.execute_batch("INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) "
                      "VALUES ('credit_note_number', 'CN', 0, 0)"));
  TRY(run_section(c, "kot_logs"));
  TRY(run_section(c, "payment_refunds"));
  TRY(run_section(c, "archive_logs"));
  TRY(add_columns(c, "settings", {"data_retention_financial_years INTEGER DEFAULT 8",
                                  "data_retention_operational_years INTEGER DEFAULT 2", "last_archive_date TEXT"}));
  TRY(run_section(c, "settings_audit"));
  TRY(run_section(c, "menu_item_audit"));
  TRY(run_section(c, "z_reports"));
  TRY(run_section(c, "shifts"));
  TRY(add_columns(c, "orders", {"shift_id TEXT"}));
  TRY(add_columns(c, "payments", {"shift_id TEXT"}));
  TRY(add_columns(c, "kot_items", {"cancelled_qty INTEGER NOT NULL DEFAULT 0"}));
  TRY(run_section(c, "table_operations_audit"));
  TRY(add_columns(c, "settings", {"warn_kot_not_ready INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "orders", {"customer_gstin TEXT"}));
  TRY(add_columns(c, "credit_notes", {"original_invoice_date TEXT", "reason_code TEXT DEFAULT '07'", "recipient_gstin TEXT"}));
  TRY(add_columns(c, "settings", {"skip_tax_for_aggregators INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "payment_refunds", {"refund_type TEXT DEFAULT 'refund'"}));
  TRY(run_section(c, "credit_note_items"));
  TRY(add_columns(c, "order_items", {"refunded_qty INTEGER NOT NULL DEFAULT 0"}));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_stock_alerts_unique_unresolved "
                      "ON stock_alerts(stock_item_id, alert_type) WHERE is_resolved = 0"));
  return {};
}

DbResult<void> wastage(Connection& c) {
  TRY(add_columns(c, "bar_wastage_records", {"exceeds_threshold INTEGER DEFAULT 0", "threshold_percent REAL", "photo_path TEXT"}));
  TRY(add_columns(c, "settings", {"food_wastage_daily_threshold REAL DEFAULT 5000.0"}));
  TRY(add_columns(c, "settings", {"wastage_threshold_spillage REAL DEFAULT 8.0", "wastage_threshold_breakage REAL DEFAULT 100.0",
                                  "wastage_threshold_comp REAL DEFAULT 100.0", "wastage_threshold_tasting REAL DEFAULT 5.0",
                                  "wastage_threshold_expired REAL DEFAULT 100.0", "wastage_threshold_other REAL DEFAULT 15.0"}));
  TRY(run_section(c, "food_wastage"));
  TRY(add_columns(c, "food_wastage_records", {"rejected_by TEXT", "rejected_at TEXT"}));
  TRY(c.execute_batch(
      "CREATE TRIGGER IF NOT EXISTS trg_food_wastage_immutable BEFORE UPDATE ON food_wastage_records "
      "FOR EACH ROW WHEN OLD.status != 'pending' "
      "BEGIN SELECT RAISE(ABORT, 'Cannot modify a finalized food wastage record'); END"));
  // The stock movement report's totals by kind over a range of business
  // days come from this index alone, without visiting a year of rows.
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_stock_movements_kind_day ON stock_movements(movement_type, business_date, "
      "stock_item_id, quantity, unit_cost)"));
  if (TRY(row_count(c, "SELECT COUNT(*) FROM food_waste_categories")) == 0) {
    TRY(c.execute_batch(
        "INSERT INTO food_waste_categories (id, name, description, is_active, sort_order) VALUES "
        "('fwc-1', 'Spoilage', 'Food spoiled due to natural decay', 1, 1), "
        "('fwc-2', 'Expired', 'Food past its expiry date', 1, 2), "
        "('fwc-3', 'Breakage/Spillage', 'Broken containers or spilled food', 1, 3), "
        "('fwc-4', 'Pest/Contamination', 'Pest damage or contamination', 1, 4), "
        "('fwc-5', 'Storage Failure', 'Refrigeration failure, improper storage', 1, 5), "
        "('fwc-6', 'Other', 'Other reasons for food wastage', 1, 6)"));
  }
  return {};
}

DbResult<void> tokens_setup_and_devices(Connection& c) {
  TRY(add_columns(c, "settings", {"token_slip_enabled INTEGER DEFAULT 0", "token_slip_mode TEXT DEFAULT 'bill_as_token'",
                                  "token_slip_for_takeaway INTEGER DEFAULT 1", "token_slip_for_delivery INTEGER DEFAULT 1",
                                  "token_slip_for_dine_in INTEGER DEFAULT 0", "printer_counter TEXT",
                                  "counter_paper_width TEXT DEFAULT 'width80mm'"}));
  TRY(add_columns(c, "orders", {"token_number INTEGER"}));
  TRY(c.execute_batch("INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) "
                      "VALUES ('token_number', 'TK', 0, 1)"));
  TRY(add_columns(c, "z_reports", {"subtotal REAL DEFAULT 0", "service_charge_total REAL DEFAULT 0",
                                   "packaging_charge_total REAL DEFAULT 0"}));
  if (TRY(add_columns(c, "settings", {"setup_completed INTEGER DEFAULT 0"}))) TRY(backfill_setup_completed(c));
  TRY(backfill_opening_stock_creator(c));
  TRY(add_columns(c, "settings", {"auto_lock_timeout_minutes INTEGER DEFAULT 5"}));
  TRY(add_columns(c, "settings", {"upi_id TEXT", "upi_qr_on_bill INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "settings", {"print_relay_enabled INTEGER DEFAULT 0", "print_relay_port INTEGER DEFAULT 9100"}));
  TRY(add_columns(c, "settings", {"print_preview_enabled INTEGER DEFAULT 1"}));
  TRY(run_section(c, "station_printers"));
  TRY(add_columns(c, "station_printers", {"counter_address TEXT", "counter_paper_width TEXT DEFAULT 'width80mm'"}));
  TRY(add_columns(c, "settings", {"backup_enabled INTEGER DEFAULT 0", "backup_folder_path TEXT",
                                  "backup_retention_count INTEGER DEFAULT 7"}));
  TRY(add_columns(c, "settings", {"backup_interval_hours INTEGER DEFAULT 4"}));
  TRY(add_columns(c, "settings", {"cloud_settings_hash TEXT", "cloud_master_data_hash TEXT"}));
  TRY(add_columns(c, "settings", {"recovery_key_hash TEXT"}));
  TRY(add_columns(c, "settings", {"default_login_mode TEXT DEFAULT 'pin'"}));
  TRY(add_columns(c, "settings", {"show_aggregator_button INTEGER DEFAULT 1"}));
  TRY(add_columns(c, "settings", {"default_gst_rate REAL DEFAULT 5.0"}));
  TRY(add_columns(c, {{"orders", "sc_refunded INTEGER DEFAULT 0"},
                      {"orders", "pkg_refunded INTEGER DEFAULT 0"},
                      {"credit_notes", "service_charge_refund REAL DEFAULT 0"},
                      {"credit_notes", "packaging_charge_refund REAL DEFAULT 0"}}));
  TRY(add_columns(c, "settings", {"audit_key_seed TEXT", "audit_hmac_key_backup TEXT"}));
  TRY(add_columns(c, "users", {"alert_sound_enabled INTEGER DEFAULT 1"}));
  if (TRY(insert_permission_if_absent(c, "manage:billing"))) {
    for (auto role : {"role_owner", "role_manager"}) TRY(grant(c, role, "manage:billing"));
  }
  TRY(add_columns(c, "settings", {"locale TEXT DEFAULT 'en-IN'"}));
  return {};
}

DbResult<void> credit_cloud_and_stock(Connection& c) {
  TRY(run_section(c, "payment_refund_tax_breakdown"));
  TRY(run_section(c, "z_report_tax_breakdown"));
  TRY(add_columns(c, "settings", {"credit_enabled INTEGER DEFAULT 0", "default_credit_limit REAL DEFAULT 5000.0"}));
  TRY(add_columns(c, "customers", {"credit_limit REAL DEFAULT NULL", "credit_balance REAL DEFAULT 0",
                                   "credit_enabled INTEGER DEFAULT 1"}));
  TRY(run_section(c, "credit_transactions"));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_credit_tx_idempotency ON credit_transactions(idempotency_key) "
                      "WHERE idempotency_key IS NOT NULL"));
  if (TRY(insert_permission_if_absent(c, "payment:process_credit"))) {
    for (auto role : {"role_owner", "role_manager"}) TRY(grant(c, role, "payment:process_credit"));
  }
  TRY(add_columns(c, "settings", {"cloud_api_url TEXT", "cloud_api_key TEXT", "cloud_last_sync_at TEXT",
                                  "cloud_last_sync_status TEXT"}));
  TRY(add_columns(c, "settings", {"cloud_full_sync_done INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "orders", {"idempotency_key TEXT"}));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_idempotency_key ON orders(idempotency_key) "
                      "WHERE idempotency_key IS NOT NULL"));

  // From here on, column additions that do not stop the pass.
  (void)add_columns(c, "settings", {"last_backup_at TEXT", "last_backup_error TEXT",
                                    "backup_consecutive_failures INTEGER DEFAULT 0"});
  add_column_quietly(c, "settings", "restaurant_uid TEXT");
  (void)c.execute_batch(
      "UPDATE settings SET restaurant_uid = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || "
      "lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) "
      "WHERE restaurant_uid IS NULL AND setup_completed = 1");
  add_column_quietly(c, "stock_movements", "idempotency_key TEXT");
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_stock_movements_idempotency "
                      "ON stock_movements(idempotency_key) WHERE idempotency_key IS NOT NULL"));
  add_column_quietly(c, "stock_items", "alerts_enabled INTEGER DEFAULT 1");
  TRY(run_section(c, "unit_conversions"));
  struct Conversion {
    const char* from;
    const char* to;
    double factor;
  };
  for (const auto& k : {Conversion{"g", "kg", 0.001}, Conversion{"kg", "g", 1000.0}, Conversion{"ml", "L", 0.001},
                        Conversion{"L", "ml", 1000.0}, Conversion{"ml", "cl", 0.1}, Conversion{"cl", "ml", 10.0}}) {
    (void)c.execute(
        "INSERT OR IGNORE INTO unit_conversions (id, from_unit_id, to_unit_id, factor) "
        "SELECT lower(hex(randomblob(16))), f.id, t.id, ?3 FROM units f, units t WHERE f.symbol = ?1 AND t.symbol = ?2",
        k.from, k.to, k.factor);
  }
  add_column_quietly(c, "recipes", "is_active INTEGER DEFAULT 1");
  add_column_quietly(c, "order_items", "food_cost REAL DEFAULT NULL");
  add_column_quietly(c, "physical_counts", "count_category TEXT DEFAULT 'bar'");
  add_column_quietly(c, "stock_movements", "batch_number TEXT");
  add_column_quietly(c, "stock_movements", "batch_expiry_date TEXT");
  add_column_quietly(c, "settings", "expiry_alert_days INTEGER DEFAULT 7");
  add_column_quietly(c, "settings", "auto_reorder_enabled INTEGER DEFAULT 0");
  add_column_quietly(c, "settings", "reorder_quantity_multiplier REAL DEFAULT 2.0");
  return run_section(c, "inventory_periods");
}

// A fresh terminal's first full-sync import drops the secondary indexes of
// the tables it fills and makes them again at its end, listing each one
// here until it is made again (sync/full_sync/import.cpp). An import that
// ended in between (the program stopped, the power went) left them listed:
// they are made again before any other step, which may look for them.
DbResult<void> indexes_an_import_set_aside(Connection& c) {
  if (!holds(c, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = 'full_sync_dropped_indexes'")) {
    return {};
  }
  auto stmt = TRY(c.prepare("SELECT name, sql FROM full_sync_dropped_indexes ORDER BY name"));
  std::vector<std::pair<std::string, std::string>> listed;
  while (TRY(stmt.step())) listed.emplace_back(TRY(stmt.row().get<std::string>(0)), TRY(stmt.row().get<std::string>(1)));
  if (listed.empty()) return {};
  auto savepoint = TRY(c.savepoint("indexes_an_import_set_aside"));
  for (const auto& [name, sql] : listed) {
    if (!migration::index_exists(c, name)) TRY(c.execute_batch(sql));
    TRY(c.execute("DELETE FROM full_sync_dropped_indexes WHERE name = ?1", name));
  }
  log::get("tavolyn_lib::db")->info("Made {} indexes again that an interrupted import had set aside", listed.size());
  return savepoint.commit();
}

}  // namespace

DbResult<void> backfill_setup_completed(Connection& c) {
  // Two questions, each asked on its own: one that cannot be asked (an older
  // layout, say) must not hide the answer of the other.
  bool has_own_owner =
      holds(c, "SELECT EXISTS(SELECT 1 FROM users WHERE role = 'owner' AND id != 'user_default_owner')");
  bool has_own_name =
      holds(c, "SELECT EXISTS(SELECT 1 FROM settings WHERE restaurant_name != 'My Restaurant' AND id = 1)");
  if (has_own_owner || has_own_name) TRY(c.execute_batch("UPDATE settings SET setup_completed = 1 WHERE id = 1"));
  return {};
}

DbResult<void> backfill_bar_items(Connection& c) {
  return c.execute_batch("UPDATE menu_items SET is_bar_item = 1 WHERE station = 'bar' AND is_bar_item = 0");
}

DbResult<void> backfill_opening_stock_creator(Connection& c) {
  if (!holds(c, "SELECT COUNT(*) > 0 FROM stock_movements "
                "WHERE reason = 'opening_stock' AND reference_type = 'initial' AND created_by IS NULL")) {
    return {};
  }
  auto owner = c.query_optional<std::string>(
      "SELECT username FROM users WHERE role IN ('owner', 'admin') ORDER BY created_at ASC LIMIT 1");
  if (!owner.ok() || !owner->has_value()) return {};
  TRY(c.execute("UPDATE stock_movements SET created_by = ?1 "
                "WHERE reason = 'opening_stock' AND reference_type = 'initial' AND created_by IS NULL",
                **owner));
  return {};
}

// The ledger keeps one form of time, local "%Y-%m-%d %H:%M:%S", so that its
// text order (the movement history's pages, the movement report's cap) is
// its time order. A stamp with an offset or "Z" takes its instant's local
// time: rows stored before are rewritten once, and the trigger (whose
// presence says the rewrite was done) treats a row inserted by any writer
// alike.
DbResult<void> stock_movement_times(Connection& c) {
  if (holds(c, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'trigger' AND name = 'trg_stock_movements_local_time'")) {
    return {};
  }
  return c.execute_batch(
      "UPDATE stock_movements SET created_at = datetime(created_at, 'localtime') WHERE (created_at GLOB '*[Zz]' "
      "OR created_at GLOB '*[0-9][+-][0-9][0-9]:[0-9][0-9]') AND datetime(created_at, 'localtime') IS NOT NULL;"
      "CREATE TRIGGER IF NOT EXISTS trg_stock_movements_local_time AFTER INSERT ON stock_movements "
      "WHEN (NEW.created_at GLOB '*[Zz]' OR NEW.created_at GLOB '*[0-9][+-][0-9][0-9]:[0-9][0-9]') "
      "AND datetime(NEW.created_at, 'localtime') IS NOT NULL "
      "BEGIN UPDATE stock_movements SET created_at = datetime(NEW.created_at, 'localtime') WHERE rowid = NEW.rowid; END;");
}

// The change log lives beside the rows it describes, so that a change and
// its entry commit together (sync/sync_log.hpp). Its entries sit in a table
// with row ids, where an entry of a kilobyte or two shares its page with
// others, and its prune goes by an index on their age. Keyed by origin and
// number alone, as it first was, every entry spilled most of its text to a
// page of its own and a prune by age read each one whole: that table is put
// aside as "change_log_older", with its numbering carried over at once, and
// the log takes in what it keeps of it slice by slice as the program runs.
DbResult<void> change_log_tables(Connection& c) {
  const bool former = holds(c, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = 'change_log' "
                               "AND sql LIKE '%WITHOUT ROWID%'");
  const bool set_aside = holds(c, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND "
                                  "name = 'change_log_older'");
  // Put aside, made anew and numbered on in one step: a table put aside
  // without its numbering carried would let the next change take a number
  // an entry of it holds.
  auto step = TRY(c.savepoint("change_log_form"));
  if (former && !set_aside) TRY(c.execute_batch("ALTER TABLE change_log RENAME TO change_log_older"));
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS change_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, logged_at INTEGER NOT NULL, "
      "message TEXT NOT NULL);"
      "CREATE UNIQUE INDEX IF NOT EXISTS change_log_number ON change_log (origin, seq);"
      "CREATE INDEX IF NOT EXISTS change_log_age ON change_log (logged_at);"
      "CREATE TABLE IF NOT EXISTS change_heads (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS change_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS change_refusals (origin TEXT NOT NULL, seq INTEGER NOT NULL, "
      "digest TEXT NOT NULL, reason TEXT NOT NULL, order_id TEXT, refused_at TEXT NOT NULL, "
      "PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS change_gaps (origin TEXT NOT NULL, after_seq INTEGER NOT NULL, "
      "upto_seq INTEGER NOT NULL, noted_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (origin, after_seq)) "
      "WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS change_readers (terminal_id TEXT PRIMARY KEY, first_heard INTEGER NOT NULL) "
      "WITHOUT ROWID;"));
  if (former && !set_aside) {
    // Each origin's last number, found by seeking its key rather than
    // reading its entries: nothing is numbered again before they are in.
    TRY(c.execute_batch(
        "WITH RECURSIVE o(origin) AS (SELECT MIN(origin) FROM change_log_older UNION ALL "
        "SELECT (SELECT MIN(origin) FROM change_log_older WHERE origin > o.origin) FROM o WHERE o.origin IS NOT NULL) "
        "INSERT INTO change_heads (origin, seq) SELECT origin, (SELECT MAX(seq) FROM change_log_older l "
        "WHERE l.origin = o.origin) FROM o WHERE origin IS NOT NULL "
        "ON CONFLICT(origin) DO UPDATE SET seq = MAX(change_heads.seq, excluded.seq)"));
  }
  return step.commit();
}

// A refusal once kept the refused change's whole text, so that a flood of
// large refused changes grew the file by their size: it keeps a digest
// instead (sync/sync_log.hpp refusal_digest). The rows kept before get the
// digest SQL can give them, their type and size, and their texts go.
DbResult<void> refusals_keep_a_digest(Connection& c) {
  if (!migration::has_column(c, "change_refusals", "message")) return {};
  auto step = TRY(c.savepoint("refusals_keep_a_digest"));
  TRY(c.execute_batch(
      "DROP TABLE IF EXISTS change_refusals_new;"
      "CREATE TABLE change_refusals_new (origin TEXT NOT NULL, seq INTEGER NOT NULL, digest TEXT NOT NULL, "
      "reason TEXT NOT NULL, order_id TEXT, refused_at TEXT NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
      "INSERT INTO change_refusals_new (origin, seq, digest, reason, order_id, refused_at) "
      "SELECT origin, seq, COALESCE(CASE WHEN json_valid(message) THEN json_extract(message, '$.payload.type') END, "
      "'change') || ' of ' || length(CAST(message AS BLOB)) || ' bytes', substr(reason, 1, 1000), "
      "substr(order_id, 1, 96), refused_at FROM change_refusals;"
      "DROP TABLE change_refusals;"
      "ALTER TABLE change_refusals_new RENAME TO change_refusals;"));
  return step.commit();
}

// The key that seals this terminal's own change log entries, under the data
// key, and the public key of every key that sealed them, in the open
// (sync/entry_seal.hpp): a backup carries both, so that a restored file
// still knows its own entries when its clients hand them back, on the same
// machine or another. No export or bundle reads them.
DbResult<void> change_seal_key_table(Connection& c) {
  return c.execute_batch(
      "CREATE TABLE IF NOT EXISTS change_seal_key (id INTEGER PRIMARY KEY CHECK (id = 1), "
      "encrypted_key TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS change_seal_public_keys (public_key TEXT PRIMARY KEY, noted_at INTEGER NOT NULL) "
      "WITHOUT ROWID");
}

// A file restored where its own numbering could not be carried (a backup on
// a new machine) numbers its changes from a new epoch, and learns from the
// terminals that hold its changes how far its first life went
// (sync/sync_log.hpp begin_epoch): change_epochs keeps, of this terminal's
// origin, how far it knows its earlier life went (`known_upto`), the last
// number of that life (`from_seq`) and when the epoch began;
// change_epoch_reports what each terminal said it holds of it since.
DbResult<void> change_log_epochs(Connection& c) {
  return c.execute_batch(
      "CREATE TABLE IF NOT EXISTS change_epochs (origin TEXT PRIMARY KEY, known_upto INTEGER NOT NULL, "
      "from_seq INTEGER NOT NULL, noted_at INTEGER NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS change_epoch_reports (terminal_id TEXT PRIMARY KEY, seq INTEGER NOT NULL, "
      "reported_at INTEGER NOT NULL) WITHOUT ROWID");
}

// What each customer's ledgers sum to, kept by the database for every
// writer of a ledger row (a command, an import, a restore's replay), so that
// a ledger's rules read the rows a change can move and what those ahead of
// them add up to, not the customer's whole history
// (records/ledger_walk.hpp); with each ledger's index by customer and
// instant, which those rules walk. A file from before sums its ledgers once.
constexpr const char* kCustomerLedgerSums =
    "INSERT INTO customer_ledger_sums (customer_id, credit_paise, points) "
    "SELECT customer_id, SUM(credit), SUM(points) FROM ("
    "SELECT customer_id, CAST(ROUND(amount * 100) AS INTEGER) AS credit, 0 AS points FROM credit_transactions "
    "UNION ALL SELECT customer_id, 0, points FROM loyalty_transactions) GROUP BY customer_id";

DbResult<void> customer_ledger_sums(Connection& c) {
  const bool made = holds(c, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'customer_ledger_sums'");
  // One ledger's three triggers: `units` the SQL of a row's movement over X.
  const auto kept = [](const std::string& table, const std::string& column, const std::string& units) {
    const auto of = [&](const char* row) {
      std::string out = units;
      for (std::size_t at = out.find("X."); at != std::string::npos; at = out.find("X.", at)) out.replace(at, 1, row);
      return out;
    };
    const auto add = [&](const char* row, const char* sign) {
      return "INSERT INTO customer_ledger_sums (customer_id, " + column + ") VALUES (" + row + ".customer_id, " +
             sign + "(" + of(row) + ")) ON CONFLICT(customer_id) DO UPDATE SET " + column + " = " + column +
             " + excluded." + column + ";";
    };
    return "CREATE TRIGGER IF NOT EXISTS trg_" + table + "_sum_insert AFTER INSERT ON " + table + " BEGIN " +
           add("NEW", "") + " END;" + "CREATE TRIGGER IF NOT EXISTS trg_" + table + "_sum_delete AFTER DELETE ON " +
           table + " BEGIN " + add("OLD", "-") + " END;" + "CREATE TRIGGER IF NOT EXISTS trg_" + table +
           "_sum_update AFTER UPDATE OF customer_id, " + (column == "points" ? "points" : "amount") + " ON " + table +
           " BEGIN " + add("OLD", "-") + add("NEW", "") + " END;";
  };
  auto step = TRY(c.savepoint("customer_ledger_sums"));
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS customer_ledger_sums (customer_id TEXT PRIMARY KEY, "
      "credit_paise INTEGER NOT NULL DEFAULT 0, points INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS idx_credit_tx_customer_instant ON credit_transactions(customer_id, "
      "julianday(created_at));"
      "CREATE INDEX IF NOT EXISTS idx_loyalty_tx_customer_instant ON loyalty_transactions(customer_id, "
      "julianday(created_at));" +
      kept("credit_transactions", "credit_paise", "CAST(ROUND(X.amount * 100) AS INTEGER)") +
      kept("loyalty_transactions", "points", "X.points")));
  if (!made) TRY(c.execute_batch(kCustomerLedgerSums));
  return step.commit();
}

namespace migration {

DbResult<void> sum_customer_ledgers_again(Connection& c) {
  return c.execute_batch(std::string("DELETE FROM customer_ledger_sums;") + kCustomerLedgerSums);
}

}  // namespace migration

DbResult<void> run_migrations(Connection& conn, FileAge age) {
  TRY(indexes_an_import_set_aside(conn));
  TRY(orders_and_settings(conn));
  TRY(discounts_and_reservations(conn));
  TRY(rebuild_recipes(conn));
  TRY(kitchen_and_settings(conn));
  TRY(customers_and_loyalty(conn));
  TRY(users_and_permissions(conn));
  TRY(audit_reports_and_bar(conn));
  TRY(rebuild_kot_items(conn, age));
  TRY(refunds_audits_and_shifts(conn));
  TRY(wastage(conn));
  TRY(tokens_setup_and_devices(conn));
  TRY(credit_cloud_and_stock(conn));
  TRY(change_log_tables(conn));
  TRY(refusals_keep_a_digest(conn));
  TRY(change_seal_key_table(conn));
  TRY(change_log_epochs(conn));
  TRY(create_audit_log_origins(conn));
  TRY(customer_ledger_sums(conn));
  return stock_movement_times(conn);
}

}  // namespace tavolyn::db
