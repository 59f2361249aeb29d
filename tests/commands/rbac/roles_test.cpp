/*
 * Runs the role and permission commands against the fixture's database and checks three things:
 * the returned value or exact error text, the rows left behind, and the newest audit entry.
 * Commands take a session token as their first argument, so a test opens a session for the user
 * whose rights matter and passes it along. Many cases depend on order, since a role change
 * invalidates sessions opened before it; the tests move the fixture's clock forward between
 * opening a session and changing its role. Direct SQL puts users, settings and grants into states
 * that the commands are then judged on.
 */
#include "commands/rbac/roles.hpp"
#include "common/utf8.hpp"
#include "commands/rbac/commands.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::rbac {
namespace {

using testing::AuthTest;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiterId;

class RolesTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // The base SetUp has to run first, since session_for works on the fixture it prepares. This
    // session is opened at the fixture's starting time, which matters to tests that move the
    // clock.
    owner_ = session_for(kOwnerId);
  }
  std::string details_of(const std::string& action) {
    return with_conn([&](db::Connection& c) {
      return c.query_one<std::string>("SELECT details FROM audit_logs WHERE action = ?1 ORDER BY rowid DESC LIMIT 1",
                                      action)
          .value_or("<none>");
    });
  }
  std::string owner_;
};

TEST(TrimUnicodeSpace, Table) {
  EXPECT_EQ(trim_white_space("  Supervisor \t"), "Supervisor");
  // The bytes are a no-break space (U+00A0) and an ideographic space (U+3000) in front, and an em
  // space (U+2003) behind. The trim must remove whole multi-byte characters at both ends yet keep
  // the plain space inside "Head Chef".
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80Head Chef\xE2\x80\x83"), "Head Chef");
  EXPECT_EQ(trim_white_space(" \xC2\xA0 "), "");
  // The name ends in a two-byte letter, which has to survive intact.
  EXPECT_EQ(trim_white_space("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST_F(RolesTest, ReadsNeedUserView) {
  auto waiter = session_for(kWaiterId);
  EXPECT_EQ(get_roles_command(ctx_, {waiter}).error(), "Permission denied: user:view permission required");
  EXPECT_EQ(get_permissions_command(ctx_, {waiter}).error(), "Permission denied: user:view permission required");

  ASSERT_TRUE(create_role_command(ctx_, {owner_, {"alpha", std::nullopt, {}}}).ok());
  ASSERT_TRUE(create_role_command(ctx_, {owner_, {"Zeta", std::nullopt, {}}}).ok());
  auto roles = get_roles_command(ctx_, {owner_});
  ASSERT_TRUE(roles.ok());
  std::vector<std::string> names;
  for (const auto& r : *roles) names.push_back(r.name);
  // Built-in roles come first, then custom ones, each group in byte order. "Zeta" precedes "alpha"
  // because 'Z' (0x5A) sorts below 'a' (0x61), although "alpha" was created first.
  EXPECT_EQ(names, (std::vector<std::string>{"bar", "cashier", "kitchen", "manager", "owner", "waiter", "Zeta", "alpha"}));

  auto kitchen = get_role_command(ctx_, {owner_, "role_kitchen"});
  ASSERT_TRUE(kitchen.ok());
  std::vector<std::string> codes;
  // Joining category and name gives one key, so a single is_sorted call checks the order by
  // category and then by name.
  for (const auto& p : kitchen->permissions) codes.push_back(p.category + "/" + p.name);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(get_role_command(ctx_, {owner_, "role_none"}).error(), "Role not found");

  EXPECT_TRUE(*check_permission_command(ctx_, {waiter, "screen:billing"}));
  // A permission the user lacks is a successful result holding false, not an error; errors are for
  // cases such as an invalidated session.
  EXPECT_FALSE(*check_permission_command(ctx_, {waiter, "user:view"}));
  // The waiter's session was opened before this change, so the setting must count without a new
  // sign-in.
  exec("UPDATE settings SET waiter_can_process_payment = 1");
  EXPECT_TRUE(*check_permission_command(ctx_, {waiter, "payment:process_cash"}));
}

TEST_F(RolesTest, CreateRole) {
  // Only the name is trimmed; the description keeps its outer spaces.
  auto r = create_role_command(ctx_, {owner_, {"  Supervisor  ", " kept as given ", {"perm_user_view", "perm_menu_view"}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "Supervisor");
  EXPECT_EQ(r->description, " kept as given ");
  EXPECT_FALSE(r->is_system);
  EXPECT_EQ(details_of("role_created"), "{\"name\": \"Supervisor\", \"permission_count\": 2}");
  EXPECT_EQ(get_role_command(ctx_, {owner_, r->id})->permissions.size(), 2u);

  // Uniqueness ignores case, so this collides with the "Supervisor" created above.
  EXPECT_EQ(create_role_command(ctx_, {owner_, {"SUPERVISOR", std::nullopt, {}}}).error(),
            "Role with this name already exists");
  // The emptiness check applies to the trimmed name, so blanks alone are refused.
  EXPECT_EQ(create_role_command(ctx_, {owner_, {" \t ", std::nullopt, {}}}).error(), "Role name cannot be empty");
  EXPECT_EQ(create_role_command(ctx_, {session_for(kManagerId), {"x", std::nullopt, {}}}).error(),
            "Permission denied: roles:manage permission required");

  auto bad = create_role_command(ctx_, {owner_, {"Broken", std::nullopt, {"perm_user_view", "perm_nope"}}});
  EXPECT_EQ(bad.error(), "Failed to assign permission: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions_v2 rp JOIN roles r ON r.id = rp.role_id "
                  "WHERE r.name = 'Broken'"),
            1);
  ASSERT_TRUE(create_role_command(ctx_, {owner_, {"Empty", std::nullopt, {}}}).ok());
  EXPECT_EQ(details_of("role_created"), "{\"name\": \"Empty\", \"permission_count\": 0}");
}

TEST_F(RolesTest, UpdateRole) {
  auto custom = *create_role_command(ctx_, {owner_, {"Supervisor", std::nullopt, {"perm_user_view"}}});
  ASSERT_TRUE(create_role_command(ctx_, {owner_, {"Host", std::nullopt, {}}}).ok());

  // For a built-in role the rename refusal comes before the check for an empty name, so the blank
  // name below gets the same error.
  EXPECT_EQ(update_role_command(ctx_, {owner_, "role_manager", {.name = "Boss"}}).error(), "Cannot rename system roles");
  EXPECT_EQ(update_role_command(ctx_, {owner_, "role_manager", {.name = " "}}).error(), "Cannot rename system roles");
  // A name differing only in case is no rename: the call succeeds, the stored spelling stays
  // "manager", and the change list is empty.
  auto same = update_role_command(ctx_, {owner_, "role_manager", {.name = "MANAGER"}});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->name, "manager");
  EXPECT_EQ(details_of("role_updated"), "{\"changes\": []}");

  EXPECT_EQ(update_role_command(ctx_, {owner_, custom.id, {.name = "host"}}).error(), "Role with this name already exists");
  // Moves the clock past the creation time, so the updated_at check below can only pass if the
  // update wrote a new stamp.
  advance(std::chrono::seconds(1));
  auto renamed = update_role_command(ctx_, {owner_, custom.id, {.name = "Lead", .permission_ids = std::vector<std::string>{"perm_menu_view"}}});
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed->name, "Lead");
  EXPECT_EQ(renamed->updated_at, now_stamp());
  EXPECT_EQ(details_of("role_updated"), "{\"changes\": [\"name\", \"permissions\"]}");
  EXPECT_EQ(update_role_command(ctx_, {owner_, custom.id, {.name = "lead"}})->name, "Lead");
  // The update before this one logged "name" and "permissions", so an empty list here proves that
  // a call without changes still writes its own entry.
  EXPECT_EQ(details_of("role_updated"), "{\"changes\": []}");

  // An empty list clears the role's permissions, while leaving permission_ids unset keeps them.
  ASSERT_TRUE(update_role_command(ctx_, {owner_, "role_kitchen", {.permission_ids = std::vector<std::string>{}}}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions_v2 WHERE role_id = 'role_kitchen'"), 0);
  EXPECT_EQ(update_role_command(ctx_, {owner_, "role_none", {}}).error(), "Role not found");
}

TEST_F(RolesTest, UpdatingARoleSendsItsUsersBackToSignIn) {
  auto waiter = session_for(kWaiterId);
  advance(std::chrono::seconds(1));
  // Even an update with no fields set counts as a change to the role and ends the sessions opened
  // before it.
  ASSERT_TRUE(update_role_command(ctx_, {owner_, "role_waiter", {}}).ok());
  EXPECT_EQ(check_permission_command(ctx_, {waiter, "menu:view"}).error(),
            "Session invalidated: Role permissions were updated. Please log in again.");
  EXPECT_TRUE(check_permission_command(ctx_, {session_for(kWaiterId), "menu:view"}).ok());
}

// A role as the seed stamps it (UTC, no offset) changed in the evening of a
// zone behind UTC, where the local date is a day behind the seed's: the
// change is still the later one, and the role's users sign in again.
TEST_F(RolesTest, ARoleChangedAfterItsSeedInAZoneBehindUtcSendsItsUsersBackToSignIn) {
  // "HST10" is a POSIX zone ten hours behind UTC, so 20:00 on the 14th is 06:00 UTC on the 15th.
  // The role's stamp of 05:59 UTC is thus one minute before the waiter signs in, though its date
  // reads a day later.
  const tavolyn::testing::ZoneFor honolulu("HST10");
  set_now("2025-03-14 20:00:00");  // 2025-03-15 06:00 UTC
  exec("UPDATE roles SET updated_at = '2025-03-15 05:59:00' WHERE name = 'waiter'");
  auto waiter = session_for(kWaiterId);
  // Shows the session is accepted before the update, so the later rejection comes from the update
  // itself.
  ASSERT_TRUE(check_permission_command(ctx_, {waiter, "menu:view"}).ok());
  advance(std::chrono::seconds(1));
  // Uses a fresh owner session because owner_ was opened in SetUp, before the clock was set.
  ASSERT_TRUE(update_role_command(ctx_, {session_for(kOwnerId), "role_waiter", {}}).ok());
  EXPECT_EQ(check_permission_command(ctx_, {waiter, "menu:view"}).error(),
            "Session invalidated: Role permissions were updated. Please log in again.");
  EXPECT_TRUE(check_permission_command(ctx_, {session_for(kWaiterId), "menu:view"}).ok());
}

// Users hold their role by name; a rename carries them along so that they
// keep the role's permissions.
TEST_F(RolesTest, RenameCarriesTheRolesUsers) {
  auto custom = *create_role_command(ctx_, {owner_, {"Supervisor", std::nullopt, {"perm_user_view"}}});
  exec("UPDATE users SET role = 'Supervisor' WHERE id = 'user-waiter-2'");
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(update_role_command(ctx_, {owner_, custom.id, {.name = "Lead"}}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'user-waiter-2' AND role = 'Lead'"), 1);
  // The plain waiter role lacks user:view, so a true answer here must come from the renamed role.
  EXPECT_TRUE(*check_permission_command(ctx_, {session_for(testing::kWaiter2Id), "user:view"}));
}

TEST_F(RolesTest, DeleteRole) {
  auto custom = *create_role_command(ctx_, {owner_, {"Supervisor", std::nullopt, {"perm_user_view"}}});
  exec("UPDATE users SET role = 'Supervisor' WHERE id IN ('user-waiter-2', 'user-bar-1')");
  // The deactivated user still counts towards the 2 in the error below.
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-bar-1'");
  EXPECT_EQ(delete_role_command(ctx_, {owner_, custom.id}).error(), "Cannot delete role: 2 users have this role");
  EXPECT_EQ(delete_role_command(ctx_, {owner_, "role_waiter"}).error(), "Cannot delete system role");
  EXPECT_EQ(delete_role_command(ctx_, {owner_, "role_none"}).error(), "Role not found");
  // Once no user holds the role, the same delete succeeds and takes its permission rows with it.
  exec("UPDATE users SET role = 'waiter' WHERE role = 'Supervisor'");
  ASSERT_TRUE(*delete_role_command(ctx_, {owner_, custom.id}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions_v2 WHERE role_id = '" + custom.id + "'"), 0);
  EXPECT_EQ(details_of("role_deleted"), "{\"name\": \"Supervisor\"}");
}

TEST_F(RolesTest, AssignRole) {
  // Neither the user nor the role exists, which pins the order: the role is looked up first.
  EXPECT_EQ(assign_role_to_user_command(ctx_, {owner_, {"nobody", "role_none"}}).error(), "Role not found");
  EXPECT_EQ(assign_role_to_user_command(ctx_, {owner_, {"nobody", "role_cashier"}}).error(), "User not found");
  ASSERT_TRUE(*assign_role_to_user_command(ctx_, {owner_, {kWaiterId, "role_cashier"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'user-waiter-1' AND role = 'cashier'"), 1);
  EXPECT_EQ(details_of("role_assigned"),
            "{\"user_id\": \"user-waiter-1\", \"username\": \"waiter1\", \"old_role\": \"waiter\", "
            "\"new_role\": \"cashier\", \"new_role_id\": \"role_cashier\"}");
  ASSERT_TRUE(*assign_role_to_user_command(ctx_, {owner_, {kManagerId, "role_owner"}}));
}

// A manager given "user:assign_role" may move staff between the roles whose
// permissions the manager holds, and no further.
TEST_F(RolesTest, NonOwnersCannotGrantAboveThemselves) {
  // The manager role has no roles:manage by default, as CreateRole shows; with both grants, the
  // refusals below come from the limits on granting and not from a missing permission.
  exec("INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('role_manager', 'perm_user_assign_role'), "
       "('role_manager', 'perm_roles_manage')");
  auto manager = session_for(kManagerId);
  EXPECT_EQ(assign_role_to_user_command(ctx_, {manager, {kWaiterId, "role_owner"}}).error(),
            "Only owners can assign owner role");
  // The owner role is guarded both ways: a non-owner can neither hand it out nor take it from
  // someone, even to assign a lesser role.
  EXPECT_EQ(assign_role_to_user_command(ctx_, {manager, {kOwnerId, "role_waiter"}}).error(),
            "Only owners can change an owner's role");
  auto powerful = *create_role_command(ctx_, {owner_, {"Powerful", std::nullopt, {"perm_settings_security"}}});
  // Assigning to oneself follows the same rule as assigning to others.
  EXPECT_EQ(assign_role_to_user_command(ctx_, {manager, {kManagerId, powerful.id}}).error(),
            "Cannot assign a role with permissions you do not hold");
  EXPECT_EQ(create_role_command(ctx_, {manager, {"Sneaky", std::nullopt, {"perm_settings_security"}}}).error(),
            "Cannot grant a permission you do not hold: settings:edit_security");
  // Editing the manager's own role is no way around the limit either, since user:create is not
  // among the permissions held.
  EXPECT_EQ(update_role_command(ctx_, {manager, "role_manager", {.permission_ids = std::vector<std::string>{"perm_user_create"}}})
                .error(),
            "Cannot grant a permission you do not hold: user:create");
  EXPECT_TRUE(*assign_role_to_user_command(ctx_, {manager, {kWaiterId, "role_kitchen"}}));
}

}  // namespace
}  // namespace tavolyn::rbac
