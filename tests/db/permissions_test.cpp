/*
 * Checks the program's permission lists on their own, then the roles, permissions and grants found
 * in a database after it is opened. The first test needs no database and establishes the figures
 * the others build on: 87 catalogue entries, 6 added ones and the default grants per role. The
 * next test compares a freshly opened database with those lists. The last two change the database
 * with SQL, reopen it and look at what has been restored, so they tell grants that return at every
 * opening from grants that stay revoked.
 */
#include "db/permissions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/init.hpp"
#include "db_test_util.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::db {
namespace {

using test::count;
using test::names;
using test::text;

// Reads grants through the join, so a grant whose permission row is gone does not show up. The
// result is a set of codes, not ids, and a role without grants gives an empty set. The role id
// becomes part of the SQL text, so pass a plain literal such as role_bar.
std::set<std::string> codes_of(Connection& c, const std::string& role_id) {
  return names(c, "SELECT p.code FROM role_permissions_v2 g JOIN permissions p ON p.id = g.permission_id "
                  "WHERE g.role_id = '" + role_id + "'");
}

// Copies the views into owned strings so that the result compares directly with codes_of.
// Duplicates collapse, which the catalogue test uses to detect a code listed twice for a role.
std::set<std::string> as_set(const std::vector<std::string_view>& codes) {
  return {codes.begin(), codes.end()};
}

TEST(PermissionCatalogue, IsConsistent) {
  auto catalogue = permission_catalogue();
  ASSERT_EQ(catalogue.size(), 87u);
  // The sets persist after the loop: the added entries are checked below against the codes and
  // categories gathered here.
  std::set<std::string_view> ids, codes, categories;
  for (const auto& p : catalogue) {
    EXPECT_TRUE(ids.insert(p.id).second) << p.id;
    EXPECT_TRUE(codes.insert(p.code).second) << p.code;
    categories.insert(p.category);
    EXPECT_TRUE(p.id.starts_with("perm_")) << p.id;
    EXPECT_NE(p.code.find(':'), std::string_view::npos) << p.code;
    EXPECT_TRUE(p.category == "SCREEN_ACCESS" || p.category.ends_with("_OPS")) << p.category;
    EXPECT_FALSE(p.name.empty() || p.description.empty()) << p.code;
  }
  // SCREEN_ACCESS plus fifteen categories ending in _OPS.
  EXPECT_EQ(categories.size(), 16u);
  EXPECT_EQ(catalogue.back().code, "reservation:manage");

  // The added codes are new, named after their code, and in known categories.
  ASSERT_EQ(added_permissions().size(), 6u);
  for (const auto& p : added_permissions()) {
    // Rebuilds the id from the code: offer:create becomes perm_offer_create. This holds for the
    // added entries only; in the catalogue, settings:edit_printer has the id
    // perm_settings_printer.
    std::string id = "perm_" + std::string(p.code);
    for (auto& ch : id) ch = ch == ':' ? '_' : ch;
    EXPECT_EQ(p.id, id);
    // The set already holds the 87 catalogue codes, so this fails on a clash with the catalogue as
    // well as on a repeat among the added codes.
    EXPECT_TRUE(codes.insert(p.code).second) << p.code;
    EXPECT_TRUE(categories.count(p.category)) << p.category;
    // Compares addresses, not contents: the lookup must return the list's own element, so separate
    // calls to added_permissions() have to refer to the same storage.
    EXPECT_EQ(find_permission(p.code), &p);
  }
  EXPECT_EQ(find_permission("report:view")->name, "View Reports");
  // The lookup matches the whole code; one extra letter gives a null pointer.
  EXPECT_EQ(find_permission("reports:view"), nullptr);

  // Every code a role holds by default is in the catalogue.
  const std::map<std::string_view, std::size_t> sizes = {{"role_owner", 87},  {"role_manager", 71}, {"role_cashier", 24},
                                                        {"role_waiter", 15}, {"role_kitchen", 5},  {"role_bar", 5}};
  ASSERT_EQ(system_roles().size(), 6u);
  for (const auto& r : system_roles()) {
    auto granted = default_grant_codes(r.id);
    // A role id absent from the table makes at() throw, so a renamed role fails here even though
    // the number of roles is still six.
    EXPECT_EQ(granted.size(), sizes.at(r.id)) << r.id;
    EXPECT_EQ(as_set(granted).size(), granted.size()) << r.id;
    for (auto code : granted) {
      auto p = find_permission(code);
      ASSERT_NE(p, nullptr) << r.id << " " << code;
      // The position within the catalogue must be below 87, so default grants name catalogue
      // entries and not added ones. The added codes reach the roles separately, which is why the
      // database counts below are higher than these sizes.
      EXPECT_LT(p - catalogue.data(), 87) << code;
    }
  }
  EXPECT_TRUE(default_grant_codes("role_unknown").empty());
}

class SeededRoles : public ::testing::Test {
 protected:
  // Runs before each test body, so the environment is set before any database is opened.
  void SetUp() override { testing::set_demo_credentials_env(); }
};

TEST_F(SeededRoles, NewInstallationHoldsRolesPermissionsAndGrants) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  // The reference is reached through conn, so conn must stay in scope for as long as c is used.
  auto& c = **conn;
  EXPECT_EQ(text(c, "SELECT group_concat(id || '|' || name || '|' || description || '|' || is_system, ';') "
                    "FROM (SELECT * FROM roles ORDER BY rowid)"),
            "role_owner|owner|Full system access|1;"
            "role_manager|manager|Day-to-day operations management|1;"
            "role_cashier|cashier|Billing and payment operations|1;"
            "role_waiter|waiter|Order taking and table service|1;"
            "role_kitchen|kitchen|Kitchen display and order preparation|1;"
            "role_bar|bar|Bar display and beverage preparation|1");
  // 87 catalogue entries plus 6 added ones.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM permissions"), 93);
  // The defaults give 87 + 71 + 24 + 15 + 5 + 5 = 207 grants; the 6 added codes go to both owner
  // and manager, which makes 12 more.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM role_permissions_v2"), 219);
  EXPECT_EQ(count(c, "SELECT COUNT(DISTINCT category) FROM permissions"), 16);

  // Sample rows with their exact texts.
  EXPECT_EQ(text(c, "SELECT code || '|' || category || '|' || name || '|' || description FROM permissions "
                    "WHERE id = 'perm_manage_billing'"),
            "manage:billing|PAYMENT_OPS|Manage Billing|Close day-end, amend Z-reports, manage cash entries and "
            "settlements");
  EXPECT_EQ(text(c, "SELECT code || '|' || category || '|' || name || '|' || description FROM permissions "
                    "WHERE id = 'perm_screen_billing'"),
            "screen:billing|SCREEN_ACCESS|Access Billing Screen|View and use the billing/POS screen");
  EXPECT_EQ(text(c, "SELECT code || '|' || category || '|' || name FROM permissions WHERE id = 'perm_supplier_manage'"),
            "supplier:manage|INVENTORY_OPS|Manage Suppliers");
  // The offer codes sit with the discounts and go to the owner and the manager only.
  EXPECT_EQ(text(c, "SELECT group_concat(code || '|' || category || '|' || name, ';') FROM "
                    "(SELECT * FROM permissions WHERE id LIKE 'perm_offer_%' ORDER BY id)"),
            "offer:create|DISCOUNT_OPS|Create Offers;offer:delete|DISCOUNT_OPS|Delete Offers;"
            "offer:edit|DISCOUNT_OPS|Edit Offers");
  // A role without offer grants forms no group, so the two entries expected here also prove that
  // no other role holds one.
  EXPECT_EQ(text(c, "SELECT group_concat(role_id || ':' || n, ';') FROM (SELECT role_id, COUNT(*) AS n FROM "
                    "role_permissions_v2 WHERE permission_id LIKE 'perm_offer_%' GROUP BY role_id ORDER BY role_id)"),
            "role_manager:3;role_owner:3");
  // The database holds the program's catalogue, row for row.
  for (auto list : {permission_catalogue(), added_permissions()}) {
    for (const auto& p : list) {
      auto row = c.query_one<std::string>(
          "SELECT code || '|' || category || '|' || name || '|' || description FROM permissions WHERE id = ?1", p.id);
      ASSERT_TRUE(row.ok()) << p.id;
      EXPECT_EQ(*row, std::string(p.code) + "|" + std::string(p.category) + "|" + std::string(p.name) + "|" +
                          std::string(p.description));
    }
  }

  std::set<std::string> all_catalogue;
  for (const auto& p : permission_catalogue()) all_catalogue.insert(std::string(p.code));
  std::set<std::string> added;
  for (const auto& p : added_permissions()) added.insert(std::string(p.code));

  auto owner = codes_of(c, "role_owner");
  EXPECT_EQ(owner.size(), 93u);
  auto manager = codes_of(c, "role_manager");
  // 71 defaults plus the 6 added codes.
  EXPECT_EQ(manager.size(), 77u);
  // Six samples of the 16 catalogue codes that the owner has and the manager lacks (87 - 71).
  for (const char* withheld : {"screen:settings", "user:create", "roles:manage", "settings:edit_security",
                               "report:financial", "audit:export"}) {
    EXPECT_FALSE(manager.count(withheld)) << withheld;
  }
  for (const auto& code : added) {
    EXPECT_TRUE(manager.count(code)) << code;
    EXPECT_TRUE(owner.count(code)) << code;
  }
  EXPECT_TRUE(manager.count("wastage:approve"));
  EXPECT_TRUE(manager.count("user:unlock_account"));
  // Equality with the defaults also shows that the cashier received none of the added codes.
  EXPECT_EQ(codes_of(c, "role_cashier"), as_set(default_grant_codes("role_cashier")));
  auto waiter = codes_of(c, "role_waiter");
  for (const char* code : {"reservation:manage", "kot:update_status", "kot:change_priority"})
    EXPECT_TRUE(waiter.count(code)) << code;
  EXPECT_EQ(waiter.size(), 15u);
  EXPECT_EQ(codes_of(c, "role_kitchen"),
            (std::set<std::string>{"screen:kds", "kot:view", "kot:update_status", "menu:view", "settings:edit_printer"}));
  EXPECT_EQ(codes_of(c, "role_bar"), codes_of(c, "role_kitchen"));
}

// What an opening restores after an owner edited the grants.
TEST_F(SeededRoles, ReopeningRestoresOnlyTheGrantsThatComeBackEveryTime) {
  struct Case {
    const char* name;
    // SQL run before the reopening; it may hold several statements separated by semicolons.
    const char* change;
    const char* role;
    const char* code;
    bool held_after_reopening;
  };
  // The rows work in contrast. Deleting only the manager's order:void grant is permanent, but the
  // same deletion returns once the owner has also lost screen:billing. Likewise a revoked
  // offer:create stays revoked while its permission row exists, whereas supplier:manage, whose
  // permission row was deleted, is inserted and granted anew.
  const Case cases[] = {
      {"printer settings of the cashier", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_cashier' AND "
       "permission_id = 'perm_settings_printer'", "role_cashier", "settings:edit_printer", true},
      {"printer settings of the bar", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_bar' AND "
       "permission_id = 'perm_settings_printer'", "role_bar", "settings:edit_printer", true},
      {"priority of the waiter", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_waiter' AND "
       "permission_id = 'perm_kot_priority'", "role_waiter", "kot:change_priority", true},
      {"wastage approval of the manager", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND "
       "permission_id = 'perm_wastage_approve'", "role_manager", "wastage:approve", true},
      {"voiding by the manager", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND "
       "permission_id = 'perm_order_void'", "role_manager", "order:void", false},
      {"an added code revoked from the manager", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND "
       "permission_id = 'perm_offer_create'", "role_manager", "offer:create", false},
      {"the owner losing the billing screen brings every default back",
       "DELETE FROM role_permissions_v2 WHERE role_id = 'role_owner' AND permission_id = 'perm_screen_billing';"
       "DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND permission_id = 'perm_order_void'",
       "role_manager", "order:void", true},
      {"a lost catalogue comes back with its defaults", "DELETE FROM permissions WHERE code LIKE 'screen:%'",
       "role_cashier", "screen:customers", true},
      {"an added code deleted outright is inserted and granted again",
       "DELETE FROM permissions WHERE code = 'supplier:manage'", "role_manager", "supplier:manage", true},
      {"a deleted reservation permission is granted again to the waiter",
       "DELETE FROM permissions WHERE code = 'reservation:manage'", "role_waiter", "reservation:manage", true},
      {"but not to the cashier", "DELETE FROM permissions WHERE code = 'reservation:manage'", "role_cashier",
       "reservation:manage", false},
      {"a deleted unlock permission goes to the manager again",
       "DELETE FROM permissions WHERE code = 'user:unlock_account'", "role_manager", "user:unlock_account", true},
      {"a deleted credit permission goes to the manager again",
       "DELETE FROM permissions WHERE code = 'payment:process_credit'", "role_manager", "payment:process_credit", true},
  };
  for (const auto& k : cases) {
    auto reopened = test::reopen_after(k.change);
    ASSERT_TRUE(reopened.db) << k.name;
    auto conn = reopened.db->lock();
    // Both sides are booleans, so one check covers grants that must return and grants that must
    // stay away.
    EXPECT_EQ(codes_of(**conn, k.role).count(k.code) == 1, k.held_after_reopening) << k.name;
    // Holds for every case: deleted permission rows are back, and reopening with the rows intact
    // adds no duplicates.
    EXPECT_EQ(count(**conn, "SELECT COUNT(*) FROM permissions"), 93) << k.name;
  }
}

TEST_F(SeededRoles, RolesOfUsersGetNothingFromTheSeed) {
  // Sets up two situations at once: a non-system role with one user, and an owner stripped of all
  // grants. Neither user is given a role_id, and adam's role name, admin, matches no role.
  auto reopened = test::reopen_after(
      "INSERT INTO roles (id, name, description, is_system) VALUES ('role_host', 'host', 'Front desk', 0);"
      "DELETE FROM role_permissions_v2 WHERE role_id = 'role_owner';"
      "INSERT INTO users (id, username, display_name, role, password_hash) "
      "VALUES ('u-h', 'hana', 'Hana', 'host', 'x'), ('u-a', 'adam', 'Adam', 'admin', 'x');");
  ASSERT_TRUE(reopened.db);
  auto conn = reopened.db->lock();
  EXPECT_TRUE(codes_of(**conn, "role_host").empty());
  EXPECT_EQ(codes_of(**conn, "role_owner").size(), 87u);  // the defaults; the added codes stay revoked
  // Reopening fills role_id by role name: host leads to role_host, while admin finds nothing and
  // stays NULL. IFNULL is needed because joining text with NULL gives NULL, which group_concat
  // skips, so adam would vanish from the result.
  EXPECT_EQ(text(**conn, "SELECT group_concat(id || '=' || IFNULL(role_id, '-'), ',') FROM "
                         "(SELECT * FROM users WHERE id IN ('u-h', 'u-a') ORDER BY id)"),
            "u-a=-,u-h=role_host");
}

}  // namespace
}  // namespace tavolyn::db
