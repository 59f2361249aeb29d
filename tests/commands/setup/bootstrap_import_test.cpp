/*
 * These tests run import_setup_bundle against a seeded test database and check what a joining
 * terminal takes from the primary, what it keeps, and what a failed import leaves behind. The
 * fixture first gives the local settings row values that differ from the primary's, then bundle()
 * parses JSON text into a BootstrapImport and run() applies it on a connection. Results are read
 * back mostly as one joined string per query, so a single comparison covers many columns. The last
 * test calls the value conversion and identifier quoting directly, without an import.
 */
#include "commands/setup/bootstrap_import.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::setup {
namespace {

using testing::SetupTest;

// A printed form of a parameter: its storage class and value.
std::string show(const db::Value& v) {
  // The prefix makes the storage class part of the comparison, so the integer 1 and the text "1"
  // print differently. A value that matches none of the four tests is reported as a blob without
  // its bytes.
  if (std::holds_alternative<db::Null>(v)) return "null";
  if (auto* i = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return "real " + std::to_string(*d);
  if (auto* t = std::get_if<std::string>(&v)) return "text " + *t;
  return "blob";
}

// A parse failure is recorded but does not stop the test: the caller then goes on with a default
// json::Value, so later failures may only be consequences of the first.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : json::Value{};
}

// A small primary: one role, a waiter listed before the owner who created
// them, a category with one item, an occupied table and a kitchen station
// list that this terminal must not take.
constexpr const char* kMasterData = R"({
  "roles": [{"id": "role_owner", "name": "owner"}, {}, "not a row"],
  "users": [
    {"id": "u-wt", "username": "ravi", "display_name": "Ravi", "role": "waiter", "password_hash": "h2",
     "created_by": "u-own", "is_active": false},
    {"id": "u-own", "username": "meera", "display_name": "Meera", "role": "owner", "password_hash": "h1",
     "role_id": "role_owner", "is_active": true}
  ],
  "categories": [{"id": "c1", "name": "Starters"}],
  "menu_items": [
    {"id": "m1", "category_id": "c1", "name": "Old name", "price": 100},
    {"id": "m1", "category_id": "c1", "name": "Paneer Tikka", "price": 240.5, "is_available": true,
     "description": ["spicy", {"b": 2, "a": 1}]}
  ],
  "tables": [{"id": "t9", "table_number": "9", "status": "occupied", "current_order_id": "order-on-primary"}],
  "discount_reasons": {"id": "not a list"},
  "kitchen_stations": [{"id": "ks-new", "name": "grill", "display_name": "Grill"}]
})";

// Each test imports into the database that SetUp has prepared, and the helpers lock the connection
// only for their own query.
class BootstrapImportTest : public SetupTest {
 protected:
  // The base SetUp must come first, since the UPDATE needs the seeded settings row with id 1.
  // These four values are the ones an import must not overwrite, so each is set to something
  // recognisably local.
  void SetUp() override {
    SetupTest::SetUp();
    exec("UPDATE settings SET printer_kot = 'KOT-LOCAL', bill_paper_width = 58, cloud_api_key = 'local-key', "
         "encryption_key_source = 'keychain' WHERE id = 1");
  }
  // The spaces around the terminal name are deliberate: the first test expects them unchanged in
  // terminal_config. The date in today is fixed so that last_reset_date can be compared exactly.
  BootstrapImport bundle(std::string_view settings, std::string_view master = kMasterData) {
    return BootstrapImport{.assigned_terminal_id = "T3",
                           .primary_address = "192.168.1.20:3001",
                           .terminal_name = " Bar till ",
                           .role = db::TerminalRole::Backup,
                           .settings = parse(settings),
                           .master_data = parse(master),
                           .today = "2025-03-14"};
  }
  Status run(const BootstrapImport& b) {
    return with_conn([&](db::Connection& c) { return import_setup_bundle(c, b); });
  }
  // In SQL, joining with || gives NULL as soon as one operand is NULL, and this helper then
  // returns "<null>" for the whole line. Queries over columns that may be NULL therefore wrap them
  // in COALESCE. The lock is released on return, so several calls can follow one another in one
  // expression.
  std::string text(const std::string& sql) {
    auto c = db().lock();
    auto v = (*c)->query_one<std::optional<std::string>>(sql);
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
    return v.ok() && *v ? **v : "<null>";
  }
  // What a failed import must leave as it was.
  std::string snapshot() {
    // User ids are listed but the other tables are only counted, so a changed row in an unchanged
    // count, such as an edited menu item, would not show here.
    return text("SELECT restaurant_name || '|' || COALESCE(setup_completed, 0) FROM settings") + "|" +
           text("SELECT group_concat(id) FROM (SELECT id FROM users ORDER BY id)") + "|" +
           std::to_string(count("SELECT COUNT(*) FROM menu_items")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM terminal_config")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM counters"));
  }
};

TEST_F(BootstrapImportTest, ReplacesSeedDataWithThePrimarysAndKeepsWhatBelongsToThisTerminal) {
  // Taken before the import, because the bundle also carries a station: the later comparison shows
  // that the local list was neither replaced nor extended.
  auto stations_before = count("SELECT COUNT(*) FROM kitchen_stations");
  ASSERT_GT(count("SELECT COUNT(*) FROM users WHERE id = 'user_default_owner'"), 0);
  // The demo stock: items held at locations, in units, with their movements.
  const std::string stock_rows =
      "SELECT ((SELECT COUNT(*) FROM units) > 0) || '|' || ((SELECT COUNT(*) FROM storage_locations) > 0) || '|' || "
      "((SELECT COUNT(*) FROM stock_items) > 0) || '|' || ((SELECT COUNT(*) FROM location_stock) > 0) || '|' || "
      "((SELECT COUNT(*) FROM stock_movements) > 0)";
  // Without this precondition the later "0|0|0|0|0" would also pass on a database that never held
  // any stock.
  ASSERT_EQ(text(stock_rows), "1|1|1|1|1");

  // Several members conflict with the expected row on purpose: id 7 must end as 1, setup_completed
  // 0 as 1, and the null encryption_key_source must not clear the local 'keychain'.
  auto st = run(bundle(R"({"id": 7, "restaurant_name": "Spice Garden", "setup_completed": 0, "manager_pin": "pinhash",
                           "printer_kot": "KOT-PRIMARY", "bill_paper_width": 80, "cloud_api_key": "primary-key",
                           "encryption_key_source": null, "gst_number": "27AAA"})"));
  ASSERT_TRUE(st.ok()) << st.error();

  // Settings: the primary's, but this terminal's printers, key storage and cloud link.
  EXPECT_EQ(text("SELECT restaurant_name || '|' || setup_completed || '|' || manager_pin || '|' || gst_number || "
                 "'|' || printer_kot || '|' || bill_paper_width || '|' || cloud_api_key || '|' || "
                 "encryption_key_source || '|' || id FROM settings"),
            "Spice Garden|1|pinhash|27AAA|KOT-LOCAL|58|local-key|keychain|1");

  // Master rows: the demo users are gone, flags are 1/0, the later duplicate wins,
  // nested values are sorted compact JSON, empty and non-object rows are skipped.
  EXPECT_EQ(text("SELECT group_concat(id || ':' || is_active, ',') FROM (SELECT * FROM users ORDER BY id)"),
            "u-own:1,u-wt:0");
  // The bundle has m1 twice, first as "Old name" at 100 and then as "Paneer Tikka" at 240.5. In
  // the description, the object sent as b, a comes back as a, b, while the array keeps its order.
  EXPECT_EQ(text("SELECT name || '|' || price || '|' || is_available || '|' || description FROM menu_items"),
            R"(Paneer Tikka|240.5|1|["spicy",{"a":1,"b":2}])");
  // The list has three elements: one real role, an empty object and a string. The count of 1 also
  // shows that no seeded role is left beside it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM roles"), 1);
  // An occupied table on the primary arrives free of the order it cannot have yet.
  EXPECT_EQ(text("SELECT status || '|' || COALESCE(current_order_id, 'none') FROM tables"), "occupied|none");
  // The bundle gives an object where a list belongs. That is no error for the import, but the
  // table must end up empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM discount_reasons"), 0);
  // The seeded stock is gone: the primary sent none.
  EXPECT_EQ(text(stock_rows), "0|0|0|0|0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations"), stations_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations WHERE id = 'ks-new'"), 0);

  // The ports are not part of the bundle, so 8765 and 8766 come from elsewhere than the primary's
  // data. The backup address is NULL, hence the COALESCE.
  EXPECT_EQ(text("SELECT terminal_id || '|' || role || '|' || primary_address || '|' || terminal_name || '|' || "
                 "websocket_port || '|' || rest_port || '|' || COALESCE(backup_address, 'none') FROM terminal_config "
                 "WHERE id = 1"),
            "T3|backup|192.168.1.20:3001| Bar till |8765|8766|none");
  // The subquery sorts by id before group_concat joins the rows, which puts kot before order and
  // token. Each counter starts at 0 with the terminal id in its prefix, for T3 "K-T3" on the kot
  // counter and "T3" on the other two.
  EXPECT_EQ(text("SELECT group_concat(id || '=' || prefix || '/' || current_value || '/' || reset_daily || '/' || "
                 "last_reset_date, ',') FROM (SELECT * FROM counters WHERE id LIKE '%_T3' ORDER BY id)"),
            "kot_number_T3=K-T3/0/1/2025-03-14,order_number_T3=T3/0/1/2025-03-14,token_number_T3=T3/0/1/2025-03-14");
  // The counters without a terminal suffix must survive beside the new ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM counters WHERE id IN ('order_number', 'kot_number', 'token_number')"), 3);
}

// Unusable settings skip only the settings step: the users still arrive, and setup_completed stays
// 0. The passes share one database, so the row is reset each time, and the count of 1 also shows
// that a repeated import does not double the users.
TEST_F(BootstrapImportTest, SettingsThatAreNotAnObjectLeaveTheRowAlone) {
  for (const char* settings : {"null", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(settings);
    exec("UPDATE settings SET restaurant_name = 'My Restaurant', setup_completed = 0");
    auto st = run(bundle(settings));
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(text("SELECT restaurant_name || '|' || setup_completed FROM settings"), "My Restaurant|0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'u-own'"), 1);
  }
}

// The cases fail at different points, in the settings row, in an unknown column and in two foreign
// keys, yet each must leave the same snapshot.
TEST_F(BootstrapImportTest, AnyFailureRollsEverythingBack) {
  struct Case {
    const char* name;
    const char* settings;
    const char* master;
    const char* error_prefix;
  } cases[] = {
      {"unknown settings column", R"({"restaurant_name": "X", "no_such_column": 1})", kMasterData,
       "Failed to update settings: "},
      // A key that tries to leave its quotes is still one (unknown) column name.
      {"key with a quote", R"({"restaurant_name\" = 'X', \"phone": "1"})", kMasterData,
       "Failed to update settings: "},
      {"unknown row column", R"({"restaurant_name": "X"})",
       R"({"roles": [{"id": "r", "name": "owner", "colour": "red"}]})", "Failed to insert into roles: "},
      // The creator is nowhere in the bundle: the foreign key fails.
      {"creator not yet there", R"({"restaurant_name": "X"})",
       R"({"users": [{"id": "a", "username": "a", "display_name": "A", "role": "waiter", "password_hash": "h",
                      "created_by": "b"}]})",
       "Failed to insert into users: "},
      {"menu item of a missing category", R"({"restaurant_name": "X"})",
       R"({"menu_items": [{"id": "m", "category_id": "nowhere", "name": "M", "price": 1}]})",
       "Failed to insert into menu_items: "},
  };
  // Taken once for all cases, so anything a failed import left behind would also show in the cases
  // after it.
  auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = run(bundle(c.settings, c.master));
    ASSERT_FALSE(st.ok());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // database's own wording after it open.
    EXPECT_EQ(st.error().rfind(c.error_prefix, 0), 0u) << st.error();
    EXPECT_EQ(snapshot(), before);
  }
}

// Integers stay integers up to the signed 64-bit maximum 9223372036854775807. The case
// 18446744073709551615 lies above it and becomes a real, whose nearest double is
// 18446744073709551616. Booleans become 1 and 0, and arrays and objects become compact JSON text
// with sorted keys, so "z", "a" is stored as "a", "z".
TEST_F(BootstrapImportTest, JsonValuesBecomeSqlParameters) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"null", "null"},
      {"true", "int 1"},
      {"false", "int 0"},
      {"-42", "int -42"},
      {"9223372036854775807", "int 9223372036854775807"},
      {"18446744073709551615", "real 18446744073709551616.000000"},
      {"2.5", "real 2.500000"},
      {"\"a b\"", "text a b"},
      {R"([1, {"z": null, "a": [true]}])", R"(text [1,{"a":[true],"z":null}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(show(json_value_to_sql_param(parse(c.json))), c.expected);
  }
  // An inner quote is doubled and the whole is wrapped in quotes, so a"b becomes "a""b" and still
  // reads as one name in SQL.
  EXPECT_EQ(quote_identifier(R"(a"b)"), R"("a""b")");
}

}  // namespace
}  // namespace tavolyn::setup
