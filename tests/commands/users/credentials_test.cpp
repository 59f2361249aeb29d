/*
 * Puts the PIN and password commands through their refusals, matched by exact text, and then
 * through one accepted change. What that change leaves behind is read from three places: the live
 * rows of `user_sessions`, the `audit_logs` table and the notices caught in `sender_.sent`.
 * Refusals come first in each test, so where an exact count follows, it also shows that they left
 * nothing behind. A token from `session_for` decides who acts, and the id after it whose secret is
 * changed.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/sign_in.hpp"
#include "commands/users/users.hpp"
#include "commands/users/commands.hpp"
#include "commands/auth/commands.hpp"

namespace tavolyn::users {
namespace {

using testing::AuthTest;
using testing::kCashierId;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiter2Id;
using testing::kWaiterId;

constexpr const char* kNew = "Fresh1234";

class CredentialsTest : public AuthTest {
 protected:
  // The id is joined into the SQL text as it stands, so pass only fixed ids without quotes.
  std::int64_t live_sessions(const std::string& user_id) {
    return count("SELECT COUNT(*) FROM user_sessions WHERE is_active = 1 AND user_id = '" + user_id + "'");
  }
};

TEST_F(CredentialsTest, SetPin) {
  // The token is bad on purpose: the rules for the PIN itself answer before the session is looked
  // at.
  EXPECT_EQ(set_user_pin_command(ctx_, {"bad token", kWaiterId, {"7777"}}).error(),
            "This PIN is too common and easy to guess. Please choose a more secure PIN.");
  EXPECT_EQ(set_user_pin_command(ctx_, {"bad token", kWaiterId, {"12a4"}}).error(), "PIN must contain only digits");
  auto waiter = session_for(kWaiterId);
  // 4826 passes the PIN rules, so this refusal is about the user: a waiter may set their own PIN,
  // not another waiter's.
  EXPECT_EQ(set_user_pin_command(ctx_, {waiter, kWaiter2Id, {"4826"}}).error(),
            "You don't have permission to set this user's PIN");
  ASSERT_TRUE(set_user_pin_command(ctx_, {waiter, kWaiterId, {"4826"}}).ok());
  // A new PIN leaves the session that set it alive. Count before the PIN login below, which signs
  // the same user in again.
  EXPECT_EQ(live_sessions(kWaiterId), 1);
  EXPECT_TRUE(auth::pin_login_command(ctx_, {{"waiter1", "4826"}}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'pin_changed'"), 1);
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].change_type, "pin_changed");
  EXPECT_TRUE(sender_.sent[0].is_active);
}

TEST_F(CredentialsTest, ChangeOwnPassword) {
  auto waiter = session_for(kWaiterId);
  // Two things are amiss here, a weak new password and no current one; the rule for the new
  // password answers first.
  EXPECT_EQ(change_password_command(ctx_, {waiter, kWaiterId, {std::nullopt, "weak"}, {}}).error(),
            "Password must be at least 8 characters");
  EXPECT_EQ(change_password_command(ctx_, {waiter, kWaiterId, {std::nullopt, kNew}, {}}).error(),
            "Current password required when changing your own password");
  EXPECT_EQ(change_password_command(ctx_, {waiter, kWaiterId, {"Wrong1234", kNew}, {}}).error(),
            "Current password is incorrect");
  // Raised by hand so that the 0 read below is the work of the change.
  exec("UPDATE users SET must_change_password = 1 WHERE id = 'user-waiter-1'");
  ASSERT_TRUE(change_password_command(ctx_, {waiter, kWaiterId, {testing::kStaffPassword, kNew}, {}}).ok());
  EXPECT_EQ(live_sessions(kWaiterId), 0);  // the session that made the change ends too
  EXPECT_EQ(count("SELECT must_change_password FROM users WHERE id = 'user-waiter-1'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'password_changed' AND "
                  "details = '{\"sessions_invalidated\": true}'"),
            1);
  EXPECT_TRUE(auth::login_command(ctx_, {{"waiter1", kNew}}).ok());
}

TEST_F(CredentialsTest, ChangeAnotherUsersPasswordFollowsTheManagementRule) {
  auto manager = session_for(kManagerId);
  EXPECT_EQ(change_password_command(ctx_, {manager, kOwnerId, {std::nullopt, kNew}, {}}).error(),
            "You don't have permission to change this user's password");
  EXPECT_EQ(change_password_command(ctx_, {session_for(kCashierId), kWaiterId, {std::nullopt, kNew}, {}}).error(),
            "You don't have permission to change this user's password");
  EXPECT_EQ(change_password_command(ctx_, {manager, "nobody", {std::nullopt, kNew}, {}}).error(), "User not found");

  // Signs the cashier in, so that the zero below counts sessions ended by the owner's change.
  session_for(kCashierId);
  ASSERT_TRUE(change_password_command(ctx_, {session_for(kOwnerId), kCashierId, {std::nullopt, kNew}, {}}).ok());
  EXPECT_EQ(live_sessions(kCashierId), 0);
  ASSERT_EQ(sender_.sent.size(), 1u);
  EXPECT_EQ(sender_.sent[0].change_type, "password_changed");
}

TEST_F(CredentialsTest, ResetPassword) {
  // The permission is checked before the user is looked up, so an unknown id is not reported as
  // such.
  EXPECT_EQ(reset_user_password_command(ctx_, {session_for(kManagerId), "nobody", kNew, {}}).error(),
            "Permission denied: user:reset_password permission required");
  // The grant opens the command to managers, yet whom they may reset is a second check, and an
  // owner stays out of reach.
  exec("INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('role_manager', 'perm_user_reset_password')");
  auto manager = session_for(kManagerId);
  EXPECT_EQ(reset_user_password_command(ctx_, {manager, kOwnerId, kNew, {}}).error(),
            "You don't have permission to reset this user's password");

  exec("UPDATE users SET must_change_password = 1 WHERE id = 'user_default_owner'");
  auto owner = session_for(kOwnerId);
  ASSERT_TRUE(reset_user_password_command(ctx_, {owner, kOwnerId, kNew, {}}).ok());
  EXPECT_EQ(live_sessions(kOwnerId), 0);
  // Unlike a change of one's own password, a reset does not clear the flag.
  EXPECT_EQ(count("SELECT must_change_password FROM users WHERE id = 'user_default_owner'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'password_reset' AND user_id = 'user_default_owner'"),
            1);
  ASSERT_EQ(sender_.sent.size(), 1u);
  // The notice says `password_changed`, although the audit row says `password_reset`.
  EXPECT_EQ(sender_.sent[0].change_type, "password_changed");
}

}  // namespace
}  // namespace tavolyn::users
