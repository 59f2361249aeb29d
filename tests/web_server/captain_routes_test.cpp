// The handheld's menu, settings, floor, table locks and handover, snapshot,
// signed-in handhelds and profile, through the routes.

#include <gtest/gtest.h>

#include "captain_testing.hpp"
#include "crypto/password_hash.hpp"
#include "testing/bcrypt_cost.hpp"
#include "db/business_date.hpp"
#include "web_server/captain_routes.hpp"

namespace tavolyn::testing {
namespace {

using Names = std::vector<std::string>;

// Each test starts with waiter 1 signed in on one handheld. Its token is kept in waiter_, and the
// tests pass it to get() and send(). The two helpers change the database behind the server, and
// the routes are then asked what they make of it.
class CaptainRoutesTest : public CaptainTest {
 protected:
  void SetUp() override {
    CaptainTest::SetUp();
    waiter_ = captain_session(kWaiterId, "hh-1");
  }
  // The fixture's small menu alone, without the demonstration one.
  void fixture_menu_only() {
    // Add-ons and variants go before the items they belong to, and items before their categories,
    // because foreign keys are enforced on this connection. Rows are kept by id prefix alone, so a
    // test calls this before it inserts rows with other prefixes, such as 'unmapped'; a later call
    // would delete them.
    exec("DELETE FROM item_addons WHERE id NOT LIKE 'a-%'; DELETE FROM item_variants WHERE id NOT LIKE 'v-%'; "
         "DELETE FROM menu_items WHERE id NOT LIKE 'm-%'; DELETE FROM categories WHERE id NOT LIKE 'c-%'");
  }
  // Rows whose owner is missing, as another terminal's data can leave them.
  void exec_without_owners(const std::string& sql) {
    exec("PRAGMA foreign_keys = OFF");
    exec(sql);
    exec("PRAGMA foreign_keys = ON");
  }
  // Session token of kWaiterId, renewed in SetUp for each test.
  std::string waiter_;
};

// ---------------------------------------------------------------- menu

// The menu, the floor, the day's snapshot and the waiter's tickets are read
// on the read-only pool: only the session check takes the write connection.
// Each route on a fresh server, whose pool has lent no reader yet.
class CaptainReadPoolTest : public CaptainRoutesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CaptainReadPoolTest, TheRouteReadsOnTheReadOnlyPool) {
  // Readers are opened on demand, so setting up and signing in must leave the count at 0;
  // otherwise the 1 expected below would prove nothing about the route.
  ASSERT_EQ(test_db_->db->open_reader_count(), 0u);
  auto a = get(GetParam(), waiter_);
  EXPECT_EQ(a.status, 200) << a.body;
  // The count would still be 0 if the route read on the write connection, and 2 if it took a
  // second reader while holding its first.
  EXPECT_EQ(test_db_->db->open_reader_count(), 1u);
}

// Each path becomes a test of its own with its own SetUp. Looped over in one test, the second path
// would already find a reader open. A path added here must answer 200 without query parameters on
// the plain fixture data.
INSTANTIATE_TEST_SUITE_P(Reads, CaptainReadPoolTest,
                         ::testing::Values("/api/captain/menu/categories", "/api/captain/menu/items",
                                           "/api/captain/menu/special-instructions", "/api/captain/tables",
                                           "/api/captain/tables/sections", "/api/captain/sync/snapshot",
                                           "/api/captain/kots/mine"));

// The plain list hides a category named "liquor" in any letter case together with its direct
// children. The name must match as a whole, and grandchildren are not reached.
TEST_F(CaptainRoutesTest, TheItemListAndSearchLeaveTheLiquorCategoriesOut) {
  fixture_menu_only();
  // Foreign keys are off because m-orphan points at c-none, which has no category row. The tree is
  // c-liq, then c-beer, then c-craft: Lager sits one level below liquor and IPA two levels below.
  exec_without_owners(R"SQL(
    INSERT INTO categories (id, name, parent_id, is_active) VALUES
      ('c-liq', 'LiQuor', NULL, 1), ('c-beer', 'Beer', 'c-liq', 1), ('c-craft', 'Craft', 'c-beer', 1),
      ('c-spec', 'Liquor Specials', NULL, 1), ('c-off', 'Closed', NULL, 0);
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, display_order) VALUES
      ('m-neat', 'c-liq', 'Neat Pour', 100, 18, 'bar', 1), ('m-lager', 'c-beer', 'Lager', 120, 18, 'bar', 2),
      ('m-ipa', 'c-craft', 'IPA', 150, 18, 'bar', 3), ('m-spec', 'c-spec', 'Sangria Jug', 400, 18, 'bar', 4),
      ('m-off', 'c-off', 'Closed Kitchen Soup', 90, 5, 'kitchen', 5), ('m-orphan', 'c-none', 'Orphan', 10, 5, 'kitchen', 6);
  )SQL");
  auto names = [&](const std::string& target) { return column(get(target, waiter_), "name"); };
  const Names plain = names("/api/captain/menu/items");
  // Neat Pour is in the liquor category itself and Lager in its child. Orphan is hidden for
  // another reason: its category row does not exist.
  for (const char* hidden : {"Neat Pour", "Lager", "Orphan"}) {
    EXPECT_EQ(std::count(plain.begin(), plain.end(), hidden), 0) << hidden;
  }
  // "Liquor Specials" is a different name, an inactive category does not hide its items, and IPA
  // is a grandchild of liquor, so all of these stay listed.
  for (const char* shown : {"Sangria Jug", "Closed Kitchen Soup", "Paneer Tikka", "IPA"}) {
    EXPECT_EQ(std::count(plain.begin(), plain.end(), shown), 1) << shown;
  }
  // One level of children, liquor or not; an unknown or empty id lists what it names.
  EXPECT_EQ(names("/api/captain/menu/items?categoryId=c-liq"), (Names{"Neat Pour", "Lager"}));
  // Orphan is missing from the plain list but is returned when its category id is asked for, so
  // this filter does not need the category row to exist.
  EXPECT_EQ(names("/api/captain/menu/items?categoryId=c-none"), (Names{"Orphan"}));
  // An empty id is still a filter and matches no item; leaving the parameter out gives the plain
  // list instead.
  EXPECT_EQ(names("/api/captain/menu/items?categoryId="), Names{});
  // "Neat Pour" and "Lager" hold an "a" too.
  EXPECT_EQ(names("/api/captain/menu/items/search?q=a"),
            (Names{"Dal Makhani", "IPA", "Kitchen Rum Cake Shot", "Paneer Tikka", "Sangria Jug"}));
  // Neither a nor b is a category, and an unknown id alone would answer 200, so the 400 comes from
  // the repeated parameter.
  auto twice = get("/api/captain/menu/items?categoryId=a&categoryId=b", waiter_);
  EXPECT_EQ(twice.status, 400);
  EXPECT_TRUE(twice.body.starts_with("Failed to deserialize query string: ")) << twice.body;
}

// The item that a platform's unmapped dish is booked as is never offered.
TEST_F(CaptainRoutesTest, ThePlaceholderOfUnmappedPlatformDishesIsOffNeitherList) {
  // The clean-up comes first because it would delete the 'unmapped' rows, whose ids lack the kept
  // prefixes.
  fixture_menu_only();
  // OR IGNORE lets the test run whether or not these rows exist already. The item is unavailable
  // as well as in an inactive category; the inactive category alone would not hide it, as Closed
  // Kitchen Soup shows in the test above.
  exec("INSERT OR IGNORE INTO categories (id, name, is_active) VALUES ('unmapped', 'Unmapped platform items', 0); "
       "INSERT OR IGNORE INTO menu_items (id, category_id, name, price, tax_rate, is_available, station) "
       "VALUES ('unmapped', 'unmapped', 'Unmapped platform item', 0, 5, 0, 'kitchen')");
  auto names = [&](const std::string& target) { return column(get(target, waiter_), "name"); };
  // The placeholder must stay out even when its own category id is asked for or its name is
  // searched. The last target checks that the category is not offered either.
  for (const char* target : {"/api/captain/menu/items", "/api/captain/menu/items?categoryId=unmapped",
                             "/api/captain/menu/items/search?q=Unmapped", "/api/captain/menu/categories"}) {
    const Names listed = names(target);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Unmapped platform item"), 0) << target;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Unmapped platform items"), 0) << target;
  }
  // An empty list would pass all the counts above, so this shows that the route does return items.
  EXPECT_FALSE(names("/api/captain/menu/items").empty());
}

// The search text is matched as a plain substring: %, _ and the backslash lose their special
// meaning, letter case is ignored, and the short name is searched too.
TEST_F(CaptainRoutesTest, SearchMatchesTheTextLiterallyAndStopsAtFifty) {
  fixture_menu_only();
  // The rows come in pairs that tell a literal match from a pattern. With % as a wildcard "50%"
  // would also find "Combo 500", and with _ as a wildcard "a_b" would also find "axb". SQLite
  // takes the backslash in 'C:\dir' as an ordinary character.
  exec(R"SQL(
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES
      ('m-50', 'c-food', 'Combo 50% off', 1, 5, 'kitchen'), ('m-500', 'c-food', 'Combo 500', 1, 5, 'kitchen'),
      ('m-axb', 'c-food', 'axb', 1, 5, 'kitchen'), ('m-ab', 'c-food', 'a_b', 1, 5, 'kitchen'),
      ('m-bs', 'c-food', 'C:\dir', 1, 5, 'kitchen');
    UPDATE menu_items SET short_name = 'PTK' WHERE id = 'm-paneer';
  )SQL");
  // q goes into the URL as it stands, so callers encode it themselves: "50%25" reaches the route
  // as "50%" and "%5C" as a single backslash.
  auto search = [&](const std::string& q) { return column(get("/api/captain/menu/items/search?q=" + q, waiter_), "name"); };
  EXPECT_EQ(search("50%25"), (Names{"Combo 50% off"}));
  EXPECT_EQ(search("a_b"), (Names{"a_b"}));
  EXPECT_EQ(search("%5C"), (Names{"C:\\dir"}));
  EXPECT_EQ(search("PANEER"), (Names{"Paneer Tikka"}));
  // The match is on short_name, but the answer still carries the item's full name.
  EXPECT_EQ(search("ptk"), (Names{"Paneer Tikka"}));

  // Numbering from 100 keeps every name at three digits, so text order equals number order. The
  // names run from "Zz 100" to "Zz 179", and the first fifty end at "Zz 149".
  for (int i = 0; i < 80; ++i) {
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES ('m-z" + std::to_string(i) +
         "', 'c-food', 'Zz " + std::to_string(100 + i) + "', 1, 5, 'kitchen')");
  }
  auto many = search("Zz");
  // This has to stop the test on a wrong size, since front() and back() on an empty vector are
  // undefined.
  ASSERT_EQ(many.size(), 50u);
  EXPECT_EQ(many.front(), "Zz 100");
  EXPECT_EQ(many.back(), "Zz 149");
  auto missing = get("/api/captain/menu/items/search", waiter_);
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(missing.body.starts_with("Failed to deserialize query string: ")) << missing.body;
}

TEST_F(CaptainRoutesTest, MenuRowsReadByTheirFlagRulesAndUnreadableOnesAreLeftOut) {
  fixture_menu_only();
  // The NULLs fall on columns with different rules. An item without a station and an add-on
  // without max_selection are dropped from their lists, while a category without a tax rate is
  // kept and answers null.
  exec(R"SQL(
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, is_veg, contains_nuts, is_bar_item) VALUES
      ('m-flags', 'c-food', 'Flags', 1, 5, 'kitchen', 2, NULL, 2), ('m-nostation', 'c-food', 'No Station', 1, 5, NULL, 1, 0, 0);
    UPDATE categories SET tax_rate = NULL WHERE id = 'c-food';
    INSERT INTO item_addons (id, item_id, name, price, addon_group, max_selection, is_active) VALUES
      ('a-broken', 'm-paneer', 'Broken', 5, 'extras', NULL, 1);
  )SQL");
  auto items = parsed(get("/api/captain/menu/items?categoryId=c-food", waiter_));
  // Points into items, so it is valid as long as items lives and is not changed.
  const json::Value* flags = nullptr;
  for (const auto& item : items.as_array()) {
    EXPECT_NE(item.find("name")->as_string(), "No Station");
    if (item.find("id")->as_string() == "m-flags") flags = &item;
  }
  ASSERT_NE(flags, nullptr);
  // A stored 2 reads as false for isVeg but as true for isBarItem, so the two flags do not share
  // one conversion. A NULL containsNuts reads as false.
  EXPECT_FALSE(flags->find("isVeg")->as_bool());
  EXPECT_FALSE(flags->find("containsNuts")->as_bool());
  EXPECT_TRUE(flags->find("isBarItem")->as_bool());

  auto categories = get("/api/captain/menu/categories", waiter_);
  EXPECT_EQ(column(categories, "id"), (Names{"c-food", "c-spirits", "c-whisky"}));
  EXPECT_EQ(column(categories, "taxRate").front(), "null");

  // "Broken" is active, so it is absent because its max_selection cannot be read and not because
  // it was switched off. The other add-ons of the item are still returned.
  EXPECT_EQ(column(get("/api/captain/menu/items/m-paneer/addons", waiter_), "name"),
            (Names{"Lemon", "Onion", "Cheese", "Chutney"}));
  EXPECT_EQ(column(get("/api/captain/menu/items/m-paneer/addons", waiter_), "addonGroup").front(), "null");
  // An item id that does not exist gives an empty array, not a 404; the variants route does the
  // same.
  EXPECT_EQ(get("/api/captain/menu/items/m-none/addons", waiter_).body, "[]");
  // The whole body is compared, which pins the key order and the number format as well. A modifier
  // is added to the item's price, so Half is 80 cheaper and is written as -80.0.
  EXPECT_EQ(get("/api/captain/menu/items/m-paneer/variants", waiter_).body,
            R"([{"id":"v-half","itemId":"m-paneer","name":"Half","priceModifier":-80.0,"isDefault":false,)"
            R"("displayOrder":0,"isActive":true}])");
  EXPECT_EQ(get("/api/captain/menu/items/m-none/variants", waiter_).body, "[]");
}

TEST_F(CaptainRoutesTest, InstructionChipsAndTheFifteenSettings) {
  exec("UPDATE special_instructions SET is_active = 0 WHERE id = 'si_2'");
  // With updated_at NULL the route must fall back on createdAt. The new sort_order also moves the
  // row, so the order check below does not merely repeat insertion order.
  exec("UPDATE special_instructions SET updated_at = NULL, sort_order = 1 WHERE id = 'si_3'");
  auto chips = parsed(get("/api/captain/menu/special-instructions", waiter_));
  std::vector<std::int64_t> orders;
  for (const auto& chip : chips.as_array()) {
    EXPECT_NE(chip.find("id")->as_string(), "si_2");
    EXPECT_TRUE(chip.find("isActive")->as_bool());
    if (chip.find("id")->as_string() == "si_3") {
      EXPECT_EQ(chip.find("updatedAt")->as_string(), chip.find("createdAt")->as_string());
    }
    orders.push_back(number(chip.find("sortOrder")));
  }
  EXPECT_EQ(chips.as_array().size(), 9u);
  // is_sorted accepts equal neighbours, so chips that share a sort_order do not fail here.
  EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));

  // The odd values each test a rule: tax_inclusive 2 reads as false, and the zeros for dine-in and
  // delivery do not reach the answer, which reports all three order types as enabled.
  exec("UPDATE settings SET restaurant_name = 'Spice Route', tax_inclusive = 2, service_charge_type = 'fixed', "
       "service_charge_amount = 25, packaging_charge = 10, enable_dine_in = 0, enable_delivery = 0, "
       "manager_pin = 'secret-pin' WHERE id = 1");
  auto settings = get("/api/captain/settings", waiter_);
  ASSERT_EQ(settings.status, 200) << settings.body;
  EXPECT_TRUE(settings.body.starts_with(R"({"restaurantName":"Spice Route","taxInclusive":false,)"
                                        R"("serviceChargeType":"fixed",)"))
      << settings.body;
  EXPECT_TRUE(settings.body.ends_with(R"("enableDineIn":true,"enableTakeaway":true,"enableDelivery":true})"));
  // The exact count catches a column that slips into the answer, which the checks on its start and
  // end would miss.
  EXPECT_EQ(parsed(settings).as_object().size(), 15u);
  // manager_pin is in the same settings row, so this makes sure the route does not send it to a
  // handheld.
  EXPECT_EQ(settings.body.find("secret-pin"), std::string::npos);

  // A NULL here fails the whole request instead of dropping one field, and the error text does not
  // say which column was at fault.
  exec("UPDATE settings SET service_charge_type = NULL WHERE id = 1");
  auto broken = get("/api/captain/settings", waiter_);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body, R"({"error":"Failed to get settings"})");
}

// ---------------------------------------------------------------- floor

class CaptainFloorTest : public CaptainRoutesTest {
 protected:
  // Builds a floor of seven tables in three sections, with three orders that differ in what has
  // been paid. The tables are replaced altogether so that the tests can compare complete lists.
  void SetUp() override {
    CaptainRoutesTest::SetUp();
    // Orders come before the payments and tables that refer to them. The texts 'c' and 'u' stand
    // in for times so that they can be recognised in answers, and a row still holding 'u' has not
    // been touched. t-bad has no created_at, which makes it unreadable for the table list.
    exec(R"SQL(
      DELETE FROM tables;
      INSERT INTO orders (id, order_number, order_type, status, grand_total, created_at, updated_at) VALUES
        ('o-part', 'T1-001', 'dine_in', 'partially_paid', 500, '2025-03-14T09:00:00+00:00', '2025-03-14T09:00:00+00:00'),
        ('o-back', 'T1-002', 'dine_in', 'active', 300, '2025-03-14T09:00:00+00:00', '2025-03-14T09:00:00+00:00'),
        ('o-plain', 'T1-003', 'dine_in', 'active', 200, '2025-03-14T09:00:00+00:00', '2025-03-14T09:00:00+00:00');
      INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES ('p-1', 'o-back', 100, 'cash', 'cancelled');
      INSERT INTO tables (id, table_number, section, capacity, status, current_order_id, created_at, updated_at) VALUES
        ('t-9', '9', 'main', 4, 'occupied', 'o-part', 'c', 'u'),
        ('t-10', '10', 'main', 4, 'occupied', 'o-back', 'c', 'u'),
        ('t-11', '11', 'main', 2, 'occupied', 'o-plain', 'c', 'u'),
        ('t-p1', 'P1', 'patio', 4, 'available', NULL, 'c', 'u'),
        ('t-p2', 'P2', 'patio', 4, 'blocked', NULL, 'c', 'u'),
        ('t-r1', 'R1', 'roof', 4, 'cleaning', NULL, 'c', 'u'),
        ('t-bad', 'X1', 'roof', 4, 'available', NULL, NULL, 'u');
    )SQL");
  }
  // The route takes the table's id, while the lock store is keyed by its number: lock("t-9", ...)
  // is looked up afterwards as "9".
  HttpAnswer lock(const std::string& table, const std::string& token) {
    return send("POST", "/api/captain/tables/" + table + "/lock", token);
  }
  HttpAnswer unlock(const std::string& table, const std::string& token) {
    return send("DELETE", "/api/captain/tables/" + table + "/lock", token);
  }
  // target is put into the JSON as it stands, so it must not contain quotes or backslashes.
  HttpAnswer handover(const std::string& table, const std::string& target, const std::string& token) {
    return send("POST", "/api/captain/tables/" + table + "/handover", token, R"({"targetUserId":")" + target + R"("})");
  }
};

TEST_F(CaptainFloorTest, TheTableListFiltersOrdersAndFlagsRepayment) {
  auto all = get("/api/captain/tables", waiter_);
  ASSERT_EQ(all.status, 200) << all.body;
  // Table numbers are sorted as text, which puts "10" and "11" before "9". X1 is absent because
  // its created_at is NULL.
  EXPECT_EQ(column(all, "tableNumber"), (Names{"10", "11", "9", "P1", "P2", "R1"}));
  // Table 9 is flagged for its partially_paid order and table 10 because the payment on its active
  // order was cancelled. Table 11 has an active order with no payment at all, which is not a
  // repayment.
  EXPECT_EQ(column(all, "needsRepayment"), (Names{"true", "false", "true", "false", "false", "false"}));
  EXPECT_EQ(column(all, "orderNumber"), (Names{"T1-002", "T1-003", "T1-001", "null", "null", "null"}));
  EXPECT_TRUE(all.body.starts_with(R"([{"capacity":4,"covers":null,"createdAt":"c","currentOrderId":"o-back",)"))
      << all.body;
  EXPECT_NE(all.body.find(R"("tableNumber":"10","updatedAt":"u"})"), std::string::npos);

  // The two filters are combined: patio has two tables and only the blocked one is returned.
  EXPECT_EQ(column(get("/api/captain/tables?section=patio&status=blocked", waiter_), "id"), (Names{"t-p2"}));
  // X1 is available too but stays out of the filtered list for the same NULL.
  EXPECT_EQ(column(get("/api/captain/tables?status=available", waiter_), "id"), (Names{"t-p1"}));
  // The section is compared with its letter case, and a status that does not exist, as in the next
  // check, matches nothing instead of being refused.
  EXPECT_EQ(get("/api/captain/tables?section=Patio", waiter_).body, "[]");
  EXPECT_EQ(get("/api/captain/tables?status=avaliable", waiter_).body, "[]");
  EXPECT_EQ(get("/api/captain/tables?section=a&section=b", waiter_).status, 400);

  // Sections are counted without reading whole rows, so X1 is included here: roof has 2 tables, 1
  // of them available. Its other table is being cleaned, a status without a column of its own, so
  // the columns need not add up to the total.
  auto sections = get("/api/captain/tables/sections", waiter_);
  EXPECT_EQ(sections.body,
            R"([{"section":"main","total":3,"available":0,"occupied":3,"reserved":0,"blocked":0},)"
            R"({"section":"patio","total":2,"available":1,"occupied":0,"reserved":0,"blocked":1},)"
            R"({"section":"roof","total":2,"available":1,"occupied":0,"reserved":0,"blocked":0}])");
}

TEST_F(CaptainFloorTest, LockOutcomesFollowTheHolder) {
  // Without the sync manager locks would succeed and store nothing, so each test that looks at
  // stored locks starts it first.
  run_sync_manager();
  const std::string waiter2 = captain_session(kWaiter2Id, "hh-2");
  const std::string manager = captain_session(kManagerId, "hh-3");

  EXPECT_EQ(lock("t-none", waiter_).body, R"({"error":"Table not found"})");
  EXPECT_EQ(lock("t-none", waiter_).status, 404);
  EXPECT_EQ(unlock("t-none", waiter_).status, 404);

  EXPECT_EQ(lock("t-9", waiter_).body, R"({"success":true,"tableNumber":"9","lockedBy":"Waiter 1","reason":null})");
  auto first = locks_->lookup_table_lock("9");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->captain_user_id, std::optional<std::string>(kWaiterId));
  advance(std::chrono::minutes(5));
  // Locking again as the holder succeeds but keeps the first expiry. A handheld that repeats the
  // call does not hold the table longer.
  EXPECT_EQ(lock("t-9", waiter_).body, R"({"success":true,"tableNumber":"9","lockedBy":"Waiter 1","reason":null})");
  EXPECT_EQ(locks_->lookup_table_lock("9")->expires_at.instant, first->expires_at.instant);  // never prolonged
  EXPECT_EQ(lock("t-9", waiter2).body, R"({"success":false,"tableNumber":"9","lockedBy":"Waiter 1",)"
                                        R"("reason":"9 is open on Waiter 1's handheld: ask them to hand it over to you"})");

  // Another terminal's lock is refused until its grace after its lease is
  // over, then replaced; the till is named as it joined.
  record_join("T2");
  // T2 is recorded as joined just before, which is where the name "Till T2" in the refusals comes
  // from.
  sync::TableLock foreign = locks_->new_table_lock("10", "T2");
  locks_->put_table_lock(foreign);
  // Stops exactly at the end of lease plus grace, where the lock must still be refused. One second
  // later it may be replaced, so the limit itself belongs to the old holder.
  advance(sync::kTableLockLease + sync::kTableLockGrace);
  EXPECT_EQ(lock("t-10", waiter_).body, R"({"success":false,"tableNumber":"10","lockedBy":"Till T2",)"
                                         R"("reason":"10 is open on Till T2: ask its cashier to close it"})");
  advance(std::chrono::seconds(1));
  // A takeover succeeds and still gives a reason, so a client cannot read a non-null reason as a
  // refusal.
  EXPECT_EQ(lock("t-10", waiter_).body,
            R"({"success":true,"tableNumber":"10","lockedBy":"Waiter 1","reason":"Previous lock expired"})");

  // The till's lock of this terminal is the till's: no waiter takes it or lets it go.
  locks_->put_table_lock(locks_->new_table_lock("11", "T1"));
  EXPECT_EQ(lock("t-11", waiter2).body, R"({"success":false,"tableNumber":"11","lockedBy":"Till",)"
                                         R"("reason":"11 is open on Till, where Owner is signed in: ask them to close it"})");
  // The refused attempt must leave the till's lock as it was, with no waiter written into it.
  EXPECT_FALSE(locks_->lookup_table_lock("11")->captain_user_id.has_value());

  // A release refused says whose the table is and who may let it go.
  EXPECT_EQ(unlock("t-10", waiter2).body, R"({"success":false,"tableNumber":"10","lockedBy":null,)"
                                          R"("reason":"10 is open on Waiter 1's handheld: only they or a manager )"
                                          R"(can close it"})");
  // A manager may release a lock held by somebody else; lockedBy is null in release answers
  // whether or not they succeed.
  EXPECT_EQ(unlock("t-10", manager).body, R"({"success":true,"tableNumber":"10","lockedBy":null,"reason":null})");
  // The manager has just released table 10, so even its former holder is told that there is
  // nothing to release.
  EXPECT_EQ(unlock("t-10", waiter_).body, R"({"success":false,"tableNumber":"10","lockedBy":null,)"
                                          R"("reason":"Table 10 is not locked"})");
  EXPECT_EQ(unlock("t-11", waiter_).body, R"({"success":false,"tableNumber":"11","lockedBy":null,)"
                                           R"("reason":"11 is open on Till, where Owner is signed in: only they or a manager can )"
                                           R"(close it"})");
  EXPECT_EQ(unlock("t-11", manager).body, R"({"success":true,"tableNumber":"11","lockedBy":null,"reason":null})");
  // Another waiter's lock goes only once it has expired.
  ASSERT_TRUE(lock("t-p1", waiter_).body.starts_with(R"({"success":true)"));
  // The lock has just been taken and is live, so the second waiter's release is refused.
  EXPECT_FALSE(parsed(unlock("t-p1", waiter2)).find("success")->as_bool());
  // One second past the lease is enough for this release. The takeover of T2's lock above had to
  // wait for the grace as well.
  advance(sync::kTableLockLease + std::chrono::seconds(1));
  EXPECT_TRUE(parsed(unlock("t-p1", waiter2)).find("success")->as_bool());
}

// Without a sync manager the waiter must still be able to work, so lock and unlock answer as if
// they had worked. A handover cannot be answered like that, because there is no lock to move.
TEST_F(CaptainFloorTest, WithoutASyncManagerLocksSucceedAndStoreNothing) {
  EXPECT_EQ(lock("t-9", waiter_).body, R"({"success":true,"tableNumber":"9","lockedBy":"Waiter 1","reason":null})");
  EXPECT_EQ(unlock("t-9", waiter_).body, R"({"success":true,"tableNumber":"9","lockedBy":null,"reason":null})");
  EXPECT_TRUE(locks_->all_table_locks().empty());
  // The holder's fields are left out of the table list entirely here, not sent as null.
  EXPECT_EQ(get("/api/captain/tables", waiter_).body.find("lockedBy"), std::string::npos);
  // The target is signed in, so the 500 cannot be put down to an offline target.
  const std::string waiter2 = captain_session(kWaiter2Id, "hh-2");
  auto a = handover("t-9", kWaiter2Id, waiter_);
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, R"({"error":"Sync manager not available"})");
}

TEST_F(CaptainFloorTest, TheListShowsWhoHoldsEachTable) {
  run_sync_manager();
  ASSERT_EQ(lock("t-9", waiter_).status, 200);
  // The lock names a user who has no row in users. The list must still show the id, with null for
  // the name.
  sync::TableLock gone = locks_->new_table_lock("P1", "T1");
  gone.captain_user_id = "user-gone";
  locks_->put_table_lock(gone);
  locks_->put_table_lock(locks_->new_table_lock("P2", "T2"));  // a terminal's lock names nobody
  auto a = get("/api/captain/tables", waiter_);
  EXPECT_EQ(column(a, "lockedByUserId"), (Names{"<none>", "<none>", kWaiterId, "user-gone", "<none>", "<none>"}));
  EXPECT_EQ(column(a, "lockedByName"), (Names{"<none>", "<none>", "Waiter 1", "null", "<none>", "<none>"}));
  EXPECT_NE(a.body.find(R"("id":"t-9","lockedByName":"Waiter 1","lockedByUserId":"user-waiter-1","needsRepayment")"),
            std::string::npos)
      << a.body;
}

// A request that breaks several rules gets the answer of the first check it fails. The order is id
// format, session, handing over to oneself, table, target, lock, and then the holder.
TEST_F(CaptainFloorTest, HandoverRefusalsInTheirOrder) {
  run_sync_manager();
  const std::string waiter2 = captain_session(kWaiter2Id, "hh-2");
  struct Case {
    std::string table;
    std::string target;
    std::string token;
    int status;
    const char* body;
  };
  // One character over the limit; 64 characters are accepted further down.
  const std::string long_id(65, 'a');
  // Several rows break a later rule too, which is what shows the order. The first three have no
  // token yet get 400 and not 401. "t-none" with the caller as target gets 400 and not 404. The
  // offline manager on t-9 gets 400 although t-9 is not locked, which would be 409.
  const Case early[] = {
      {"t-9", long_id, "", 400, R"({"error":"Invalid target user ID format"})"},
      {"t-9", "", "", 400, R"({"error":"Invalid target user ID format"})"},
      {"t-9", "user.x", "", 400, R"({"error":"Invalid target user ID format"})"},
      {"t-9", kWaiter2Id, "", 401, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {"t-none", kWaiterId, waiter_, 400, R"({"error":"Cannot hand over table to yourself"})"},
      {"t-none", kWaiter2Id, waiter_, 404, R"({"error":"Table not found"})"},
      {"t-9", kManagerId, waiter_, 400, R"({"error":"Target captain is not online or not eligible"})"},
      {"t-9", kWaiter2Id, waiter_, 409, R"({"error":"Table is not locked"})"},
  };
  for (const auto& c : early) {
    auto a = handover(c.table, c.target, c.token);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
  EXPECT_TRUE(web::is_valid_captain_id(std::string(64, 'a')));
  EXPECT_TRUE(web::is_valid_captain_id("3f2b8c1e-9d4a-4b7e-8c21-0a1b2c3d4e5f"));

  // The target must be an active handheld user with a live session.
  captain_session(kManagerId, "hh-3", std::chrono::seconds(8 * 3600 + 1));
  // The cashier gets a live session but has a role that cannot take tables. The manager has a
  // suitable role but a session just over eight hours old, 28801 seconds. Each therefore fails on
  // one condition alone.
  exec("INSERT INTO users (id, username, display_name, role, password_hash, is_active) VALUES "
       "('u-cash', 'cash1', 'Cash', 'cashier', 'x', 1)");
  captain_session("u-cash", "hh-4");
  // The lock is needed from here on: without it the second waiter's attempt would end at 409 and
  // not reach the holder check.
  ASSERT_EQ(lock("t-9", waiter_).status, 200);
  for (const char* target : {kManagerId, "u-cash"}) {
    EXPECT_EQ(handover("t-9", target, waiter_).body, R"({"error":"Target captain is not online or not eligible"})");
  }
  // Only the holder hands over; a terminal's lock names no holder.
  auto foreign = handover("t-9", kWaiterId, waiter2);
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, R"({"error":"Lock not owned by caller"})");
  locks_->put_table_lock(locks_->new_table_lock("10", "T1"));
  // A terminal's lock counts as a lock, so the answer is 403 for a wrong holder and not the 409 of
  // an unlocked table.
  EXPECT_EQ(handover("t-10", kWaiter2Id, waiter_).status, 403);
  // None of the refusals may have changed the holder.
  EXPECT_EQ(locks_->lookup_table_lock("9")->captain_user_id, std::optional<std::string>(kWaiterId));
}

TEST_F(CaptainFloorTest, AHandoverMovesTheLockAndTellsTheOtherTerminals) {
  run_sync_manager();
  const std::string waiter2 = captain_session(kWaiter2Id, "hh-2");
  ASSERT_EQ(lock("t-9", waiter_).status, 200);
  // An order is attached so that the test can see it survive the change of holder.
  locks_->attach_order_to_table_lock("9", "o-part");
  // This is a copy of the lock, not a view of it, so it keeps the old values for the comparison
  // below.
  const auto before = *locks_->lookup_table_lock("9");
  // With the clock moved on, a renewed expiry differs from the old one and can be told apart.
  advance(std::chrono::minutes(30));
  // The result is dropped on purpose: this clears what has been sent so far, so that the list read
  // after the handover holds its message alone.
  sync_sent();

  auto a = handover("t-9", kWaiter2Id, waiter_);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, R"({"handedTo":"Waiter 2","success":true,"tableNumber":"9"})");
  const auto after = *locks_->lookup_table_lock("9");
  EXPECT_EQ(after.captain_user_id, std::optional<std::string>(kWaiter2Id));
  // The new holder gets a full lease counted from the handover, not what was left of the old one.
  // The time the table was first locked and its order are carried over.
  EXPECT_EQ(after.expires_at.instant, sync::UtcTime::from(now_ + sync::kTableLockLease).instant);
  EXPECT_EQ(after.locked_at.instant, before.locked_at.instant);
  EXPECT_EQ(after.order_id, std::optional<std::string>("o-part"));
  EXPECT_EQ(sync_sent(), (std::vector<std::string>{
                             R"({"type":"table_handed_over","tableId":"t-9","tableNumber":"9",)"
                             R"("fromUserId":"user-waiter-1","fromUserName":"Waiter 1",)"
                             R"("toUserId":"user-waiter-2","toUserName":"Waiter 2"})"}));
  // Index 2 is table 9, since the list begins with 10 and 11.
  EXPECT_EQ(column(get("/api/captain/tables", waiter2), "lockedByName")[2], "Waiter 2");
  // The first waiter gave the table away and is now refused like any other user who does not hold
  // it.
  EXPECT_EQ(handover("t-9", kWaiter2Id, waiter_).status, 403);
  // The handover lives in the lock alone. A table row written on the way would no longer hold 'u'.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE updated_at != 'u'"), 0);
}

// ---------------------------------------------------------------- the day

TEST_F(CaptainRoutesTest, TheSnapshotHoldsTheDaysOpenOrdersAndTheCallersKots) {
  // The business date is worked out for the test's own clock, so the rows belong to the same day
  // as the one the route computes.
  const std::string today = with_conn([&](db::Connection& c) { return db::current_business_date(c, now_); });
  exec("DELETE FROM tables");
  // The active and paid orders of the day are expected and the cancelled one is not. o-null has no
  // business date but was created today and still counts, while o-old has an earlier date in both
  // columns. Newest first gives o-p at 11:00, o-a at 10:00 and o-null at 09:00.
  exec("INSERT INTO orders (id, order_number, order_type, status, table_number, grand_total, business_date, "
       "created_at, updated_at) VALUES "
       "('o-a', 'N-1', 'dine_in', 'active', '5', 100, '" + today + "', '" + today + "T10:00:00+05:30', 'x'), "
       "('o-p', 'N-2', 'takeaway', 'paid', NULL, 50, '" + today + "', '" + today + "T11:00:00+05:30', 'x'), "
       "('o-c', 'N-3', 'dine_in', 'cancelled', NULL, 50, '" + today + "', '" + today + "T12:00:00+05:30', 'x'), "
       "('o-old', 'N-4', 'dine_in', 'active', NULL, 50, '2001-01-01', '2001-01-01T12:00:00+05:30', 'x'), "
       "('o-null', 'N-5', 'dine_in', 'active', NULL, 70, NULL, '" + today + "T09:00:00+05:30', 'x')");
  // The 52 tickets are one minute apart, from 08:00 for k-0 to 08:51 for k-51. k-50 is cancelled,
  // which leaves 51 for a limit of 50, so the oldest, k-0, drops off and the list ends at k-1.
  for (int i = 0; i < 52; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "T%02d:%02d:00", 8 + i / 60, i % 60);
    // Foreign keys must be off for k-51, whose order does not exist. It is the newest ticket, so
    // it must come first with null order details instead of vanishing.
    exec_without_owners("INSERT INTO kots (id, order_id, kot_number, station, status, priority, captain_id, business_date, "
         "created_at) VALUES ('k-" + std::to_string(i) + "', " + (i == 51 ? "'o-missing'" : "'o-a'") + ", 'K-" +
         std::to_string(i) + "', 'kitchen', '" + (i == 50 ? "cancelled" : "pending") + "', 'normal', 'user-waiter-1', '" +
         today + "', '" + today + stamp + "')");
  }
  // Another waiter's ticket, later than all the others. If tickets were not limited to the caller
  // it would take the first place.
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, captain_id, business_date, created_at) VALUES "
       "('k-other', 'o-a', 'K-X', 'kitchen', 'pending', 'user-waiter-2', '" + today + "', '" + today + "T23:00:00')");

  auto a = get("/api/captain/sync/snapshot", waiter_);
  ASSERT_EQ(a.status, 200) << a.body;
  auto v = parsed(a);
  Names keys;
  for (const auto& m : v.as_object()) keys.push_back(m.key);
  // The keys come in alphabetical order, and the list is complete, so an added key fails here.
  EXPECT_EQ(keys, (Names{"businessDate", "kots", "orders", "tables", "timestamp"}));
  EXPECT_EQ(v.find("businessDate")->as_string(), today);
  EXPECT_EQ(v.find("timestamp")->as_string(), web::captain_time_text(now_));
  EXPECT_TRUE(v.find("tables")->as_array().empty());
  Names orders;
  for (const auto& o : v.find("orders")->as_array()) orders.push_back(o.find("id")->as_string());
  EXPECT_EQ(orders, (Names{"o-p", "o-a", "o-null"}));
  const auto& kots = v.find("kots")->as_array();
  // The indexes up to 49 below rely on this size, so a mismatch has to end the test.
  ASSERT_EQ(kots.size(), 50u);
  EXPECT_EQ(kots[0].find("id")->as_string(), "k-51");  // newest first; its order is gone
  EXPECT_TRUE(kots[0].find("tableNumber")->is_null());
  EXPECT_TRUE(kots[0].find("orderNumber")->is_null());
  EXPECT_EQ(kots[1].find("id")->as_string(), "k-49");  // the cancelled one is left out
  EXPECT_EQ(kots[49].find("id")->as_string(), "k-1");
  // The table number is the order's own: the tables have all been deleted, and "5" is still there.
  EXPECT_EQ(json::to_string(kots[1]),
            R"({"captainId":"user-waiter-1","id":"k-49","kotNumber":"K-49","orderId":"o-a","orderNumber":"N-1",)"
            R"("priority":"normal","station":"kitchen","status":"pending","tableNumber":"5"})");
}

// The limit is kept per user. Thirty snapshots pass, the thirty-first is refused, and another
// waiter is still served.
TEST_F(CaptainRoutesTest, TheSnapshotCountsAgainstTheCallersKotReads) {
  const std::string waiter2 = captain_session(kWaiter2Id, "hh-2");
  // The test's clock is not moved, so all the requests fall within the same limit window.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(get("/api/captain/sync/snapshot", waiter_).status, 200) << i;
  auto refused = get("/api/captain/sync/snapshot", waiter_);
  EXPECT_EQ(refused.status, 429);
  auto v = parsed(refused);
  // The wait is taken from the answer and then looked for in the message, so the two must agree
  // without the test fixing a number of seconds.
  const auto wait = number(v.find("retryAfter"));
  EXPECT_EQ(v.find("error")->as_string(), "Rate limit exceeded. Try again in " + std::to_string(wait) + " seconds.");
  EXPECT_EQ(v.find("code")->as_string(), "RATE_LIMITED");
  EXPECT_EQ(get("/api/captain/sync/snapshot", waiter2).status, 200);
  EXPECT_EQ(get("/api/captain/sync/snapshot", captain_session("")).body,
            R"({"error":"User ID not found in session","code":"NO_USER_ID"})");
}

TEST_F(CaptainRoutesTest, ActiveSessionsListTheOtherSignedInUsersOnce) {
  // The caller is left out, and with nobody else signed in the list is an empty array.
  EXPECT_EQ(get("/api/captain/sessions/active", waiter_).body, R"({"captains":[]})");
  // The caller's second handheld must not bring them back into the list, so they are left out by
  // user and not by session. Waiter 2 is also signed in twice and is expected once.
  captain_session(kWaiterId, "hh-1b");
  captain_session(kWaiter2Id, "hh-2");
  captain_session(kWaiter2Id, "hh-2b");
  captain_session(kManagerId, "hh-3");
  captain_session(kOwnerId, "hh-4", std::chrono::seconds(8 * 3600 + 60));  // ended earlier today
  // A captain with a live session but a deactivated account, so the session alone is not enough to
  // be listed.
  exec("INSERT INTO users (id, username, display_name, role, password_hash, is_active) VALUES "
       "('u-cap', 'cap1', 'Zed', 'captain', 'x', 0)");
  captain_session("u-cap", "hh-5");
  EXPECT_EQ(get("/api/captain/sessions/active", waiter_).body,
            R"({"captains":[{"displayName":"Manager","role":"manager","userId":"user-mgr-1"},)"
            R"({"displayName":"Waiter 2","role":"waiter","userId":"user-waiter-2"}]})");
  // Without a user nobody is left out.
  EXPECT_NE(get("/api/captain/sessions/active", captain_session("")).body.find("Waiter 1"), std::string::npos);
}

// ---------------------------------------------------------------- profile

TEST_F(CaptainRoutesTest, TheProfileIsReadAndCorrectedByItsRules) {
  const std::string start = R"({"id":"user-waiter-1","username":"waiter1",)";
  // PIN and password appear as yes or no; their stored values are not part of the profile.
  auto read = get("/api/captain/profile", waiter_);
  EXPECT_EQ(read.body, start + R"("displayName":"Waiter 1","role":"waiter","email":null,"phone":null,)"
                               R"("hasPin":true,"hasPassword":true})");
  // The cases run in order on the same user, and those accepted change the stored profile. The
  // last accepted values, a blank display name and an empty phone, are expected again further
  // down.
  struct Case {
    std::string body;
    const char* error;  // null: accepted
  };
  // One hundred characters make 300 bytes here. The name is accepted and one more character is
  // refused, so the limit counts characters and not bytes.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\xe0\xa4\x85";  // three bytes each
  // A null field counts as not sent, and unknown keys are ignored. Names are not trimmed, so a
  // single space passes. For the email an '@' within 255 characters is enough; 255 letters and the
  // '@' make 256. An empty phone is accepted, while an empty name or email is refused.
  const Case cases[] = {
      {"{}", "No fields to update"},
      {R"({"displayName":null,"other":1})", "No fields to update"},
      {R"({"displayName":""})", "Display name must be between 1 and 100 characters"},
      {R"({"displayName":")" + hundred + "\xe0\xa4\x85\"}", "Display name must be between 1 and 100 characters"},
      {R"({"displayName":")" + hundred + "\"}", nullptr},
      {R"({"displayName":" "})", nullptr},
      {R"({"email":""})", "Email must contain '@' and be at most 255 characters"},
      {R"({"email":"@"})", nullptr},
      {R"({"email":")" + std::string(255, 'a') + "@\"}", "Email must contain '@' and be at most 255 characters"},
      {R"({"phone":"+91 98-76 54 3210"})", nullptr},
      {R"({"phone":"(91) 98765"})", "Phone must be at most 20 characters and contain only digits, +, -, or spaces"},
      {R"({"phone":"98.76"})", "Phone must be at most 20 characters and contain only digits, +, -, or spaces"},
      {R"({"phone":")" + std::string(21, '1') + "\"}",
       "Phone must be at most 20 characters and contain only digits, +, -, or spaces"},
      {R"({"phone":""})", nullptr},
  };
  for (const auto& c : cases) {
    auto a = send("PUT", "/api/captain/profile", waiter_, c.body);
    if (c.error == nullptr) {
      EXPECT_EQ(a.status, 200) << c.body << " " << a.body;
    } else {
      EXPECT_EQ(a.status, 400) << c.body;
      EXPECT_EQ(a.body, std::string(R"({"error":")") + c.error + R"(","code":"INVALID_INPUT"})") << c.body;
    }
  }
  // COALESCE is needed because joining a NULL updated_at with || would make the whole text NULL in
  // SQLite. The comparison below shows that a profile change leaves both columns as they were.
  const std::string version = text("SELECT version || '/' || COALESCE(updated_at, '') FROM users WHERE id = 'user-waiter-1'");
  auto a = send("PUT", "/api/captain/profile", waiter_, R"({"email":"w1@example.com"})");
  // Only the email was sent, so the other fields keep what the cases above stored.
  EXPECT_EQ(a.body, start + R"("displayName":" ","role":"waiter","email":"w1@example.com","phone":"",)"
                            R"("hasPin":true,"hasPassword":true})");
  EXPECT_EQ(text("SELECT version || '/' || COALESCE(updated_at, '') FROM users WHERE id = 'user-waiter-1'"), version);
  EXPECT_EQ(text("SELECT display_name FROM users WHERE id = 'user-waiter-2'"), "Waiter 2");

  // Bodies that do not decode are refused in plain text before the session is looked at.
  auto untyped = request("PUT", "/api/captain/profile", "{}");
  EXPECT_EQ(untyped.status, 415);
  // No token is sent here, yet the answers are 422 and, for the broken JSON below, 400 instead of
  // 401. That is what shows the body being decoded before the session check.
  auto wrong = send("PUT", "/api/captain/profile", "", R"({"email":5})");
  EXPECT_EQ(wrong.status, 422);
  EXPECT_TRUE(wrong.body.starts_with("Failed to deserialize the JSON body into the target type: ")) << wrong.body;
  EXPECT_EQ(send("PUT", "/api/captain/profile", "", "{").status, 400);
}

TEST_F(CaptainRoutesTest, ACredentialChangeChecksTheCurrentValueFirst) {
  // The values go into the JSON without escaping, so they must not contain quotes or backslashes.
  auto change = [&](const std::string& type, const std::string& current, const std::string& next,
                    const std::string& token) {
    return send("POST", "/api/captain/profile/change-password", token,
                R"({"credentialType":")" + type + R"(","currentCredential":")" + current + R"(","newCredential":")" +
                    next + R"("})");
  };
  // The type must be written in lower case, and it is checked before the session: the token is
  // empty and the answer is still 400.
  auto upper = change("PIN", "1", "2", "");
  EXPECT_EQ(upper.status, 400);
  EXPECT_EQ(upper.body, R"({"error":"credential_type must be 'pin' or 'password'","code":"INVALID_INPUT"})");
  // With a valid type the missing session is reported, although the new PIN "2" is too short as
  // well, so the session comes before the rules for the new value.
  EXPECT_EQ(change("pin", "1", "2", "").status, 401);

  // The new password "x" is too short too, but the wrong current one is reported. This counts as a
  // failed sign-in, and five of them lock the user out, so wrong values in this test must stay
  // few.
  EXPECT_EQ(change("password", "wrong", "x", waiter_).body,
            R"({"error":"Current password is incorrect","code":"INVALID_CREDENTIAL"})");
  struct Case {
    std::string next;
    const char* error;
  };
  // The current PIN is right in these cases, so the rules for the new one are reached. "12a4" has
  // an accepted length and fails on its letter alone.
  const Case pins[] = {{"123", "New PIN must be between 4 and 8 digits"},
                       {"123456789", "New PIN must be between 4 and 8 digits"},
                       {"12a4", "PIN must contain only digits"}};
  for (const auto& c : pins) {
    EXPECT_EQ(change("pin", kDemoPins[4], c.next, waiter_).body,
              std::string(R"({"error":")") + c.error + R"(","code":"INVALID_INPUT"})");
  }
  EXPECT_EQ(parsed(change("password", kStaffPassword, "abc", waiter_)).find("error")->as_string(),
            "New password must be between 4 and 128 characters");
  EXPECT_EQ(change("password", kStaffPassword, std::string(129, 'p'), waiter_).status, 400);

  // While this object lives, hashes are made at the program's own bcrypt cost, which the "$2b$12$"
  // prefix below checks. Cost 12 means 2^12 = 4096 rounds, so it is created just before the one
  // change that needs it.
  const testing::ProgramBcryptCost program_cost;
  auto done = change("pin", kDemoPins[4], "12345678", waiter_);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body, R"({"message":"PIN changed successfully","success":true})");
  const std::string stored = text("SELECT pin FROM users WHERE id = 'user-waiter-1'");
  EXPECT_TRUE(stored.starts_with("$2b$12$")) << stored;
  // The prefix shows how the PIN was hashed; this shows that it is the new PIN. Eight digits is
  // the longest length accepted.
  EXPECT_TRUE(*crypto::bcrypt_verify("12345678", stored));
  EXPECT_EQ(get("/api/captain/profile", waiter_).status, 200);  // the session stays

  // A stored PIN that is not a bcrypt hash is treated as no PIN at all: the current value sent is
  // the same text, and it is still not accepted.
  exec("UPDATE users SET pin = 'plain' WHERE id = 'user-waiter-1'");
  EXPECT_EQ(change("pin", "plain", "4444", waiter_).body,
            R"({"error":"No PIN is set for this account. Please contact your manager.","code":"NO_CREDENTIAL"})");
  exec("UPDATE users SET pin = NULL WHERE id = 'user-waiter-1'");
  // An empty current value must not match a missing PIN.
  EXPECT_EQ(parsed(change("pin", "", "4444", waiter_)).find("code")->as_string(), "NO_CREDENTIAL");
  EXPECT_EQ(parsed(get("/api/captain/profile", waiter_)).find("hasPin")->as_bool(), false);
  EXPECT_EQ(change("pin", "1", "2", captain_session("")).body,
            R"({"error":"User ID not found in session","code":"NO_USER_ID"})");
}

// Wrong current passwords are sign-in failures of that user: the form is
// locked with the sign-in, and the sign-in with it.
TEST_F(CaptainRoutesTest, WrongCurrentCredentialsLockTheUserOutLikeWrongSignIns) {
  auto change = [&](const std::string& current) {
    return send("POST", "/api/captain/profile/change-password", waiter_,
                R"({"credentialType":"password","currentCredential":")" + current +
                    R"(","newCredential":"fresh-secret"})");
  };
  // Five wrong passwords are each answered as wrong; the lockout shows from the sixth request on.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(change("guess-" + std::to_string(n)).status, 401) << n;
  // The password is right this time, so a 429 means the lockout is looked at before the
  // credential.
  auto locked = change(kStaffPassword);
  EXPECT_EQ(locked.status, 429) << locked.body;
  EXPECT_EQ(parsed(locked).find("code")->as_string(), "LOCKED_OUT");
  // The refused request must not have stored "fresh-secret".
  EXPECT_TRUE(*crypto::bcrypt_verify(kStaffPassword, text("SELECT password_hash FROM users WHERE id = 'user-waiter-1'")));
  const std::string username = text("SELECT username FROM users WHERE id = 'user-waiter-1'");
  // The sign-in uses the right password and a handheld not seen before, so the lockout follows the
  // user and not the device or the session.
  auto sign_in = post_json("/api/captain/auth/login", R"({"username":")" + username +
                                                          R"(","authType":"password","credential":")" +
                                                          kStaffPassword + R"(","deviceId":"hh-9"})");
  EXPECT_EQ(sign_in.status, 429) << sign_in.body;
  // Once the lockout is over, the right value goes through.
  exec("DELETE FROM captain_login_attempts");
  // This answer also shows that the lockout rests on the rows in captain_login_attempts, since
  // deleting them is all that changed.
  EXPECT_EQ(change(kStaffPassword).status, 200);
}

}  // namespace
}  // namespace tavolyn::testing
