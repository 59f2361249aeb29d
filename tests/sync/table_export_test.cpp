/*
 * Checks how tables and the settings row are turned into JSON, on a fresh database that each test
 * reshapes with SQL of its own. One group of checks covers general tables: value conversion, empty
 * results and refused names. The other compares two exports of the settings row, a plain one and a
 * bundle, by their key sets and a few values, then takes away first the row and then the table to
 * see the two error texts.
 */
#include "sync/table_export.hpp"

#include <gtest/gtest.h>

#include <set>

#include "json/write.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync {
namespace {

class TableExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_db_ = testing::open_fresh_database();
    auto locked = test_db_->db->lock();
    ASSERT_TRUE(locked.ok());
    conn_ = &**locked;
  }
  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
  // on.
  void exec(const std::string& sql) { ASSERT_TRUE(conn_->execute_batch(sql).ok()) << sql; }
  std::set<std::string> keys(const json::Value& object) {
    std::set<std::string> out;
    for (const auto& m : object.as_object()) out.insert(m.key);
    return out;
  }

  std::unique_ptr<testing::TestDatabase> test_db_;
  // Borrowed from test_db_, which owns the database; not to be used once that is gone.
  db::Connection* conn_ = nullptr;
};

TEST_F(TableExportTest, DumpsEveryRowWithSortedKeysAndValuesByStorageClass) {
  // The second row strains each conversion. The text ff 41 is not valid UTF-8 and 9e999 overflows
  // to infinity, so both become null, as does the real blob in the first row. SQLite's column
  // affinity stores the 7 in created_at as text, hence "7", and leaves 2.5 in an INTEGER column as
  // it is. Text in the BLOB column is exported as text, since the stored value decides and not the
  // declared type.
  exec("CREATE TABLE probe (name TEXT, id INTEGER, created_at TEXT, price REAL, text5 TEXT, gone, blob BLOB);"
       "INSERT INTO probe VALUES ('b', 5, '2026-12-20', 5.0, '5', NULL, x'00ff');"
       "INSERT INTO probe VALUES (CAST(x'ff41' AS TEXT), 2.5, 7, 9e999, 'x', 'y', 'not a blob');");
  auto rows = export_table_as_json(*conn_, "probe");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(json::to_string(json::Value(*rows)),
            R"([{"blob":null,"created_at":"2026-12-20","gone":null,"id":5,"name":"b","price":5.0,"text5":"5"},)"
            R"({"blob":"not a blob","created_at":"7","gone":"y","id":2.5,"name":null,"price":null,"text5":"x"}])");

  // A table without rows is a success with an empty array, unlike the settings exports, which need
  // their row.
  exec("CREATE TABLE empty_one (id INTEGER)");
  auto empty = export_table_as_json(*conn_, "empty_one");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST_F(TableExportTest, RefusesNamesThatAreNotPlainIdentifiers) {
  struct Case {
    std::string table, error;
  } cases[] = {
      {"menu items", "Invalid table name: menu items"},
      {"users; DROP TABLE users", "Invalid table name: users; DROP TABLE users"},
      {"stock-items", "Invalid table name: stock-items"},
      {"main.users", "Invalid table name: main.users"},
      {"caf\xc3\xa9", "Invalid table name: caf\xc3\xa9"},
      {"no_such_table", "Failed to prepare query for no_such_table: no such table: no_such_table"},
      {"", "Failed to prepare query for : incomplete input"},
  };
  // The two error texts show where a name fails: spaces, semicolons, hyphens, dots and non-ASCII
  // letters are refused by the name check, while no_such_table passes it and fails only when
  // SQLite prepares the query.
  for (const auto& c : cases) {
    auto r = export_table_as_json(*conn_, c.table);
    ASSERT_FALSE(r.ok()) << c.table;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(export_table_as_json(*conn_, "users").ok());
}

TEST_F(TableExportTest, SettingsLeaveThePrintersHereAndABundleEveryLocalColumn) {
  // The added column gets its default in the existing row too, so it stands for a column that a
  // later migration brings. The infinite service charge must come out as null.
  exec("UPDATE settings SET printer_kot = 'K', manager_pin = 'hash', cloud_api_key = 'key', "
       "restaurant_uid = 'uid-1', service_charge_percent = 9e999 WHERE id = 1;"
       "ALTER TABLE settings ADD COLUMN added_later TEXT DEFAULT 'later'");
  auto plain = export_settings_as_json(*conn_);
  ASSERT_TRUE(plain.ok()) << plain.error();
  auto plain_keys = keys(*plain);
  for (auto printer : {"printer_kot", "printer_bill", "printer_counter", "kot_paper_width", "bill_paper_width",
                       "counter_paper_width"}) {
    EXPECT_FALSE(plain_keys.contains(printer)) << printer;
  }
  EXPECT_TRUE(plain_keys.contains("id"));
  EXPECT_EQ(plain->find("manager_pin")->as_string(), "hash");
  EXPECT_TRUE(plain->find("service_charge_percent")->is_null());

  auto bundle = export_bundle_settings(*conn_);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  auto bundle_keys = keys(*bundle);
  for (auto local : kLocalOnlySettings) EXPECT_FALSE(bundle_keys.contains(std::string(local))) << local;
  // Every other column of the row travels, whatever migration added it.
  auto columns = conn_->prepare("SELECT name FROM pragma_table_info('settings')");
  ASSERT_TRUE(columns.ok());
  std::size_t carried = 0;
  // A step that fails ends the loop like the last row does; `carried` would then fall short and
  // the size comparison below would fail.
  while (columns->step().value_or(false)) {
    auto name = columns->row().get<std::string>(0).value();
    if (is_local_only_setting(name)) continue;
    EXPECT_TRUE(bundle_keys.contains(name)) << name;
    ++carried;
  }
  // The loop proved that no shared column is missing; equal sizes prove the reverse, that the
  // bundle holds no key beyond those columns.
  EXPECT_EQ(bundle_keys.size(), carried);
  EXPECT_EQ(bundle->find("restaurant_uid")->as_string(), "uid-1");
  EXPECT_EQ(bundle->find("added_later")->as_string(), "later");
  EXPECT_TRUE(bundle_keys.contains("backup_enabled"));

  // The row goes before the table, because the cases differ: without the row the query runs and
  // finds nothing, without the table it cannot even be prepared.
  exec("DELETE FROM settings");
  for (auto r : {export_settings_as_json(*conn_), export_bundle_settings(*conn_)}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to export settings: Query returned no rows");
  }
  exec("DROP TABLE settings");
  auto missing = export_bundle_settings(*conn_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to prepare settings query: no such table: settings");
}

}  // namespace
}  // namespace tavolyn::sync
