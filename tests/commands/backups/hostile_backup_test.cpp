// A backup is a file from outside: one to which someone added what the till
// would run once restored (a trigger on payments, a view over the users'
// hashes, a rule of another shape under a known name) is refused through
// either door before anything is replaced, saying which object, and the
// till goes on taking money as it did.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

#include "../payments/payments_fixture.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/backups/restore.hpp"
#include "crypto/credentials.hpp"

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

class HostileBackupTest : public testing::PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    folder_ = test_db_->dir.path() / "backups";
    exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(kTillPin) + "', restaurant_uid = 'r-1', "
         "restaurant_name = 'Spice Route', setup_completed = 0, backup_folder_path = '" + folder_.string() +
         "' WHERE id = 1");
  }
  fs::path folder_;
};

TEST_F(HostileBackupTest, ABackupHoldingWhatTheTillNeverMakesIsRefusedThroughEitherDoorNamingIt) {
  struct Door {
    const char* name;
    std::function<Result<std::string>(const BackupInfo&)> restore;
  };
  const Door doors[] = {
      {"Settings, Backup",
       [&](const BackupInfo& b) {
         return restore_database_backup_command(ctx_, {owner_, kTillPin, b.filename});
       }},
      {"the set-up wizard",
       [&](const BackupInfo& b) { return restore_backup_at_setup_command(ctx_, {kTillPin, b.path}); }},
  };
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
  };
  int made = 0;
  for (const auto& door : doors) {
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
