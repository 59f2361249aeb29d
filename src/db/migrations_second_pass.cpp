#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "db/business_date.hpp"
#include "db/invoice_serials.hpp"
#include "db/local_time.hpp"
#include "db/migration_steps.hpp"
#include "db/migrations.hpp"
#include "db/overpaid_orders.hpp"
#include "db/permissions.hpp"
#include "db/refund_links.hpp"

// The second pass: the roles and the permission catalogue, then the steps of
// later releases. It runs last in the opening sequence, after the demonstration
// users exist, so that their role ids can be filled in the same opening.

namespace tavolyn::db {
namespace {

using migration::add_columns;
using migration::grant;
using migration::run_section;

DbResult<void> backfill_user_role_ids(Connection& c) {
  return c.execute_batch(
      "UPDATE users SET role_id = (SELECT r.id FROM roles r WHERE r.name = users.role) "
      "WHERE role_id IS NULL AND EXISTS (SELECT 1 FROM roles r WHERE r.name = users.role)");
}

DbResult<void> seed_roles_and_permissions(Connection& c) {
  if (TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM roles")) == 0) {
    for (const auto& r : system_roles()) {
      TRY(c.execute("INSERT INTO roles (id, name, description, is_system, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, 1, datetime('now'), datetime('now'))",
                    r.id, r.name, r.description));
    }
  } else {
    TRY(backfill_user_role_ids(c));
  }

  if (TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM permissions WHERE code = 'screen:billing'")) == 0) {
    auto catalogue = permission_catalogue();
    // The last row is added by its own step of the first pass.
    for (const auto& p : catalogue.first(catalogue.size() - 1)) {
      TRY(c.execute("INSERT OR IGNORE INTO permissions (id, code, category, name, description, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
                    p.id, p.code, p.category, p.name, p.description));
    }
  }

  // An owner role that lost the billing screen gets every default back, for
  // every system role: that is how a broken set of grants is repaired.
  if (TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM role_permissions_v2 "
                                    "WHERE role_id = 'role_owner' AND permission_id = 'perm_screen_billing'")) == 0) {
    for (const auto& r : system_roles())
      for (auto code : default_grant_codes(r.id)) TRY(grant(c, r.id, code));
  }

  const PermissionDef* wastage = find_permission("wastage:approve");
  TRY(c.execute("INSERT OR IGNORE INTO permissions (id, code, category, name, description, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
                wastage->id, wastage->code, wastage->category, wastage->name, wastage->description));
  for (auto role : {"role_owner", "role_manager"}) TRY(grant(c, role, "wastage:approve"));

  // Codes that commands check but the catalogue lacked. Granted only when the
  // row is first inserted, so that an owner's revocation stands.
  for (const auto& p : added_permissions()) {
    int inserted = TRY(c.execute("INSERT OR IGNORE INTO permissions (id, code, category, name, description, created_at) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
                                 p.id, p.code, p.category, p.name, p.description));
    if (inserted == 1)
      for (auto role : {"role_owner", "role_manager"}) TRY(grant(c, role, p.code));
  }
  return {};
}

DbResult<void> payments_and_discounts(Connection& c) {
  TRY(add_columns(c, "orders", {"picked_up_at TEXT"}));
  TRY(add_columns(c, "settings", {"require_gstin_for_payment INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "settings", {"require_receipt_print INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "payments", {"gateway_name TEXT", "card_last_four TEXT", "card_type TEXT", "bank_reference TEXT",
                                  "authorization_code TEXT"}));
  TRY(add_columns(c, "settings", {"state_code TEXT", "sac_code TEXT DEFAULT '996331'",
                                  "bill_footer_text TEXT DEFAULT 'Authorized Signatory'"}));
  TRY(backfill_user_role_ids(c));
  TRY(c.execute_batch(
      "CREATE TRIGGER IF NOT EXISTS trg_orders_no_discount_offer_stacking BEFORE UPDATE ON orders FOR EACH ROW "
      "WHEN NEW.discount_amount > 0 AND NEW.offer_discount_amount > 0 "
      "BEGIN SELECT RAISE(ABORT, 'Cannot stack manual discount and offer discount on the same order'); END;"
      "CREATE TRIGGER IF NOT EXISTS trg_orders_no_discount_offer_stacking_insert BEFORE INSERT ON orders FOR EACH ROW "
      "WHEN NEW.discount_amount > 0 AND NEW.offer_discount_amount > 0 "
      "BEGIN SELECT RAISE(ABORT, 'Cannot stack manual discount and offer discount on the same order'); END;"));
  TRY(add_columns(c, "aggregator_orders", {"platform_discount REAL DEFAULT 0"}));
  for (auto role : {"role_cashier", "role_kitchen", "role_bar"}) TRY(grant(c, role, "settings:edit_printer"));
  TRY(grant(c, "role_waiter", "kot:change_priority"));
  return {};
}

DbResult<void> liquor_and_z_report_columns(Connection& c) {
  TRY(add_columns(c, "categories", {"is_alcohol INTEGER DEFAULT 0"}));
  TRY(c.execute_batch(
      "UPDATE categories SET is_alcohol = 1 WHERE is_alcohol IS NOT 1 AND (lower(name) = 'liquor' "
      "OR parent_id IN (SELECT id FROM categories WHERE lower(name) = 'liquor'))"));
  TRY(add_columns(c, "settings", {"liquor_vat_rate REAL DEFAULT 0"}));
  TRY(add_columns(c, "order_items", {"is_liquor INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "orders", {"vat_amount REAL DEFAULT 0", "food_subtotal REAL DEFAULT 0", "liquor_subtotal REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"vat_total REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"round_off_total REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"unsettled_orders INTEGER DEFAULT 0", "active_orders INTEGER DEFAULT 0",
                                   "held_orders INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"food_subtotal REAL DEFAULT 0", "liquor_subtotal REAL DEFAULT 0"}));
  TRY(add_columns(c, "credit_notes", {"vat_amount REAL DEFAULT 0"}));
  TRY(add_columns(c, "credit_note_items", {"is_liquor INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "payment_refunds", {"cgst_refunded REAL DEFAULT 0", "sgst_refunded REAL DEFAULT 0",
                                         "vat_refunded REAL DEFAULT 0"}));
  TRY(add_columns(c, "settings", {"acknowledged_audit_failure_id TEXT"}));
  TRY(add_columns(c, "credit_notes", {"voided_at TEXT", "voided_by TEXT", "voided_by_name TEXT", "void_reason TEXT"}));
  TRY(add_columns(c, "z_reports", {"amendment_count INTEGER DEFAULT 0"}));
  if (!migration::has_column(c, "z_report_amendments", "id")) TRY(run_section(c, "z_report_amendments"));
  TRY(add_columns(c, "settings", {"auto_print_z_report INTEGER DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"same_day_refund_count INTEGER DEFAULT 0", "same_day_refund_amount REAL DEFAULT 0",
                                   "prior_period_refund_count INTEGER DEFAULT 0",
                                   "prior_period_refund_amount REAL DEFAULT 0"}));
  TRY(add_columns(c, "orders", {"billing_tax_inclusive INTEGER", "billing_liquor_vat_rate REAL",
                                "billing_service_charge_type TEXT", "billing_service_charge_percent REAL",
                                "billing_service_charge_amount REAL", "billing_apply_sc_dine_in INTEGER",
                                "billing_apply_sc_takeaway INTEGER", "billing_apply_sc_delivery INTEGER",
                                "billing_packaging_charge REAL", "billing_apply_pkg_dine_in INTEGER",
                                "billing_apply_pkg_takeaway INTEGER", "billing_apply_pkg_delivery INTEGER",
                                "billing_skip_tax_for_aggregators INTEGER", "billing_default_gst_rate REAL"}));
  if (!migration::has_column(c, "cash_entries", "id")) TRY(run_section(c, "cash_entries"));
  TRY(add_columns(c, "z_reports", {"cash_in_total REAL DEFAULT 0", "cash_out_total REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"manual_discount_total REAL DEFAULT 0", "offer_discount_total REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"direct_order_tax REAL DEFAULT 0", "aggregator_order_tax REAL DEFAULT 0",
                                   "exempt_order_count INTEGER DEFAULT 0", "exempt_order_amount REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"loyalty_redemption_total REAL DEFAULT 0"}));
  TRY(add_columns(c, "z_reports", {"no_shift_opened INTEGER DEFAULT 0"}));
  TRY(add_columns(c, {{"z_reports", "denomination_breakdown TEXT"}, {"z_report_amendments", "denomination_breakdown TEXT"}}));
  if (!migration::has_column(c, "settlement_records", "id")) TRY(run_section(c, "settlement_records"));
  TRY(add_columns(c, "settings", {"shifts_enabled INTEGER DEFAULT 0"}));
  return {};
}

// One Z report per date and terminal instead of per date. The reports keep
// their ids, so the breakdown rows and amendments that refer to them by id
// still do after the swap.
DbResult<void> rebuild_z_reports(Connection& c) {
  return migration::replace_table(c, [&]() -> DbResult<void> {
    TRY(c.execute_batch(
        "UPDATE z_reports SET terminal_id = COALESCE((SELECT terminal_id FROM terminal_config ORDER BY rowid LIMIT 1), "
        "'T1') WHERE terminal_id IS NULL"));
    TRY(run_section(c, "z_reports_rebuild"));
    auto columns = TRY(c.query_map("SELECT name FROM pragma_table_info('z_reports_new') ORDER BY cid",
                                   [](const Row& r) { return r.get<std::string>(0); }));
    std::string list;
    for (const auto& name : columns) list.append(list.empty() ? "" : ", ").append(name);
    TRY(c.execute_batch("INSERT INTO z_reports_new (" + list + ") SELECT " + list + " FROM z_reports"));
    return c.execute_batch(
        "DROP TABLE z_reports;"
        "ALTER TABLE z_reports_new RENAME TO z_reports;"
        "CREATE UNIQUE INDEX idx_z_reports_date_terminal ON z_reports(report_date, terminal_id);"
        "CREATE INDEX idx_z_reports_date ON z_reports(report_date);"
        "CREATE INDEX idx_z_reports_status ON z_reports(status);");
  });
}

// The column definitions of `orders` as its stored schema has them, without
// UNIQUE and CHECK constraints.
struct OrdersDefinition {
  std::string body;
  std::string column_list;
};

DbResult<OrdersDefinition> orders_definition_without_constraints(Connection& c) {
  struct ColumnInfo {
    std::string name, type;
    bool not_null = false, primary = false;
    std::optional<std::string> default_value;
  };
  auto read_column = [](const Row& r) -> DbResult<ColumnInfo> {
    auto name = TRY(r.get<std::string>(1));
    auto type = TRY(r.get<std::string>(2));
    bool not_null = TRY(r.get<std::int64_t>(3)) != 0;
    bool primary = TRY(r.get<std::int64_t>(5)) != 0;
    auto default_value = TRY(r.get<std::optional<std::string>>(4));
    return ColumnInfo{std::move(name), std::move(type), not_null, primary, std::move(default_value)};
  };
  auto columns = TRY(c.query_map("PRAGMA table_info(orders)", read_column));
  struct ForeignKey {
    std::string parent, from;
    std::optional<std::string> to;
    std::string on_update, on_delete;
  };
  auto read_key = [](const Row& r) -> DbResult<ForeignKey> {
    auto parent = TRY(r.get<std::string>(2));
    auto from = TRY(r.get<std::string>(3));
    auto to = TRY(r.get<std::optional<std::string>>(4));
    auto on_update = TRY(r.get<std::string>(5));
    auto on_delete = TRY(r.get<std::string>(6));
    return ForeignKey{std::move(parent), std::move(from), std::move(to), std::move(on_update), std::move(on_delete)};
  };
  auto keys = TRY(c.query_map("PRAGMA foreign_key_list(orders)", read_key));

  std::vector<std::string> lines;
  OrdersDefinition out;
  for (const auto& col : columns) {
    std::string line = "    " + col.name + " " + (col.type.empty() ? "TEXT" : col.type);
    if (col.primary) line += " PRIMARY KEY";
    else if (col.not_null) line += " NOT NULL";
    if (col.default_value) line += " DEFAULT " + *col.default_value;
    lines.push_back(std::move(line));
    out.column_list.append(out.column_list.empty() ? "" : ", ").append(col.name);
  }
  for (const auto& k : keys) {
    std::string line = "    FOREIGN KEY (" + k.from + ") REFERENCES " + k.parent;
    if (k.to) line += "(" + *k.to + ")";
    if (k.on_delete != "NO ACTION") line += " ON DELETE " + k.on_delete;
    if (k.on_update != "NO ACTION") line += " ON UPDATE " + k.on_update;
    lines.push_back(std::move(line));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) out.body.append(i ? ",\n" : "").append(lines[i]);
  return out;
}

// Older files declared the order number unique for all time; order numbers
// restart every business day, so the table is rebuilt without that
// constraint and the per-date unique index takes its place.
DbResult<void> rebuild_orders_if_number_is_unique(Connection& c) {
  auto stored = c.query_optional<std::string>("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'orders'");
  if (!stored.ok() || !stored->has_value()) return {};
  std::string lower = **stored;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (lower.find("order_number text not null unique") == std::string::npos) return {};

  auto kept = TRY(c.query_map(
      "SELECT sql FROM sqlite_master WHERE tbl_name = 'orders' AND ((type = 'index' AND sql IS NOT NULL) OR type = 'trigger') "
      "ORDER BY type = 'trigger', rowid",
      [](const Row& r) { return r.get<std::string>(0); }));
  auto definition = TRY(orders_definition_without_constraints(c));
  return migration::replace_table(c, [&]() -> DbResult<void> {
    TRY(c.execute_batch("CREATE TABLE orders_new (\n" + definition.body + "\n);\n" + "INSERT INTO orders_new (" +
                        definition.column_list + ") SELECT " + definition.column_list + " FROM orders;\n" +
                        "DROP TABLE orders;\nALTER TABLE orders_new RENAME TO orders;"));
    for (const auto& sql : kept) TRY(c.execute_batch(sql));
    return c.execute_batch(
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_order_number_daily ON orders(business_date, order_number)");
  });
}

DbResult<void> business_dates(Connection& c) {
  if (TRY(add_columns(c, "orders", {"business_date TEXT"}))) {
    TRY(c.execute_batch("UPDATE orders SET business_date = SUBSTR(created_at, 1, 10) WHERE business_date IS NULL"));
  }
  // The indexes of this part stand outside their probes: a new file has the
  // columns from the start and must get the indexes that an upgraded one has.
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_orders_business_date ON orders(business_date)"));
  // Fixed table names, never input.
  for (std::string table : {"credit_notes", "cash_entries", "stock_movements", "food_wastage_records", "bar_wastage_records"}) {
    if (TRY(add_columns(c, table, {"business_date TEXT"}))) {
      TRY(c.execute_batch("UPDATE " + table + " SET business_date = SUBSTR(created_at, 1, 10) WHERE business_date IS NULL"));
    }
    TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_" + table + "_business_date ON " + table + "(business_date)"));
  }
  // The token numbers' index is made by per_terminal_numbers, in its current form.
  TRY(rebuild_orders_if_number_is_unique(c));
  // A KOT or platform order belongs to the business date of its order.
  for (std::string table : {"kots", "aggregator_orders"}) {
    if (TRY(add_columns(c, table, {"business_date TEXT"}))) {
      TRY(c.execute_batch("UPDATE " + table + " SET business_date = COALESCE((SELECT o.business_date FROM orders o " +
                          "WHERE o.id = " + table + ".order_id), SUBSTR(created_at, 1, 10)) WHERE business_date IS NULL"));
    }
    TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_" + table + "_business_date ON " + table + "(business_date)"));
  }
  return {};
}

DbResult<void> reservations_taxes_and_regimes(Connection& c) {
  auto per_terminal = c.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'z_reports' "
      "AND name = 'idx_z_reports_date_terminal'");
  TRY(add_columns(c, "orders", {"service_charge_override REAL DEFAULT NULL", "service_charge_override_reason TEXT DEFAULT NULL",
                                "packaging_charge_override REAL DEFAULT NULL",
                                "packaging_charge_override_reason TEXT DEFAULT NULL"}));
  if (!per_terminal.ok() || *per_terminal == 0) TRY(rebuild_z_reports(c));
  TRY(add_columns(c, "settings", {"reservation_duration_minutes INTEGER DEFAULT 90",
                                  "reservation_buffer_minutes INTEGER DEFAULT 15"}));
  TRY(add_columns(c, "settings", {"auto_no_show_enabled INTEGER DEFAULT 0", "no_show_grace_minutes INTEGER DEFAULT 30"}));
  TRY(add_columns(c, "settings", {"max_reservations_per_slot INTEGER DEFAULT 0"}));
  TRY(run_section(c, "waitlist"));
  TRY(add_columns(c, "settings", {"avg_table_turnover_minutes INTEGER DEFAULT 45"}));
  TRY(add_columns(c, "settings", {"tax_regime TEXT DEFAULT 'india_gst'"}));
  TRY(add_columns(c, "orders", {"billing_tax_regime TEXT"}));
  TRY(run_section(c, "tax_breakdowns"));
  TRY(add_columns(c, {{"settings", "vat_rate REAL DEFAULT 0"},
                      {"settings", "vat_reduced_rate REAL DEFAULT 0"},
                      {"settings", "state_tax_rate REAL DEFAULT 0"},
                      {"settings", "city_tax_rate REAL DEFAULT 0"},
                      {"settings", "county_tax_rate REAL DEFAULT 0"},
                      {"settings", "alcohol_additional_tax_rate REAL DEFAULT 0"},
                      {"settings", "tax_identification_number TEXT DEFAULT ''"},
                      {"settings", "tax_region TEXT DEFAULT ''"},
                      {"orders", "billing_vat_rate REAL"},
                      {"orders", "billing_vat_reduced_rate REAL"},
                      {"orders", "billing_state_tax_rate REAL"},
                      {"orders", "billing_city_tax_rate REAL"},
                      {"orders", "billing_county_tax_rate REAL"},
                      {"orders", "billing_alcohol_additional_tax_rate REAL"}}));
  TRY(add_columns(c, "settings", {"business_day_start_hour INTEGER DEFAULT 0"}));
  return {};
}

DbResult<void> sync_settlements_and_gateways(Connection& c, FileAge age) {
  migration::add_column_quietly(c, "settings", "stale_active_order_hours INTEGER DEFAULT 0");
  migration::add_column_quietly(c, "settings", "last_successful_lan_sync_date TEXT");
  auto logger = log::get("tavolyn_lib::db");
  auto added = [&](std::string_view what) {
    if (age == FileAge::existing) logger->info("Migration: added {} column", what);
  };
  if (TRY(add_columns(c, "settings", {"cloud_last_successful_sync_at TEXT"}))) added("cloud_last_successful_sync_at");
  if (TRY(add_columns(c, "settings", {"cloud_backfill_watermark TEXT"}))) added("cloud_backfill_watermark");
  if (TRY(add_columns(c, "settings", {"encryption_key_source TEXT"}))) added("encryption_key_source");
  TRY(add_columns(c, {{"item_variants", "is_active INTEGER NOT NULL DEFAULT 1"},
                      {"item_addons", "is_active INTEGER NOT NULL DEFAULT 1"}}));
  TRY(add_columns(c, "settings", {"settlement_fee_warn_pct_direct REAL DEFAULT 5.0",
                                  "settlement_fee_warn_pct_aggregator REAL DEFAULT 35.0",
                                  "settlement_diff_warn_pct_direct REAL DEFAULT 2.0",
                                  "settlement_diff_warn_pct_aggregator REAL DEFAULT 5.0"}));
  TRY(add_columns(c, "settlement_records", {"warnings_acknowledged TEXT"}));
  TRY(run_section(c, "gateway_rates"));
  TRY(c.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_gateway_rates_unique ON gateway_rates(payment_method, gateway_name)"));
  TRY(add_columns(c, "settlement_records", {"expected_fees REAL", "expected_fee_breakdown TEXT"}));
  TRY(run_section(c, "aggregator_reconciliation"));
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_aggregator_orders_platform_bizdate "
                      "ON aggregator_orders(platform, business_date)"));
  TRY(add_columns(c, "gateway_rates", {"card_network TEXT NOT NULL DEFAULT ''"}));
  TRY(c.execute_batch("DROP INDEX IF EXISTS idx_gateway_rates_unique;"
                      "CREATE UNIQUE INDEX idx_gateway_rates_unique ON gateway_rates(payment_method, gateway_name, card_network);"));
  TRY(add_columns(c, "settings", {"card_networks TEXT DEFAULT 'visa,mastercard,rupay,amex,other'"}));
  TRY(add_columns(c, "payments", {"card_network TEXT"}));
  TRY(add_columns(c, "orders", {"payment_locked INTEGER NOT NULL DEFAULT 0"}));
  // The kitchen board reads each status newest first.
  if (!migration::index_exists(c, "idx_kots_status_created_at")) {
    TRY(c.execute_batch("CREATE INDEX idx_kots_status_created_at ON kots(status, created_at)"));
  }
  return {};
}

// Session tables keep the SHA-256 digest of a token instead of the token, so
// that a copy of the file (a backup, say) signs nobody in. Tables of the
// older layout are made anew and their sessions dropped: a digest cannot be
// told from a token, and the people behind them sign in again.
DbResult<void> session_token_digests(Connection& c, FileAge age) {
  constexpr std::string_view kTables[] = {"user_sessions", "kds_sessions", "captain_sessions"};
  std::vector<std::string_view> older;
  for (auto table : kTables) {
    if (!migration::has_column(c, table, "token_digest")) older.push_back(table);
  }
  if (older.empty()) return {};
  auto replaced = migration::replace_table(c, [&]() -> DbResult<void> {
    for (auto table : older) TRY(c.execute_batch("DROP TABLE IF EXISTS " + std::string(table)));
    return run_section(c, "session_tables");
  });
  if (!replaced) return replaced;
  if (age == FileAge::existing) {
    log::get("tavolyn_lib::db")->info("Migration: session tables keep token digests; open sessions were ended");
  }
  return {};
}

// The installation's sync token, encrypted under the data key, inside the
// file: a backup of it carries the token, and a restore brings it back
// (commands/setup/sync_token_file.hpp). No export or bundle reads it.
DbResult<void> sync_token_backup(Connection& c) {
  return c.execute_batch(
      "CREATE TABLE IF NOT EXISTS sync_token_backup (id INTEGER PRIMARY KEY CHECK (id = 1), "
      "encrypted_token TEXT NOT NULL)");
}

// Each terminal's own credential for the LAN sync routes and the sync link
// (sync/terminal_credentials.hpp): only the digest of its secret, so that a
// copy of the file or a backup lets nobody in. Never exported nor bundled.
DbResult<void> terminal_credentials(Connection& c) {
  return c.execute_batch(
      "CREATE TABLE IF NOT EXISTS terminal_credentials (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "terminal_id TEXT NOT NULL, secret_digest TEXT NOT NULL UNIQUE, issued_at TEXT NOT NULL, retired_at TEXT); "
      "CREATE INDEX IF NOT EXISTS idx_terminal_credentials_terminal ON terminal_credentials(terminal_id)");
}

// Tickets, bills and order lists read the add-ons of their lines by line id.
DbResult<void> line_addon_lookup(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_order_item_addons_order_item_id ON order_item_addons(order_item_id)");
}

// The indexes of the lists and reports that a year of service would
// otherwise read whole: the order lists newest first by instant (the time
// columns hold the text forms of several writers, so the lists sort by
// julianday), a shift's orders and cash, the payments
// taken back, a day's KOT cancellations and waiting list. Each is made once;
// on an upgraded file the first opening builds them.
//
// The uncollected takeaway and delivery orders, paid or completed, are a
// partial index, oldest first, from which the first opening of a file finds
// the orders awaiting collection (orders_awaiting_collection, which the
// pickup list reads). It leads with picked_up_at (NULL in every one of its
// rows) so that the planner, which has no statistics, sees a lookup by
// equality that needs no sort and prefers it to the order-type index.
DbResult<void> list_and_report_indexes(Connection& c) {
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_orders_created_instant ON orders(julianday(created_at), created_at);"
      "CREATE INDEX IF NOT EXISTS idx_orders_status_created_instant "
      "ON orders(status, julianday(created_at), created_at);"
      "CREATE INDEX IF NOT EXISTS idx_orders_shift ON orders(shift_id);"
      "CREATE INDEX IF NOT EXISTS idx_orders_awaiting_pickup "
      "ON orders(picked_up_at, julianday(created_at), created_at) WHERE picked_up_at IS NULL "
      "AND order_type IN ('takeaway', 'delivery') AND status IN ('completed', 'paid');"
      "CREATE INDEX IF NOT EXISTS idx_payments_status_order ON payments(status, order_id);"
      "CREATE INDEX IF NOT EXISTS idx_payment_refunds_original_payment ON payment_refunds(original_payment_id);"
      "CREATE INDEX IF NOT EXISTS idx_kot_cancellations_order ON kot_cancellations(order_id);"
      "CREATE INDEX IF NOT EXISTS idx_cash_entries_created_instant ON cash_entries(julianday(created_at));"
      "CREATE INDEX IF NOT EXISTS idx_shifts_created_at ON shifts(created_at);"
      "CREATE INDEX IF NOT EXISTS idx_waitlist_created ON waitlist(created_at);"));
  return {};
}

// The shift breakdown of a date reads the payments made around it, compared as instants.
DbResult<void> day_end_indexes(Connection& c) {
  return c.execute_batch("CREATE INDEX IF NOT EXISTS idx_payments_created_instant ON payments(julianday(created_at));");
}

// Numbers that each terminal draws from counters of its own meet in one file
// after a full sync, so they are unique per terminal: token numbers per
// business date and terminal, cash declarations per date and terminal. A
// declaration of an older file was this terminal's drawer count and takes its id.
DbResult<void> per_terminal_numbers(Connection& c) {
  auto per_terminal = c.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM pragma_index_info('idx_orders_token_number_daily') WHERE name = 'terminal_id'");
  if (!per_terminal.ok() || *per_terminal == 0) {
    TRY(c.execute_batch("DROP INDEX IF EXISTS idx_orders_token_number_daily;"
                        "CREATE UNIQUE INDEX idx_orders_token_number_daily "
                        "ON orders(business_date, terminal_id, token_number) WHERE token_number IS NOT NULL;"));
  }
  if (migration::has_column(c, "cash_declarations", "terminal_id")) return {};
  return migration::replace_table(c, [&]() -> DbResult<void> {
    TRY(run_section(c, "cash_declarations_rebuild"));
    TRY(c.execute_batch(
        "INSERT INTO cash_declarations_new (id, declaration_date, denominations, declared_total, expected_cash, "
        "variance, notes, created_by, created_at, terminal_id) "
        "SELECT id, declaration_date, denominations, declared_total, expected_cash, variance, notes, created_by, "
        "created_at, COALESCE((SELECT terminal_id FROM terminal_config WHERE id = 1), 'T1') FROM cash_declarations;"
        "DROP TABLE cash_declarations;"
        "ALTER TABLE cash_declarations_new RENAME TO cash_declarations;"
        "CREATE INDEX idx_cash_declarations_date ON cash_declarations(declaration_date);"
        "CREATE UNIQUE INDEX idx_cash_declarations_date_terminal ON cash_declarations(declaration_date, terminal_id);"));
    return {};
  });
}

// Drops `index` when fewer than `wanted` of its columns meet `which` (a
// condition on pragma_index_info's seqno and name): an older file's index of
// another shape, made again by the CREATE INDEX IF NOT EXISTS that follows.
DbResult<void> drop_index_unless(Connection& c, std::string_view index, std::string_view which,
                                 std::int64_t wanted) {
  const auto found = TRY(c.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM pragma_index_info(?1) WHERE " + std::string(which), std::string(index)));
  if (found < wanted) TRY(c.execute_batch("DROP INDEX IF EXISTS " + std::string(index)));
  return {};
}

// The sales, tax and item reports read a year of orders, their lines and
// payments by business date; these indexes hold every column those sums
// read, so a year's report reads the indexes and not the wide rows.
DbResult<void> sales_report_indexes(Connection& c) {
  // The payment mode is in it too, so that the orders' day figures (by
  // order type and payment mode) of a year of stale days are read from the
  // index alone, and so are the source, the buyer's GSTIN, the number and the
  // halves of the tax, which the tax figures and the documents read per
  // order; an older file's index without them is made again.
  TRY(drop_index_unless(c, "idx_orders_sales_by_date", "name IN ('payment_mode', 'sgst_amount')", 2));
  // A line's stored food cost and its id too, which the item figures count.
  TRY(drop_index_unless(c, "idx_order_items_sold", "name = 'food_cost'", 1));
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_orders_sales_by_date ON orders(business_date, status, order_type, "
      "payment_mode, subtotal, service_charge, packaging_charge, tax_amount, vat_amount, round_off, "
      "discount_amount, offer_discount_amount, food_subtotal, liquor_subtotal, grand_total, source, "
      "customer_gstin, order_number, cgst_amount, sgst_amount, id);"
      "CREATE INDEX IF NOT EXISTS idx_order_items_sold ON order_items(order_id, item_id, quantity, total_price, "
      "is_liquor, unit_price, tax_rate, hsn_code, food_cost, id);"
      "CREATE INDEX IF NOT EXISTS idx_payments_order_taken ON payments(order_id, status, payment_method, amount);"
      "CREATE INDEX IF NOT EXISTS idx_orders_table_by_date ON orders(table_number, business_date, status);");
}

// The kept orders' figures of a day (commands/reports/report_figures.hpp).
#define REPORT_DAY_ORDERS                                                                              \
  "report_day_orders (business_date TEXT NOT NULL, order_type, payment_mode, all_orders, total_orders, " \
  "completed_orders, cancelled_orders, gross_sales, subtotal, discounts, manual_discounts, "             \
  "offer_discounts, tax_collected, service_charge, packaging_charge, vat_collected, food_subtotal, "     \
  "liquor_subtotal, grand_total);"

// The range reports sum figures kept per business date, so that a year reads
// a few thousand rows instead of its orders' lines. A day's figures count only
// while the day has a row in report_fresh_days made under the settings they
// depend on (its variant); triggers on every table the figures are made of
// delete that row in the writer's own transaction, whoever writes (a command,
// a sync import, a migration), so a report never sums figures older than the
// rows of their day. A plain DELETE cannot conflict, so an outer OR IGNORE or
// OR REPLACE of the writer changes nothing of it. The triggers are made at
// every opening when missing, so a table an earlier step rebuilt has them
// again. Each first asks whether any day is kept at all: where none is (a
// fresh terminal's first import, every day stale after an upgrade) a row's
// DELETE would find nothing, yet its IN list of a subquery builds a
// temporary table per row: about half of what a year's import spent writing
// its lines. An older file's trigger without the question is made again.
DbResult<void> report_day_figures(Connection& c) {
  if (!migration::has_column(c, "report_fresh_days", "variant")) {
    TRY(c.execute_batch(
        "CREATE TABLE IF NOT EXISTS report_fresh_days (business_date TEXT PRIMARY KEY, variant INTEGER NOT NULL) "
        "WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS report_day_tax_rates (business_date TEXT NOT NULL, kind TEXT NOT NULL, "
        "tax_rate, taxable, cgst, sgst, total_tax, order_count);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_tax_rates ON report_day_tax_rates(kind, business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_hsn (business_date TEXT NOT NULL, kind TEXT NOT NULL, item_id, "
        "line_hsn, tax_rate, quantity, taxable, cgst, sgst, total_tax);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_hsn ON report_day_hsn(kind, business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_invoices (business_date TEXT NOT NULL, series, invoices, "
        "first_number, last_number, documents, cancelled);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_invoices ON report_day_invoices(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_taxes (business_date TEXT PRIMARY KEY, taxable, total_tax, cgst, "
        "sgst, vat);"
        "CREATE TABLE IF NOT EXISTS " REPORT_DAY_ORDERS
        "CREATE INDEX IF NOT EXISTS idx_report_day_orders ON report_day_orders(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_items (business_date TEXT NOT NULL, order_type, item_id, quantity, "
        "revenue, price_sum, priced_lines, liquor, line_count, unit_revenue, stored_cost);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_items ON report_day_items(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_payments (business_date TEXT NOT NULL, order_type, method, payments, "
        "amount);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_payments ON report_day_payments(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_hours (business_date TEXT NOT NULL, weekday, hour, order_type, "
        "orders, amount);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_hours ON report_day_hours(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_tables (business_date TEXT NOT NULL, table_number, orders, revenue, "
        "priced, covers_sum, covers_count, dining_sum, dining_count);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_tables ON report_day_tables(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_table_hours (business_date TEXT NOT NULL, table_number, hour, "
        "orders, amount);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_table_hours ON report_day_table_hours(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_kot_cells (business_date TEXT NOT NULL, hour, station, kot_count, "
        "completed_kots, acknowledge_sum, acknowledged, prep_sum, prepared, total_sum, finished, max_total, "
        "min_total);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_kot_cells ON report_day_kot_cells(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_staff (business_date TEXT NOT NULL, created_by, order_count, "
        "revenue, priced, manual_discounts, offer_discounts, items);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_staff ON report_day_staff(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_staff_kots (business_date TEXT NOT NULL, created_by, kot_count, "
        "completion_sum, completed);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_staff_kots ON report_day_staff_kots(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_platforms (business_date TEXT NOT NULL, platform, status, "
        "order_count, revenue, cancelled_count, commission_total, cancelled_amount, tax_exempt_orders, "
        "tax_exempt_value, tax_collected_orders, tax_collected_value, tax_collected_cgst, tax_collected_sgst);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_platforms ON report_day_platforms(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_platform_items (business_date TEXT NOT NULL, platform, item_id, "
        "quantity, revenue);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_platform_items ON report_day_platform_items(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_discounts (business_date TEXT NOT NULL, discount_reason, "
        "discount_type, discounted, discounted_manual, discounted_offer, manual_count, manual_amount, "
        "offer_count, gross);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_discounts ON report_day_discounts(business_date);"
        "CREATE TABLE IF NOT EXISTS report_day_discount_offers (business_date TEXT NOT NULL, offer_id, offer_name, "
        "count, total_amount);"
        "CREATE INDEX IF NOT EXISTS idx_report_day_discount_offers ON report_day_discount_offers(business_date);"));
  }
  // Invoices with a recipient's GSTIN are listed one by one; this keeps them
  // apart from the year's other orders.
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_orders_b2b_by_date ON orders(business_date) "
      "WHERE customer_gstin IS NOT NULL AND customer_gstin != '';"
      "CREATE INDEX IF NOT EXISTS idx_order_items_item ON order_items(item_id);"
      // The most discounted bills are read from the discounted ones alone.
      "CREATE INDEX IF NOT EXISTS idx_orders_discounted_by_date ON orders(business_date) "
      "WHERE discount_amount > 0 OR offer_discount_amount > 0;"
      // And an order's lines' own discounts from its discounted lines alone
      // (reports/sale_figures.hpp): every sum of an order's discounts and
      // gross reads them per order, which through the index of every line
      // was most of the time of a year's discount figures. Only a line with
      // a discount has an entry to write.
      "CREATE INDEX IF NOT EXISTS idx_order_items_discounted ON order_items(order_id, discount_amount) "
      "WHERE discount_amount != 0;"));
  struct Change {
    const char* name;
    const char* event;
    const char* dates;
  };
  const auto stale = [&](std::string_view table, const Change& change) -> DbResult<void> {
    const std::string name = "report_day_stale_" + std::string(table) + "_" + change.name;
    // SQLite keeps the text as written, which is what is compared.
    const std::string wanted = "CREATE TRIGGER " + name + " AFTER " + change.event + " ON " + std::string(table) +
                               " WHEN EXISTS (SELECT 1 FROM report_fresh_days) BEGIN DELETE FROM report_fresh_days "
                               "WHERE business_date IN (" + change.dates + "); END";
    const auto stored = TRY(c.query_optional<std::optional<std::string>>(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1", name));
    if (stored && *stored == wanted) return {};
    if (stored) TRY(c.execute_batch("DROP TRIGGER " + name));
    return c.execute_batch(wanted);
  };
  TRY(stale("orders", {"insert", "INSERT", "NEW.business_date"}));
  TRY(stale("orders", {"update", "UPDATE", "OLD.business_date, NEW.business_date"}));
  TRY(stale("orders", {"delete", "DELETE", "OLD.business_date"}));
  // Rows that reach their day through their order.
  const auto through_order = [&](std::string_view table, std::string_view key) -> DbResult<void> {
    const std::string of_new = "SELECT business_date FROM orders WHERE id = NEW." + std::string(key);
    const std::string of_old = "SELECT business_date FROM orders WHERE id = OLD." + std::string(key);
    const std::string both = of_old + " UNION ALL " + of_new;
    TRY(stale(table, {"insert", "INSERT", of_new.c_str()}));
    TRY(stale(table, {"update", "UPDATE", both.c_str()}));
    return stale(table, {"delete", "DELETE", of_old.c_str()});
  };
  TRY(through_order("order_items", "order_id"));
  TRY(through_order("payments", "order_id"));
  TRY(through_order("aggregator_orders", "order_id"));
  TRY(through_order("order_offers", "order_id"));
  // Tickets count on their own business date (the kitchen's timing) and on
  // their order's (the staff's tickets).
  const char* kot_new = "NEW.business_date, (SELECT business_date FROM orders WHERE id = NEW.order_id)";
  const char* kot_old = "OLD.business_date, (SELECT business_date FROM orders WHERE id = OLD.order_id)";
  const std::string kot_both = std::string(kot_old) + ", " + kot_new;
  TRY(stale("kots", {"insert", "INSERT", kot_new}));
  TRY(stale("kots", {"update", "UPDATE", kot_both.c_str()}));
  TRY(stale("kots", {"delete", "DELETE", kot_old}));
  // The HSN summary shares an order's charges over its lines whose menu item
  // exists, so an item that comes or goes changes the days it was sold on.
  const char* sold_new =
      "SELECT o.business_date FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.item_id = NEW.id";
  const char* sold_old =
      "SELECT o.business_date FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.item_id = OLD.id";
  TRY(stale("menu_items", {"insert", "INSERT", sold_new}));
  TRY(stale("menu_items", {"delete", "DELETE", sold_old}));
  return {};
}

// The food cost reports read the kept item figures too, which then gain the
// lines' count, their value at unit price and their stored food cost. The
// days already kept get them from their lines in the same savepoint as the
// columns, so that no fresh day is ever read without them (an interrupted
// run adds nothing and starts again); the other days are made whole when
// they are kept again.
DbResult<void> food_cost_day_figures(Connection& c) {
  if (migration::has_column(c, "report_day_items", "line_count")) return {};
  auto savepoint = TRY(c.savepoint("food_cost_day_figures"));
  TRY(migration::add_columns(c, "report_day_items", {"line_count", "unit_revenue", "stored_cost"}));
  TRY(c.execute_batch(
      "CREATE TEMP TABLE food_cost_fill AS SELECT o.business_date AS day, o.order_type AS order_type, "
      "oi.item_id AS item_id, COUNT(oi.id) AS line_count, SUM(oi.quantity * oi.unit_price) AS unit_revenue, "
      "SUM(oi.quantity * COALESCE(oi.food_cost, 0)) AS stored_cost FROM orders o "
      "JOIN order_items oi ON oi.order_id = o.id WHERE o.status IN ('completed', 'paid') "
      "AND o.business_date IN (SELECT business_date FROM report_fresh_days) "
      "GROUP BY o.business_date, o.order_type, oi.item_id;"
      "CREATE INDEX temp.food_cost_fill_key ON food_cost_fill(day, order_type, item_id);"
      "UPDATE report_day_items AS k SET line_count = f.line_count, unit_revenue = f.unit_revenue, "
      "stored_cost = f.stored_cost FROM food_cost_fill f WHERE f.day = k.business_date "
      "AND f.order_type IS k.order_type AND f.item_id IS k.item_id;"
      "DROP TABLE temp.food_cost_fill;"));
  return savepoint.commit();
}

// The tax figures depend on the tax-inclusive setting and the aggregator
// rule; a day keeps them under more than one variant of the settings, so
// that a change of a setting finds the figures its new variant reads already
// made. Each tax row names its variant; a day's row in report_fresh_days
// names in tax_variants (bit v) the further variants whose tax rows were
// made since the day's last write (bit 8 + v while they are being made), so
// the triggers that delete the row take them all away. The rows of the days
// kept now are those of their variant; the others' are dropped, as the next
// keeping would make them again anyway.
DbResult<void> report_day_tax_variants(Connection& c) {
  if (migration::has_column(c, "report_fresh_days", "tax_variants")) return {};
  auto savepoint = TRY(c.savepoint("report_day_tax_variants"));
  TRY(c.execute_batch("ALTER TABLE report_fresh_days ADD COLUMN tax_variants INTEGER NOT NULL DEFAULT 0"));
  for (const char* table : {"report_day_tax_rates", "report_day_hsn"}) {
    TRY(migration::add_columns(c, table, {"variant"}));
    const std::string t = table;
    TRY(c.execute_batch("UPDATE " + t + " AS r SET variant = d.variant FROM report_fresh_days d WHERE "
                        "d.business_date = r.business_date AND d.variant >= 0;"
                        "DELETE FROM " + t + " WHERE variant IS NULL;"));
  }
  return savepoint.commit();
}

// A registered buyer's invoices, which GSTR-1 lists one by one, kept per
// day and variant as the other tax rows are: one row per invoice and rate.
// A file whose days were kept before has none of them for its fresh days,
// so every day is made again, as after any upgrade that changes figures.
DbResult<void> report_day_b2b(Connection& c) {
  if (TRY(c.query_one<bool>("SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                            "'report_day_b2b')"))) {
    return {};
  }
  auto savepoint = TRY(c.savepoint("report_day_b2b"));
  TRY(c.execute_batch(
      "CREATE TABLE report_day_b2b (business_date TEXT NOT NULL, variant INTEGER NOT NULL, customer_gstin, "
      "order_number, tax_rate, taxable, cgst, sgst, inv_value);"
      "CREATE INDEX idx_report_day_b2b ON report_day_b2b(business_date);"
      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// Every report sums one gross and one set of discounts, the Z's: the lines'
// own discounts count in both, and the printed sales report has no gross of
// its own any more. The kept orders' figures lose that gross, and every day
// is made again, as after any upgrade that changes figures (the discount
// report's gross changes with them, and the tax figures, whose taxable
// values now lose the bill's and the offers' discounts as the tax did).
DbResult<void> report_day_sale_figures(Connection& c) {
  if (!migration::has_column(c, "report_day_orders", "print_gross")) return {};
  auto savepoint = TRY(c.savepoint("report_day_sale_figures"));
  TRY(c.execute_batch(
      "DROP TABLE report_day_orders;"
      "CREATE TABLE " REPORT_DAY_ORDERS
      "CREATE INDEX idx_report_day_orders ON report_day_orders(business_date);"
      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}
#undef REPORT_DAY_ORDERS

// Each discount of the discount report keeps its own reason: a line's is
// the one it was given with, looked up by the line among the discount log's
// rows. The kept discount figures then group each sale's discounts anew and
// count an order once under each of its reasons, and a day keeps its sales
// with a discounted line, so that the most discounted are found without
// reading every sale; every day is made again, as after any upgrade that
// changes figures.
DbResult<void> report_day_discount_reasons(Connection& c) {
  if (migration::has_column(c, "report_day_discounts", "reason_count")) return {};
  auto savepoint = TRY(c.savepoint("report_day_discount_reasons"));
  TRY(migration::add_columns(c, "report_day_discounts", {"reason_count"}));
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_discount_logs_item ON discount_logs(order_item_id, created_at) "
      "WHERE order_item_id IS NOT NULL;"
      "CREATE TABLE IF NOT EXISTS report_day_line_discounts (business_date TEXT NOT NULL, order_id TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_report_day_line_discounts ON report_day_line_discounts(business_date);"
      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// A handheld's snapshot reads its waiter's KOTs of the business day (the
// day of a KOT without one is its creation date); without this index it
// reads every KOT the waiter ever sent.
DbResult<void> captain_day_index(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_kots_captain_day ON kots(captain_id, "
      "COALESCE(business_date, SUBSTR(created_at, 1, 10)))");
}

// The shift report counts the KOTs of a range of business days (the day of a
// KOT without one is its creation date); without this index it reads every
// KOT ever sent.
DbResult<void> kot_business_day_index(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_kots_business_day ON kots(COALESCE(business_date, SUBSTR(created_at, 1, 10)))");
}

// A handheld's own KOT list is the waiter's newest tickets of all time:
// without this index it sorts every KOT the waiter ever sent for each look.
DbResult<void> captain_list_index(Connection& c) {
  return c.execute_batch("CREATE INDEX IF NOT EXISTS idx_kots_captain_created ON kots(captain_id, created_at)");
}

// A new KOT's number stands above every ticket of its till's prefix, on any
// day (kots::next_kot_number): the first index finds the highest of the
// numbers written as the prefix and its digits at once, where reading every
// ticket of a year took most of a ticket's time; the second holds only the
// numbers of any other form, read whole for the same floor.
DbResult<void> kot_number_indexes(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_kots_number_run ON kots(LOWER(RTRIM(kot_number, '0123456789')), "
      "CAST(SUBSTR(kot_number, LENGTH(RTRIM(kot_number, '0123456789')) + 1) AS INTEGER));"
      "CREATE INDEX IF NOT EXISTS idx_kots_number_odd ON kots(kot_number) "
      "WHERE RTRIM(kot_number, '0123456789') NOT GLOB '*-'");
}

// The liquor stock register sums every sale pour of each liquor item's
// bottles by the pour's day: with this index it reads them from the index
// alone instead of fetching a year of pour rows one by one.
DbResult<void> bar_pour_sales_index(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_bottle_pours_bottle_sales ON bottle_pours(open_bottle_id, pour_type, "
      "created_at, quantity_ml)");
}

// The excise registers need each liquor item's sale pours per day after a
// date; summing a year of pours for a register of January is far too slow,
// so the sums are kept per item and day. Triggers keep them, so that pours
// that arrive by full sync count as well as the bar's own.
//
// A pour's day is its local calendar date, the date the registers are asked
// for. A pour is stamped in local time with its offset, and SQLite's date()
// of such a stamp is the UTC date: west of UTC every evening's pours (east of
// it every night's after midnight) fell on the next day. A stamp with an
// offset or "Z" takes its instant's local date; one without is local wall
// time already (TAVOLYN_SQL_LOCAL_DATE_BY with 'localtime',
// so that the triggers need no function of the program's own). Where the
// triggers are not the ones wanted (a new file, or one whose triggers placed
// pours on the UTC date), they are made again and the sums worked out afresh.
std::string pour_day_totals_again() {
  const std::string day = TAVOLYN_SQL_LOCAL_DATE_BY("bp.created_at", "'localtime'");
  return "DELETE FROM bar_pour_day_totals;"
         "INSERT INTO bar_pour_day_totals (stock_item_id, day, quantity_ml) "
         "SELECT ob.stock_item_id, " + day + " AS day, SUM(bp.quantity_ml) FROM bottle_pours bp "
         "JOIN open_bottles ob ON ob.id = bp.open_bottle_id WHERE bp.pour_type = 'sale' AND (" + day + ") IS NOT NULL "
         "GROUP BY ob.stock_item_id, day";
}

DbResult<void> bar_pour_day_totals(Connection& c) {
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS bar_pour_day_totals (stock_item_id TEXT NOT NULL, day TEXT NOT NULL, "
      "quantity_ml REAL NOT NULL DEFAULT 0, PRIMARY KEY (stock_item_id, day)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS idx_bar_pour_day_totals_day ON bar_pour_day_totals(day);"));
  // The wastage history lists records newest first, by days of their time.
  TRY(c.execute_batch("CREATE INDEX IF NOT EXISTS idx_bar_wastage_created ON bar_wastage_records(created_at)"));
  const std::string new_day = TAVOLYN_SQL_LOCAL_DATE_BY("NEW.created_at", "'localtime'");
  const std::string old_day = TAVOLYN_SQL_LOCAL_DATE_BY("OLD.created_at", "'localtime'");
  // SQLite keeps a trigger's text as written, which is what is compared.
  const std::string insert_trigger =
      "CREATE TRIGGER trg_bottle_pours_day_total_insert AFTER INSERT ON bottle_pours "
      "WHEN NEW.pour_type = 'sale' AND (" + new_day + ") IS NOT NULL BEGIN "
      "INSERT INTO bar_pour_day_totals (stock_item_id, day, quantity_ml) "
      "SELECT ob.stock_item_id, " + new_day + ", NEW.quantity_ml FROM open_bottles ob "
      "WHERE ob.id = NEW.open_bottle_id "
      "ON CONFLICT (stock_item_id, day) DO UPDATE SET quantity_ml = quantity_ml + excluded.quantity_ml; END";
  const std::string delete_trigger =
      "CREATE TRIGGER trg_bottle_pours_day_total_delete AFTER DELETE ON bottle_pours "
      "WHEN OLD.pour_type = 'sale' AND (" + old_day + ") IS NOT NULL BEGIN "
      "UPDATE bar_pour_day_totals SET quantity_ml = quantity_ml - OLD.quantity_ml "
      "WHERE day = " + old_day + " AND stock_item_id = "
      "(SELECT stock_item_id FROM open_bottles WHERE id = OLD.open_bottle_id); END";
  const auto stored = [&](const char* name) {
    return c.query_optional<std::optional<std::string>>(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1", std::string(name));
  };
  const auto on_insert = TRY(stored("trg_bottle_pours_day_total_insert"));
  const auto on_delete = TRY(stored("trg_bottle_pours_day_total_delete"));
  if (on_insert && *on_insert == insert_trigger && on_delete && *on_delete == delete_trigger) return {};
  TRY(c.execute_batch("DROP TRIGGER IF EXISTS trg_bottle_pours_day_total_insert;"
                      "DROP TRIGGER IF EXISTS trg_bottle_pours_day_total_delete;"));
  TRY(c.execute_batch(insert_trigger));
  TRY(c.execute_batch(delete_trigger));
  return c.execute_batch(pour_day_totals_again());
}

// The make-up of a Z report's expected cash and the tax its credit notes
// gave back, kept with its figures so that a closed report reads as it was.
DbResult<void> z_report_cash_make_up(Connection& c) {
  TRY(add_columns(c, "z_reports", {"cash_sales_total REAL DEFAULT 0", "cash_refund_total REAL DEFAULT 0",
                                   "refund_tax_total REAL DEFAULT 0"}));
  return {};
}

// Net sales and tax less the day's refunds, each refund counted once. A
// report stored before keeps the figures it was printed with.
DbResult<void> z_report_after_refunds(Connection& c) {
  if (TRY(add_columns(c, "z_reports", {"net_after_refunds REAL DEFAULT 0", "tax_after_refunds REAL DEFAULT 0"}))) {
    TRY(c.execute_batch(
        "UPDATE z_reports SET net_after_refunds = COALESCE(net_sales, 0) - (COALESCE(refund_amount, 0) - "
        "COALESCE(refund_tax_total, 0)), tax_after_refunds = COALESCE(tax_total, 0) + COALESCE(vat_total, 0) - "
        "COALESCE(refund_tax_total, 0)"));
  }
  return {};
}

// The cash that crossed the drawer before the day's first shift counted it,
// kept with the figures: it is in that count, and counts once.
DbResult<void> z_report_cash_before_first_shift(Connection& c) {
  TRY(add_columns(c, "z_reports", {"cash_before_first_shift REAL DEFAULT 0"}));
  return {};
}

// A payment, a cash refund and a cash entry name the shift open on their
// drawer as they are written ('' when none was), so that a handover within
// one second, which the whole-second stamps cannot order, still gives each
// to the shift that took it. A row kept before names nothing (NULL) and is
// placed by its moment. A closed shift keeps the figures it closed with.
DbResult<void> drawer_shifts(Connection& c) {
  for (const char* table : {"payments", "payment_refunds", "cash_entries"}) {
    TRY(add_columns(c, table, {"drawer_shift_id TEXT"}));
  }
  TRY(add_columns(c, "shifts", {"closed_figures TEXT"}));
  return {};
}

// The liquor register takes, for each bottle entered as opening stock, the
// approved wastage poured from it, and for each item its wastage from the
// register's first day: by the bottle and by the item, not over every
// record kept.
DbResult<void> bar_wastage_register_indexes(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_bar_wastage_bottle ON bar_wastage_records(open_bottle_id) "
      "WHERE open_bottle_id IS NOT NULL;"
      "CREATE INDEX IF NOT EXISTS idx_bar_wastage_item_day ON bar_wastage_records(stock_item_id, business_date)");
}

// What the day's orders were paid beyond their bills, kept with the figures.
DbResult<void> z_report_overpaid_total(Connection& c) {
  TRY(add_columns(c, "z_reports", {"overpaid_total REAL DEFAULT 0"}));
  return {};
}

// The kept payments per day are the money taken by each method, a payment
// that a refund gave back included, so that the refunds beside them come off
// once; the days kept before counted some methods net, and are made again.
DbResult<void> report_day_payments_taken(Connection& c) {
  if (migration::has_column(c, "report_day_payments", "taken")) return {};
  auto savepoint = TRY(c.savepoint("report_day_payments_taken"));
  TRY(c.execute_batch("ALTER TABLE report_day_payments RENAME COLUMN amount TO taken;"
                      "DELETE FROM report_day_payments;"
                      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// The kept sales figures of a day sum its subtotals before the lines' own
// discounts, as the Z does (the column says so), and count an order refunded
// after its day as that day's sale; every day's figures are made again, as
// after any upgrade that changes figures.
DbResult<void> report_day_listed_subtotals(Connection& c) {
  if (migration::has_column(c, "report_day_orders", "listed_subtotal")) return {};
  auto savepoint = TRY(c.savepoint("report_day_listed_subtotals"));
  TRY(c.execute_batch("ALTER TABLE report_day_orders RENAME COLUMN subtotal TO listed_subtotal;"
                      "DELETE FROM report_day_orders;"
                      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// The credit notes a Z lists against its net are those that came off it,
// with their tax; the payment methods show what each gave back beside what
// each took. A report stored before gets the notes' amount and tax from the
// figures it was printed with (its net and tax after refunds took exactly
// those off) and their count from its notes; its takings stay as stored.
DbResult<void> z_report_refunds_off_sales(Connection& c) {
  if (TRY(add_columns(c, "z_reports", {"refunds_off_sales_count INTEGER DEFAULT 0",
                                       "refunds_off_sales_amount REAL DEFAULT 0", "payment_refund_breakdown TEXT"}))) {
    TRY(c.execute_batch(
        "UPDATE z_reports SET refund_tax_total = COALESCE(tax_total, 0) + COALESCE(vat_total, 0) - "
        "COALESCE(tax_after_refunds, 0), refunds_off_sales_amount = COALESCE(net_sales, 0) - "
        "COALESCE(net_after_refunds, 0) + COALESCE(tax_total, 0) + COALESCE(vat_total, 0) - "
        "COALESCE(tax_after_refunds, 0);"
        "UPDATE z_reports SET refunds_off_sales_count = CASE WHEN refunds_off_sales_amount = 0 THEN 0 "
        "WHEN round(refunds_off_sales_amount, 2) = round(COALESCE(refund_amount, 0), 2) THEN refund_count ELSE "
        "(SELECT COUNT(*) FROM credit_notes n JOIN orders o ON o.id = n.original_order_id WHERE n.business_date = "
        "z_reports.report_date AND n.terminal_id = z_reports.terminal_id AND o.status IN ('completed', 'paid')) END"));
  }
  return {};
}

// A drawer's cash is the cash payments one terminal took over a range of
// business dates, whichever terminal's orders they paid: a payment names the
// till that took it (none on one stored before, which counts for its order's
// terminal). So the run's orders of every terminal are read, by date, and
// then their payments. These two hold every column those sums read (and the
// bills' totals, which the money taken beyond them is read against), so a
// year's drawer report walks two indexes instead of the year's order and
// payment rows; an older file's indexes, which led with the terminal or
// lacked the till, are made again.
DbResult<void> drawer_cash_indexes(Connection& c) {
  TRY(add_columns(c, "payments", {"terminal_id TEXT"}));
  TRY(drop_index_unless(c, "idx_orders_drawer_by_date",
                        "(seqno = 0 AND name = 'business_date') OR name = 'grand_total'", 2));
  TRY(drop_index_unless(c, "idx_payments_drawer_cash", "name = 'terminal_id'", 1));
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_orders_drawer_by_date ON orders(business_date, terminal_id, status, order_type, "
      "grand_total, id);"
      "CREATE INDEX IF NOT EXISTS idx_payments_drawer_cash ON payments(order_id, payment_method, status, amount, "
      "received_amount, change_amount, terminal_id, id);");
}

// A platform notice is queued on whichever terminal the cashier stands at and
// sent by the primary's processor, so every terminal must know it by the same
// name: each carries `notice_id`, drawn at random when it is queued. A notice
// stored before has the name its every copy holds alike
// (models::legacy_notice_id), so that the copies on two terminals meet; two
// rows of one terminal alike in all of it (never one notice) keep apart by
// the later one's own id.
DbResult<void> aggregator_notice_ids(Connection& c) {
  if (TRY(add_columns(c, "aggregator_events", {"notice_id TEXT"}))) {
    TRY(c.execute_batch(
        "UPDATE aggregator_events SET notice_id = 'legacy:' || platform || '|' || event_type || '|' || "
        "COALESCE(created_at, '') || '|' || payload || CASE WHEN EXISTS (SELECT 1 FROM aggregator_events e "
        "WHERE e.id < aggregator_events.id AND e.platform = aggregator_events.platform AND "
        "e.event_type = aggregator_events.event_type AND e.created_at IS aggregator_events.created_at AND "
        "e.payload = aggregator_events.payload) THEN '|' || id ELSE '' END WHERE notice_id IS NULL"));
  }
  return c.execute_batch(
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_aggregator_events_notice ON aggregator_events(notice_id)");
}

// Where this terminal stands with the primary, local to it like the rest of
// its row: the primary whose closed days are the restaurant's (a client
// dates its sales past them too), and the start of the last catch-up whose
// answer it imported, from which the next one asks for what changed. Beside
// it, the same start as a release stores it whose handling of another
// terminal's change keeps this terminal's own orders whole (tickets moved
// with their lines): an earlier release stores the start alone, so after an
// upgrade the two differ until a catch-up of this release is imported.
DbResult<void> lan_sync_points(Connection& c) {
  TRY(add_columns(c, "terminal_config", {"primary_terminal_id TEXT", "last_lan_pull_at TEXT"}));
  TRY(add_columns(c, "terminal_config", {"own_orders_pulled_at TEXT"}));
  return {};
}

// A points row names the terminal that wrote it: this one for its own rows,
// for a received row the one whose change or push brought it. A row kept
// before counts as its order's terminal's.
DbResult<void> points_rows_name_their_writer(Connection& c) {
  TRY(add_columns(c, "loyalty_transactions", {"terminal_id TEXT"}));
  return {};
}

// The revisions of kept answers (content_revisions, db/content_memo.hpp): a
// trigger on each table an answer is made of bumps its family's revision in
// the writer's own transaction, whoever writes (a command, a bootstrap
// import, a migration), so the kept answer outlives the orders written
// meanwhile and never a change of its own tables. "menu": the menu's answer.
// "rights": the codes each role holds, made of the roles, the grants of both
// kinds and the two settings switches that add codes. The step runs last at
// every opening: a table that an earlier step rebuilt (which drops its
// triggers) has them again.
DbResult<void> content_revisions(Connection& c) {
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS content_revisions (family TEXT PRIMARY KEY, revision INTEGER NOT NULL DEFAULT 0);"
      "INSERT OR IGNORE INTO content_revisions (family, revision) VALUES ('menu', 0);"
      "INSERT OR IGNORE INTO content_revisions (family, revision) VALUES ('rights', 0);"));
  struct Change {
    const char* name;
    const char* event;
  };
  auto bump = [&](std::string_view family, std::string_view table, Change change) -> DbResult<void> {
    return c.execute_batch("CREATE TRIGGER IF NOT EXISTS content_revision_" + std::string(family) + "_" +
                           std::string(table) + "_" + change.name + " AFTER " + change.event + " ON " +
                           std::string(table) + " BEGIN UPDATE content_revisions SET revision = revision + 1 WHERE family = '" +
                           std::string(family) + "'; END");
  };
  const Change changes[] = {{"insert", "INSERT"}, {"update", "UPDATE"}, {"delete", "DELETE"}};
  for (std::string_view table : {"menu_items", "categories"}) {
    for (auto change : changes) TRY(bump("menu", table, change));
  }
  for (std::string_view table : {"roles", "permissions", "role_permissions_v2", "role_permissions"}) {
    for (auto change : changes) TRY(bump("rights", table, change));
  }
  // Any other column of the one settings row changes far more often.
  TRY(bump("rights", "settings", {"insert", "INSERT"}));
  TRY(bump("rights", "settings", {"switches", "UPDATE OF waiter_can_process_payment, kitchen_can_view_inventory"}));
  TRY(bump("rights", "settings", {"delete", "DELETE"}));
  return {};
}

}  // namespace

// A day's invoices are kept per series (one per terminal) with their first
// and last tax invoice serial, no longer their order numbers, which repeat
// every business day. A file whose days were kept before is made again, as
// after any upgrade that changes figures.
DbResult<void> report_day_invoice_series(Connection& c) {
  if (migration::has_column(c, "report_day_invoices", "series")) return {};
  auto savepoint = TRY(c.savepoint("report_day_invoice_series"));
  TRY(c.execute_batch(
      "DROP TABLE IF EXISTS report_day_invoices;"
      "CREATE TABLE report_day_invoices (business_date TEXT NOT NULL, series, invoices, first_number, last_number, "
      "documents, cancelled);"
      "CREATE INDEX idx_report_day_invoices ON report_day_invoices(business_date);"
      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// A credit note voided before a void gave back what it refunded left its
// refunds counted and its lines refunded: they are given back now, as a void
// gives them back (records/orders/order_store.cpp, restore_voided_refunds),
// wherever the sale still stands. A file that holds no such refund makes one
// pass over the credit notes and writes nothing.
DbResult<void> voided_notes_give_back(Connection& c) {
  const bool left = TRY(c.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM credit_notes n JOIN payment_refunds r ON r.credit_note_id = n.id "
      "WHERE n.status = 'voided' AND r.status = 'completed')"));
  if (!left) return {};
  auto savepoint = TRY(c.savepoint("voided_notes_give_back"));
  TRY(c.execute_batch(
      "UPDATE payment_refunds SET status = 'voided' WHERE status = 'completed' AND credit_note_id IN "
      "(SELECT id FROM credit_notes WHERE status = 'voided');"
      "UPDATE order_items SET refunded_qty = (SELECT COALESCE(SUM(ci.quantity), 0) FROM credit_note_items ci "
      "JOIN credit_notes n ON n.id = ci.credit_note_id WHERE ci.order_item_id = order_items.id AND n.status <> "
      "'voided') WHERE id IN (SELECT vi.order_item_id FROM credit_note_items vi JOIN credit_notes vn ON vn.id = "
      "vi.credit_note_id WHERE vn.status = 'voided') AND order_id IN (SELECT id FROM orders WHERE status IN "
      "('paid', 'completed'));"
      "UPDATE orders SET sc_refunded = EXISTS (SELECT 1 FROM credit_notes n WHERE n.original_order_id = orders.id "
      "AND n.status <> 'voided' AND COALESCE(n.service_charge_refund, 0) > 0), pkg_refunded = EXISTS (SELECT 1 "
      "FROM credit_notes n WHERE n.original_order_id = orders.id AND n.status <> 'voided' AND "
      "COALESCE(n.packaging_charge_refund, 0) > 0) WHERE status IN ('paid', 'completed') AND id IN (SELECT "
      "original_order_id FROM credit_notes WHERE status = 'voided');"));
  return savepoint.commit();
}

// A partial refund's rows of the cancellation log name the credit note they
// were written with, so that a voided note's rows come off the log's
// figures; the rows kept before are matched to their notes once
// (db/refund_links.hpp). The index finds the rows still unmatched, which a
// received row of an older release's terminal can add.
DbResult<void> cancellations_name_their_notes(Connection& c) {
  auto savepoint = TRY(c.savepoint("cancellations_name_their_notes"));
  const bool added = TRY(add_columns(c, "order_cancellations", {"credit_note_id TEXT"}));
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_order_cancellations_unlinked ON order_cancellations(order_id) "
      "WHERE cancel_type = 'partial_refund' AND credit_note_id IS NULL"));
  if (added) TRY(link_refund_rows_to_notes(c));
  return savepoint.commit();
}

// An order's tax invoice is numbered and dated once, when the order is opened
// (models/orders/invoice_serial.hpp), and a credit note names the serial of
// the invoice it reduces. The orders kept before keep the serial and the date
// their bills printed and their returns filed: made from the business date.
// The serials of a terminal and date are found by their text; the orders
// whose invoice is dated another day than their business day, by their
// invoice's date.
DbResult<void> invoices_numbered_once(Connection& c) {
  auto savepoint = TRY(c.savepoint("invoices_numbered_once"));
  if (TRY(add_columns(c, "orders", {"invoice_serial TEXT", "invoice_date TEXT"}))) {
    TRY(c.execute_batch("UPDATE orders SET invoice_serial = " TAVOLYN_PRINTED_INVOICE_SERIAL("") ", "
                        "invoice_date = business_date"));
  }
  if (TRY(add_columns(c, "credit_notes", {"original_invoice_serial TEXT"}))) {
    TRY(c.execute_batch(
        "UPDATE credit_notes SET original_invoice_serial = s.serial FROM (SELECT x.id, COALESCE(o.invoice_serial, "
        TAVOLYN_PRINTED_INVOICE_SERIAL("x.") ") AS serial FROM (SELECT id, original_order_id, original_order_number "
        "AS order_number, substr(original_invoice_date, 1, 10) AS business_date FROM credit_notes) x LEFT JOIN "
        "orders o ON o.id = x.original_order_id) s WHERE s.id = credit_notes.id"));
  }
  TRY(c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_orders_invoice_serial ON orders(invoice_serial);"
      "CREATE INDEX IF NOT EXISTS idx_orders_invoiced_apart ON orders(invoice_date, business_date) "
      "WHERE invoice_date <> business_date;"));
  return savepoint.commit();
}

// A return files each invoice in its own date's period, whichever business
// day counts it (models/orders/invoice_serial.hpp): the kept tax figures of
// a business date hold each of its invoice dates apart, and GST by rate of a
// bill of several rates adds up to its tax (tax/by_rate.hpp). The HSN rows
// are kept of every line alone, which the HSN summary reads as GSTR-1 does.
// Every day is made again, as after any upgrade that changes figures.
DbResult<void> tax_figures_by_invoice_date(Connection& c) {
  bool dated = true;
  for (const char* table : {"report_day_tax_rates", "report_day_hsn", "report_day_b2b", "report_day_invoices",
                            "report_day_taxes"}) {
    dated = dated && migration::has_column(c, table, "invoice_date");
  }
  if (dated) return {};
  auto savepoint = TRY(c.savepoint("tax_figures_by_invoice_date"));
  TRY(c.execute_batch(
      "DROP TABLE IF EXISTS report_day_tax_rates; DROP TABLE IF EXISTS report_day_hsn;"
      "DROP TABLE IF EXISTS report_day_b2b; DROP TABLE IF EXISTS report_day_invoices;"
      "DROP TABLE IF EXISTS report_day_taxes;"
      "CREATE TABLE report_day_tax_rates (business_date TEXT NOT NULL, kind TEXT NOT NULL, tax_rate, taxable, cgst, "
      "sgst, total_tax, order_count, variant, invoice_date TEXT NOT NULL);"
      "CREATE INDEX idx_report_day_tax_rates ON report_day_tax_rates(kind, business_date);"
      "CREATE TABLE report_day_hsn (business_date TEXT NOT NULL, kind TEXT NOT NULL, item_id, line_hsn, tax_rate, "
      "quantity, taxable, cgst, sgst, total_tax, variant, invoice_date TEXT NOT NULL);"
      "CREATE INDEX idx_report_day_hsn ON report_day_hsn(kind, business_date);"
      "CREATE TABLE report_day_b2b (business_date TEXT NOT NULL, variant INTEGER NOT NULL, customer_gstin, "
      "order_number, tax_rate, taxable, cgst, sgst, inv_value, invoice_date TEXT NOT NULL);"
      "CREATE INDEX idx_report_day_b2b ON report_day_b2b(business_date);"
      "CREATE TABLE report_day_invoices (business_date TEXT NOT NULL, series, invoices, first_number, last_number, "
      "documents, cancelled, invoice_date TEXT NOT NULL);"
      "CREATE INDEX idx_report_day_invoices ON report_day_invoices(business_date);"
      "CREATE TABLE report_day_taxes (business_date TEXT NOT NULL, taxable, total_tax, cgst, sgst, vat, "
      "invoice_date TEXT NOT NULL);"
      "CREATE INDEX idx_report_day_taxes ON report_day_taxes(business_date);"
      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// A received copy's lines are looked up among the lines cancelled whole by
// their own ids, whatever order the cancellation names (a line moved and
// then cancelled is named under the order it left), so that the look-up
// grows with the copy, not with the cancellations kept.
DbResult<void> whole_line_cancellations_index(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_order_cancellations_whole_line ON order_cancellations(order_item_id) "
      "WHERE cancel_type = 'full_item' AND order_item_id IS NOT NULL");
}

// A shift belongs to the business day open when it began, which after an
// early or a late close is not the calendar date it began on. Shifts kept
// before are placed by the closes on record.
DbResult<void> shifts_by_business_day(Connection& c) {
  if (TRY(add_columns(c, "shifts", {"business_date TEXT"}))) TRY(fill_shift_business_dates(c));
  return c.execute_batch("CREATE INDEX IF NOT EXISTS idx_shifts_terminal_day ON shifts(terminal_id, business_date)");
}

// A closed day's shift lines as its close saw them: a JSON list, NULL for a
// day closed before they were kept.
DbResult<void> z_report_closed_shift_breakdown(Connection& c) {
  TRY(add_columns(c, "z_reports", {"closed_shift_breakdown TEXT"}));
  return {};
}

// A cash refund is paid in whole rupees; its round-off stands beside its
// share of the note.
DbResult<void> refund_round_off(Connection& c) {
  TRY(add_columns(c, "payment_refunds", {"round_off REAL DEFAULT 0"}));
  return {};
}

// From the May 2025 period a return takes its HSN table by supply, to
// registered buyers and to the others: the kept HSN rows name the supply
// (walk_in: the order names no GSTIN). A file's rows kept without it are of
// both together, so every day is made again, as after any upgrade that
// changes figures.
DbResult<void> hsn_figures_by_supply(Connection& c) {
  if (migration::has_column(c, "report_day_hsn", "walk_in")) return {};
  auto savepoint = TRY(c.savepoint("hsn_figures_by_supply"));
  TRY(c.execute_batch("DELETE FROM report_day_hsn; ALTER TABLE report_day_hsn ADD COLUMN walk_in INTEGER;"
                      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

// The orders opened at their tables before a ticket seated them, which every
// floor reads for each free table: only the open ones, by table.
//
// Made in the release whose pickup list waits for an order's collection
// stamp alone: before it, a ticket confirmed at the kitchen's pass, or the
// payment, took an order off the list without a stamp. So that the list does
// not fill with every takeaway of the file's past at the upgrade, the first
// opening (the index not yet made) takes a completed takeaway or delivery
// order with nothing at the pass or in the works as collected when it last
// changed; what the old list showed, it still shows.
DbResult<void> opened_orders_at_tables(Connection& c) {
  if (migration::index_exists(c, "idx_orders_opened_at_table")) return {};
  auto savepoint = TRY(c.savepoint("opened_orders_at_tables"));
  TRY(c.execute_batch(
      "UPDATE orders SET picked_up_at = COALESCE(updated_at, created_at) WHERE picked_up_at IS NULL AND "
      "order_type IN ('takeaway', 'delivery') AND status IN ('completed', 'paid') AND status = 'completed' AND "
      "NOT EXISTS (SELECT 1 FROM kots k WHERE k.order_id = orders.id AND "
      "k.status IN ('pending', 'acknowledged', 'preparing', 'ready')) "
      // A row the discount trigger would refuse (kept from before the
      // trigger) is left as it is, rather than the file left unopened.
      "AND NOT (COALESCE(discount_amount, 0) > 0 AND COALESCE(offer_discount_amount, 0) > 0);"
      "CREATE INDEX IF NOT EXISTS idx_orders_opened_at_table ON orders(table_number, created_at) "
      "WHERE order_type = 'dine_in' AND status IN ('active', 'held', 'partially_paid');"));
  return savepoint.commit();
}

// The orders that wait to be collected after the kitchen, kept by the
// database itself, so that every writer of an order or a ticket (the till's
// commands, a peer's changes, a full sync's import, a restore) keeps it the
// same: a takeaway or delivery order, paid or completed, not collected, with
// a ticket it did not take back. The till's pickup list reads these rows in
// the order it shows them and applies its whole rule to each; without them
// it would read every uncollected order of the file, and a takeaway paid at
// the counter that never went to the kitchen is never collected, so those
// grow with every day of trade.
//
// Each trigger works the membership of the orders its row names out afresh,
// since a ticket's change, a move between orders or the order's own change
// may each make or end it.
constexpr const char* kOrdersAwaitingCollection =
    "INSERT INTO orders_awaiting_collection (order_id, order_created_instant, order_created_at) "
    "SELECT id, julianday(created_at), created_at FROM orders WHERE picked_up_at IS NULL AND "
    "order_type IN ('takeaway', 'delivery') AND status IN ('completed', 'paid') AND "
    "EXISTS (SELECT 1 FROM kots k WHERE k.order_id = orders.id AND k.status != 'cancelled')";

DbResult<void> orders_awaiting_collection(Connection& c) {
  const bool made = TRY(c.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'orders_awaiting_collection')"));
  const std::string awaiting = kOrdersAwaitingCollection;
  const auto again = [&](std::string_view id) {
    const std::string of = std::string(id);
    return "DELETE FROM orders_awaiting_collection WHERE order_id = " + of + "; " + awaiting + " AND id = " + of +
           "; ";
  };
  auto savepoint = TRY(c.savepoint("orders_awaiting_collection"));
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS orders_awaiting_collection (order_id TEXT PRIMARY KEY, "
      "order_created_instant REAL, order_created_at TEXT) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS idx_orders_awaiting_collection_instant "
      "ON orders_awaiting_collection(order_created_instant, order_created_at);"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_kot_insert AFTER INSERT ON kots BEGIN " +
      again("NEW.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_kot_update AFTER UPDATE OF status, order_id ON kots BEGIN " +
      again("OLD.order_id") + again("NEW.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_kot_delete AFTER DELETE ON kots BEGIN " +
      again("OLD.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_order_insert AFTER INSERT ON orders BEGIN " +
      again("NEW.id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_order_update "
      "AFTER UPDATE OF id, picked_up_at, order_type, status, created_at ON orders BEGIN " +
      again("OLD.id") + again("NEW.id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_awaiting_collection_order_delete AFTER DELETE ON orders BEGIN "
      "DELETE FROM orders_awaiting_collection WHERE order_id = OLD.id; END;"));
  // A file from before: its waiting orders once, from the index of the
  // uncollected ones.
  if (!made) TRY(c.execute_batch(awaiting));
  return savepoint.commit();
}

// The customers screen's page in each of its sorts, read from an index of
// the active customers in that order up to the page's end: sorting every
// customer for one page took 8-12 ms on a register of 50,000.
DbResult<void> customer_list_indexes(Connection& c) {
  return c.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_customers_listed_by_name ON customers(name) WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_customers_listed_by_created ON customers(julianday(created_at)) "
      "WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_customers_listed_by_spent ON customers(total_spent) WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_customers_listed_by_orders ON customers(total_orders) WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_customers_listed_by_last_order ON customers(julianday(last_order_at)) "
      "WHERE is_active = 1;");
}

// The orders paid beyond their bill, kept by the database itself, so that
// every writer of a payment or an order (the till's commands, a peer's
// changes, a full sync's import, a restore) keeps it the same. The till asks
// for them every 15 seconds; found among the orders, they cost a sum of the
// payments of every order of the file. Nothing narrower bounds them: a
// second payment from a till that was cut off makes one, but so does a
// single payment once its bill comes down (a line cancelled after a part
// was paid, another till's copy of the bill arriving with a line fewer).
// So each trigger works out afresh, by the list's own rule
// (db/overpaid_orders.hpp), whether the orders its row names are overpaid,
// when their payments, their totals or their status change.
constexpr const char* kOrdersOverpaid =
    "INSERT INTO orders_overpaid (order_id) SELECT o.id FROM orders o WHERE " TAVOLYN_IS_OVERPAID("o.");

DbResult<void> orders_overpaid(Connection& c) {
  const bool made = TRY(c.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'orders_overpaid')"));
  const std::string overpaid = kOrdersOverpaid;
  const auto again = [&](std::string_view id) {
    const std::string of = std::string(id);
    return "DELETE FROM orders_overpaid WHERE order_id = " + of + "; " + overpaid + " AND o.id = " + of + "; ";
  };
  auto savepoint = TRY(c.savepoint("orders_overpaid"));
  TRY(c.execute_batch(
      "CREATE TABLE IF NOT EXISTS orders_overpaid (order_id TEXT PRIMARY KEY) WITHOUT ROWID;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_payment_insert AFTER INSERT ON payments BEGIN " +
      again("NEW.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_payment_update AFTER UPDATE OF order_id, amount, status ON payments "
      "WHEN OLD.order_id IS NOT NEW.order_id OR OLD.amount IS NOT NEW.amount OR OLD.status IS NOT NEW.status BEGIN " +
      again("OLD.order_id") + again("NEW.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_payment_delete AFTER DELETE ON payments BEGIN " +
      again("OLD.order_id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_order_insert AFTER INSERT ON orders BEGIN " + again("NEW.id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_order_update AFTER UPDATE OF id, grand_total, status ON orders "
      "WHEN OLD.id IS NOT NEW.id OR OLD.grand_total IS NOT NEW.grand_total OR OLD.status IS NOT NEW.status BEGIN " +
      again("OLD.id") + again("NEW.id") +
      "END;"
      "CREATE TRIGGER IF NOT EXISTS trg_overpaid_order_delete AFTER DELETE ON orders BEGIN "
      "DELETE FROM orders_overpaid WHERE order_id = OLD.id; END;"));
  // A file from before: its overpaid orders once, from every order it holds.
  if (!made) TRY(c.execute_batch(overpaid));
  return savepoint.commit();
}

DbResult<void> make_kept_figures_again(Connection& conn) {
  auto savepoint = TRY(conn.savepoint("kept_figures_again"));
  TRY(conn.execute_batch(std::string("DELETE FROM orders_overpaid;") + kOrdersOverpaid + ";"));
  TRY(conn.execute_batch(std::string("DELETE FROM orders_awaiting_collection;") + kOrdersAwaitingCollection + ";"));
  TRY(migration::sum_customer_ledgers_again(conn));
  TRY(conn.execute_batch(pour_day_totals_again()));
  // Every day stale: the reports sum its rows until its figures are kept anew.
  TRY(conn.execute_batch("DELETE FROM report_fresh_days"));
  return savepoint.commit();
}

// An order merged into another is no order of its day, nor a cancellation
// (records/orders/merged_away.hpp): the kept sales figures count it apart,
// and a file's days kept before, which counted it among the cancelled
// orders, are made again, as after any upgrade that changes figures.
DbResult<void> report_day_merged_orders(Connection& c) {
  if (migration::has_column(c, "report_day_orders", "merged_orders")) return {};
  auto savepoint = TRY(c.savepoint("report_day_merged_orders"));
  TRY(c.execute_batch("ALTER TABLE report_day_orders ADD COLUMN merged_orders;"
                      "DELETE FROM report_day_orders;"
                      "DELETE FROM report_fresh_days;"));
  return savepoint.commit();
}

DbResult<void> seed_rbac_and_migrate(Connection& conn, FileAge age) {
  TRY(seed_roles_and_permissions(conn));
  TRY(payments_and_discounts(conn));
  TRY(liquor_and_z_report_columns(conn));
  TRY(reservations_taxes_and_regimes(conn));
  TRY(business_dates(conn));
  TRY(sync_settlements_and_gateways(conn, age));
  TRY(session_token_digests(conn, age));
  TRY(sync_token_backup(conn));
  TRY(terminal_credentials(conn));
  TRY(line_addon_lookup(conn));
  TRY(list_and_report_indexes(conn));
  TRY(day_end_indexes(conn));
  TRY(per_terminal_numbers(conn));
  TRY(sales_report_indexes(conn));
  TRY(report_day_figures(conn));
  TRY(food_cost_day_figures(conn));
  TRY(report_day_tax_variants(conn));
  TRY(report_day_b2b(conn));
  TRY(report_day_sale_figures(conn));
  TRY(report_day_discount_reasons(conn));
  TRY(captain_day_index(conn));
  TRY(captain_list_index(conn));
  TRY(kot_number_indexes(conn));
  TRY(bar_pour_sales_index(conn));
  TRY(bar_pour_day_totals(conn));
  TRY(z_report_cash_make_up(conn));
  TRY(z_report_after_refunds(conn));
  TRY(drawer_cash_indexes(conn));
  TRY(aggregator_notice_ids(conn));
  TRY(lan_sync_points(conn));
  TRY(z_report_overpaid_total(conn));
  TRY(z_report_refunds_off_sales(conn));
  TRY(report_day_payments_taken(conn));
  TRY(report_day_invoice_series(conn));
  TRY(voided_notes_give_back(conn));
  TRY(cancellations_name_their_notes(conn));
  TRY(report_day_listed_subtotals(conn));
  TRY(invoices_numbered_once(conn));
  TRY(tax_figures_by_invoice_date(conn));
  TRY(whole_line_cancellations_index(conn));
  TRY(shifts_by_business_day(conn));
  TRY(z_report_closed_shift_breakdown(conn));
  TRY(refund_round_off(conn));
  TRY(hsn_figures_by_supply(conn));
  TRY(kot_business_day_index(conn));
  TRY(opened_orders_at_tables(conn));
  TRY(orders_awaiting_collection(conn));
  TRY(z_report_cash_before_first_shift(conn));
  TRY(drawer_shifts(conn));
  TRY(bar_wastage_register_indexes(conn));
  TRY(customer_list_indexes(conn));
  TRY(points_rows_name_their_writer(conn));
  TRY(orders_overpaid(conn));
  TRY(report_day_merged_orders(conn));
  return content_revisions(conn);
}

}  // namespace tavolyn::db
