/*
 * Runs the user commands against a seeded database, from listing and reading to creating, updating
 * and deactivating. A command gets the shared `ctx_` and a session token; its effects are then
 * read back from the tables, the audit log and the notices in `sender_.sent`. Two layers of rules
 * are kept apart: a permission says whether a role may use a command at all, and the role rules
 * say which users and roles it may touch. The fixture grants managers the permissions, so that
 * their refusals here come from the role rules. The last test swaps the outbox for a probe that
 * watches the database lock.
 */
#include "commands/users/users.hpp"
#include "commands/users/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "auth_fixture.hpp"
#include "testing/bcrypt_cost.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::users {
namespace {

using testing::AuthTest;
using testing::kBarId;
using testing::kCashierId;
using testing::kKitchenId;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiterId;

class UsersTest : public AuthTest {
 protected:
  // Managers do not hold the user permissions by default; an owner may grant
  // them, and the role rules below still hold.
  void SetUp() override {
    AuthTest::SetUp();
    // The ids are looked up by code. A code that is not in `permissions` adds no row and raises no
    // error, so a misspelt one would only show later as a refused command.
    exec("INSERT INTO role_permissions_v2 (role_id, permission_id) SELECT 'role_manager', id FROM permissions "
         "WHERE code IN ('user:create', 'user:edit', 'user:delete')");
  }
  // Everything but the name and role is valid or left out, the PIN being the first of the three
  // empty options, so a case can put one value to the test.
  CreateUserInput input(const std::string& username, const std::string& role) {
    return {username, "Secret123", "New " + username, role, std::nullopt, std::nullopt, std::nullopt};
  }
};

// The match is exact, so "Owner" may assign nothing. An owner may assign even "custom", which is
// no valid role: whether a role exists must be checked apart from this function, as the create
// command does.
TEST(CanAssignRole, Table) {
  struct Case {
    const char* actor;
    const char* target;
    bool allowed;
  } cases[] = {{"owner", "owner", true},     {"owner", "bar", true},        {"owner", "custom", true},
               {"manager", "cashier", true}, {"manager", "waiter", true},   {"manager", "kitchen", true},
               {"manager", "bar", false},    {"manager", "manager", false}, {"manager", "owner", false},
               {"cashier", "waiter", false}, {"Owner", "waiter", false},    {"custom", "waiter", false}};
  for (const auto& c : cases) EXPECT_EQ(can_assign_role(c.actor, c.target), c.allowed) << c.actor << " " << c.target;
}

TEST_F(UsersTest, ListAndReadUsers) {
  // These three updates bend the seeded rows before the first read: one user inactive, one with an
  // empty PIN and NULL flags, one with an unknown role. The checks further down take them up in
  // turn.
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-bar-1'");
  exec("UPDATE users SET pin = '', must_change_password = NULL, alert_sound_enabled = NULL WHERE id = 'user-test-cashier'");
  exec("UPDATE users SET role = 'custom' WHERE id = 'user-waiter-2'");

  // `user:view` is not among the permissions granted in `SetUp`: a manager holds it already, a
  // waiter does not.
  EXPECT_EQ(get_users_command(ctx_, {session_for(kWaiterId), false}).error(),
            "Permission denied: user:view permission required");
  auto manager = session_for(kManagerId);
  auto all = get_users_command(ctx_, {manager, false});
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> names;
  for (const auto& u : *all) names.push_back(u.display_name);
  // The names come back in alphabetical order, and the indexes 0, 1 and 6 used below depend on it.
  EXPECT_EQ(names, (std::vector<std::string>{"Bar", "Cashier", "Kitchen", "Manager", "Owner", "Waiter 1", "Waiter 2"}));
  EXPECT_FALSE((*all)[0].is_active);
  // With the flag set, inactive users are left out: 7 less the bar user makes 6.
  EXPECT_EQ(get_users_command(ctx_, {manager, true})->size(), 6u);

  const auto& cashier = (*all)[1];
  EXPECT_TRUE(cashier.has_pin);  // the list counts an empty PIN as set
  // NULL flags fall back to different defaults: no forced password change, but the alert sound on.
  EXPECT_FALSE(cashier.must_change_password);
  EXPECT_TRUE(cashier.alert_sound_enabled);
  // Sorted in a copy, so that the order in which permissions are listed does not matter.
  auto legacy = cashier.permissions;
  std::sort(legacy.begin(), legacy.end());
  EXPECT_EQ(legacy, (std::vector<std::string>{"billing.create", "discount.request", "menu.view", "reports.own_shift",
                                              "tables.view"}));
  // Index 6 is the user whose role was set to "custom": an unknown role gives an empty list, not
  // an error.
  EXPECT_TRUE((*all)[6].permissions.empty());

  // Any signed-in user may read one user, their own or another.
  auto waiter = session_for(kWaiterId);
  EXPECT_EQ(get_user_command(ctx_, {waiter, kOwnerId})->username, "owner");
  EXPECT_EQ(get_user_command(ctx_, {waiter, "nobody"}).error(), "User not found");
  EXPECT_EQ(get_user_command(ctx_, {"", kOwnerId}).error(), "Invalid or expired session");
}

TEST_F(UsersTest, CreateUserRefusalsWriteNothing) {
  auto owner = session_for(kOwnerId);
  auto manager = session_for(kManagerId);
  const std::string roles_list = R"(["owner", "manager", "cashier", "waiter", "kitchen", "bar"])";
  // The first three cases also have a username of one letter, yet the role is reported: it is
  // checked before the length of the name. The weak password and the common PIN come with a valid
  // name and role, so each of them is the only fault.
  struct Case {
    std::string token;
    CreateUserInput in;
    std::string error;
  } cases[] = {
      {owner, input("x", "Owner"), "Invalid role: Owner. Valid roles: " + roles_list},
      {owner, input("x", "admin"), "Invalid role: admin. Valid roles: " + roles_list},
      {owner, input("x", ""), "Invalid role: . Valid roles: " + roles_list},
      {owner, input("ab", "waiter"), "Username must be at least 3 characters"},
      {owner, {"abc", "weak", "A", "waiter", std::nullopt, std::nullopt, std::nullopt},
       "Password must be at least 8 characters"},
      {owner, {"abc", "Secret123", "A", "waiter", "1111", std::nullopt, std::nullopt},
       "This PIN is too common and easy to guess. Please choose a more secure PIN."},
      {owner, input("bar1", "waiter"), "Username already exists"},
      {manager, input("newbar", "bar"), "User with role 'manager' cannot create user with role 'bar'"},
      {manager, input("newmgr", "manager"), "User with role 'manager' cannot create user with role 'manager'"},
      {session_for(kWaiterId), input("abc", "waiter"), "Permission denied: user:create permission required"},
  };
  // Done before the loop, so that the "bar1" case shows the name of a deactivated user is still
  // taken.
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-bar-1'");
  for (const auto& c : cases) {
    auto r = create_user_command(ctx_, {c.token, c.in, {}});
    ASSERT_FALSE(r.ok()) << c.in.username;
    EXPECT_EQ(r.error(), c.error);
  }
  // The seven are the seeded users. A refusal must leave no row, no audit entry and no notice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 7);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
  EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(UsersTest, CreateUserStoresHashesAndAnnounces) {
  auto manager = session_for(kManagerId);
  // The rule counts bytes: these letters make 4 against a minimum of 3, while "ab" with 2 is
  // refused above.
  auto in = input("\xC3\xA9\xC3\xA9", "cashier");  // two two-byte letters pass the length rule
  in.pin = "4826";
  in.email = "e@x.in";
  // Must stay in scope over the create call: the checks below expect cost 12 in both hashes.
  const testing::ProgramBcryptCost program_cost;
  auto r = create_user_command(ctx_, {manager, in, {}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->created_by, kManagerId);
  EXPECT_TRUE(r->has_pin);
  EXPECT_EQ(r->email, "e@x.in");
  EXPECT_FALSE(r->phone.has_value());
  EXPECT_EQ(r->created_at, now_stamp());
  auto stored = with_conn([&](db::Connection& c) {
    return *c.query_one<std::string>("SELECT password_hash || '|' || pin FROM users WHERE id = ?1", r->id);
  });
  EXPECT_EQ(stored.substr(0, 7), "$2b$12$");
  EXPECT_EQ(stored.find("Secret123"), std::string::npos);
  // A bcrypt hash is 60 characters long, so the separator sits at index 60 and the PIN's hash
  // starts at 61.
  EXPECT_EQ(stored.substr(61, 7), "$2b$12$");
  // The audit row's `user_id` is the manager who acted. The new user appears only in the details,
  // whose spacing and unescaped letters must match byte for byte.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'user_created' AND user_id = 'user-mgr-1' AND "
                  "username IS NULL AND details = '{\"username\": \"\xC3\xA9\xC3\xA9\", \"role\": \"cashier\"}'"),
            1);
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].change_type, "created");
  EXPECT_TRUE(sender_.sent[0].is_active);
  // The notice, unlike the audit row, carries the id of the user who was created.
  EXPECT_EQ(sender_.sent[0].user_id, r->id);

  auto owner_made = create_user_command(ctx_, {session_for(kOwnerId), input("owner2", "owner"), {}});
  ASSERT_TRUE(owner_made.ok());
  EXPECT_FALSE(owner_made->has_pin);
  // A PIN that was not given must be stored as NULL: the user list counts an empty string as a PIN
  // that is set.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'owner2' AND pin IS NULL"), 1);
}

TEST_F(UsersTest, UpdateUser) {
  auto manager = session_for(kManagerId);
  // An empty update is answered before any rule about the target, here an owner.
  EXPECT_EQ(update_user_command(ctx_, {manager, kOwnerId, {}, {}}).error(), "No fields to update");
  EXPECT_EQ(update_user_command(ctx_, {manager, kWaiterId, {.role = "bar"}, {}}).error(),
            "User with role 'manager' cannot assign role 'bar'");
  // `rfind` with position 0 can match only at the start, so 0 means that the message begins with
  // this text.
  EXPECT_EQ(update_user_command(ctx_, {manager, kWaiterId, {.role = "Bar"}, {}}).error().rfind("Invalid role: Bar.", 0), 0u);

  // A rename needs no role rule: a manager may rename an owner.
  auto renamed = update_user_command(ctx_, {manager, kOwnerId, {.display_name = "Boss"}, {}});
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed->display_name, "Boss");
  EXPECT_EQ(renamed->role, "owner");

  // Opened so that the count below has something to find: an update that switches a user off
  // leaves their session row active, whereas `deactivate_user_command` ends it.
  auto waiter_session = session_for(kWaiterId);
  auto off = update_user_command(ctx_, {manager, kWaiterId, {.role = "kitchen", .is_active = false}, {}});
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_FALSE(off->is_active);
  EXPECT_EQ(off->role, "kitchen");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE user_id = 'user-waiter-1' AND is_active = 1"), 1);
  // One notice for the rename and one for this update; the three refusals before them sent none.
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[1].change_type, "updated");
  EXPECT_FALSE(sender_.sent[1].is_active);

  auto missing = update_user_command(ctx_, {manager, "nobody", {.display_name = "X"}, {}});
  EXPECT_EQ(missing.error(), "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'user_updated' AND entity_id = 'nobody'"), 1);
}

// A manager may hand out only cashier, waiter and kitchen; a role or status
// change must not reach users the manager does not manage.
TEST_F(UsersTest, UpdateUserCannotDemoteOrSwitchOffThoseAbove) {
  auto manager = session_for(kManagerId);
  // A manager may hand out the role "cashier", so the refusal comes from the role the target holds
  // now. Both the old role and the new one have to be within the manager's reach.
  EXPECT_EQ(update_user_command(ctx_, {manager, kOwnerId, {.role = "cashier"}, {}}).error(),
            "You don't have permission to change this user's role or status");
  EXPECT_EQ(update_user_command(ctx_, {manager, kOwnerId, {.is_active = false}, {}}).error(),
            "You don't have permission to change this user's role or status");
  EXPECT_EQ(update_user_command(ctx_, {manager, kBarId, {.role = "waiter"}, {}}).error(),
            "You don't have permission to change this user's role or status");
  // An owner passes the role rules for everyone, so their own account needs a check of its own;
  // without it the last active owner could lock the business out.
  EXPECT_EQ(update_user_command(ctx_, {session_for(kOwnerId), kOwnerId, {.is_active = false}, {}}).error(),
            "Cannot deactivate your own account");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE role = 'owner' AND is_active = 1"), 1);
}

TEST_F(UsersTest, DeactivateUser) {
  auto manager = session_for(kManagerId);
  auto owner = session_for(kOwnerId);
  EXPECT_EQ(deactivate_user_command(ctx_, {owner, kOwnerId, {}}).error(), "Cannot deactivate your own account");
  // Neither role is among the three a manager may assign, and the same rule decides whom a manager
  // may switch off.
  for (const char* target : {kBarId, kOwnerId}) {
    EXPECT_EQ(deactivate_user_command(ctx_, {manager, target, {}}).error(), "You don't have permission to deactivate this user");
  }
  EXPECT_EQ(deactivate_user_command(ctx_, {owner, "nobody", {}}).error(), "User not found");

  // A live session is needed here, or the zero counted after the deactivation would prove nothing.
  auto cashier_session = session_for(kCashierId);
  ASSERT_TRUE(deactivate_user_command(ctx_, {manager, kCashierId, {}}).ok());
  EXPECT_EQ(count("SELECT is_active FROM users WHERE id = 'user-test-cashier'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE user_id = 'user-test-cashier' AND is_active = 1"), 0);
  // Moves the clock so that the second notice has to carry the time of the second call, not that
  // of the first.
  advance(std::chrono::seconds(5));
  // Switching off a user who is already inactive succeeds again, with a second audit row and a
  // second notice.
  ASSERT_TRUE(deactivate_user_command(ctx_, {owner, kCashierId, {}}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'user_deactivated'"), 2);
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[1].change_type, "deactivated");
  EXPECT_FALSE(sender_.sent[1].is_active);
  EXPECT_EQ(sender_.sent[1].username, "cashier1");
  EXPECT_EQ(sender_.sent[1].updated_at, now_stamp());
}

TEST_F(UsersTest, OwnProfileAndTestUsers) {
  auto kitchen = session_for(kKitchenId);
  EXPECT_EQ(update_own_profile_command(ctx_, {kitchen, {}}).error(), "No fields to update");
  // No user id is passed: the row to change comes from the token, as the returned id shows.
  auto r = update_own_profile_command(ctx_, {kitchen, {.alert_sound_enabled = false}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->alert_sound_enabled);
  EXPECT_EQ(r->id, kKitchenId);
  // An empty text counts as a given field and is stored as such; only an absent one means "leave
  // alone".
  auto blank = update_own_profile_command(ctx_, {kitchen, {.email = ""}});
  EXPECT_EQ(blank->email, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'profile_updated'"), 2);
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(sender_.sent[0].change_type, "updated");

  // These refusals hold for a build that is not a development one, so the tests must be built that
  // way too.
  EXPECT_EQ(seed_test_users().error(), "seed_test_users is only available in development builds");
  EXPECT_EQ(cleanup_test_users().error(), "cleanup_test_users is only available in development builds");
}

}  // namespace
}  // namespace tavolyn::users

namespace tavolyn::users {
namespace {

// An outbox that, when a change is handed to it, checks from another thread
// that the database lock is free: announcements never wait on it.
class LockProbe final : public commands::Outbox {
 public:
  // The probe keeps a reference, so the database must outlive it.
  explicit LockProbe(db::Database& db) : db_(db) {}
  void emit(std::string_view, json::Value) override {}
  bool send_sync_message(sync::SyncPayload) override {
    // The lock has to be tried from a second thread, since one that the sending thread holds
    // itself cannot be tested from there. The lambda returns just a bool, so the lock it takes is
    // given up at once.
    auto free = std::async(std::launch::async, [this] { return db_.lock().ok(); });
    // `get` is reached only when the result is ready; after a timeout the `&&` stops short and the
    // answer is false.
    lock_was_free = free.wait_for(tavolyn::testing::kPatience) == std::future_status::ready && free.get();
    ++sent;
    return true;
  }
  db::Database& db_;
  bool lock_was_free = false;
  // Counts each sync message, including the note of the rows; `sender_.sent` in the tests above
  // holds one entry per change.
  int sent = 0;
};

TEST_F(UsersTest, ChangesAreSentOnceTheLockIsReleased) {
  LockProbe probe(db());
  // From here on sync messages go to the probe and no longer to `sender_`.
  ctx_.services.outbox = &probe;
  auto manager = session_for(kManagerId);
  ASSERT_TRUE(update_user_command(ctx_, {manager, kWaiterId, {.display_name = "Waiter One"}, {}}).ok());
  // The change, and the note of the users' rows that follow it.
  EXPECT_EQ(probe.sent, 2);
  EXPECT_TRUE(probe.lock_was_free);
}

}  // namespace
}  // namespace tavolyn::users
