/*
 * Covers the life of a sign-in session and the permission codes checked through it. Helpers run
 * the session check and the code lookup on the fixture's connection, while the clock is set by
 * hand, so expiry and stamps can be compared to the second. The caller holds the token and the
 * table holds its digest, so tests that read or edit one session's row digest the token first.
 * Several tests change roles, grants or settings in SQL and check the same token again, to show
 * what the change does to a session already open.
 */
#include "commands/auth/session.hpp"
#include "commands/auth/commands.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace tavolyn::auth {
namespace {

using testing::AuthTest;
using testing::kKitchenId;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiterId;

class SessionTest : public AuthTest {
 protected:
  // With no codes given, this tests the session alone; with codes, it also needs the role to hold
  // them. The time comes from the fixture's clock, so moving that clock is enough to expire a
  // token.
  Result<commands::Actor> check(const std::string& token, std::initializer_list<std::string_view> required = {}) {
    return with_conn([&](db::Connection& c) { return commands::authorize(c, now_text(), token, required); });
  }
  // A failed lookup is reported and then turned into an empty list, so the caller does not read a
  // value out of an error.
  std::vector<std::string> codes(const std::string& role) {
    auto r = with_conn([&](db::Connection& c) { return commands::role_permission_codes(c, role); });
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<std::string>{};
  }
  std::string session_value(const std::string& token, const std::string& column) {
    return with_conn([&](db::Connection& c) {
      return c.query_one<std::string>("SELECT " + column + " FROM user_sessions WHERE token_digest = ?1",
                                      commands::session_token_digest(token))
          .value_or("<none>");
    });
  }
};

TEST_F(SessionTest, NewSessionHasHexTokenAndEightHourLife) {
  struct Case {
    const char* now;
    // The second case crosses midnight: 23:30 plus eight hours is 07:30 on the next day, so the
    // date has to move along with the time.
    const char* expires;
  } cases[] = {{"2025-03-14 09:15:00", "2025-03-14 17:15:00"}, {"2025-03-14 23:30:00", "2025-03-15 07:30:00"}};
  for (const auto& c : cases) {
    set_now(c.now);
    auto token = session_for(kOwnerId);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(session_value(token, "expires_at"), c.expires);
    EXPECT_EQ(session_value(token, "created_at"), c.now);
  }
  // Two sign-ins by the same user in the same second still get different tokens.
  EXPECT_NE(session_for(kOwnerId), session_for(kOwnerId));
}

// The table keeps only the token's SHA-256 digest: a copy of the file holds
// no token, and what it holds signs nobody in.
TEST_F(SessionTest, TheSessionTableKeepsOnlyTheTokensDigest) {
  auto token = session_for(kOwnerId);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE token_digest = '" + token + "'"), 0);
  // Reads without a WHERE clause, which relies on the session opened above being the only row in
  // the table.
  const std::string stored =
      with_conn([&](db::Connection& c) { return *c.query_one<std::string>("SELECT token_digest FROM user_sessions"); });
  // SHA-256 of the token's text, as 64 lower-case hex digits.
  EXPECT_EQ(stored, commands::session_token_digest(token));
  // The well-known SHA-256 result for "abc" fixes the digest as a plain hash of the text. Adding a
  // salt or changing the letter case would leave stored sessions unmatched.
  EXPECT_EQ(commands::session_token_digest("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(check(token).ok());
  // A stored digest handed in as a token is digested again, and that second digest matches no row.
  // Logout reports this as an ok result holding false, not as an error.
  EXPECT_EQ(check(stored).error(), "Invalid or expired session");
  EXPECT_EQ(validate_session_command(ctx_, {stored}).error(), "Invalid or expired session");
  EXPECT_FALSE(*logout_command(ctx_, {stored}));
  EXPECT_TRUE(*logout_command(ctx_, {token}));
  EXPECT_EQ(check(token).error(), "Invalid or expired session");
}

TEST_F(SessionTest, SessionOfRoleWithoutRowStampsCreationTime) {
  // No row in roles is named "temp", so there is no change time to copy, and the session is
  // stamped with the fixture's current time instead.
  exec("UPDATE users SET role = 'temp' WHERE id = 'user-waiter-2'");
  auto token = session_for("user-waiter-2");
  EXPECT_EQ(session_value(token, "role_permissions_at"), "2025-03-14 09:15:00");
}

TEST_F(SessionTest, SessionIsRefusedFromTheSecondOfItsExpiry) {
  auto token = session_for(kOwnerId);
  // The session began at 09:15:00 and lasts eight hours, so 17:14:59 is its last good second and
  // 17:15:00 is already too late.
  set_now("2025-03-14 17:14:59");
  EXPECT_TRUE(check(token).ok());
  set_now("2025-03-14 17:15:00");
  auto r = check(token);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid or expired session");
}

TEST_F(SessionTest, UnknownEndedAndDeactivatedAreRefused) {
  auto token = session_for(kWaiterId);
  // Has the length and alphabet of a real token, so it is refused because no session matches, not
  // because of its shape.
  EXPECT_EQ(check(std::string(64, 'a')).error(), "Invalid or expired session");

  exec("UPDATE users SET is_active = 0 WHERE id = 'user-waiter-1'");
  EXPECT_EQ(check(token).error(), "Invalid or expired session");
  EXPECT_EQ(count("SELECT is_active FROM user_sessions WHERE token_digest = '" + commands::session_token_digest(token) +
                  "'"),
            1);  // untouched
  // Validation tells a deactivated user why, while the check above gives its general message.
  // Neither ends the session, which is why the same token passes again once the account is active;
  // logout is what ends it.
  auto validated = validate_session_command(ctx_, {token});
  ASSERT_FALSE(validated.ok());
  EXPECT_EQ(validated.error(), "User account is deactivated");

  exec("UPDATE users SET is_active = 1 WHERE id = 'user-waiter-1'");
  ASSERT_TRUE(check(token).ok());
  ASSERT_TRUE(*logout_command(ctx_, {token}));
  EXPECT_EQ(check(token).error(), "Invalid or expired session");
}

TEST_F(SessionTest, RoleChangeAfterSignInInvalidatesTheSession) {
  // The seeded roles carry the real time of the seed; put the waiter role's
  // last change before this test's clock.
  exec("UPDATE roles SET updated_at = '2025-03-14 09:00:00' WHERE name = 'waiter'");
  // Sign-in copies the role's change time, 09:00:00, into the session. The check later compares
  // that copy with the role's present value.
  auto token = session_for(kWaiterId);
  EXPECT_TRUE(check(token).ok());  // equal stamps pass
  // 09:20 is later than the copied 09:00, so the session is refused even though the test's clock
  // still stands at 09:15. The two stamps are compared with each other, not with the clock.
  exec("UPDATE roles SET updated_at = '2025-03-14 09:20:00' WHERE name = 'waiter'");
  EXPECT_EQ(check(token).error(), "Session invalidated: Role permissions were updated. Please log in again.");
  // validate_session does not apply the rule.
  EXPECT_TRUE(validate_session_command(ctx_, {token}).ok());

  advance(std::chrono::minutes(10));
  // A new sign-in copies the 09:20 stamp, so it matches the role again.
  EXPECT_TRUE(check(session_for(kWaiterId)).ok());

  // A session without a stamp has nothing to compare, so the rule is skipped and the token refused
  // a moment ago passes.
  exec("UPDATE user_sessions SET role_permissions_at = NULL WHERE token_digest = '" +
       commands::session_token_digest(token) + "'");
  EXPECT_TRUE(check(token).ok());
}

TEST_F(SessionTest, FirstMissingCodeIsNamed) {
  auto token = session_for(kWaiterId);
  EXPECT_TRUE(check(token, {"screen:billing"}).ok());
  // The codes are tried in the order given: screen:billing is held, user:view is the first one
  // missing, and roles:manage is not mentioned.
  EXPECT_EQ(check(token, {"screen:billing", "user:view", "roles:manage"}).error(),
            "Permission denied: user:view permission required");
  // Codes compare exactly: no prefix or case match.
  EXPECT_EQ(check(token, {"screen:Billing"}).error(), "Permission denied: screen:Billing permission required");
  auto user = check(token);
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->user_id, kWaiterId);
  EXPECT_EQ(user->username, "waiter1");
  EXPECT_EQ(user->role, "waiter");
}

TEST_F(SessionTest, RoleCodesFollowTheSettingsSwitches) {
  auto waiter = codes("waiter");
  EXPECT_EQ(std::count(waiter.begin(), waiter.end(), "payment:process"), 0);

  exec("UPDATE settings SET waiter_can_process_payment = 1");
  exec("INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('role_waiter', 'perm_payment_process')");
  waiter = codes("waiter");
  // Guards the step back of four from the end, which would be undefined on a shorter list.
  ASSERT_GE(waiter.size(), 5u);
  std::vector<std::string> tail(waiter.end() - 4, waiter.end());
  // The switch adds these four after the codes granted in the table, in this fixed order.
  EXPECT_EQ(tail, (std::vector<std::string>{"payment:process_cash", "payment:process_card", "payment:process_upi",
                                            "payment:cash_drawer"}));
  // With the grant and the switch both in place, the code must still be listed once.
  EXPECT_EQ(std::count(waiter.begin(), waiter.end(), "payment:process"), 1);

  auto kitchen = codes("kitchen");
  EXPECT_EQ(kitchen.back(), "inventory:view");
  exec("UPDATE settings SET kitchen_can_view_inventory = 0");
  kitchen = codes("kitchen");
  EXPECT_EQ(std::count(kitchen.begin(), kitchen.end(), "inventory:view"), 0);

  // Role names are matched exactly.
  exec("UPDATE settings SET kitchen_can_view_inventory = 1");
  EXPECT_TRUE(codes("Waiter").empty());

  // Without a settings row: waiters gain nothing, kitchen and bar still see stock.
  exec("DELETE FROM settings");
  waiter = codes("waiter");
  EXPECT_EQ(std::count(waiter.begin(), waiter.end(), "payment:process_cash"), 0);
  auto bar = codes("bar");
  EXPECT_EQ(bar.back(), "inventory:view");
}

// The check keeps a role's codes between calls; every kind of change to what
// they are made from must count at the very next check.
TEST_F(SessionTest, EveryChangeCountsAtTheNextCheck) {
  auto token = session_for(kWaiterId);
  // False means any refusal, not just a missing code. An ended session would look the same, so the
  // steps that expect true also show that the session is still good.
  auto holds = [&](std::string_view code) { return check(token, {code}).ok(); };
  const std::string grant =
      "INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('role_waiter', 'perm_report_sales')";
  const std::string revoke =
      "DELETE FROM role_permissions_v2 WHERE role_id = 'role_waiter' AND permission_id = 'perm_report_sales'";
  // These first checks load the role's codes, so the steps that follow start from codes already
  // kept and would show a stale answer.
  ASSERT_TRUE(holds("screen:billing"));
  ASSERT_FALSE(holds("report:sales"));

  // The steps run in order and build on each other; most pairs undo themselves. Renaming the role
  // leaves the user with the name "waiter", which then matches no role, so its codes vanish.
  // Deleting the newer grants brings the older list into use, and the last step takes a code out
  // of that list.
  struct Step {
    const char* what;
    std::string sql;
    const char* code;
    bool held;
  } steps[] = {
      {"granted here", grant, "report:sales", true},
      {"revoked here", revoke, "report:sales", false},
      {"switch on", "UPDATE settings SET waiter_can_process_payment = 1", "payment:process_cash", true},
      {"switch off", "UPDATE settings SET waiter_can_process_payment = 0", "payment:process_cash", false},
      {"code renamed", "UPDATE permissions SET code = 'screen:till' WHERE code = 'screen:billing'", "screen:till", true},
      {"code named back", "UPDATE permissions SET code = 'screen:billing' WHERE code = 'screen:till'", "screen:till",
       false},
      {"role renamed", "UPDATE roles SET name = 'server' WHERE id = 'role_waiter'", "screen:billing", false},
      {"role named back", "UPDATE roles SET name = 'waiter' WHERE id = 'role_waiter'", "screen:billing", true},
      {"left to the older list", "DELETE FROM role_permissions_v2 WHERE role_id = 'role_waiter'", "billing.view", true},
      {"older list revoked", "DELETE FROM role_permissions WHERE role = 'waiter' AND permission = 'billing.view'",
       "billing.view", false},
  };
  for (const auto& step : steps) {
    exec(step.sql);
    EXPECT_EQ(holds(step.code), step.held) << step.what;
  }

  // Through another connection to the file, as another process would.
  auto other = db::Connection::open(db().path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->execute(grant).ok());
  EXPECT_TRUE(holds("report:sales")) << "granted elsewhere";
  ASSERT_TRUE(other->execute(revoke).ok());
  EXPECT_FALSE(holds("report:sales")) << "revoked elsewhere";

  // This connection's own writes inside a transaction, then their rollback.
  exec("BEGIN");
  exec(grant);
  EXPECT_TRUE(holds("report:sales")) << "granted in a transaction";
  exec("ROLLBACK");
  EXPECT_FALSE(holds("report:sales")) << "rolled back";
}

// A restore swaps another file's connection in at the same place, and its
// data version may well equal the old one's: what was kept for the old
// connection must not answer for the new one.
TEST_F(SessionTest, ReplacedConnectionIsCheckedAfresh) {
  auto token = session_for(kWaiterId);
  auto copy = test_db_->dir.path() / "copy.db";
  // The copy is made after the session was opened, so the token is valid in both files. The extra
  // grant goes into the copy alone and tells the two apart.
  exec("VACUUM INTO '" + copy.string() + "'");
  auto fresh = db::Connection::open(copy);
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE(fresh
                  ->execute("INSERT INTO role_permissions_v2 (role_id, permission_id) "
                            "VALUES ('role_waiter', 'perm_report_sales')")
                  .ok());
  // Commit on whichever is behind until both versions match.
  const std::string touch = "UPDATE settings SET restaurant_name = restaurant_name";
  for (;;) {
    auto old_version = with_conn([](db::Connection& c) { return c.data_version(); });
    auto new_version = fresh->data_version();
    ASSERT_TRUE(old_version && new_version);
    if (*old_version == *new_version) break;
    if (*old_version < *new_version) {
      exec(touch);
    } else {
      ASSERT_TRUE(fresh->execute(touch).ok());
    }
  }
  // This check comes last before the swap on purpose: it leaves the old connection's codes kept
  // under the very version number the new connection now has.
  ASSERT_FALSE(check(token, {"report:sales"}).ok());
  {
    // The inner block gives the lock back before the next check, which needs the connection again.
    // The replacement is moved in, so fresh must not be used afterwards.
    auto locked = db().lock();
    ASSERT_TRUE(locked.ok());
    locked->replace(std::move(*fresh));
  }
  EXPECT_TRUE(check(token, {"report:sales"}).ok());
}

TEST_F(SessionTest, RoleWithoutGrantsFallsBackToTheOlderList) {
  exec("DELETE FROM role_permissions_v2 WHERE role_id = 'role_kitchen'");
  // kds.full comes from the older list, and inventory:view is still added by the settings switch,
  // so the fallback replaces the grants but not the switches.
  EXPECT_EQ(codes("kitchen"), (std::vector<std::string>{"kds.full", "inventory:view"}));
}

TEST_F(SessionTest, ValidateRefreshAndLogout) {
  auto token = session_for(kOwnerId);
  auto other = session_for(kOwnerId);

  advance(std::chrono::hours(1));
  auto v = validate_session_command(ctx_, {token});
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->token, token);
  // Validation an hour later records the activity at 10:15 but leaves the expiry at eight hours
  // from sign-in.
  EXPECT_EQ(v->expires_at, "2025-03-14 17:15:00");
  EXPECT_EQ(v->user.id, kOwnerId);
  EXPECT_TRUE(v->user.has_pin);
  EXPECT_EQ(session_value(token, "last_activity_at"), "2025-03-14 10:15:00");

  auto r = refresh_session_command(ctx_, {token});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->token, token);
  // Refreshing keeps the token and sets the expiry to eight hours from now: 10:15 gives 18:15, and
  // a minute later 18:16. The time is not added to the old expiry.
  EXPECT_EQ(r->expires_at, "2025-03-14 18:15:00");
  advance(std::chrono::minutes(1));
  EXPECT_EQ(refresh_session_command(ctx_, {token})->expires_at, "2025-03-14 18:16:00");

  EXPECT_FALSE(*logout_command(ctx_, {std::string(64, 'f')}));
  EXPECT_TRUE(*logout_command(ctx_, {token}));
  // Logging out twice answers true both times but writes one audit row; a token that was never
  // issued answers false.
  EXPECT_TRUE(*logout_command(ctx_, {token}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'logout'"), 1);
  EXPECT_EQ(refresh_session_command(ctx_, {token}).error(), "Invalid or expired session");
  EXPECT_TRUE(check(other).ok());  // the other session of the same user lives on
}

TEST_F(SessionTest, EmptyPinReadsAsNoPinInLoginResult) {
  // An empty PIN is stored text, not NULL, so testing for NULL alone would report a PIN that
  // nobody can enter.
  exec("UPDATE users SET pin = '' WHERE id = 'user-mgr-1'");
  auto v = validate_session_command(ctx_, {session_for(kManagerId)});
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->user.has_pin);
}

TEST_F(SessionTest, UserPermissionsNeedASession) {
  auto waiter = session_for(kWaiterId);
  auto manager = session_for(kManagerId);

  EXPECT_EQ(get_user_permissions_command(ctx_, {"", kWaiterId}).error(), "Invalid or expired session");
  auto own = get_user_permissions_command(ctx_, {waiter, kWaiterId});
  ASSERT_TRUE(own.ok());
  // Asking for one's own codes by user id needs no extra permission and gives the same list as the
  // command for the current user. Another user's codes need user:view.
  EXPECT_EQ(*own, *get_current_user_permissions_command(ctx_, {waiter}));
  EXPECT_EQ(get_user_permissions_command(ctx_, {waiter, kOwnerId}).error(),
            "Permission denied: user:view permission required");

  // The account being looked up may be inactive: a manager can still read its codes. An unknown id
  // gives a separate error.
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-kitchen-1'");
  auto kitchen = get_user_permissions_command(ctx_, {manager, kKitchenId});
  ASSERT_TRUE(kitchen.ok());
  EXPECT_EQ(kitchen->back(), "inventory:view");
  EXPECT_EQ(get_user_permissions_command(ctx_, {manager, "nobody"}).error(), "User not found");
}

}  // namespace
}  // namespace tavolyn::auth
