/*
 * Opens databases through init_database() and checks what the opening leaves in the file: schema,
 * seeds, sample data and users, and the error when it cannot finish. Tests that need a finished
 * database start from the fixture's, and those about the first opening or a damaged file use a
 * path in their own TempDir. Many then open the same file again, since an opening must fill what
 * is missing and leave the rest alone. The demonstration credentials come from environment
 * variables shared by the whole process, so the tests that change them put them back.
 */
#include "db/init.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "crypto/password_hash.hpp"
#include "db/seed.hpp"
#include "db_test_util.hpp"
#include "testing/bcrypt_cost.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::db {
namespace {

using testing::TempDir;
using test::count;
using test::dump;
using test::text;

class InitDatabase : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, because seeding the users needs credentials and a test
  // before may have changed the variables.
  void SetUp() override { testing::set_demo_credentials_env(); }
};

TEST_F(InitDatabase, NewFileHasBaseSchemaSeedsAndSettings) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  // The first star takes the handle out of the result, the second the connection out of the
  // handle. The handle stays in scope, so the database remains locked to the end of the test.
  auto& c = **conn;
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' AND name = 'settings'"), 1);
  for (const char* table : {"settings", "counters", "orders", "order_items", "kot_items", "users", "audit_logs",
                            "roles", "permissions", "role_permissions_v2", "offers", "loyalty_tiers",
                            "aggregator_orders", "station_printers", "z_report_tax_breakdown"}) {
    EXPECT_EQ(count(c, std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='") + table + "'"),
              1)
        << table;
  }
  for (const char* index : {"idx_orders_order_number_daily", "idx_orders_token_number_daily",
                            "idx_reservations_no_double_booking", "idx_stock_movements_kot_unique",
                            "idx_kot_items_order_item_unique"}) {
    EXPECT_EQ(count(c, std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='") + index + "'"),
              1)
        << index;
  }
  // In SQL, joining text with a NULL gives NULL, so one missing default spoils the whole string
  // and a single comparison covers all six columns.
  EXPECT_EQ(*c.query_one<std::string>("SELECT restaurant_name || '/' || currency || '/' || bill_prefix || '/' || "
                                      "kot_prefix || '/' || tax_regime || '/' || setup_completed FROM settings"),
            "My Restaurant/INR/B/K/india_gst/0");
  // The inner query sorts by id so that the joined text has a fixed order. Each entry reads id,
  // prefix, current value and daily reset: the purchase order counter, "po_number:PO:0:0", is the
  // one that does not reset daily.
  EXPECT_EQ(*c.query_one<std::string>(
                "SELECT group_concat(id || ':' || prefix || ':' || current_value || ':' || reset_daily, ',') "
                "FROM (SELECT * FROM counters WHERE id IN ('order_number','kot_number','token_number','po_number') "
                "ORDER BY id)"),
            "kot_number:K:0:1,order_number:B:0:1,po_number:PO:0:0,token_number:TK:0:1");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM discount_reasons"), 8);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM special_instructions"), 10);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM kitchen_stations"), 6);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM units"), 10);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM role_permissions"), 26);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM loyalty_tiers"), 4);
  EXPECT_EQ(*c.query_one<std::string>("PRAGMA journal_mode"), "wal");
  // WAL mode is stored in the file, but SQLite keeps foreign key enforcement per connection, so
  // this checks the connection that init_database() hands out.
  EXPECT_EQ(count(c, "PRAGMA foreign_keys"), 1);
}

TEST_F(InitDatabase, DemonstrationDataAndUsers) {
  // Must be in force before the database is opened, because the opening hashes the users'
  // passwords and PINs, and the loop below expects cost 12 in each hash.
  const testing::ProgramBcryptCost program_cost;
  // A file of its own: the test programs' template may have been made, at
  // the tests' cost, by a test that ran before this one in the same process.
  TempDir dir;
  auto db = init_database(dir.path() / "pos.db");
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  auto& c = **conn;
  // Besides the placeholder that a platform's unmapped dish is booked as.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM categories WHERE id <> 'unmapped'"), 10);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM menu_items WHERE id <> 'unmapped'"), 42);
  EXPECT_EQ(*c.query_one<std::string>("SELECT category_id || '|' || name || '|' || price || '|' || tax_rate || '|' || "
                                      "station || '|' || is_available FROM menu_items WHERE id = 'unmapped'"),
            "unmapped|Unmapped platform item|0.0|5.0|kitchen|0");
  // Here count() reads a flag, not a number of rows: the placeholder category exists but is
  // inactive.
  EXPECT_EQ(count(c, "SELECT is_active FROM categories WHERE id = 'unmapped'"), 0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM item_variants"), 15);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM item_addons"), 11);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM tables"), 4);
  EXPECT_EQ(*c.query_one<std::string>("SELECT name || '|' || price || '|' || station || '|' || is_bar_item "
                                      "FROM menu_items WHERE id = 'item-60'"),
            "Royal Stag Whisky|220.0|bar|1");
  EXPECT_EQ(*c.query_one<std::string>("SELECT parent_id || '|' || is_alcohol FROM categories WHERE id = 'cat-8'"),
            "cat-7|1");
  EXPECT_EQ(*c.query_one<std::string>("SELECT location_id || '|' || quantity FROM location_stock WHERE id='ls-lq-003'"),
            "loc_bar|24.0");

  // Rows come in order of insertion, which lets the loop below match each user by index with its
  // id and its PIN.
  auto users = c.query_map("SELECT id, username, role, password_hash, pin FROM users ORDER BY rowid",
                           [](const Row& r) -> DbResult<std::vector<std::string>> {
                             std::vector<std::string> v;
                             // A column that cannot be read as text, such as a NULL hash, ends the
                             // row with an error, and the assertion on the query reports it.
                             for (int i = 0; i < 5; ++i) v.push_back(TRY(r.get<std::string>(i)));
                             return v;
                           });
  ASSERT_TRUE(users.ok());
  ASSERT_EQ(users->size(), 6u);
  const char* ids[] = {"user_default_owner", "user-mgr-1", "user-kitchen-1", "user-bar-1", "user-waiter-1",
                       "user-waiter-2"};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& u = (*users)[i];
    EXPECT_EQ(u[0], ids[i]);
    // The first seven characters of a bcrypt hash hold its variant and cost, here 2b and 12.
    EXPECT_EQ(u[3].substr(0, 7), "$2b$12$");
    EXPECT_EQ(u[4].substr(0, 7), "$2b$12$");
    // The first user is the owner with a password of its own; the other five share the staff
    // password, but each has a separate PIN.
    EXPECT_TRUE(*crypto::bcrypt_verify(i == 0 ? testing::kOwnerPassword : testing::kStaffPassword, u[3])) << u[1];
    EXPECT_TRUE(*crypto::bcrypt_verify(testing::kDemoPins[i], u[4])) << u[1];
  }
}

TEST_F(InitDatabase, SecondOpeningChangesNothing) {
  auto t = testing::open_fresh_database();
  std::string before;
  {
    // The handle is released at the end of this block, before the file is opened a second time.
    auto conn = t->db->lock();
    before = dump(**conn);
  }
  auto again = init_database(t->path());
  ASSERT_TRUE(again.ok());
  auto conn = (*again)->lock();
  EXPECT_EQ(dump(**conn), before);
}

// The first opening of a new file leaves nothing for the second to do: the
// sample rows get their back-fills at once, and the log tells of no
// migration of tables that the opening has just created.
TEST_F(InitDatabase, NewFileIsCompleteAfterItsFirstOpening) {
  TempDir dir;
  const auto path = dir / "pos.db";
  std::string after_first;
  {
    test::LogCapture log;
    auto db = init_database(path);
    ASSERT_TRUE(db.ok()) << db.error().text();
    EXPECT_FALSE(log.has("Migrat")) << log.text();
    auto conn = (*db)->lock();
    EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM menu_items WHERE station = 'bar' AND is_bar_item = 0"), 0);
    // group_concat skips NULLs, so a movement without a creator would go unnoticed; IFNULL turns
    // it into "none", and the text would then no longer be just "owner".
    EXPECT_EQ(text(**conn, "SELECT group_concat(DISTINCT IFNULL(created_by, 'none')) FROM stock_movements"), "owner");
    after_first = dump(**conn);
  }
  // The second opening runs its steps on a bare connection, because the change counter read below
  // belongs to one connection.
  auto conn = open_connection(path);
  ASSERT_TRUE(conn.ok());
  auto second = initialize_schema(*conn, dir.path());
  ASSERT_TRUE(second.ok()) << second.error().text();
  // Stricter than comparing dumps: SQLite counts each row written, so an UPDATE that stores the
  // value already there would also show.
  EXPECT_EQ(sqlite3_total_changes(conn->raw()), 0);
  EXPECT_EQ(dump(*conn), after_first);
}

// A new file is built in one transaction: an opening that fails part-way
// leaves no schema behind, and the next one builds the whole file.
TEST_F(InitDatabase, NewFileThatFailsToOpenIsLeftEmpty) {
  TempDir dir;
  const auto path = dir / "pos.db";
  ::setenv("TAVOLYN_DEMO_PINS", "1234", 1);
  auto failed = init_database(path);
  // Restored before the assertions, since a failed one leaves the test at once, and because the
  // second opening below needs valid PINs.
  testing::set_demo_credentials_env();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "Invalid demonstration PINs: expected six four-digit PINs separated by commas");
  {
    // Opened without init_database(), which would build the schema itself and hide what the failed
    // opening left.
    auto c = Connection::open(path);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sqlite_master"), 0);
  }
  auto db = init_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  auto conn = (*db)->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM users"), 6);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM categories WHERE id <> 'unmapped'"), 10);
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM permissions"), 93);
}

TEST_F(InitDatabase, CascadesAndForeignKeysHold) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  ASSERT_TRUE(c.execute("INSERT INTO orders (id, order_number, business_date) VALUES ('o1', 'B1', '2026-01-01')").ok());
  ASSERT_TRUE(c.execute("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
                        "VALUES ('oi1', 'o1', 'item-1', 'Paneer Tikka', 1, 280, 5, 280)")
                  .ok());
  // The insert above passed with the same item, so the missing order "nope" is the only broken
  // reference.
  auto orphan = c.execute("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, "
                          "tax_rate, total_price) VALUES ('oi2', 'nope', 'item-1', 'x', 1, 1, 5, 1)");
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().text(), "FOREIGN KEY constraint failed");
  ASSERT_TRUE(c.execute("DELETE FROM orders WHERE id = 'o1'").ok());
  // Only one line was ever accepted, so an empty table means that deleting its order took it
  // along.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM order_items"), 0);
}

TEST_F(InitDatabase, OrderNumbersAreUniquePerBusinessDay) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  auto& c = **conn;
  const char* insert = "INSERT INTO orders (id, order_number, business_date, token_number) VALUES (?1, ?2, ?3, ?4)";
  // The token number is NULL in each insert, and SQLite's unique indexes treat NULLs as distinct,
  // so only the order number and date can clash. The next two rows change one of these each; the
  // last repeats both under a new id.
  ASSERT_TRUE(c.execute(insert, "a", "B1", "2026-01-01", std::optional<int>{}).ok());
  ASSERT_TRUE(c.execute(insert, "b", "B1", "2026-01-02", std::optional<int>{}).ok());
  ASSERT_TRUE(c.execute(insert, "c", "B2", "2026-01-01", std::optional<int>{}).ok());
  auto dup = c.execute(insert, "d", "B1", "2026-01-01", std::optional<int>{});
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: orders.business_date, orders.order_number");
}

TEST_F(InitDatabase, NotADatabaseFailsAndIsLeftAlone) {
  TempDir dir;
  auto path = dir / "pos.db";
  // The file must not be empty, because SQLite takes an empty file for a new database and would
  // build on it.
  std::string junk(8192, 'x');
  { std::ofstream(path) << junk; }
  auto db = init_database(path);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().text(), "file is not a database");
  std::ifstream in(path);
  std::string after((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(after, junk);
}

TEST_F(InitDatabase, LockedFileFailsAfterBusyTimeout) {
  auto t = testing::open_fresh_database();
  auto holder = Connection::open(t->path());
  ASSERT_TRUE(holder.ok());
  // In WAL mode this lock keeps out other writers but lets readers in, so the opening below fails
  // when it asks to write.
  ASSERT_TRUE(holder->execute_batch("BEGIN EXCLUSIVE").ok());
  auto start = std::chrono::steady_clock::now();
  auto db = init_database(t->path());
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().text(), "database is locked");
  // Only a lower bound, a little under five seconds: it shows that the opening waited for the lock
  // and did not give up at once, and a slow machine cannot break it.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
}

TEST_F(InitDatabase, DemoDataConditions) {
  struct Case {
    const char* name;
    const char* prepare;
    std::int64_t categories_after;
  };
  // The sample data returns only if no category is left and setup is not marked completed. Only
  // the value 1 marks it, so a flag of 2 brings back all ten categories, while a single remaining
  // category is enough to keep the others away.
  Case cases[] = {
      {"setup completed, no category", "DELETE FROM categories_seeded; UPDATE settings SET setup_completed = 1", 0},
      {"setup flag 2, no category", "DELETE FROM categories_seeded; UPDATE settings SET setup_completed = 2", 10},
      {"one category left", "DELETE FROM categories_seeded WHERE id <> 'cat-1'", 1},
  };
  for (const auto& k : cases) {
    TempDir dir;
    auto path = testing::make_fresh_database_file(dir.path());
    {
      auto c = Connection::open(path);
      ASSERT_TRUE(c.ok());
      // Remove every demonstration row so the categories alone decide.
      std::string sql = "PRAGMA foreign_keys = OFF; DELETE FROM location_stock; DELETE FROM stock_movements; "
                        "DELETE FROM stock_items; DELETE FROM item_addons; DELETE FROM item_variants; "
                        "DELETE FROM menu_items; DELETE FROM tables;";
      std::string prepare = k.prepare;
      // The name in the cases stands for the real table. 17 is its length, and the replacement
      // does not contain the searched word, so the loop ends.
      for (std::size_t at; (at = prepare.find("categories_seeded")) != std::string::npos;)
        prepare.replace(at, 17, "categories");
      if (std::string(k.name) == "one category left") {
        sql += prepare;  // keeps cat-1 and nothing else
      } else {
        sql += prepare;
      }
      ASSERT_TRUE(c->execute_batch(sql).ok()) << k.name;
    }
    auto db = init_database(path);
    ASSERT_TRUE(db.ok()) << k.name << ": " << db.error().text();
    auto conn = (*db)->lock();
    // The placeholder is no category of the restaurant's: it comes back
    // whatever the sample data does.
    EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM categories WHERE id <> 'unmapped'"), k.categories_after) << k.name;
    // The deletions above removed the placeholder dish in each case, so finding it shows that the
    // opening put it back.
    EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM menu_items WHERE id = 'unmapped'"), 1) << k.name;
  }
}

TEST_F(InitDatabase, UsersComeBackWithFreshSaltsWhenAllAreDeleted) {
  auto t = testing::open_fresh_database();
  std::string old_hash;
  {
    auto conn = t->db->lock();
    old_hash = *(*conn)->query_one<std::string>("SELECT pin FROM users WHERE id = 'user-mgr-1'");
    ASSERT_TRUE((*conn)->execute_batch("DELETE FROM users").ok());
  }
  auto again = init_database(t->path());
  ASSERT_TRUE(again.ok());
  auto conn = (*again)->lock();
  EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM users"), 6);
  auto fresh = *(*conn)->query_one<std::string>("SELECT pin FROM users WHERE id = 'user-mgr-1'");
  // The PIN is the same as before, so a different hash can only come from a new salt; the check
  // below confirms that the PIN still fits.
  EXPECT_NE(fresh, old_hash);
  EXPECT_TRUE(*crypto::bcrypt_verify(testing::kDemoPins[1], fresh));
}

TEST(DemoCredentials, DrawnOnceIntoAnOwnerOnlyFile) {
  ::unsetenv("TAVOLYN_DEMO_OWNER_PASSWORD");
  ::unsetenv("TAVOLYN_DEMO_STAFF_PASSWORD");
  ::unsetenv("TAVOLYN_DEMO_PINS");
  TempDir dir;
  // With the three variables unset, the first call has to draw the credentials and write the file;
  // the second must read the same values back.
  auto first = load_demo_credentials(dir.path());
  ASSERT_TRUE(first.ok()) << first.error();
  struct stat st {};
  ASSERT_EQ(::stat((dir / kDemoCredentialsFile).c_str(), &st), 0);
  // The mask drops the file type from the mode and leaves the permission bits: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto second = load_demo_credentials(dir.path());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->owner_password, first->owner_password);
  EXPECT_EQ(second->pins, first->pins);
  EXPECT_EQ(first->owner_password.size(), 8u);
  // Later tests in the same process may open databases that need these variables.
  testing::set_demo_credentials_env();
}

TEST(DemoCredentials, EnvironmentIsValidated) {
  // Starts from a complete set, so that the first refusal comes from the short PIN list alone.
  testing::set_demo_credentials_env();
  TempDir dir;
  ::setenv("TAVOLYN_DEMO_PINS", "1234,5678", 1);
  auto short_list = load_demo_credentials(dir.path());
  ASSERT_FALSE(short_list.ok());
  EXPECT_EQ(short_list.error(), "Invalid demonstration PINs: expected six four-digit PINs separated by commas");
  ::setenv("TAVOLYN_DEMO_PINS", "2580,2580,4702,5813,6924,7035", 1);
  // Six PINs of four digits, but 2580 stands twice, and the list is refused.
  EXPECT_FALSE(load_demo_credentials(dir.path()).ok());
  ::unsetenv("TAVOLYN_DEMO_STAFF_PASSWORD");
  EXPECT_FALSE(load_demo_credentials(dir.path()).ok());
  testing::set_demo_credentials_env();
  // A refused environment is reported as an error and is not replaced by drawn credentials, so no
  // file may appear.
  EXPECT_FALSE(std::filesystem::exists(dir / kDemoCredentialsFile));
}

}  // namespace
}  // namespace tavolyn::db
