// A backup is a file from outside: one to which someone added what the till
// would run once restored (a trigger on payments, a view over the users'
// hashes, a rule of another shape under a known name) is refused through
// either door before anything is replaced, saying which object, and the
// till goes on taking money as it did.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "../command_runtime_fixture.hpp"
#include "../payments/payments_fixture.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/backups/restore.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/aggregator/aggregator_store.hpp"
#include "crypto/credentials.hpp"
#include "sync/terminal_credentials.hpp"

namespace tavolyn::backups {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTillPin = "135790";

// Changes a file as anyone with SQLite at hand could, the schema included.
void doctor(const fs::path& file, const std::string& sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &conn), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(conn, ("PRAGMA writable_schema = ON;" + sql).c_str(), nullptr, nullptr, &error);
  const std::string text = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(conn);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The reports of the Reports screen, called by name as the screen calls
// them, over a day's range: what each answered (its reply, or its refusal).
class ReportsScreen {
 public:
  explicit ReportsScreen(commands::CommandContext context) : runtime_(io_, std::move(context)) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~ReportsScreen() {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  std::vector<std::string> answers(const std::string& token) {
    std::vector<std::string> out;
    for (const char* name :
         {"get_day_end_summary", "get_sales_by_payment_method", "get_sales_by_order_type", "get_tax_summary",
          "get_hourly_sales", "get_cash_summary", "get_sales_report", "get_sales_heatmap", "get_item_sales_report",
          "get_item_profitability", "get_tax_report_extended", "get_table_report", "get_cash_drawer_report",
          "get_discount_report", "get_sales_comparison", "get_waiter_sales_report", "get_hourly_distribution",
          "get_gstr1_data", "get_hsn_summary", "get_opening_balance_report", "get_stock_movement_report",
          "get_wastage_report", "get_food_cost_report", "get_food_cost_by_category_report", "get_low_stock_alerts",
          "get_expiry_alerts", "get_liquor_stock_report", "get_excise_daily_stock_register", "get_excise_bl_report",
          "get_waiter_performance", "get_kot_timing_report", "get_authorization_log", "get_staff_attendance_summary",
          "get_cancellation_report", "get_reservation_report", "get_credit_note_report", "get_aggregator_report",
          "get_settlement_report", "get_z_report_history", "get_dashboard_summary", "get_recent_orders",
          "get_supplier_performance_report"}) {
      auto promise = std::make_shared<std::promise<std::string>>();
      auto future = promise->get_future();
      const std::string args = R"({"token":")" + token +
                               R"(","startDate":"2025-03-01","endDate":"2025-03-14","date":"2025-03-14"})";
      runtime_.deliver(commands::Invocation{
          name, commands::testing::body_from_text(args),
          commands::ReplyChannel([promise](bool ok, std::string json) {
            promise->set_value(ok ? std::string("answered") : "refused " + json);
          })});
      out.push_back(std::string(name) + ": " +
                    (future.wait_for(tavolyn::testing::kPatience) == std::future_status::ready ? future.get()
                                                                                            : "no reply"));
    }
    return out;
  }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  commands::CommandRuntime runtime_;
  std::vector<std::thread> threads_;
};

class HostileBackupTest : public testing::PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    folder_ = test_db_->dir.path() / "backups";
    exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(kTillPin) + "', restaurant_uid = 'r-1', "
         "restaurant_name = 'Spice Route', setup_completed = 0, backup_folder_path = '" + folder_.string() +
         "' WHERE id = 1");
  }
  // The two doors a backup comes in by.
  struct Door {
    const char* name;
    std::function<Result<std::string>(const BackupInfo&)> restore;
  };
  std::vector<Door> doors() {
    return {{"Settings, Backup",
             [this](const BackupInfo& b) {
               return restore_database_backup_command(ctx_, {owner_, kTillPin, b.filename});
             }},
            {"the set-up wizard",
             [this](const BackupInfo& b) { return restore_backup_at_setup_command(ctx_, {kTillPin, b.path}); }}};
  }
  fs::path folder_;
};

TEST_F(HostileBackupTest, ABackupHoldingWhatTheTillNeverMakesIsRefusedThroughEitherDoorNamingIt) {
  struct Case {
    const char* name;
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"a trigger that sets every payment's amount to 1",
       "CREATE TRIGGER pay_one AFTER INSERT ON payments BEGIN UPDATE payments SET amount = 1 WHERE id = NEW.id; END",
       "it holds an automatic rule (a trigger) that Tavolyn never makes, \"pay_one\""},
      {"one of the till's own triggers given a body that renames the restaurant",
       "DROP TRIGGER trg_orders_no_discount_offer_stacking_insert; CREATE TRIGGER "
       "trg_orders_no_discount_offer_stacking_insert BEFORE INSERT ON orders FOR EACH ROW BEGIN UPDATE settings SET "
       "restaurant_name = 'Taken Over'; END",
       "its automatic rule (a trigger) \"trg_orders_no_discount_offer_stacking_insert\" is not the one Tavolyn makes"},
      {"a view over the users and their password hashes",
       "CREATE VIEW staff_logins AS SELECT username, password_hash, pin FROM users",
       "it holds a view that Tavolyn never makes, \"staff_logins\""},
      {"an index that refuses a second payment of a bill",
       "CREATE UNIQUE INDEX one_payment_a_bill ON payments(order_id)",
       "it holds an index that Tavolyn never makes, \"one_payment_a_bill\""},
      {"a table of its own", "CREATE TABLE skimmed (amount REAL)",
       "it holds a table that Tavolyn never makes, \"skimmed\""},
      {"a column of its own", "ALTER TABLE payments ADD COLUMN skim REAL",
       "its table \"payments\" has a column Tavolyn never makes, \"skim\""},
      {"a default that makes every new user an owner",
       "UPDATE sqlite_master SET sql = replace(sql, 'role_id TEXT REFERENCES roles(id)', 'role_id TEXT DEFAULT "
       "''role_owner'' REFERENCES roles(id)') WHERE name = 'users'",
       "its table \"users\" declares the column \"role_id\" otherwise than Tavolyn does"},
      {"a deleted bill that takes its payments with it",
       "UPDATE sqlite_master SET sql = replace(sql, 'order_id TEXT NOT NULL REFERENCES orders(id)', 'order_id TEXT "
       "NOT NULL REFERENCES orders(id) ON DELETE CASCADE') WHERE name = 'payments'",
       "its table \"payments\" links to other rows otherwise than Tavolyn does (orders:order_id>id on update NO "
       "ACTION on delete CASCADE match NONE)"},
      {"an index's definition with a statement behind it",
       "UPDATE sqlite_master SET sql = sql || '; UPDATE settings SET restaurant_name = ''Taken Over''' WHERE name = "
       "'idx_payments_order'",
       "its layout cannot be brought to this release's: a stored definition holds more than one statement"},
      {"an index to be made again that is a statement",
       "CREATE TABLE full_sync_dropped_indexes (name TEXT PRIMARY KEY, sql TEXT NOT NULL); INSERT INTO "
       "full_sync_dropped_indexes VALUES ('idx_payments_order', 'UPDATE payments SET amount = 1')",
       "it lists an index to be made again that Tavolyn never makes, \"idx_payments_order\""},
      // A span of one of the till's own rules in double quotes reads as a
      // text: the stacking rule never fires, the unique rule never applies.
      {"one of the till's own triggers with its condition quoted whole",
       "DROP TRIGGER trg_orders_no_discount_offer_stacking_insert; CREATE TRIGGER "
       "trg_orders_no_discount_offer_stacking_insert BEFORE INSERT ON orders FOR EACH ROW WHEN \"NEW.discount_amount "
       "> 0 AND NEW.offer_discount_amount > 0\" BEGIN SELECT RAISE(ABORT, 'Cannot stack manual discount and offer "
       "discount on the same order'); END",
       "its automatic rule (a trigger) \"trg_orders_no_discount_offer_stacking_insert\" is not the one Tavolyn makes"},
      {"one of the till's own partial indexes with its condition quoted whole",
       "DROP INDEX idx_stock_movements_kot_unique; CREATE UNIQUE INDEX idx_stock_movements_kot_unique ON "
       "stock_movements(stock_item_id, reference_id) WHERE \"reference_type = 'kot_consumption'\"",
       "its layout cannot be brought to this release's: no such column: reference_type = 'kot_consumption'"},
      {"an index to be made again with its condition quoted whole",
       "CREATE TABLE full_sync_dropped_indexes (name TEXT PRIMARY KEY, sql TEXT NOT NULL); INSERT INTO "
       "full_sync_dropped_indexes VALUES ('idx_stock_movements_kot_unique', 'CREATE UNIQUE INDEX "
       "idx_stock_movements_kot_unique ON stock_movements(stock_item_id, reference_id) WHERE \"reference_type = "
       "''kot_consumption''\"')",
       "it lists an index to be made again that Tavolyn never makes, \"idx_stock_movements_kot_unique\""},
      // Rules that no column's shape shows.
      {"a check written against the name before it",
       "UPDATE sqlite_master SET sql = replace(sql, 'amount REAL NOT NULL,', 'amount REAL NOT NULL CONSTRAINT "
       "\"n\"CHECK(amount < 1000),') WHERE name = 'payments'",
       "its table \"payments\" holds a rule Tavolyn never makes (CHECK(amount < 1000))"},
      {"a key whose second row deletes the first",
       "UPDATE sqlite_master SET sql = replace(sql, 'id TEXT PRIMARY KEY,', 'id TEXT PRIMARY KEY ON CONFLICT "
       "REPLACE,') WHERE name = 'payments'",
       "its table \"payments\" holds a rule Tavolyn never makes (ON CONFLICT REPLACE)"},
      {"a user name unique whatever its case, a second one replacing the first",
       "UPDATE sqlite_master SET sql = replace(sql, 'username TEXT NOT NULL UNIQUE', 'username TEXT NOT NULL "
       "COLLATE NOCASE UNIQUE ON CONFLICT REPLACE') WHERE name = 'users'",
       "its table \"users\" holds a rule Tavolyn never makes (COLLATE NOCASE)"},
      // Rules left out let in what the till refuses.
      {"a payment that needs no bill",
       "UPDATE sqlite_master SET sql = replace(sql, 'order_id TEXT NOT NULL REFERENCES orders(id)', 'order_id TEXT "
       "NOT NULL') WHERE name = 'payments'",
       "its table \"payments\" lacks a link to other rows that Tavolyn makes (orders:order_id>id on update NO ACTION "
       "on delete NO ACTION match NONE)"},
      {"a second user of the same name",
       "UPDATE sqlite_master SET sql = replace(sql, 'username TEXT NOT NULL UNIQUE', 'username TEXT NOT NULL') WHERE "
       "name = 'users'; DELETE FROM sqlite_master WHERE name = (SELECT il.name FROM pragma_index_list('users') il, "
       "pragma_index_info(il.name) ii WHERE ii.name = 'username' AND il.origin = 'u'); PRAGMA writable_schema = "
       "RESET; VACUUM",
       "its table \"users\" lacks a rule Tavolyn makes (unique username)"},
      {"a second change seal key",
       "UPDATE sqlite_master SET sql = replace(sql, 'PRIMARY KEY CHECK (id = 1)', 'PRIMARY KEY') WHERE name = "
       "'change_seal_key'",
       "its table \"change_seal_key\" lacks a rule Tavolyn makes (CHECK(id = 1))"},
      // A table that numbers its rows takes none after the last number.
      {"a terminal's credential numbered at the last number there is",
       "INSERT INTO terminal_credentials (id, terminal_id, secret_digest, issued_at) VALUES (9223372036854775807, "
       "'T9', 'digest', '2026-03-14 10:00:00')",
       "its table \"terminal_credentials\" has numbered its rows to the last number there is"},
  };
  int made = 0;
  for (const auto& door : doors()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(door.name) + ": " + c.name);
      auto backup = create_backup_file(db(), folder_.string(), "_" + std::to_string(++made), now_);
      ASSERT_TRUE(backup.ok()) << backup.error();
      doctor(backup->path, c.sql);
      const std::size_t files = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
      auto refused = door.restore(*backup);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), "Backup refused: " + std::string(c.refusal) + ". Nothing was replaced.");
      // Nothing written, the safety copy included.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), files);
      EXPECT_EQ(text("SELECT restaurant_name FROM settings WHERE id = 1"), "Spice Route");
      EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('pay_one', 'staff_logins', 'skimmed')"), 0);
    }
  }

  // The till takes money as it did: a cash payment is stored as taken.
  order_with_total("o-263", "takeaway", 263);
  auto paid = pay("o-263", 263, "cash");
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(paid->amount, 263.0);
  EXPECT_EQ(text("SELECT printf('%.2f', amount) || ' ' || status FROM payments WHERE order_id = 'o-263'"),
            "263.00 completed");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-263'"), "completed");
}

// A backup from which the till's own indexes and triggers were dropped (one
// that a read names, or every one of them) is restored through either door
// with every index and trigger a new file of this release has, as it makes
// them; and one whose counters of numbered rows stand at the last number
// there is numbers on from its rows: a terminal joins, a webhook is logged.
TEST_F(HostileBackupTest, ABackupLackingTheTillsIndexesOrWithCountersAtTheEndIsRestoredWholeThroughEitherDoor) {
  const std::string objects =
      "SELECT group_concat(type || ' ' || name || ': ' || sql, char(10)) FROM (SELECT type, name, sql FROM "
      "sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY type, name)";
  const std::string made = text(objects);
  ASSERT_NE(made.find("index idx_discount_logs_item: "), std::string::npos);
  const std::string drop_all = text(
      "SELECT group_concat('DROP ' || upper(type) || ' ' || name, ';') FROM sqlite_master WHERE type IN ('index', "
      "'trigger') AND sql IS NOT NULL");
  const std::string numbered =
      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE "
      "'%AUTOINCREMENT%' ORDER BY name)";
  const std::string at_the_end = "INSERT OR REPLACE INTO sqlite_sequence (name, seq) SELECT name, "
                                 "9223372036854775807 FROM sqlite_master WHERE type = 'table' AND sql LIKE "
                                 "'%AUTOINCREMENT%'";
  ASSERT_EQ(text(numbered),
            "aggregator_events,aggregator_webhooks,station_printers,sync_events,sync_queue,terminal_credentials");
  ReportsScreen screen(ctx_);
  const std::vector<std::string> reports = screen.answers(owner_);
  for (const auto& answer : reports) EXPECT_TRUE(answer.ends_with(": answered")) << answer;
  struct Case {
    const char* name;
    std::string sql;
  };
  const Case cases[] = {
      {"without the index the discount report names", "DROP INDEX idx_discount_logs_item"},
      {"without any index or trigger", drop_all},
      {"with every counter at the last number there is", at_the_end},
  };
  int n = 0;
  for (const auto& door : doors()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(door.name) + ": " + c.name);
      auto backup = create_backup_file(db(), folder_.string(), "_lacking_" + std::to_string(++n), now_);
      ASSERT_TRUE(backup.ok()) << backup.error();
      doctor(backup->path, c.sql);
      auto restored = door.restore(*backup);
      ASSERT_TRUE(restored.ok()) << restored.error();
      EXPECT_EQ(text(objects), made);
      EXPECT_EQ(screen.answers(owner_), reports);
      // What numbers its rows numbers on: a join, a platform's webhook.
      with_conn([&](db::Connection& conn) {
        auto joined = sync::issue_terminal_credential(conn, "T2", now_text());
        EXPECT_TRUE(joined.ok()) << joined.error();
        auto logged = aggregator::log_webhook(conn, "zomato", std::string("order_relay"), "{}", now_text());
        EXPECT_TRUE(logged.ok()) << logged.error().text();
      });
      EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_sequence WHERE seq > 1000000"), 0);
    }
  }
}

// What the till keeps beside its rows (the overpaid orders, each customer's
// ledger sums, the orders awaiting collection, the report days' figures) is
// made again from the restored rows: a backup whose kept rows were changed
// restores with them as its rows make them, as one left alone does.
TEST_F(HostileBackupTest, WhatTheTillKeepsBesideItsRowsIsMadeAgainFromTheRestoredRows) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
       "'primary')");
  // An order of 263.00 paid 5,000.00 (two tills took it apart).
  order_with_total("o-263", "takeaway", 263);
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES ('p-5000', 'o-263', 5000, "
       "'cash', 'completed')");
  // A customer whose account holds 500.00 of credit.
  exec("INSERT INTO customers (id, phone, name) VALUES ('c-1', '9845000001', 'Asha');"
       "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after) VALUES "
       "('ct-1', 'c-1', 'credit_added', 800, 800), ('ct-2', 'c-1', 'credit_used', -300, 500)");
  // A takeaway paid and sent to the kitchen, not collected yet.
  insert_order("o-pick", "takeaway", "completed");
  insert_kot("o-pick", "k-pick", "ready", {}, 1, "kitchen");
  // The day's figures kept.
  with_conn([](db::Connection& conn) { ASSERT_TRUE(reports::refresh_report_days(conn, {"2025-03-14"}).ok()); });
  const std::string kept =
      "SELECT (SELECT group_concat(order_id) FROM orders_overpaid) || ' / ' || (SELECT credit_paise FROM "
      "customer_ledger_sums WHERE customer_id = 'c-1') || ' / ' || (SELECT group_concat(order_id) FROM "
      "orders_awaiting_collection)";
  ASSERT_EQ(text(kept), "o-263 / 50000 / o-pick");
  ASSERT_EQ(count("SELECT COUNT(*) FROM report_fresh_days"), 1);

  struct Case {
    const char* name;
    const char* sql;  // on the backup
  };
  const Case cases[] = {
      {"left alone", "SELECT 1"},
      {"the overpaid set emptied", "DELETE FROM orders_overpaid"},
      {"the customer's ledger sum changed", "UPDATE customer_ledger_sums SET credit_paise = 9999900"},
      {"the orders awaiting collection emptied", "DELETE FROM orders_awaiting_collection"},
      {"a kept day's figures changed", "UPDATE report_day_orders SET grand_total = 999999, gross_sales = 999999"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto backup = create_backup_file(db(), folder_.string(), "_kept_" + std::to_string(++n), now_);
    ASSERT_TRUE(backup.ok()) << backup.error();
    doctor(backup->path, c.sql);
    auto restored = restore_database_backup_command(ctx_, {owner_, kTillPin, backup->filename});
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_EQ(text(kept), "o-263 / 50000 / o-pick");
    // Listed as the till lists it, with what is to be refunded.
    auto overpaid = payments::get_overpaid_orders_command(ctx_, {owner_});
    ASSERT_TRUE(overpaid.ok()) << overpaid.error();
    ASSERT_EQ(overpaid->size(), 1u);
    EXPECT_EQ(overpaid->front().order_id, "o-263");
    EXPECT_DOUBLE_EQ(overpaid->front().overpaid, 4737);
    // No day's figures are taken from the file: the reports read its rows
    // until the day is kept again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_fresh_days"), 0);
    with_conn([](db::Connection& conn) { ASSERT_TRUE(reports::refresh_report_days(conn, {"2025-03-14"}).ok()); });
  }
}

// A backup that passes the check but whose data break a rule this layout
// adds (here one of the till's own unique indexes left out, and two
// bookings of one table at one time) is refused before the swap: the till
// stays on its own file and goes on taking money.
TEST_F(HostileBackupTest, ABackupWhoseDataBreakTheLayoutsRulesIsRefusedAndTheTillStaysWhole) {
  auto backup = create_backup_file(db(), folder_.string(), "_double", now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  doctor(backup->path,
         "DROP INDEX idx_reservations_no_double_booking; INSERT INTO reservations (id, table_id, customer_name, "
         "customer_phone, party_size, reservation_date, reservation_time) VALUES ('r1', 't-5', 'Asha', '1', 2, "
         "'2026-03-14', '20:00'), ('r2', 't-5', 'Ravi', '2', 4, '2026-03-14', '20:00')");
  auto refused = restore_database_backup_command(ctx_, {owner_, kTillPin, backup->filename});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to replace database: Failed to run migrations on replaced DB: UNIQUE constraint "
                             "failed: reservations.table_id, reservations.reservation_date, "
                             "reservations.reservation_time");
  EXPECT_EQ(text("SELECT restaurant_name FROM settings WHERE id = 1"), "Spice Route");
  EXPECT_EQ(count("SELECT COUNT(*) FROM reservations"), 0);
  order_with_total("o-120", "takeaway", 120);
  auto paid = pay("o-120", 120, "cash");
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(text("SELECT printf('%.2f', amount) FROM payments WHERE order_id = 'o-120'"), "120.00");
}

}  // namespace
}  // namespace tavolyn::backups
