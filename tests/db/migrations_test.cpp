/*
 * Checks what opening a database does to its schema and rows, both for a new file and for files of
 * older layouts. An older file is made in one of two ways: `test::reopen_after` runs SQL that
 * takes the present layout back a step and opens the file again, while `write_legacy_file` writes
 * the oldest layout from scratch and the test then opens it itself. The results are read back with
 * `names`, `columns`, `count` and `text`, often as one joined string, so that a lost, extra or
 * changed row shows in a single comparison. Where a file is opened twice, the lock and the first
 * Database are let go before the second opening.
 */
#include "db/migrations.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "db/init.hpp"
#include "db_test_util.hpp"
#include "testing/db_fixture.hpp"
#include "testing/oldest_layout.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::db {
namespace {

using test::columns;
using test::count;
using test::names;
using test::text;
using testing::TempDir;

class Migrations : public ::testing::Test {
 protected:
  // googletest runs this before every test body, so the environment is set before the first
  // database of the test is opened.
  void SetUp() override { testing::set_demo_credentials_env(); }
};

// The name filter leaves out what SQLite makes for itself, such as the `sqlite_autoindex_...`
// indexes behind PRIMARY KEY and UNIQUE constraints, so the counts and sets below hold only
// objects with names of their own. `type` is pasted into the SQL unescaped: pass a literal such as
// "table", "index" or "trigger".
std::string object_names(const char* type) {
  return std::string("SELECT name FROM sqlite_master WHERE type = '") + type + "' AND name NOT LIKE 'sqlite_%'";
}

// ---- a new installation ----

TEST_F(Migrations, NewInstallationHoldsTheWholeSchema) {
  // `t` owns the database, `conn` holds its lock and `c` is only a reference through `conn`.
  // Locals are destroyed in reverse order, so the lock is given back before the database goes; the
  // tests below keep the same order of declaration.
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  // Exact totals: a step that adds or drops a table or an index has to change these numbers too.
  // They catch an object too many, which the lists of required names further down cannot.
  EXPECT_EQ(names(c, object_names("table")).size(), 141u);
  EXPECT_EQ(names(c, object_names("index")).size(), 290u);
  // Compared as whole sets, so a missing trigger and an unexpected one both fail; the order of the
  // names here does not matter.
  EXPECT_EQ(names(c, object_names("trigger")),
            (std::set<std::string>{"trg_food_wastage_immutable", "trg_stock_movements_local_time",
                                   "trg_orders_no_discount_offer_stacking",
                                   "trg_bottle_pours_day_total_insert", "trg_bottle_pours_day_total_delete",
                                   "trg_orders_no_discount_offer_stacking_insert",
                                   "content_revision_menu_categories_delete", "content_revision_menu_categories_insert",
                                   "content_revision_menu_categories_update", "content_revision_menu_menu_items_delete",
                                   "content_revision_menu_menu_items_insert", "content_revision_menu_menu_items_update",
                                   "content_revision_rights_roles_insert", "content_revision_rights_roles_update",
                                   "content_revision_rights_roles_delete", "content_revision_rights_permissions_insert",
                                   "content_revision_rights_permissions_update",
                                   "content_revision_rights_permissions_delete",
                                   "content_revision_rights_role_permissions_v2_insert",
                                   "content_revision_rights_role_permissions_v2_update",
                                   "content_revision_rights_role_permissions_v2_delete",
                                   "content_revision_rights_role_permissions_insert",
                                   "content_revision_rights_role_permissions_update",
                                   "content_revision_rights_role_permissions_delete",
                                   "content_revision_rights_settings_insert", "content_revision_rights_settings_switches",
                                   "content_revision_rights_settings_delete",
                                   "report_day_stale_orders_insert", "report_day_stale_orders_update",
                                   "report_day_stale_orders_delete", "report_day_stale_order_items_insert",
                                   "report_day_stale_order_items_update", "report_day_stale_order_items_delete",
                                   "report_day_stale_payments_insert", "report_day_stale_payments_update",
                                   "report_day_stale_payments_delete", "report_day_stale_menu_items_insert",
                                   "report_day_stale_menu_items_delete", "report_day_stale_kots_insert",
                                   "report_day_stale_kots_update", "report_day_stale_kots_delete",
                                   "report_day_stale_aggregator_orders_insert",
                                   "report_day_stale_aggregator_orders_update",
                                   "report_day_stale_aggregator_orders_delete",
                                   "report_day_stale_order_offers_insert", "report_day_stale_order_offers_update",
                                   "report_day_stale_order_offers_delete",
                                   "trg_awaiting_collection_kot_insert", "trg_awaiting_collection_kot_update",
                                   "trg_awaiting_collection_kot_delete", "trg_awaiting_collection_order_insert",
                                   "trg_awaiting_collection_order_update", "trg_awaiting_collection_order_delete",
                                   "trg_credit_transactions_sum_insert", "trg_credit_transactions_sum_update",
                                   "trg_credit_transactions_sum_delete", "trg_loyalty_transactions_sum_insert",
                                   "trg_loyalty_transactions_sum_update", "trg_loyalty_transactions_sum_delete",
                                   "trg_overpaid_payment_insert", "trg_overpaid_payment_update",
                                   "trg_overpaid_payment_delete", "trg_overpaid_order_insert",
                                   "trg_overpaid_order_update", "trg_overpaid_order_delete"}));

  // The total above tells only that a table is missing; this list tells which one, as the failing
  // name is printed.
  auto tables = names(c, object_names("table"));
  for (const char* table :
       {"recipes", "customers", "daily_aggregates", "bar_transfer_config", "bar_transfer_item_mappings",
        "bar_transfer_sync_log", "kot_items", "order_cancellations", "credit_notes", "kot_status_changes",
        "kot_cancellations", "payment_refunds", "archive_logs", "settings_audit", "menu_item_audit", "z_reports",
        "shifts", "table_operations_audit", "credit_note_items", "food_waste_categories", "food_wastage_records",
        "credit_transactions", "unit_conversions", "inventory_periods", "z_report_amendments", "cash_entries",
        "settlement_records", "gateway_rates", "aggregator_reconciliations", "aggregator_payout_rows",
        "aggregator_recon_results", "sync_token_backup", "terminal_credentials", "orders_awaiting_collection",
        "customer_ledger_sums", "orders_overpaid"}) {
    EXPECT_TRUE(tables.count(table)) << table;
  }

  // The indexes that sit behind probes which a new file already passes must
  // be there all the same.
  auto indexes = names(c, object_names("index"));
  for (const char* index :
       {"idx_recipes_addon", "idx_kds_sessions_user", "idx_orders_business_date", "idx_credit_notes_business_date",
        "idx_cash_entries_business_date", "idx_stock_movements_business_date",
        "idx_food_wastage_records_business_date", "idx_bar_wastage_records_business_date", "idx_kots_business_date",
        "idx_aggregator_orders_business_date", "idx_users_role_id", "idx_orders_customer",
        "idx_orders_idempotency_key", "idx_z_reports_date_terminal", "idx_kot_items_order_item_unique",
        "idx_gateway_rates_unique", "idx_settlement_records_unique", "idx_credit_tx_idempotency",
        "idx_loyalty_transactions_reference", "idx_stock_items_is_liquor", "idx_orders_order_number_daily",
        "idx_orders_token_number_daily", "idx_audit_logs_entry_hash_unique", "idx_stock_alerts_unique_unresolved",
        "idx_order_item_addons_order_item_id", "idx_orders_created_instant", "idx_orders_status_created_instant",
        "idx_orders_shift", "idx_orders_awaiting_pickup", "idx_orders_opened_at_table", "idx_payments_status_order",
        "idx_payment_refunds_original_payment",
        "idx_kot_cancellations_order", "idx_cash_entries_created_instant", "idx_shifts_created_at",
        "idx_waitlist_created", "idx_kots_status_created_at", "idx_payments_created_instant",
        "idx_cash_declarations_date", "idx_cash_declarations_date_terminal", "idx_orders_sales_by_date",
        "idx_order_items_sold", "idx_payments_order_taken", "idx_orders_table_by_date", "idx_order_items_discounted",
        "idx_discount_logs_item", "idx_credit_tx_customer_instant", "idx_loyalty_tx_customer_instant",
        "idx_customers_listed_by_name", "idx_customers_listed_by_created", "idx_customers_listed_by_spent",
        "idx_customers_listed_by_orders", "idx_customers_listed_by_last_order"}) {
    // Looked up by name alone. What an index covers is checked separately where it matters, as
    // with `idx_gateway_rates_unique` just below.
    EXPECT_TRUE(indexes.count(index)) << index;
  }
  // This one must be absent: a new file has `idx_audit_logs_entry_hash_unique` of the list above
  // and not this index beside it.
  EXPECT_FALSE(indexes.count("idx_audit_logs_hash"));
  EXPECT_EQ(text(c, "SELECT sql FROM sqlite_master WHERE name = 'idx_gateway_rates_unique'"),
            "CREATE UNIQUE INDEX idx_gateway_rates_unique ON gateway_rates(payment_method, gateway_name, card_network)");

  // The three rebuilt tables are in their final forms.
  EXPECT_EQ(columns(c, "z_reports").size(), 64u);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_index_list('z_reports') WHERE origin = 'u'"), 0);
  // `dflt_value` is the SQL text of the default and not its value, hence the quotes inside the
  // expected string.
  EXPECT_EQ(text(c, "SELECT dflt_value FROM pragma_table_info('z_reports') WHERE name = 'terminal_id'"), "'T1'");
  EXPECT_NE(text(c, "SELECT sql FROM sqlite_master WHERE name = 'kot_items'").find("CHECK(quantity >= 0)"),
            std::string::npos);
  EXPECT_NE(text(c, "SELECT sql FROM sqlite_master WHERE name = 'recipes'").find("addon_id IS NOT NULL"),
            std::string::npos);
  EXPECT_TRUE(columns(c, "recipes").count("is_active"));
}

// The rows a new file starts with. Most are compared whole, with the columns joined by '|', so a
// change to any of those columns shows up here.
TEST_F(Migrations, NewInstallationSeedRows) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM food_waste_categories"), 6);
  EXPECT_EQ(text(c, "SELECT name || '|' || description || '|' || sort_order FROM food_waste_categories "
                    "WHERE id = 'fwc-5'"),
            "Storage Failure|Refrigeration failure, improper storage|5");
  EXPECT_EQ(text(c, "SELECT prefix || '|' || current_value || '|' || reset_daily FROM counters "
                    "WHERE id = 'credit_note_number'"),
            "CN|0|0");
  EXPECT_EQ(text(c, "SELECT api_url || '|' || api_key || '|' || bar_location_id || '|' || last_synced_transfer_id "
                    "FROM bar_transfer_config WHERE id = 'default'"),
            "||loc_bar|0");
  // Only the pairs whose units both exist: the base units have no centilitre.
  EXPECT_EQ(text(c, "SELECT group_concat(f.symbol || '>' || t.symbol || '=' || u.factor, ',') FROM "
                    "(SELECT * FROM unit_conversions ORDER BY from_unit_id, to_unit_id) u "
                    "JOIN units f ON f.id = u.from_unit_id JOIN units t ON t.id = u.to_unit_id"),
            "g>kg=0.001,kg>g=1000.0,L>ml=1000.0,ml>L=0.001");
  // The pattern with GLOB matches an id that has some character outside 0-9 and a-f, so NOT GLOB
  // keeps the ids made of lower-case hex digits alone. Together with the length it asks for 32
  // such digits on each of the four conversions listed above.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM unit_conversions WHERE length(id) = 32 AND id NOT GLOB '*[^0-9a-f]*'"), 4);
  // Counts the users who break the rule, e.g. role 'owner' needs role_id 'role_owner'. NULL needs
  // a test of its own, because NULL <> 'role_owner' is NULL and not true, so such a user would
  // slip through the second half.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM users WHERE role_id IS NULL OR role_id <> 'role_' || role"), 0);
  // A new installation has no uid yet. `EveryOpeningRepeatsItsBackFills` shows the other side:
  // with `setup_completed` at 1 and no uid, the next opening makes one.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM settings WHERE restaurant_uid IS NULL"), 1);
}

// ---- triggers and constraints of the migrated tables ----

TEST_F(Migrations, DiscountAndOfferCannotBeStacked) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  const std::string refused = "Cannot stack manual discount and offer discount on the same order";
  // Both amounts in one INSERT are refused by the insert trigger, and the UPDATE further down by
  // its twin for updates. The text of the error is the trigger's own message with nothing put
  // before it, so callers can show it as it stands.
  auto stacked = c.execute("INSERT INTO orders (id, order_number, business_date, discount_amount, "
                           "offer_discount_amount) VALUES ('o1', 'B1', '2026-01-01', 10, 5)");
  ASSERT_FALSE(stacked.ok());
  EXPECT_EQ(stacked.error().text(), refused);
  // The refused insert left no row, so the id and the number can be used again. One of the two
  // amounts alone is accepted.
  ASSERT_TRUE(c.execute("INSERT INTO orders (id, order_number, business_date, offer_discount_amount) "
                        "VALUES ('o1', 'B1', '2026-01-01', 5)")
                  .ok());
  auto update = c.execute("UPDATE orders SET discount_amount = 10 WHERE id = 'o1'");
  ASSERT_FALSE(update.ok());
  EXPECT_EQ(update.error().text(), refused);
  // The order of these two updates matters: the offer goes to 0 first, and only then can the
  // manual discount be set. The trigger judges the row as it would become, so an order that once
  // had an offer is not barred from a discount for good, and 0 counts as no discount.
  EXPECT_TRUE(c.execute("UPDATE orders SET offer_discount_amount = 0 WHERE id = 'o1'").ok());
  EXPECT_TRUE(c.execute("UPDATE orders SET discount_amount = 10 WHERE id = 'o1'").ok());
}

TEST_F(Migrations, FinalizedFoodWastageCannotChange) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  // Two records, one for each way a record becomes final: w1 will be approved and w2 rejected. The
  // item has to come first, as both records name it.
  ASSERT_TRUE(c.execute_batch(
                   "INSERT INTO stock_items (id, name, unit) VALUES ('s1', 'Rice', 'kg');"
                   "INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, "
                   "estimated_value, reason, recorded_by) VALUES "
                   "('w1', 's1', 'loc_main_kitchen', 'fwc-1', 1, 'kg', 60, 'mould', 'u'), "
                   "('w2', 's1', 'loc_main_kitchen', 'fwc-1', 2, 'kg', 120, 'mould', 'u');")
                  .ok());
  // The step into a final state must itself pass the trigger; only changes after it are refused.
  ASSERT_TRUE(c.execute("UPDATE food_wastage_records SET status = 'approved' WHERE id = 'w1'").ok());
  ASSERT_TRUE(c.execute("UPDATE food_wastage_records SET status = 'rejected', rejected_by = 'm' WHERE id = 'w2'").ok());
  // One statement changes a figure of the approved record, the other tries to reopen the rejected
  // one. Both must fail, or a closed record could be edited directly or by a detour through
  // 'pending'.
  for (const char* sql : {"UPDATE food_wastage_records SET quantity = 5 WHERE id = 'w1'",
                          "UPDATE food_wastage_records SET status = 'pending' WHERE id = 'w2'"}) {
    auto r = c.execute(sql);
    ASSERT_FALSE(r.ok()) << sql;
    EXPECT_EQ(r.error().text(), "Cannot modify a finalized food wastage record");
  }
  // Read back after the refusals to show that nothing was written. The quantity prints as 1.0
  // because the column holds a real number although 1 was inserted.
  EXPECT_EQ(text(c, "SELECT quantity || status FROM food_wastage_records WHERE id = 'w1'"), "1.0approved");
}

// Each rule is tried with a statement that breaks it and compared by SQLite's full message, so it
// is clear which constraint refused the row. The accepted statements at the end show that the
// rules are no stricter than meant.
TEST_F(Migrations, ConstraintsOfMigratedTables) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  // These rows are the first halves of the collisions tried below: ki1 takes the order line, sr1
  // the date and method, the box conversion its pair of units and the January period its end date.
  // The last two are inserted without an id on purpose, so the table has to supply it.
  ASSERT_TRUE(c.execute_batch(
                   "INSERT INTO stock_items (id, name, unit) VALUES ('s1', 'Paneer', 'kg');"
                   "INSERT INTO orders (id, order_number, business_date) VALUES ('o1', 'B1', '2026-01-01');"
                   "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                   "total_price) VALUES ('oi1', 'o1', 'item-1', 'Paneer Tikka', 1, 280, 5, 280);"
                   "INSERT INTO kots (id, order_id, kot_number, station) VALUES ('k1', 'o1', 'K1', 'kitchen');"
                   "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) "
                   "VALUES ('ki1', 'k1', 'oi1', 'Paneer Tikka', 1);"
                   "INSERT INTO settlement_records (id, settlement_date, payment_method) VALUES ('sr1', '2026-01-01', 'card');"
                   "INSERT INTO unit_conversions (from_unit_id, to_unit_id, factor) VALUES ('unit_box', 'unit_pcs', 12);"
                   "INSERT INTO inventory_periods (period_start, period_end, frozen_by) VALUES ('2026-01-01', '2026-01-31', 'u');")
                  .ok());
  struct Case {
    const char* sql;
    const char* error;
  };
  // Notes on the less plain cases. The line with quantity -1 also repeats oi1, yet the CHECK is
  // reported, since SQLite tests CHECK constraints before unique ones. For
  // `idx_settlement_records_unique` the message names the index and not its columns, which is how
  // SQLite reports an index over expressions. The period from 15 January clashes by its end date
  // alone, as its start differs.
  const Case refused[] = {
      {"INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit) "
       "VALUES ('r1', 'item-1', 'addon-1', 's1', 1, 'kg')",
       "CHECK constraint failed: (menu_item_id IS NOT NULL AND addon_id IS NULL) OR (menu_item_id IS NULL AND addon_id IS NOT NULL)"},
      {"INSERT INTO recipes (id, stock_item_id, quantity, unit) VALUES ('r2', 's1', 1, 'kg')",
       "CHECK constraint failed: (menu_item_id IS NOT NULL AND addon_id IS NULL) OR (menu_item_id IS NULL AND addon_id IS NOT NULL)"},
      {"INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki2', 'k1', 'oi1', 'x', -1)",
       "CHECK constraint failed: quantity >= 0"},
      {"INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki2', 'k1', 'oi1', 'x', 1)",
       "UNIQUE constraint failed: kot_items.order_item_id"},
      {"INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name) "
       "VALUES ('c1', 'float', 10, 'r', 'u', 'U')",
       "CHECK constraint failed: entry_type IN ('cash_in', 'cash_out')"},
      {"INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name) "
       "VALUES ('c1', 'cash_in', 0, 'r', 'u', 'U')",
       "CHECK constraint failed: amount > 0"},
      {"INSERT INTO settlement_records (id, settlement_date, payment_method, status) "
       "VALUES ('sr2', '2026-01-02', 'card', 'lost')",
       "CHECK constraint failed: status IN ('pending', 'settled', 'disputed')"},
      {"INSERT INTO settlement_records (id, settlement_date, payment_method, gateway_name) "
       "VALUES ('sr2', '2026-01-01', 'card', '')",
       "UNIQUE constraint failed: index 'idx_settlement_records_unique'"},
      {"INSERT INTO unit_conversions (from_unit_id, to_unit_id, factor) VALUES ('unit_box', 'unit_pcs', 10)",
       "UNIQUE constraint failed: unit_conversions.from_unit_id, unit_conversions.to_unit_id"},
      {"INSERT INTO inventory_periods (period_start, period_end, frozen_by) VALUES ('2026-01-15', '2026-01-31', 'u')",
       "UNIQUE constraint failed: inventory_periods.period_end"},
  };
  // A refused statement is undone as a whole, so the cases leave nothing behind for one another
  // and could stand in any order.
  for (const auto& k : refused) {
    auto r = c.execute(k.sql);
    ASSERT_FALSE(r.ok()) << k.sql;
    EXPECT_EQ(r.error().text(), k.error) << k.sql;
  }
  // The counterpart of the first two cases: a recipe belongs to a menu item or to an add-on, never
  // to both and never to neither, so an add-on alone is accepted.
  EXPECT_TRUE(c.execute("INSERT INTO recipes (id, addon_id, stock_item_id, quantity, unit) "
                        "VALUES ('r3', 'addon-1', 's1', 0.05, 'kg')")
                  .ok());
  // The same date and method as sr1 with a gateway named: the gateway is part of what makes a
  // settlement unique.
  EXPECT_TRUE(c.execute("INSERT INTO settlement_records (id, settlement_date, payment_method, gateway_name) "
                        "VALUES ('sr3', '2026-01-01', 'card', 'acme')")
                  .ok());
  // The period was inserted without an id, so the 32 characters counted here come from the
  // column's default.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM inventory_periods WHERE length(id) = 32"), 1);
  // Deleting an order line takes its KOT line with it.
  ASSERT_TRUE(c.execute("DELETE FROM order_items WHERE id = 'oi1'").ok());
  // The line goes by ON DELETE CASCADE, which SQLite follows only while `foreign_keys` is on for
  // the connection, so this also shows that an opened database has it on.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM kot_items"), 0);
}

// One report for each pair of date and terminal: T1 and T2 may both close 1 February, and a second
// report of T1 for that day is refused. A report that names no terminal counts as T1's, which is
// why z4 takes another date.
TEST_F(Migrations, ZReportsAreUniquePerDateAndTerminal) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  const char* insert = "INSERT INTO z_reports (id, report_date, terminal_id) VALUES (?1, '2026-02-01', ?2)";
  ASSERT_TRUE(c.execute(insert, "z1", "T1").ok());
  ASSERT_TRUE(c.execute(insert, "z2", "T2").ok());
  auto dup = c.execute(insert, "z3", "T1");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: z_reports.report_date, z_reports.terminal_id");
  ASSERT_TRUE(c.execute("INSERT INTO z_reports (id, report_date) VALUES ('z4', '2026-02-02')").ok());
  EXPECT_EQ(text(c, "SELECT terminal_id FROM z_reports WHERE id = 'z4'"), "T1");
}

// Two terminals' numbers meet in one file after a full sync: token numbers
// and cash declarations are unique per terminal, not per installation.
TEST_F(Migrations, TokenNumbersAndCashDeclarationsAreUniquePerTerminal) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  EXPECT_EQ(text(c, "SELECT sql FROM sqlite_master WHERE name = 'idx_orders_token_number_daily'"),
            "CREATE UNIQUE INDEX idx_orders_token_number_daily "
            "ON orders(business_date, terminal_id, token_number) WHERE token_number IS NOT NULL");
  // ?1 serves as both id and order number, so each order has a number of its own and the token
  // number, 1 in all three, is what can collide. With a shared order number the refusal could come
  // from the index on order numbers and prove nothing about tokens.
  const char* order = "INSERT INTO orders (id, order_number, business_date, terminal_id, token_number) "
                      "VALUES (?1, ?1, '2026-02-01', ?2, 1)";
  ASSERT_TRUE(c.execute(order, "o1", "T1").ok());
  ASSERT_TRUE(c.execute(order, "o2", "T2").ok());
  auto token = c.execute(order, "o3", "T1");
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().text(),
            "UNIQUE constraint failed: orders.business_date, orders.terminal_id, orders.token_number");

  // Here too only the id and the terminal vary. d1 and d2 share the date across two terminals; d3
  // repeats the date for T2 and must be refused.
  const char* declaration = "INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, "
                            "declared_total, expected_cash, variance) VALUES (?1, '2026-02-01', ?2, '{}', 1, 1, 0)";
  ASSERT_TRUE(c.execute(declaration, "d1", "T1").ok());
  ASSERT_TRUE(c.execute(declaration, "d2", "T2").ok());
  auto again = c.execute(declaration, "d3", "T2");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(),
            "UNIQUE constraint failed: cash_declarations.declaration_date, cash_declarations.terminal_id");
}

TEST_F(Migrations, DeclarationsAndTokenIndexOfAnOlderFileBecomeThisTerminals) {
  // The older form had one declaration per date for the whole file, by a UNIQUE inside the table.
  // SQLite cannot drop such a clause, so the table has to be made again and its rows carried over.
  // `terminal_config` says that this file belongs to T4, and that is the terminal the old
  // declarations are expected to get.
  auto reopened = test::reopen_after(
      "DROP INDEX idx_orders_token_number_daily;"
      "CREATE UNIQUE INDEX idx_orders_token_number_daily ON orders(business_date, token_number) "
      "WHERE token_number IS NOT NULL;"
      "DROP TABLE cash_declarations;"
      "CREATE TABLE cash_declarations (id TEXT PRIMARY KEY, declaration_date TEXT NOT NULL UNIQUE, "
      "denominations TEXT NOT NULL, declared_total REAL NOT NULL, expected_cash REAL NOT NULL, "
      "variance REAL NOT NULL, notes TEXT, created_by TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);"
      "CREATE INDEX idx_cash_declarations_date ON cash_declarations(declaration_date);"
      "INSERT INTO cash_declarations VALUES ('d1', '2026-01-30', '{\"500\":2}', 980, 1000, -20, 'short', 'u1', "
      "'2026-01-30T22:00:00+05:30'), ('d2', '2026-01-31', '{}', 5, 5, 0, NULL, NULL, '2026-01-31T22:00:00+05:30');"
      "INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T4', 'client');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  // IFNULL is needed around the columns that may be empty: joining text with NULL gives NULL, and
  // `group_concat` skips NULL, so the whole row d2 would vanish from the result instead of showing
  // '-'.
  EXPECT_EQ(text(c, "SELECT group_concat(id || '|' || declaration_date || '|' || terminal_id || '|' || denominations "
                    "|| '|' || declared_total || '|' || variance || '|' || IFNULL(notes, '-') || '|' || "
                    "IFNULL(created_by, '-') || '|' || created_at, ';') FROM (SELECT * FROM cash_declarations ORDER BY id)"),
            R"(d1|2026-01-30|T4|{"500":2}|980.0|-20.0|short|u1|2026-01-30T22:00:00+05:30;)"
            "d2|2026-01-31|T4|{}|5.0|0.0|-|-|2026-01-31T22:00:00+05:30");
  // The old index had the same name, so its presence alone would prove nothing. That `terminal_id`
  // is among its columns shows it was made again.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_index_info('idx_orders_token_number_daily') "
                     "WHERE name = 'terminal_id'"),
            1);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_index_list('cash_declarations') WHERE name = "
                     "'idx_cash_declarations_date_terminal' AND \"unique\" = 1"),
            1);
  // T1 declares the date that d1 already holds for T4. The old table would have refused this by
  // its UNIQUE date.
  EXPECT_TRUE(c.execute("INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, "
                        "declared_total, expected_cash, variance) VALUES ('d3', '2026-01-30', 'T1', '{}', 1, 1, 0)")
                  .ok());
}

// A file of the release before the pickup list waited for the collection
// stamp: its takeaway and delivery orders done with the kitchen were taken
// off the list unstamped, and are taken as collected once, at the first
// opening; those the old list showed, and those still cooking, still wait.
TEST_F(Migrations, AnOlderFilesDoneTakeawaysAreTakenAsCollectedOnce) {
  // 'done' gets its `updated_at`, 20:40; 'no-ticket' has none and falls back to `created_at`,
  // 20:01. 'at-pass' still has a ready ticket, 'cooking' one in preparation, and 'paid-served' is
  // only paid, so these wait. 'dine-in' is never picked up. 'stamped' keeps the stamp it has.
  // 'stacked' would qualify as 'no-ticket' does, but it carries both kinds of discount, so any
  // change of the row would be refused, and it must be passed over without stopping the opening.
  const std::string orders =
      "INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at, "
      "picked_up_at, discount_amount, offer_discount_amount) VALUES "
      "('done', '1', 'takeaway', 'completed', 'd', '2026-01-30T20:00:00+05:30', '2026-01-30T20:40:00+05:30', NULL, 0, 0),"
      "('no-ticket', '2', 'delivery', 'completed', 'd', '2026-01-30T20:01:00+05:30', NULL, NULL, 0, 0),"
      "('at-pass', '3', 'takeaway', 'completed', 'd', '2026-01-30T20:02:00+05:30', 'u', NULL, 0, 0),"
      "('cooking', '4', 'takeaway', 'paid', 'd', '2026-01-30T20:03:00+05:30', 'u', NULL, 0, 0),"
      "('paid-served', '5', 'takeaway', 'paid', 'd', '2026-01-30T20:04:00+05:30', 'u', NULL, 0, 0),"
      "('dine-in', '6', 'dine_in', 'completed', 'd', '2026-01-30T20:05:00+05:30', 'u', NULL, 0, 0),"
      "('stacked', '7', 'takeaway', 'completed', 'd', '2026-01-30T20:06:00+05:30', 'u', NULL, 0, 0),"
      "('stamped', '8', 'takeaway', 'completed', 'd', '2026-01-30T20:07:00+05:30', 'u', 'kept', 0, 0);"
      "INSERT INTO kots (id, order_id, kot_number, station, status) VALUES "
      "('k1', 'done', 'K-1', 'kitchen', 'completed'), ('k2', 'at-pass', 'K-2', 'kitchen', 'ready'),"
      "('k3', 'cooking', 'K-3', 'kitchen', 'preparing'), ('k4', 'paid-served', 'K-4', 'kitchen', 'served');";
  // That release kept no set of the orders awaiting collection.
  std::string before = "DROP INDEX idx_orders_opened_at_table; DROP TABLE orders_awaiting_collection;";
  // The triggers have to go with the table they keep, and before the orders are inserted: a
  // trigger left behind would write to a table that is gone, and every insert of an order or
  // ticket would fail.
  for (const char* trigger : {"kot_insert", "kot_update", "kot_delete", "order_insert", "order_update", "order_delete"}) {
    before += std::string("DROP TRIGGER trg_awaiting_collection_") + trigger + ";";
  }
  // 'stacked' cannot be inserted with both discounts, as the insert trigger refuses that. It is
  // written with zeros and gets both amounts by an UPDATE once the trigger for updates has been
  // dropped.
  auto reopened = test::reopen_after(
      before + orders +
      // Kept from before the discount trigger, which would refuse any change of the row.
      "DROP TRIGGER trg_orders_no_discount_offer_stacking;"
      "UPDATE orders SET discount_amount = 5, offer_discount_amount = 5 WHERE id = 'stacked';");
  ASSERT_TRUE(reopened.db);
  {
    // The block ends the lock before `reopened.db` is reset below; a lock still held would refer
    // to a Database that no longer exists.
    auto conn = reopened.db->lock();
    auto& c = **conn;
    EXPECT_EQ(text(c, "SELECT group_concat(id || '=' || COALESCE(picked_up_at, '-'), ',') FROM "
                      "(SELECT id, picked_up_at FROM orders ORDER BY order_number)"),
              "done=2026-01-30T20:40:00+05:30,no-ticket=2026-01-30T20:01:00+05:30,at-pass=-,cooking=-,"
              "paid-served=-,dine-in=-,stacked=-,stamped=kept");
    EXPECT_TRUE(names(c, object_names("index")).count("idx_orders_opened_at_table"));
    // The uncollected orders that went to the kitchen are the pickup list's
    // to read, those still cooking with them.
    EXPECT_EQ(text(c, "SELECT group_concat(order_id, ',') FROM (SELECT order_id FROM orders_awaiting_collection "
                      "ORDER BY order_created_instant)"),
              "at-pass,cooking,paid-served");

    // Once: an order done and uncollected in this release waits at the next opening too.
    ASSERT_TRUE(c.execute("UPDATE orders SET status = 'completed' WHERE id = 'cooking'").ok());
    // With order and ticket both completed, 'cooking' now looks just as 'done' did before the
    // first opening. If the back-fill ran at every opening it would be stamped next time and drop
    // off the pickup list uncollected.
    ASSERT_TRUE(c.execute("UPDATE kots SET status = 'completed' WHERE id = 'k3'").ok());
  }
  // The Database is closed but `reopened.file` stays, as it holds the path, and the same file is
  // opened a second time.
  reopened.db.reset();
  auto again = init_database(reopened.file->path());
  ASSERT_TRUE(again.ok()) << again.error().text();
  auto later = (*again)->lock();
  EXPECT_EQ(text(**later, "SELECT COALESCE(picked_up_at, '-') FROM orders WHERE id = 'cooking'"), "-");
}

// ---- what every opening does again ----

// A file from before the database kept its customers' ledger sums: they
// are summed once at the first opening, and from then on follow every
// write of a ledger row, whoever writes it.
TEST_F(Migrations, AnOlderFilesLedgersAreSummedOnceAndTheSumsFollowEveryWrite) {
  std::string before = "DROP TABLE customer_ledger_sums; DROP INDEX idx_credit_tx_customer_instant; "
                       "DROP INDEX idx_loyalty_tx_customer_instant;";
  // Builds the six names from two ledgers and three kinds of write, e.g.
  // `trg_credit_transactions_sum_insert`. They are dropped before the rows below go in, so those
  // rows reach the file unsummed, as an older release left them.
  for (const char* ledger : {"credit", "loyalty"}) {
    for (const char* write : {"insert", "update", "delete"}) {
      before += std::string("DROP TRIGGER trg_") + ledger + "_transactions_sum_" + write + ";";
    }
  }
  auto reopened = test::reopen_after(
      before +
      "INSERT INTO customers (id, phone, name) VALUES ('c1', '1', 'Asha'), ('c2', '2', 'Ravi');"
      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after) VALUES "
      "('t1', 'c1', 'charge', 262.5, 262.5), ('t2', 'c1', 'payment', -100.1, 162.4), ('t3', 'c2', 'charge', 0.1, 0.1);"
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
      "('l1', 'c1', 'earn', 52, 52), ('l2', 'c1', 'redeem', -2, 50);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  const auto sums = [&] {
    return text(c, "SELECT group_concat(customer_id || ' ' || credit_paise || ' ' || points, ', ') FROM "
                   "(SELECT * FROM customer_ledger_sums ORDER BY customer_id)");
  };
  // c1 has 262.5 - 100.1 = 162.40, kept as 16240 paise, and 52 - 2 = 50 points. c2 has 0.1, so 10
  // paise, and 0 points although it has no loyalty row at all. Sums in whole paise do not gather
  // the rounding errors that adding amounts such as 0.1 would.
  EXPECT_EQ(sums(), "c1 16240 50, c2 10 0");
  // One write of each kind. c1 loses the payment t2, so 16240 + 10010 = 26250. c2 gains t4's 500
  // paise and t3 goes from 10 to 20, which makes 520. Moving l2 to the other customer takes its -2
  // off c1, 50 to 52, and adds it to c2 after l3's 7, which gives 5: an update must settle both
  // the customer the row left and the one it joined.
  ASSERT_TRUE(c.execute_batch(
                   "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after) VALUES "
                   "('t4', 'c2', 'charge', 5, 5.1);"
                   "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
                   "('l3', 'c2', 'earn', 7, 7);"
                   "DELETE FROM credit_transactions WHERE id = 't2';"
                   "UPDATE credit_transactions SET amount = 0.2 WHERE id = 't3';"
                   "UPDATE loyalty_transactions SET customer_id = 'c2' WHERE id = 'l2';")
                  .ok());
  EXPECT_EQ(sums(), "c1 26250 52, c2 520 5");
}

// A file from before the database kept its overpaid orders: they are found
// once at the first opening, every order of the file read for it; from then
// on the set follows the writes of payments and orders.
TEST_F(Migrations, AnOlderFilesOverpaidOrdersAreFoundOnce) {
  std::string before = "DROP TABLE orders_overpaid;";
  // Dropped together with the table and before the rows are inserted, as the triggers would
  // otherwise write to a table that is no longer there.
  for (const char* trigger : {"payment_insert", "payment_update", "payment_delete", "order_insert", "order_update",
                              "order_delete"}) {
    before += std::string("DROP TRIGGER trg_overpaid_") + trigger + ";";
  }
  // Each order differs from 'twice' in one respect. 'twice' took 1000 for a total of 500. 'exact'
  // took 300 + 200, which is not over. 'cancelled' took 1000 too, but the order does not stand.
  // 'voided' has two payments of 500, of which one is cancelled, so only 500 counts.
  auto reopened = test::reopen_after(
      before +
      "INSERT INTO orders (id, order_number, order_type, status, grand_total, created_at) VALUES "
      "('twice', '1', 'takeaway', 'completed', 500, 'd'), ('exact', '2', 'takeaway', 'completed', 500, 'd'),"
      "('cancelled', '3', 'takeaway', 'cancelled', 500, 'd'), ('voided', '4', 'dine_in', 'paid', 500, 'd');"
      "INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES "
      "('p1', 'twice', 500, 'cash', 'completed'), ('p2', 'twice', 500, 'upi', 'completed'),"
      "('p3', 'exact', 300, 'cash', 'completed'), ('p4', 'exact', 200, 'card', 'completed'),"
      "('p5', 'cancelled', 500, 'cash', 'completed'), ('p6', 'cancelled', 500, 'upi', 'completed'),"
      "('p7', 'voided', 500, 'cash', 'completed'), ('p8', 'voided', 500, 'upi', 'cancelled');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  // `group_concat` over no rows gives NULL; COALESCE turns an empty set into a value that can be
  // compared.
  const auto kept = [&] {
    return text(c, "SELECT COALESCE(group_concat(order_id, ','), '') FROM "
                   "(SELECT order_id FROM orders_overpaid ORDER BY order_id)");
  };
  EXPECT_EQ(kept(), "twice");
  // The set must move both ways: with p8 completed 'voided' has 1000 against 500 and comes in, and
  // with p2 cancelled 'twice' is back at 500 and goes out.
  ASSERT_TRUE(c.execute_batch("UPDATE payments SET status = 'completed' WHERE id = 'p8';"
                              "UPDATE payments SET status = 'cancelled' WHERE id = 'p2';")
                  .ok());
  EXPECT_EQ(kept(), "voided");
}

// These back-fills are not marked as done once: they look at the rows at each opening. The file is
// an up-to-date one whose values were put wrong by hand, and one opening must set them right.
TEST_F(Migrations, EveryOpeningRepeatsItsBackFills) {
  auto reopened = test::reopen_after(
      "INSERT INTO categories (id, name) VALUES ('l', 'LiQuOr');"
      "INSERT INTO categories (id, name, parent_id) VALUES ('l1', 'Rum', 'l');"
      "INSERT INTO categories (id, name, parent_id) VALUES ('l2', 'Dark Rum', 'l1');"
      "UPDATE categories SET is_alcohol = 0 WHERE id LIKE 'l%';"
      "INSERT INTO stock_items (id, name, sku, unit, is_liquor) VALUES ('s1', 'Rum', 'Liq-77', 'ml', 0);"
      "UPDATE menu_items SET is_bar_item = 0 WHERE id = 'item-60';"
      "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reason, reference_type) "
      "VALUES ('m1', 's1', 'in', 700, 'opening_stock', 'initial');"
      "UPDATE settings SET setup_completed = 1, restaurant_uid = NULL;");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  // The category's name is matched whatever its case, 'LiQuOr' included. The flag reaches its
  // direct children, so 'l1' has it, but not the children of those: 'l2' stays 0.
  EXPECT_EQ(text(c, "SELECT group_concat(id || '=' || is_alcohol, ',') FROM "
                    "(SELECT * FROM categories WHERE id LIKE 'l%' ORDER BY id)"),
            "l=1,l1=1,l2=0");
  EXPECT_EQ(count(c, "SELECT is_liquor FROM stock_items WHERE id = 's1'"), 1);
  EXPECT_EQ(count(c, "SELECT is_bar_item FROM menu_items WHERE id = 'item-60'"), 1);
  // The opening-stock movement was written without `created_by`; the opening names 'owner' for it.
  EXPECT_EQ(text(c, "SELECT created_by FROM stock_movements WHERE id = 'm1'"), "owner");
  // The script set `setup_completed` and cleared the uid. Its value differs from run to run, so
  // only the form is checked: lower-case hex in groups of 8, 4, 4, 4 and 12.
  auto uid = text(c, "SELECT restaurant_uid FROM settings WHERE id = 1");
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << uid;
}

// ---- files of older layouts ----

// A file from before most of the migrations (testing/oldest_layout.hpp),
// with objects of the file's own beside the till's: a table, a trigger that
// fills it and an index.
std::string legacy_layout(const std::string& order_number_declaration) {
  // The parameter is the whole declaration of the column `order_number`, because the upgrade
  // decides by its wording whether `orders` is rebuilt. The log trigger is made after the layout's
  // own orders are in, so `order_log` starts empty and later rows in it come from inserts made by
  // the test.
  return testing::oldest_layout(order_number_declaration) +
         "CREATE INDEX idx_orders_table ON orders(table_number);\n"
         "CREATE TABLE order_log (order_id TEXT);\n"
         "CREATE TRIGGER trg_orders_log AFTER INSERT ON orders BEGIN INSERT INTO order_log VALUES (NEW.id); END;\n";
}

// The wording that leads to a rebuild of `orders`. `FailedOrdersRebuildLeavesTheTableAsItWas` also
// looks for it in the stored definition to tell the old table from the rebuilt one, so it has to
// be a piece of that text, letter for letter.
const char* kInlineUnique = "order_number TEXT NOT NULL UNIQUE";

// Uses the plain `Connection::open` and not `init_database`, so no migration touches the file
// while it is written. `extra` runs after the layout and may alter it. The connection closes on
// return, before the caller opens the file. EXPECT is used because googletest's ASSERT macros work
// only in functions that return void. `dir` has to outlive every use of the path.
std::filesystem::path write_legacy_file(const TempDir& dir, const std::string& layout,
                                        const std::string& extra = "") {
  auto path = dir / "pos.db";
  auto c = Connection::open(path);
  EXPECT_TRUE(c.ok());
  auto r = c->execute_batch(layout + extra);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return path;
}

TEST_F(Migrations, OlderLayoutIsBroughtForwardWithEveryRow) {
  TempDir dir;
  auto path = write_legacy_file(dir, legacy_layout(kInlineUnique));
  auto db = init_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  // A new installation serves as the yardstick, so the comparisons below follow the schema by
  // themselves and need no list to be kept up to date here.
  auto fresh = testing::open_fresh_database();
  auto fresh_conn = fresh->db->lock();
  auto& f = **fresh_conn;
  auto conn = (*db)->lock();
  auto& c = **conn;

  // The layout is the current one: the same tables, columns, named indexes
  // and triggers as a new installation, plus what the file had of its own.
  EXPECT_EQ(names(c, object_names("table")), [&] {
    auto t = names(f, object_names("table"));
    t.insert("order_log");
    return t;
  }());
  // Goes over the tables of the new file, which leaves out `order_log`, the one table that only
  // the old file has.
  for (const auto& table : names(f, object_names("table"))) EXPECT_EQ(columns(c, table), columns(f, table)) << table;
  auto indexes = names(f, object_names("index"));
  indexes.insert("idx_orders_table");
  EXPECT_EQ(names(c, object_names("index")), indexes);
  auto triggers = names(f, object_names("trigger"));
  triggers.insert("trg_orders_log");
  EXPECT_EQ(names(c, object_names("trigger")), triggers);

  // Every row is still there, with its values.
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || order_number || ':' || grand_total || ':' || business_date, ',') "
                    "FROM (SELECT * FROM orders ORDER BY id)"),
            "o-1:B001:189.0:2024-03-01,o-2:B002:157.5:2024-03-01,o-3:B003:346.5:2024-03-02");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM order_items"), 4);
  // The old `kot_items` has neither `status` nor `cancelled_qty`
  // (`KotRebuildKeepsCancelledQuantities` adds them by hand), so both values seen here were filled
  // in by the upgrade.
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || order_item_id || ':' || quantity || ':' || status || ':' || "
                    "cancelled_qty, ',') FROM (SELECT * FROM kot_items ORDER BY id)"),
            "ki-1:oi-1:1:completed:0,ki-2:oi-2:1:pending:0,ki-3:oi-3:1:pending:0");
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || menu_item_id || ':' || IFNULL(addon_id, '-') || ':' || quantity, "
                    "',') FROM (SELECT * FROM recipes ORDER BY id)"),
            "r-1:m-dal:-:0.1,r-2:m-rum:-:0.04");
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || terminal_id || ':' || declared_cash, ',') "
                    "FROM (SELECT * FROM z_reports ORDER BY id)"),
            "z-1:T7:346.5,z-2:T2:346.5");
  // `z_reports` is one of the rebuilt tables. The join drops a breakdown row whose report is gone,
  // so both rows appearing shows that the reports kept the ids their breakdowns point to.
  EXPECT_EQ(text(c, "SELECT group_concat(b.id || '>' || z.report_date, ',') FROM z_report_tax_breakdown b "
                    "JOIN z_reports z ON z.id = b.z_report_id"),
            "zt-1>2024-03-01,zt-2>2024-03-02");
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || business_date, ',') FROM (SELECT * FROM kots ORDER BY id)"),
            "k-1:2024-03-01,k-2:2024-03-01,k-3:2024-03-02");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  // Back-fills of the steps that found their columns missing.
  EXPECT_EQ(text(c, "SELECT is_liquor || '|' || current_sealed_bottles FROM stock_items WHERE id = 's-rum'"), "1|6.0");
  EXPECT_EQ(text(c, "SELECT group_concat(id || '=' || is_alcohol, ',') FROM (SELECT * FROM categories ORDER BY id)"),
            "c-dark=0,c-food=0,c-liq=1,c-rum=1,unmapped=0");
  EXPECT_EQ(text(c, "SELECT group_concat(id || '=' || is_bar_item, ',') FROM (SELECT * FROM menu_items ORDER BY id)"),
            "m-dal=0,m-rum=1,unmapped=0");
  // u-old has no role_id after the upgrade, and that must not stop it. IFNULL keeps the user in
  // the list, as a NULL would drop the whole entry.
  EXPECT_EQ(text(c, "SELECT group_concat(id || '=' || IFNULL(role_id, '-'), ',') FROM (SELECT * FROM users ORDER BY id)"),
            "u-asha=role_owner,u-old=-,u-ravi=role_cashier");
  EXPECT_EQ(count(c, "SELECT setup_completed FROM settings WHERE id = 1"), 1);
  // No demonstration data in a file in use; the platforms' placeholder is not that.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM menu_items WHERE id <> 'unmapped'"), 2);
  // Exact counts again: roles and their permissions are given to an older file in full, unlike the
  // demonstration menu, and a change to the set of permissions has to change this number.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM roles"), 6);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM role_permissions_v2"), 219);

  // The rebuilt tables behave as the current ones.
  EXPECT_EQ(text(c, "SELECT sql FROM sqlite_master WHERE name = 'idx_orders_table'"),
            "CREATE INDEX idx_orders_table ON orders(table_number)");
  // Order numbers start again each day. B001 exists on 2024-03-01 as o-1, so o-4 may use it on 5
  // March while o-5 on 1 March is refused. The message names both columns, which shows that the
  // inline UNIQUE on the number alone is gone.
  const char* insert = "INSERT INTO orders (id, order_number, business_date) VALUES (?1, 'B001', ?2)";
  EXPECT_TRUE(c.execute(insert, "o-4", "2024-03-05").ok());
  auto dup = c.execute(insert, "o-5", "2024-03-01");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: orders.business_date, orders.order_number");
  // o-4 was inserted after the upgrade, so its one row in the log shows that the file's own
  // trigger was put back when `orders` was rebuilt and that it fires just once.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM order_log WHERE order_id = 'o-4'"), 1);
  // KOT lines now go with their order line.
  ASSERT_TRUE(c.execute_batch("DELETE FROM order_items WHERE id = 'oi-3'").ok());
  // ki-3 is the ticket line of oi-3, deleted just above.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM kot_items WHERE id = 'ki-3'"), 0);
}

// Each fact of the set-up back-fill is its own query, so a layout on which
// one of them cannot be asked still gets the answer of the other.
TEST_F(Migrations, SetupFlagBackFillAsksEachFactOnItsOwn) {
  // Holds the name column but no users table, so the question about an owner cannot even be
  // prepared on it.
  constexpr const char* kWithName =
      "CREATE TABLE settings (id INTEGER PRIMARY KEY, restaurant_name TEXT, setup_completed INTEGER DEFAULT 0);"
      "INSERT INTO settings (id, restaurant_name) VALUES (1, 'Spice Garden');";
  // The other way round: without `restaurant_name` it is the question about the name that cannot
  // be prepared.
  constexpr const char* kWithoutName =
      "CREATE TABLE settings (id INTEGER PRIMARY KEY, setup_completed INTEGER DEFAULT 0);"
      "INSERT INTO settings (id) VALUES (1);";
  // `flag` is the value of `setup_completed` expected after the back-fill; every layout starts
  // with 0 from the column's default.
  struct Case {
    const char* name;
    std::string schema;
    std::int64_t flag;
  };
  // A fact counts when it differs from the seed: owner 'u-1' is not 'user_default_owner', 'Spice
  // Garden' is not 'My Restaurant', and either is enough for 1. A question that cannot be asked
  // counts as no and not as a failure. Put into one query, the missing column of the first case
  // would have hidden the owner who is there. With both facts seeded, or neither to be asked, the
  // flag stays 0.
  const Case cases[] = {
      {"owner of its own, no restaurant name column",
       std::string(kWithoutName) + "CREATE TABLE users (id TEXT, role TEXT); INSERT INTO users VALUES ('u-1', 'owner');",
       1},
      {"name of its own, no users table", kWithName, 1},
      {"name of its own, users without a role", std::string(kWithName) + "CREATE TABLE users (id TEXT);", 1},
      {"only the seeded owner and name",
       "CREATE TABLE settings (id INTEGER PRIMARY KEY, restaurant_name TEXT, setup_completed INTEGER DEFAULT 0);"
       "INSERT INTO settings (id, restaurant_name) VALUES (1, 'My Restaurant');"
       "CREATE TABLE users (id TEXT, role TEXT); INSERT INTO users VALUES ('user_default_owner', 'owner');",
       0},
      {"neither fact can be asked", kWithoutName, 0},
  };
  for (const auto& k : cases) {
    // A database in memory for each case, with `backfill_setup_completed` called directly. A full
    // opening would add the missing tables and columns first, and the cases would no longer
    // differ.
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    Connection& c = *opened;
    ASSERT_TRUE(c.execute_batch(k.schema).ok()) << k.name;
    ASSERT_TRUE(backfill_setup_completed(c).ok()) << k.name;
    EXPECT_EQ(count(c, "SELECT setup_completed FROM settings WHERE id = 1"), k.flag) << k.name;
  }
}

// Kept item figures of an older file gain the food cost reports' sums: the
// fresh days' from their lines, in the same opening; a stale day's stay
// empty until the day is kept again.
TEST_F(Migrations, KeptItemFiguresGainTheFoodCostSumsOfTheirFreshDays) {
  // For dine-in on 5 April, l1 and l2 count and l3 does not, as its order is cancelled: 2 lines,
  // unit revenue 2 x 100 + 1 x 100 = 300, which is not the 350 of their totals, and stored cost 2
  // x 30 = 60, since l2 has no cost and adds none. The takeaway line gives 1, 80 and 20. 6 April
  // is not among the fresh days, so its sums stay empty although l5 could supply them.
  auto reopened = test::reopen_after(
      "ALTER TABLE report_day_items DROP COLUMN stored_cost;"
      "ALTER TABLE report_day_items DROP COLUMN unit_revenue;"
      "ALTER TABLE report_day_items DROP COLUMN line_count;"
      "INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at) VALUES "
      "('o1', 'A-1', 'dine_in', 'paid', '2025-04-05', 'x', 'x'), ('o2', 'A-2', 'dine_in', 'cancelled', "
      "'2025-04-05', 'x', 'x'), ('o3', 'A-3', 'takeaway', 'completed', '2025-04-05', 'x', 'x'), "
      "('o4', 'A-4', 'dine_in', 'paid', '2025-04-06', 'x', 'x');"
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "food_cost) VALUES ('l1', 'o1', 'item-1', 'a', 2, 100, 5, 250, 30), ('l2', 'o1', 'item-1', 'a', 1, 100, 5, "
      "100, NULL), ('l3', 'o2', 'item-1', 'a', 9, 100, 5, 900, 30), ('l4', 'o3', 'item-1', 'a', 1, 80, 5, 80, 20), "
      "('l5', 'o4', 'item-1', 'a', 1, 50, 5, 50, 10);"
      "INSERT INTO report_day_items (business_date, order_type, item_id, quantity, revenue, price_sum, "
      "priced_lines, liquor) VALUES ('2025-04-05', 'dine_in', 'item-1', 3, 350, 200, 2, 0), ('2025-04-05', "
      "'takeaway', 'item-1', 1, 80, 80, 1, 0), ('2025-04-06', 'dine_in', 'item-1', 1, 50, 50, 1, 0);"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_EQ(text(**conn, "SELECT group_concat(business_date || ' ' || order_type || ' ' || IFNULL(line_count, '-') "
                         "|| ' ' || IFNULL(unit_revenue, '-') || ' ' || IFNULL(stored_cost, '-'), ', ') FROM "
                         "(SELECT * FROM report_day_items ORDER BY business_date, order_type)"),
            "2025-04-05 dine_in 2 300.0 60.0, 2025-04-05 takeaway 1 80.0 20.0, 2025-04-06 dine_in - - -");
  // The day is still fresh: its missing sums were filled in place, so its other figures need not
  // be made again.
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 1);
}

// A Z stored before lists against its net the notes its figures took off:
// their amount and tax from its net and tax after refunds, their count from
// its notes whose orders stand. Kept payments per day are made again, now as
// each method took them.
TEST_F(Migrations, AnOlderZListsTheNotesItsNetTookOffAndKeptPaymentsAreMadeAgain) {
  // For z1 the net fell by 940.4 - 900.4 = 40 and the tax by 73.6 - 71.6 = 2, so 42.00 was taken
  // off, of which 2.00 is tax. That is note n2 alone: n1 belongs to a cancelled order, whose sale
  // was never in the net, so the count is 1 and not 2. `refund_tax_total` changes from 11 to 2 to
  // match. z2 had no notes and gets zeros.
  auto reopened = test::reopen_after(
      "ALTER TABLE z_reports DROP COLUMN refunds_off_sales_count;"
      "ALTER TABLE z_reports DROP COLUMN refunds_off_sales_amount;"
      "ALTER TABLE z_reports DROP COLUMN payment_refund_breakdown;"
      "ALTER TABLE report_day_payments RENAME COLUMN taken TO amount;"
      "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, updated_at) "
      "VALUES ('a', 'A-1', 'takeaway', 'cancelled', '2025-04-05', 'T1', 'x', 'x'), "
      "('b', 'A-2', 'takeaway', 'completed', '2025-04-05', 'T1', 'x', 'x');"
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
      "total_amount, tax_amount, terminal_id, business_date) VALUES ('n1', 'CN-000001', 'a', 'A-1', 'r', 189, 9, "
      "'T1', '2025-04-05'), ('n2', 'CN-000002', 'b', 'A-2', 'r', 42, 2, 'T1', '2025-04-05');"
      // Printed as 940.40 net, 73.60 tax, notes of 231 with 11 tax, 900.40 and 71.60 after them.
      "INSERT INTO z_reports (id, report_date, terminal_id, status, net_sales, tax_total, vat_total, refund_count, "
      "refund_amount, refund_tax_total, net_after_refunds, tax_after_refunds) VALUES ('z1', '2025-04-05', 'T1', "
      "'closed', 940.4, 73.6, 0, 2, 231, 11, 900.4, 71.6), ('z2', '2025-04-06', 'T1', 'closed', 100, 5, 0, 0, 0, "
      "0, 100, 5);"
      "INSERT INTO report_day_payments (business_date, order_type, method, payments, amount) VALUES "
      "('2025-04-05', 'takeaway', 'cash', 1, 252);"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // `printf` with two decimals, as a difference such as 940.4 - 900.4 is not exactly 40 in binary
  // fractions.
  EXPECT_EQ(text(**conn, "SELECT group_concat(id || ' ' || refunds_off_sales_count || ' ' || "
                         "printf('%.2f %.2f', refunds_off_sales_amount, refund_tax_total), ', ') FROM "
                         "(SELECT * FROM z_reports ORDER BY id)"),
            "z1 1 42.00 2.00, z2 0 0.00 0.00");
  // The kept row is discarded and not converted. The day leaves the fresh days along with it;
  // otherwise it would pass for kept while having no payments.
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_day_payments"), 0);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// Kept sales figures of an older file summed subtotals after the lines' own
// discounts, and dropped an order refunded after its day: every day's are
// made again, under a column that says which subtotal it holds.
TEST_F(Migrations, KeptSalesFiguresOfAnOlderFileAreMadeAgain) {
  // The rename gives the table its older column name, by which the opening can tell old figures
  // from new. Only 5 April has a kept row, yet 6 April is listed as fresh too and must be struck
  // off as well.
  auto reopened = test::reopen_after(
      "ALTER TABLE report_day_orders RENAME COLUMN listed_subtotal TO subtotal;"
      "INSERT INTO report_day_orders (business_date, order_type, subtotal) VALUES ('2025-04-05', 'takeaway', 660);"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1), ('2025-04-06', 3);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // A statement that names an unknown column does not prepare, so this asks whether the column
  // exists without reading a row. The old name has to be gone, so that no query can still read a
  // sum of the older meaning.
  EXPECT_TRUE((*conn)->can_prepare("SELECT listed_subtotal FROM report_day_orders"));
  EXPECT_FALSE((*conn)->can_prepare("SELECT subtotal FROM report_day_orders"));
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_day_orders"), 0);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// Kept tax figures of an older file, kept before they were per variant or
// per invoice date, are made again: a return files each invoice under its
// own date.
TEST_F(Migrations, KeptTaxFiguresOfAnOlderFileAreMadeAgainByInvoiceDate) {
  // Both tables are put back in a form without `variant` and `invoice_date`, and
  // `report_fresh_days` loses `tax_variants`. The second day has rows but is not listed as fresh;
  // its rows have to go as well.
  auto reopened = test::reopen_after(
      "ALTER TABLE report_fresh_days DROP COLUMN tax_variants;"
      "DROP TABLE report_day_tax_rates; DROP TABLE report_day_hsn;"
      "CREATE TABLE report_day_tax_rates (business_date TEXT NOT NULL, kind TEXT NOT NULL, tax_rate, taxable, cgst, "
      "sgst, total_tax, order_count);"
      "CREATE TABLE report_day_hsn (business_date TEXT NOT NULL, kind TEXT NOT NULL, item_id, line_hsn, tax_rate, "
      "quantity, taxable, cgst, sgst, total_tax);"
      "INSERT INTO report_day_tax_rates (business_date, kind, tax_rate, taxable) VALUES ('2025-04-05', 'rate', 5, "
      "100), ('2025-04-06', 'rate', 5, 50);"
      "INSERT INTO report_day_hsn (business_date, kind, item_id, tax_rate, taxable) VALUES ('2025-04-05', 'gstr1', "
      "'item-1', 5, 100), ('2025-04-06', 'gstr1', 'item-1', 5, 50);"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 3);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // Also asks this of tables the script did not touch, since every kept tax table has to agree on
  // filing by invoice date.
  for (const char* table : {"report_day_tax_rates", "report_day_hsn", "report_day_b2b", "report_day_invoices",
                            "report_day_taxes"}) {
    EXPECT_EQ(count(**conn, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_TRUE((*conn)->can_prepare(std::string("SELECT invoice_date FROM ") + table)) << table;
  }
  EXPECT_TRUE((*conn)->can_prepare("SELECT variant FROM report_day_tax_rates"));
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// HSN rows kept before they named their supply are of both supplies
// together: they are made again, which the return's HSN table by supply reads.
TEST_F(Migrations, KeptHsnFiguresOfAnOlderFileAreMadeAgainBySupply) {
  // Rows of both supplies summed together cannot be split afterwards, so they are thrown away and
  // the day is struck off the fresh days. Filling `walk_in` with a default would put all of them
  // under one supply.
  auto reopened = test::reopen_after(
      "ALTER TABLE report_day_hsn DROP COLUMN walk_in;"
      "INSERT INTO report_day_hsn (business_date, kind, item_id, tax_rate, taxable, variant, invoice_date) VALUES "
      "('2025-06-05', 'gstr1', 'item-1', 5, 100, 3, '2025-06-05');"
      "INSERT INTO report_day_tax_rates (business_date, kind, tax_rate, taxable, variant, invoice_date) VALUES "
      "('2025-06-05', 'rate', 5, 100, 3, '2025-06-05');"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-06-05', 3);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_TRUE((*conn)->can_prepare("SELECT walk_in FROM report_day_hsn"));
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_day_hsn"), 0);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// An older file's orders keep the serial and the date their bills printed
// and their returns filed, made from their business dates; its notes cite
// them, also a note whose order is gone.
TEST_F(Migrations, TheOrdersOfAnOlderFileKeepTheSerialsTheirBillsPrinted) {
  // The serial is the order number with the business date put in after the series: T1-018 of
  // 2027-03-31 becomes T1-270331-018. o2 was created on the evening of 31 March but belongs to 1
  // April, so it gets 270401. 'WALK' has no such parts and stays as it is. Note n2 cites an order
  // that does not exist, which is why foreign keys are switched off for the script; its serial
  // comes from the number and date on the note itself.
  auto reopened = test::reopen_after(
      "PRAGMA foreign_keys = OFF;"
      "DROP INDEX idx_orders_invoice_serial; DROP INDEX idx_orders_invoiced_apart;"
      "ALTER TABLE orders DROP COLUMN invoice_serial; ALTER TABLE orders DROP COLUMN invoice_date;"
      "ALTER TABLE credit_notes DROP COLUMN original_invoice_serial;"
      "INSERT INTO orders (id, order_number, business_date, created_at) VALUES "
      "('o1', 'T1-018', '2027-03-31', '2027-03-31T20:00:00+05:30'), "
      "('o2', 'T1-001', '2027-04-01', '2027-03-31T21:30:00+05:30'), ('o3', 'WALK', '2027-04-01', '2027-04-01');"
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
      "total_amount, status, created_at, original_invoice_date) VALUES "
      "('n1', 'CN-000001', 'o1', 'T1-018', 'r', 10, 10.5, 'issued', '2027-04-01 10:00:00', '2027-03-31'), "
      "('n2', 'CN-000002', 'gone', 'T2-007', 'r', 10, 10.5, 'issued', '2027-04-01 10:00:00', '2027-03-30');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_EQ(text(**conn, "SELECT group_concat(id || ' ' || invoice_serial || ' ' || invoice_date, ', ') FROM "
                         "(SELECT * FROM orders ORDER BY id)"),
            "o1 T1-270331-018 2027-03-31, o2 T1-270401-001 2027-04-01, o3 WALK 2027-04-01");
  // n1 cites the very serial its order got above. The two are worked out from different rows and
  // have to agree.
  EXPECT_EQ(text(**conn, "SELECT group_concat(id || ' ' || original_invoice_serial, ', ') FROM "
                         "(SELECT * FROM credit_notes ORDER BY id)"),
            "n1 T1-270331-018, n2 T2-270330-007");
}

// An older file's stale-day triggers, made without asking whether any day
// is kept, are made again with the question, and still strike off the days
// their rows belong to, and only those.
TEST_F(Migrations, TheStaleDayTriggersOfAnOlderFileAskFirstWhetherAnyDayIsKept) {
  // Only one of the triggers is replaced by its older form, under the same name. The opening
  // therefore has to compare definitions: a CREATE TRIGGER IF NOT EXISTS would find the name taken
  // and leave the old one in place.
  auto reopened = test::reopen_after(
      "DROP TRIGGER report_day_stale_order_items_insert;"
      "CREATE TRIGGER report_day_stale_order_items_insert AFTER INSERT ON order_items BEGIN DELETE FROM "
      "report_fresh_days WHERE business_date IN (SELECT business_date FROM orders WHERE id = NEW.order_id); END;");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  // Counts the triggers whose stored text lacks the question, over the whole family and not only
  // the replaced one. LIKE works on the text as written, so the spacing around WHEN and BEGIN is
  // part of the test.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'report_day_stale_%' "
                     "AND sql NOT LIKE '% WHEN EXISTS (SELECT 1 FROM report_fresh_days) BEGIN %'"),
            0);
  // The orders go in before the fresh days, because inserting an order is itself a reason to
  // strike off its day. Then the line of o-2 strikes off 6 April alone: 5 April has an order but
  // no new line, and 7 April has neither.
  ASSERT_TRUE(c.execute_batch(
                   "INSERT INTO orders (id, order_number, business_date) VALUES ('o-1', 'A1', '2025-04-05'), "
                   "('o-2', 'A2', '2025-04-06');"
                   "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1), "
                   "('2025-04-06', 1), ('2025-04-07', 1);"
                   "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                   "total_price) VALUES ('l-1', 'o-2', 'item-1', 'Paneer Tikka', 1, 280, 5, 280);")
                  .ok());
  EXPECT_EQ(text(c, "SELECT group_concat(business_date, ',') FROM report_fresh_days"), "2025-04-05,2025-04-07");
}

// An older file's pour triggers placed each pour on the UTC date of its
// stamp, which east of UTC is the day before for every pour after midnight:
// they are made again, and the day totals worked out afresh by local date.
TEST_F(Migrations, AnOlderFilesPourTotalsMoveToTheLocalDateOfEachPour) {
  // Set before the file is opened, as the totals are worked out by local date during the opening,
  // and kept until the test ends, since the later insert and delete are placed by it too.
  const tavolyn::testing::ZoneFor zone("Asia/Kolkata");
  // In UTC both pours fall on 10 March: p-1, at 02:00 on the 11th, is 20:30 the evening before,
  // and p-2 is 14:30. The old trigger therefore adds 60 + 30 = 90 under the 10th. By local date
  // the opening has to make 30 for the 10th and 60 for the 11th.
  auto reopened = test::reopen_after(
      "DROP TRIGGER trg_bottle_pours_day_total_insert;"
      "CREATE TRIGGER trg_bottle_pours_day_total_insert AFTER INSERT ON bottle_pours WHEN NEW.pour_type = 'sale' "
      "AND date(NEW.created_at) IS NOT NULL BEGIN INSERT INTO bar_pour_day_totals (stock_item_id, day, quantity_ml) "
      "SELECT ob.stock_item_id, date(NEW.created_at), NEW.quantity_ml FROM open_bottles ob WHERE ob.id = "
      "NEW.open_bottle_id ON CONFLICT (stock_item_id, day) DO UPDATE SET quantity_ml = quantity_ml + "
      "excluded.quantity_ml; END;"
      "INSERT INTO stock_items (id, name, unit, is_liquor, bottle_size_ml) VALUES ('lq', 'Rum', 'bottle', 1, 750);"
      "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml) "
      "VALUES ('ob', 'lq', 'loc_bar', 750, '2025-03-01 10:00:00', 750, 600);"
      "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
      "('p-1', 'ob', 60, 'sale', 690, '2025-03-11T02:00:00+05:30'), "
      "('p-2', 'ob', 30, 'sale', 660, '2025-03-10T20:00:00+05:30');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  const std::string days =
      "SELECT group_concat(day || '=' || CAST(quantity_ml AS INTEGER), ',') FROM (SELECT * FROM bar_pour_day_totals "
      "WHERE stock_item_id = 'lq' ORDER BY day)";
  EXPECT_EQ(text(c, days), "2025-03-10=30,2025-03-11=60");
  // The triggers made again place a new pour, and take a removed one off, by the same date.
  ASSERT_TRUE(c.execute_batch("INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, "
                              "balance_after_ml, created_at) VALUES ('p-3', 'ob', 45, 'sale', 615, "
                              "'2025-03-11T01:00:00+05:30');"
                              "DELETE FROM bottle_pours WHERE id = 'p-2';")
                  .ok());
  // p-3 at 01:00 local time is still the 10th in UTC but counts for the 11th, 60 + 45 = 105.
  // Deleting p-2 takes its 30 off the 10th; the row of that day stays with 0 and is not removed.
  EXPECT_EQ(text(c, days), "2025-03-10=0,2025-03-11=105");
}

// An older file's payments name no till: they gain the column, empty on the
// payments already taken (those count for their orders' terminal), and the
// drawer's two indexes are made again in the shape its sums read: the day's
// orders of every terminal first, then each one's payments with their till.
TEST_F(Migrations, AnOlderFilesPaymentsGainTheirTillAndTheDrawerIndexesTheirShape) {
  // The order of the script matters: the present `idx_payments_drawer_cash` holds `terminal_id`,
  // and SQLite refuses to drop a column that an index uses. The index is therefore put into its
  // older shape first and the column dropped last.
  auto reopened = test::reopen_after(
      "INSERT INTO orders (id, order_number, business_date, terminal_id) VALUES ('o-1', 'A1', '2025-04-05', 'T2');"
      "INSERT INTO payments (id, order_id, amount, payment_method) VALUES ('p-1', 'o-1', 100, 'cash');"
      "DROP INDEX idx_orders_drawer_by_date;"
      "CREATE INDEX idx_orders_drawer_by_date ON orders(terminal_id, business_date, status, id);"
      "DROP INDEX idx_payments_drawer_cash;"
      "CREATE INDEX idx_payments_drawer_cash ON payments(order_id, payment_method, status, amount, "
      "received_amount, change_amount, id);"
      "ALTER TABLE payments DROP COLUMN terminal_id;");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  auto& c = **conn;
  // Reads 'none' and not 'T2': the payment is not given the terminal of its order, so it stays
  // known that no till was recorded for it.
  EXPECT_EQ(text(c, "SELECT COALESCE(terminal_id, 'none') FROM payments WHERE id = 'p-1'"), "none");
  // Lists an index's columns by their position. The order is part of the check, as an index can be
  // searched only from its leading columns onward. The name hides `test::columns` within this
  // test.
  const auto columns = [&](const char* index) {
    return text(c, std::string("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info('") + index +
                       "') ORDER BY seqno)");
  };
  EXPECT_EQ(columns("idx_orders_drawer_by_date"), "business_date,terminal_id,status,order_type,grand_total,id");
  EXPECT_EQ(columns("idx_payments_drawer_cash"),
            "order_id,payment_method,status,amount,received_amount,change_amount,terminal_id,id");
}

// An older file's index of the orders' sums by date, made without the
// payment mode, is made again with it (the stale days' order figures are
// grouped by it), and the planner reads those figures from it alone.
TEST_F(Migrations, TheSalesIndexOfAnOlderFileGainsThePaymentMode) {
  auto reopened = test::reopen_after(
      "DROP INDEX idx_orders_sales_by_date;"
      "CREATE INDEX idx_orders_sales_by_date ON orders(business_date, status, order_type, subtotal, service_charge, "
      "packaging_charge, tax_amount, vat_amount, round_off, discount_amount, offer_discount_amount, food_subtotal, "
      "liquor_subtotal, grand_total, id);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // Looks at the first four columns only, where `payment_mode` has to follow `order_type`, since
  // the figures are grouped by the two in that order. The rest of the index is left to the next
  // test.
  EXPECT_EQ(text(**conn, "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                         "pragma_index_info('idx_orders_sales_by_date') ORDER BY seqno LIMIT 4)"),
            "business_date,status,order_type,payment_mode");
  // EXPLAIN QUERY PLAN runs nothing and returns one row per step of the plan. Column 3 holds the
  // description, and COVERING INDEX in it means that the table itself is not read.
  auto plan = (*conn)->prepare(
      "EXPLAIN QUERY PLAN SELECT order_type, payment_mode, SUM(grand_total) FROM orders "
      "WHERE business_date = '2025-04-05' GROUP BY order_type, payment_mode");
  ASSERT_TRUE(plan.ok()) << plan.error().text();
  ASSERT_TRUE(*plan->step());
  // The wording is SQLite's own and is compared in full. Should it change with the library, this
  // text has to follow; what matters is the index's name and the word COVERING.
  EXPECT_EQ(*plan->row().get<std::string>(3),
            "SEARCH orders USING COVERING INDEX idx_orders_sales_by_date (business_date=?)");
}

// The same indexes of a file made before the tax and item figures read the
// orders' source, GSTIN, number and tax halves and the lines' stored food
// cost and id from them are made again with those, and read alone.
TEST_F(Migrations, TheSalesIndexesOfAnOlderFileGainWhatTheTaxAndItemFiguresRead) {
  // Both indexes exist under their present names but lack columns. A query that asks for even one
  // column outside its index makes SQLite fetch the row from the table, and the plan then no
  // longer says COVERING.
  auto reopened = test::reopen_after(
      "DROP INDEX idx_orders_sales_by_date;"
      "CREATE INDEX idx_orders_sales_by_date ON orders(business_date, status, order_type, payment_mode, subtotal, "
      "service_charge, packaging_charge, tax_amount, vat_amount, round_off, discount_amount, offer_discount_amount, "
      "food_subtotal, liquor_subtotal, grand_total, id);"
      "DROP INDEX idx_order_items_sold;"
      "CREATE INDEX idx_order_items_sold ON order_items(order_id, item_id, quantity, total_price, is_liquor, "
      "unit_price, tax_rate, hsn_code);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // Each query asks only for columns the older index lacked, so it can be covered only once that
  // index has been made again. The second text is the plan expected for it.
  const std::pair<const char*, const char*> reads[] = {
      {"SELECT source, customer_gstin, order_number, cgst_amount, sgst_amount FROM orders WHERE business_date = "
       "'2025-04-05' AND status = 'paid'",
       "SEARCH orders USING COVERING INDEX idx_orders_sales_by_date (business_date=? AND status=?)"},
      {"SELECT food_cost, id FROM order_items WHERE order_id = 'o-1'",
       "SEARCH order_items USING COVERING INDEX idx_order_items_sold (order_id=?)"},
  };
  for (const auto& [sql, wanted] : reads) {
    auto plan = (*conn)->prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    ASSERT_TRUE(*plan->step());
    EXPECT_EQ(*plan->row().get<std::string>(3), wanted) << sql;
  }
}

// A file whose days were kept before the invoices to registered buyers were
// kept per day gains their table, and every day is made again, since its
// fresh days have none of them.
TEST_F(Migrations, AFileKeptBeforeTheBuyersInvoicesWereKeptHasEveryDayMadeAgain) {
  // The new table starts out empty, and for a day listed as fresh that would read as a day without
  // such invoices. That is why days of every variant are struck off.
  auto reopened = test::reopen_after(
      "DROP TABLE report_day_b2b;"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1), ('2025-04-06', 3);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_day_b2b"), 0);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// A file whose cancellation log did not name the refunds' notes: each
// refund row is matched to its note, the n-th row of a line and quantity to
// the n-th note of them, a charge's row to the note that refunded it; the
// whole refund's note of a cancelled order matches no partial row.
TEST_F(Migrations, TheRefundRowsOfAnOlderFileNameTheirNotes) {
  // Cancellations and notes are stamped by different clocks here, 05:30 against 11:00, so rows and
  // notes are paired by rank and not by equal times: r1 with n1, r2 with n2. Both are inserted in
  // reverse order, so the order of insertion cannot give the right answer by chance. A note that
  // was voided later still matches, as n2 does. s2 names no line and goes to n2, the one note with
  // a service charge refund.
  auto reopened = test::reopen_after(
      "DROP INDEX idx_order_cancellations_unlinked;"
      "ALTER TABLE order_cancellations DROP COLUMN credit_note_id;"
      "INSERT INTO categories (id, name) VALUES ('c1', 'Food');"
      "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m1', 'c1', 'Naan', 70, 5);"
      "INSERT INTO orders (id, order_number, order_type, status, created_at, updated_at) VALUES "
      "('o1', 'T1-001', 'takeaway', 'paid', '2025-04-05 10:00:00', '2025-04-05 10:00:00'), "
      "('o2', 'T1-002', 'takeaway', 'cancelled', '2025-04-05 10:00:00', '2025-04-05 10:00:00');"
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, "
      "status, created_at) VALUES ('l1', 'o1', 'm1', 'Naan', 3, 70, 210, 5, 'served', '2025-04-05 10:00:00'), "
      "('l2', 'o2', 'm1', 'Naan', 2, 70, 140, 5, 'served', '2025-04-05 10:00:00');"
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, status, "
      "service_charge_refund, created_at) VALUES "
      "('n2', 'CN-000002', 'o1', 'T1-001', 'Cold', 'voided', 10, '2025-04-05 11:05:00'), "
      "('n1', 'CN-000001', 'o1', 'T1-001', 'Cold', 'issued', 0, '2025-04-05 11:00:00'), "
      "('n3', 'CN-000003', 'o2', 'T1-002', 'Cold', 'issued', 0, '2025-04-05 11:10:00'), "
      "('n4', 'CN-000004', 'o2', 'T1-002', 'Gone', 'issued', 0, '2025-04-05 11:20:00');"
      "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price) VALUES "
      "('i1', 'n1', 'l1', 'Naan', 1, 70), ('i2', 'n2', 'l1', 'Naan', 1, 70), ('i3', 'n3', 'l2', 'Naan', 1, 70), "
      "('i4', 'n4', 'l2', 'Naan', 1, 70);"
      "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
      "cancel_type, reason, auth_level, amount_impact, created_at) VALUES "
      "('r2', 'o1', 'l1', 'Naan', 1, 1, 'partial_refund', 'Cold', 'manager_pin', 73.5, '2025-04-05 05:35:00'), "
      "('r1', 'o1', 'l1', 'Naan', 1, 1, 'partial_refund', 'Cold', 'manager_pin', 73.5, '2025-04-05 05:30:00'), "
      "('s2', 'o1', NULL, 'Service Charge', 1, 1, 'partial_refund', 'Cold', 'manager_pin', 10, '2025-04-05 05:35:00'), "
      "('r3', 'o2', 'l2', 'Naan', 1, 1, 'partial_refund', 'Cold', 'manager_pin', 73.5, '2025-04-05 05:40:00'), "
      "('r4', 'o2', NULL, NULL, NULL, 0, 'refund', 'Gone', 'manager_pin', 73.5, '2025-04-05 05:50:00');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // r3 takes n3, the first of the two notes on line l2. r4 is the refund of the whole order and
  // stays without a note, shown as '-'.
  EXPECT_EQ(text(**conn, "SELECT group_concat(id || ' ' || IFNULL(credit_note_id, '-'), ', ') FROM "
                         "(SELECT * FROM order_cancellations ORDER BY id)"),
            "r1 n1, r2 n2, r3 n3, r4 -, s2 n2");
}

// A file kept before finds the lines cancelled whole by the line at its next
// opening, as a new one does.
TEST_F(Migrations, AnOlderFileGainsTheIndexOfLinesCancelledWhole) {
  auto reopened = test::reopen_after("DROP INDEX idx_order_cancellations_whole_line;");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // Compared as the full stored text, because the WHERE clause is part of the index: with another
  // condition SQLite could not use it for the same queries.
  EXPECT_EQ(text(**conn, "SELECT sql FROM sqlite_master WHERE name = 'idx_order_cancellations_whole_line'"),
            "CREATE INDEX idx_order_cancellations_whole_line ON order_cancellations(order_item_id) "
            "WHERE cancel_type = 'full_item' AND order_item_id IS NOT NULL");
}

// A note voided before a void gave back what it refunded: its refund stops
// counting and its line is sold again, where the sale stands; a cancelled
// sale keeps its lines as its whole refund left them.
TEST_F(Migrations, ANoteVoidedByAnEarlierReleaseGivesBackWhatItRefunded) {
  // Both notes are voided, but their sales differ. o1 is still paid, so its line goes back from 1
  // refunded to 0 and its service charge is no longer marked as refunded. o2 is cancelled, so l2
  // keeps its 1: giving it back would show as sold a line whose sale does not stand.
  auto reopened = test::reopen_after(
      "INSERT INTO categories (id, name) VALUES ('c1', 'Food');"
      "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m1', 'c1', 'Naan', 70, 5);"
      "INSERT INTO orders (id, order_number, order_type, status, sc_refunded, created_at, updated_at) VALUES "
      "('o1', 'T1-001', 'takeaway', 'paid', 1, '2025-04-05 10:00:00', '2025-04-05 10:00:00'), "
      "('o2', 'T1-002', 'takeaway', 'cancelled', 0, '2025-04-05 10:00:00', '2025-04-05 10:00:00');"
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, "
      "refunded_qty, status, created_at) VALUES ('l1', 'o1', 'm1', 'Naan', 2, 70, 140, 5, 1, 'served', "
      "'2025-04-05 10:00:00'), ('l2', 'o2', 'm1', 'Naan', 1, 70, 70, 5, 1, 'served', '2025-04-05 10:00:00');"
      "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
      "('p1', 'o1', 147, 'cash', 'completed', '2025-04-05 10:01:00'), "
      "('p2', 'o2', 73.5, 'cash', 'cancelled', '2025-04-05 10:01:00');"
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
      "total_amount, status, service_charge_refund, created_at) VALUES "
      "('n1', 'CN-000001', 'o1', 'T1-001', 'Burnt', 70, 73.5, 'voided', 10, '2025-04-05 11:00:00'), "
      "('n2', 'CN-000002', 'o2', 'T1-002', 'Cold', 70, 73.5, 'voided', 0, '2025-04-05 11:00:00');"
      "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price) VALUES "
      "('i1', 'n1', 'l1', 'Naan', 1, 70), ('i2', 'n2', 'l2', 'Naan', 1, 70);"
      "INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, "
      "refund_method, status) VALUES ('r1', 'p1', 'o1', 'n1', 73.5, 'Burnt', 'cash', 'completed'), "
      "('r2', 'p2', 'o2', 'n2', 73.5, 'Cold', 'cash', 'completed');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  // Both refunds stop counting, that of the cancelled sale too; only the line and the service
  // charge depend on whether the sale stands.
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM payment_refunds WHERE status = 'voided'"), 2);
  EXPECT_EQ(count(**conn, "SELECT refunded_qty FROM order_items WHERE id = 'l1'"), 0);
  EXPECT_EQ(count(**conn, "SELECT sc_refunded FROM orders WHERE id = 'o1'"), 0);
  EXPECT_EQ(count(**conn, "SELECT refunded_qty FROM order_items WHERE id = 'l2'"), 1);
}

// A day's invoices were kept by their order numbers, which start again every
// day; the file gains the series and serials they are kept by now, and every
// day is made again.
TEST_F(Migrations, AFileKeptBeforeInvoicesWereKeptBySeriesHasEveryDayMadeAgain) {
  auto reopened = test::reopen_after(
      "DROP TABLE report_day_invoices;"
      "CREATE TABLE report_day_invoices (business_date TEXT PRIMARY KEY, invoices, first_number, last_number, "
      "documents, cancelled);"
      "INSERT INTO report_day_invoices VALUES ('2025-04-05', 3, 'T1-001', 'T1-003', 3, 0);"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_day_invoices"), 0);
  // The old table had the same name, so the `series` column is what shows that it was replaced.
  // Its row could not be carried over, as it says nothing about the series.
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM pragma_table_info('report_day_invoices') WHERE name = 'series'"), 1);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
}

// The discount figures kept before each discount kept its own reason group
// a sale's discounts under its bill's reason: every day is made again.
TEST_F(Migrations, AFileKeptBeforeDiscountsKeptTheirOwnReasonsHasEveryDayMadeAgain) {
  // Dropping the table takes its own index with it, which is why `idx_report_day_line_discounts`
  // is expected back below although the script never names it.
  auto reopened = test::reopen_after(
      "ALTER TABLE report_day_discounts DROP COLUMN reason_count;"
      "DROP TABLE report_day_line_discounts;"
      "DROP INDEX idx_discount_logs_item;"
      "INSERT INTO report_fresh_days (business_date, variant) VALUES ('2025-04-05', 1);");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM report_fresh_days"), 0);
  // Three names, three objects: the index on the discount logs, the table and the table's index.
  // `sqlite_schema` is another name for `sqlite_master`.
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('idx_discount_logs_item', "
                          "'report_day_line_discounts', 'idx_report_day_line_discounts')"),
            3);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM pragma_table_info('report_day_discounts') WHERE name = "
                          "'reason_count'"),
            1);
}

// The upgrade has to come to rest after one opening. The first one does all the work and is
// dumped; the second runs the same steps over the result, and a step that does not see its work as
// done would alter a row or a definition and show in the dump.
TEST_F(Migrations, SecondOpeningOfAnUpgradedFileChangesNothing) {
  TempDir dir;
  auto path = write_legacy_file(dir, legacy_layout(kInlineUnique));
  std::string before;
  {
    // Lock and Database live only in this block, so the file is closed when the second opening
    // starts.
    auto db = init_database(path);
    ASSERT_TRUE(db.ok()) << db.error().text();
    auto conn = (*db)->lock();
    before = test::dump(**conn);
  }
  auto db = init_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  EXPECT_EQ(test::dump(**conn), before);
}

// The menu's revision moves with every write to a table the menu's answer
// is made of, in the writer's own transaction (a rolled-back change leaves it
// where it was), and with no write to any other table; an upgraded file has
// it from its first opening.
TEST_F(Migrations, TheMenuRevisionMovesWithMenuWritesOnly) {
  // `dir` is declared first and so destroyed last, after the database whose file lies in it.
  TempDir dir;
  auto db = init_database(write_legacy_file(dir, legacy_layout(kInlineUnique)));
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  auto& c = **conn;
  const std::string revision = "SELECT revision FROM content_revisions WHERE family = 'menu'";
  // Written before the cases because the first menu item needs a category to belong to; this write
  // itself is not measured.
  ASSERT_TRUE(c.execute("INSERT INTO categories (id, name) VALUES ('c-rev', 'Soups')").ok());
  struct Case {
    const char* write;
    bool moves;
  };
  // The order matters, as each case builds on the rows of those before it: 'm-rev' and 'o-rev' are
  // inserted, changed and later deleted. The cases that must not move the revision stand between
  // ones that must, so a revision that moved late would be noticed.
  const Case cases[] = {
      {"INSERT INTO menu_items (id, category_id, name, price) VALUES ('m-rev', 'c-rev', 'Rasam', 60)", true},
      {"UPDATE menu_items SET price = 65 WHERE id = 'm-rev'", true},
      {"UPDATE categories SET name = 'Soups and Broths' WHERE id = 'c-rev'", true},
      {"INSERT INTO orders (id, order_number) VALUES ('o-rev', 'A-1')", false},
      {"UPDATE orders SET subtotal = 65 WHERE id = 'o-rev'", false},
      {"UPDATE settings SET restaurant_name = 'Rev' WHERE id = 1", false},
      {"DELETE FROM orders WHERE id = 'o-rev'", false},
      {"DELETE FROM menu_items WHERE id = 'm-rev'", true},
      {"INSERT INTO categories (id, name) VALUES ('c-rev-2', 'Breads')", true},
      {"DELETE FROM categories WHERE id = 'c-rev-2'", true},
  };
  // The revision is read afresh in each round, and only a rise is asked for. By how much it moves
  // is left open, as one statement may fire more than one trigger or touch several rows.
  for (const auto& w : cases) {
    std::int64_t before = count(c, revision);
    ASSERT_TRUE(c.execute(w.write).ok()) << w.write;
    EXPECT_EQ(count(c, revision) > before, w.moves) << w.write;
  }
  // The update touches every menu item and so does move the revision inside the transaction. Since
  // the triggers write as part of it, the ROLLBACK takes that back too, and a cached menu stays
  // valid.
  std::int64_t before = count(c, revision);
  ASSERT_TRUE(c.execute_batch("BEGIN; UPDATE menu_items SET price = price + 1; ROLLBACK;").ok());
  EXPECT_EQ(count(c, revision), before);
}

// The old declaration is recognised by its text: upper and lower case are treated alike, but the
// order of the words and the spaces between them have to match. The third case says the same to
// SQLite in another order, and the fourth has two spaces; both leave the table as it was, and the
// file still opens.
TEST_F(Migrations, OnlyTheExactOldDeclarationRebuildsOrders) {
  struct Case {
    const char* declaration;
    bool rebuilt;
  };
  const Case cases[] = {
      {"ORDER_NUMBER TEXT NOT NULL UNIQUE", true},
      {"order_number text not null unique", true},
      {"order_number TEXT UNIQUE NOT NULL", false},
      {"order_number TEXT  NOT NULL UNIQUE", false},
  };
  for (const auto& k : cases) {
    // A new directory for each case, as the file's name is always the same.
    TempDir dir;
    auto path = write_legacy_file(dir, legacy_layout(k.declaration));
    auto db = init_database(path);
    ASSERT_TRUE(db.ok()) << k.declaration << ": " << db.error().text();
    auto conn = (*db)->lock();
    auto& c = **conn;
    // Origin 'u' counts the indexes made by UNIQUE clauses in the table. The inline one on the
    // order number is still there when nothing was rebuilt, which gives 1; the rebuilt table has
    // none, as its uniqueness comes from a created index.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_index_list('orders') WHERE origin = 'u'"), k.rebuilt ? 0 : 1)
        << k.declaration;
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM orders"), 3) << k.declaration;
    // The table check goes with the rebuild, as the other constraints do.
    EXPECT_EQ(text(c, "SELECT sql FROM sqlite_master WHERE name = 'orders'").find("CHECK") == std::string::npos,
              k.rebuilt)
        << k.declaration;
  }
}

// A file that already counts cancelled KOT quantities keeps them through the
// rebuild of kot_items.
TEST_F(Migrations, KotRebuildKeepsCancelledQuantities) {
  // The columns are added by hand before the opening, so the steps that would add them find them
  // present and must not reset them. ki-2 gets values unlike the defaults, since a copy that
  // forgot these columns would leave 0 and NULL.
  TempDir dir;
  auto path = write_legacy_file(dir, legacy_layout(kInlineUnique),
                                "ALTER TABLE kot_items ADD COLUMN status TEXT DEFAULT 'pending';"
                                "ALTER TABLE kot_items ADD COLUMN allergens TEXT;"
                                "ALTER TABLE kot_items ADD COLUMN cancelled_qty INTEGER NOT NULL DEFAULT 0;"
                                "UPDATE kot_items SET cancelled_qty = 1, allergens = 'nuts' WHERE id = 'ki-2';");
  auto db = init_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  EXPECT_EQ(text(**conn, "SELECT cancelled_qty || '|' || allergens FROM kot_items WHERE id = 'ki-2'"), "1|nuts");
  // The cascade is in the new definition only, so this shows that the table was in fact rebuilt
  // and the values above came through the copy.
  EXPECT_NE(text(**conn, "SELECT sql FROM sqlite_master WHERE name = 'kot_items'").find("ON DELETE CASCADE"),
            std::string::npos);
}

// Session tables of a file that kept tokens in the clear are made anew with
// the digest column: their sessions end (a token cannot be told from a
// digest), everything else stays, and the tables match a new installation's.
TEST_F(Migrations, SessionTablesOfTheOlderLayoutKeepDigestsAndEndTheirSessions) {
  TempDir dir;
  std::string old_tables;
  // Kitchen-display sessions of the oldest layout have no user yet; captains' always had one.
  for (std::string table : {"kds_sessions", "captain_sessions"}) {
    // One text for both tables, with `user_id` put in for the captains only. The index keeps the
    // name that the present schema uses but lies on the old `token` column.
    old_tables += "CREATE TABLE " + table +
                  " (id TEXT PRIMARY KEY, token TEXT NOT NULL UNIQUE, device_id TEXT NOT NULL, device_name TEXT, " +
                  (table == "captain_sessions" ? "user_id TEXT REFERENCES users(id), " : "") +
                  "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, expires_at TEXT NOT NULL, "
                  "last_activity_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, is_active INTEGER DEFAULT 1);"
                  "CREATE INDEX idx_" + table + "_token ON " + table + "(token);"
                  "INSERT INTO " + table + " (id, token, device_id, expires_at) VALUES ('s1', 'live-token', 'd1', "
                  "'2099-01-01T00:00:00Z');";
  }
  auto path = write_legacy_file(
      dir, legacy_layout(kInlineUnique),
      old_tables +
          "CREATE TABLE user_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), terminal_id "
          "TEXT, token TEXT NOT NULL UNIQUE, expires_at TEXT NOT NULL, created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
          "last_activity_at TEXT DEFAULT CURRENT_TIMESTAMP, is_active INTEGER DEFAULT 1);"
          "CREATE INDEX idx_user_sessions_token ON user_sessions(token);"
          "INSERT INTO user_sessions (id, user_id, token, expires_at) VALUES ('u1', 'u-asha', 'owner-live-token', "
          "'2099-01-01 00:00:00');");
  std::string first_dump;
  {
    auto db = init_database(path);
    ASSERT_TRUE(db.ok()) << db.error().text();
    auto fresh = testing::open_fresh_database();
    auto fresh_conn = fresh->db->lock();
    auto conn = (*db)->lock();
    for (const char* table : {"user_sessions", "kds_sessions", "captain_sessions"}) {
      // Equal to the new installation's columns, so `kds_sessions` has also gained the user column
      // it lacked.
      EXPECT_EQ(columns(**conn, table), columns(**fresh_conn, table)) << table;
      EXPECT_TRUE(columns(**conn, table).count("token_digest")) << table;
      EXPECT_FALSE(columns(**conn, table).count("token")) << table;
      EXPECT_EQ(count(**conn, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
      // The index has kept its name while its column changed, so only its definition can tell that
      // it was made again over the digest.
      EXPECT_NE(text(**conn, std::string("SELECT sql FROM sqlite_master WHERE name = 'idx_") + table + "_token'")
                    .find("token_digest"),
                std::string::npos)
          << table;
    }
    EXPECT_TRUE(names(**conn, object_names("index")).count("idx_kds_sessions_user"));
    EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM orders"), 3);  // the rest of the file is as it was
    first_dump = test::dump(**conn);
  }
  // The next opening finds nothing left to do.
  auto again = init_database(path);
  ASSERT_TRUE(again.ok()) << again.error().text();
  auto conn = (*again)->lock();
  EXPECT_EQ(test::dump(**conn), first_dump);
}

// The unique index on KOT lines cannot be built over two lines for one order
// line: the opening fails, and the file keeps its old table and rows.
TEST_F(Migrations, DuplicateKotLinesStopTheUpgradeAndChangeNothingOfThatTable) {
  TempDir dir;
  auto path = write_legacy_file(
      dir, legacy_layout(kInlineUnique),
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki-9', 'k-3', 'oi-3', 'Dal', 1);");
  std::string definition_after_failure;
  // Two attempts on purpose: the second starts from the file the first one left behind, with the
  // earlier steps already done, and has to fail with the same error and leave the same table. Each
  // takes a fresh connection, closed at the end of the round.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto c = open_connection(path);
    ASSERT_TRUE(c.ok());
    // Called directly on an open connection, and not through `init_database`, so that the state
    // the failure leaves on that very connection can be looked at.
    auto r = initialize_schema(*c, dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "UNIQUE constraint failed: kot_items.order_item_id");
    // After a failure the connection has to be as it was: foreign keys enforced and no transaction
    // left open. Otherwise later writes on it would skip the checks or be lost with a transaction
    // nobody commits.
    EXPECT_EQ(count(*c, "PRAGMA foreign_keys"), 1);
    EXPECT_FALSE(c->in_transaction());
    // The columns of the steps before the rebuild stay; the rebuild is undone.
    auto definition = text(*c, "SELECT sql FROM sqlite_master WHERE name = 'kot_items'");
    // The old definition has no cascade, so its absence shows that the original table is in place
    // and not the rebuilt one.
    EXPECT_EQ(definition.find("CASCADE"), std::string::npos);
    if (attempt == 0) definition_after_failure = definition;
    EXPECT_EQ(definition, definition_after_failure);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_kot_items_order_item_unique'"), 0);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'kot_items_new'"), 0);
    // The three lines of the layout and ki-9: neither of the two clashing lines was dropped to let
    // the index be built.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM kot_items"), 4);
  }
  {
    // Opened without the migrations, which would fail again, to remove the second line by hand.
    // The block closes this connection before the file is opened for good.
    auto c = Connection::open(path);
    ASSERT_TRUE(c->execute_batch("DELETE FROM kot_items WHERE id = 'ki-9'").ok());
  }
  // Nothing from the two failed attempts stands in the way: with the duplicate gone the same file
  // upgrades and keeps its three lines.
  auto db = init_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM kot_items"), 3);
}

// A trigger of another table that names orders makes the rename of the
// rebuilt table fail half-way: the old table must come back whole.
TEST_F(Migrations, FailedOrdersRebuildLeavesTheTableAsItWas) {
  TempDir dir;
  auto path = write_legacy_file(dir, legacy_layout(kInlineUnique),
                                "CREATE TRIGGER trg_items_touch AFTER INSERT ON order_items BEGIN "
                                "UPDATE orders SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.order_id; END;");
  // A bare connection and `initialize_schema`, as in the test above, so that the checks below can
  // look at the connection the failure happened on.
  auto c = open_connection(path);
  ASSERT_TRUE(c.ok());
  auto r = initialize_schema(*c, dir.path());
  ASSERT_FALSE(r.ok());
  // SQLite checks the other triggers of the schema when a table is renamed, and this one names
  // `orders`, which is missing at that moment. The error has to name the trigger, so that whoever
  // reads it knows which object stopped the upgrade.
  EXPECT_NE(r.error().text().find("trg_items_touch"), std::string::npos) << r.error().text();
  EXPECT_EQ(count(*c, "PRAGMA foreign_keys"), 1);
  EXPECT_FALSE(c->in_transaction());
  // Finding the inline UNIQUE shows that this is the old table, since the rebuilt one would not
  // have it.
  EXPECT_NE(text(*c, "SELECT sql FROM sqlite_master WHERE name = 'orders'").find(kInlineUnique), std::string::npos);
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'orders_new'"), 0);
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM orders"), 3);
  // Dropping a table drops its indexes and triggers as well, so the file's own two being present
  // shows that the drop was undone and not merely the rows copied back.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_orders_table', 'trg_orders_log')"), 2);
  // With foreign keys on, SQLite deletes a table's rows before it drops the table, which can reach
  // the rows that refer to them. All four order lines have to be there still.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM order_items"), 4);
}

}  // namespace
}  // namespace tavolyn::db
