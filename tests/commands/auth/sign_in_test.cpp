/*
 * Signs in through the command functions against a fresh database and reads the tables back to
 * check what was stored. The attempt rows, weighed against the test clock, decide the lockout, the
 * throttle and the purge. Tests therefore either make real attempts or plant backdated rows. Time
 * stands still until a test moves it, so expected timestamps and remaining minutes can be written
 * out exactly. The last test follows sessions through logout and expiry instead.
 */
#include "commands/auth/sign_in.hpp"
#include "commands/auth/commands.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "auth_fixture.hpp"

namespace tavolyn::auth {
namespace {

using testing::AuthTest;
using testing::kOwnerPassword;
using testing::kStaffPassword;

class SignInTest : public AuthTest {
 protected:
  // Goes through the whole command, so a call may journal an attempt, open a session and write an
  // audit entry.
  Result<LoginResult> password(const std::string& user, const std::string& pw) {
    return login_command(ctx_, {{user, pw}});
  }
  // Journals a failed attempt `ago` before now without the cost of bcrypt.
  void failure(const std::string& identifier, std::chrono::seconds ago, int times = 1) {
    // Rows of one call share the same timestamp; the random id keeps them distinct.
    for (int i = 0; i < times; ++i) {
      exec("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES (lower(hex(randomblob(16))), '" +
           identifier + "', '" + format_local(now_ - ago) + "', 0)");
    }
  }
  // Asks the lockout check directly, so that looking at the lock does not add an attempt to the
  // rows it is judged by.
  LockState lock_state(const std::string& identifier) {
    return with_conn([&](db::Connection& c) { return check_login_lockout(c, services(), identifier); });
  }
  // `success` is 1 for accepted attempts and 0 for refused ones. The name is matched exactly,
  // which lets a test tell "owner" from "Owner".
  std::int64_t attempts(const std::string& identifier, int success) {
    return count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = '" + identifier +
                 "' AND success = " + std::to_string(success));
  }
};

TEST_F(SignInTest, PasswordSignInOpensASessionAndRecordsIt) {
  auto r = password("owner", kOwnerPassword);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->user.id, testing::kOwnerId);
  EXPECT_EQ(r->user.role, "owner");
  EXPECT_TRUE(r->user.is_active);
  EXPECT_TRUE(r->user.has_pin);
  EXPECT_FALSE(r->user.last_login_at.has_value());  // the previous sign-in: none
  EXPECT_EQ(r->token.size(), 64u);
  // Eight hours after the fixture's clock, which stands at 09:15:00.
  EXPECT_EQ(r->expires_at, "2025-03-14 17:15:00");
  EXPECT_NE(std::find(r->permissions.begin(), r->permissions.end(), "roles:manage"), r->permissions.end());

  // The row already holds the new time although the returned user shows none: the result carries
  // the value from before the update.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = 'user_default_owner' AND last_login_at = "
                  "'2025-03-14 09:15:00'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'login' AND user_id = 'user_default_owner'"), 1);
  EXPECT_EQ(attempts("owner", 1), 1);

  advance(std::chrono::minutes(5));
  auto again = password("owner", kOwnerPassword);
  ASSERT_TRUE(again.ok());
  // The clock is at 09:20 now, yet the answer names 09:15, the sign-in before this one.
  EXPECT_EQ(again->user.last_login_at, "2025-03-14 09:15:00");
}

// Everything a sign-in writes (its attempt, the session, the last sign-in
// time, the audit entry) commits at once, or not at all.
TEST_F(SignInTest, ASignInCommitsOnceOrLeavesNothing) {
  std::atomic<int> commits{0};
  with_conn([&](db::Connection& c) {
    // SQLite calls the hook at each commit on this connection. The comma expression counts and
    // then yields 0, because a non-zero result would turn the commit into a rollback.
    sqlite3_commit_hook(
        c.raw(), [](void* n) { return ++*static_cast<std::atomic<int>*>(n), 0; }, &commits);
    return 0;
  });
  struct Case {
    const char* name;
    const char* password;
    int commits;
  };
  // A wrong password has to commit as well, or its failed attempt would be lost and could not
  // count towards a lock.
  const Case cases[] = {{"right password", kOwnerPassword, 1}, {"wrong password", "Wrong1234", 1}};
  for (const auto& c : cases) {
    // Starts each case from zero, so one case's commits do not show in the next.
    commits = 0;
    (void)password("owner", c.password);
    EXPECT_EQ(commits.load(), c.commits) << c.name;
  }
  EXPECT_EQ(attempts("owner", 1), 1);
  EXPECT_EQ(attempts("owner", 0), 1);

  // A write that fails at the end takes the others with it.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'audit refused'); END;");
  // Taken as a baseline, not assumed to be zero: the accepted sign-in above has left a session.
  const std::int64_t sessions = count("SELECT COUNT(*) FROM user_sessions");
  advance(std::chrono::minutes(1));
  auto refused = password("manager", kStaffPassword);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("audit refused"), std::string::npos) << refused.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), sessions);
  // The attempt is rolled back with the rest, although the password was right.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'manager'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'manager' AND last_login_at IS NOT NULL"), 0);
  with_conn([](db::Connection& c) {
    // The hook holds a pointer to the local `commits`, so it is taken off before that variable
    // goes out of scope.
    sqlite3_commit_hook(c.raw(), nullptr, nullptr);
    return 0;
  });
}

TEST_F(SignInTest, RefusalsDoNotTellWhichPartWasWrong) {
  auto wrong = password("owner", "Wrong1234");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "Invalid username or password");
  // Another letter case is another (unknown) name, journaled as typed.
  auto unknown = password("Owner", kOwnerPassword);
  // The password here is the owner's right one, so the name alone is at fault, and the message is
  // the same as for a wrong password.
  EXPECT_EQ(unknown.error(), "Invalid username or password");
  EXPECT_EQ(attempts("owner", 0), 1);
  EXPECT_EQ(attempts("Owner", 0), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST_F(SignInTest, InactiveUserIsRefusedWithoutAnAttempt) {
  exec("UPDATE users SET is_active = 0 WHERE username = 'waiter1'");
  // Even a wrong password is answered with the account's state, which shows that the active flag
  // is looked at before the password.
  EXPECT_EQ(password("waiter1", "Wrong1234").error(), "User account is deactivated");
  EXPECT_EQ(attempts("waiter1", 0), 0);
}

TEST_F(SignInTest, FiveFailuresLockTheNameEvenForTheRightPassword) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(password("waiter1", "Wrong1234").error(), "Invalid username or password");
  }
  // 29 minutes and 59.7 seconds of the lock remain at this point, and the message still says 30: a
  // part of a minute counts as a whole one.
  now_ += std::chrono::milliseconds(300);
  auto locked = password("waiter1", kStaffPassword);
  EXPECT_EQ(locked.error(), "Account locked. Try again in 30 minutes.");
  EXPECT_EQ(attempts("waiter1", 0), 5);  // the refused try is not journaled
}

TEST_F(SignInTest, UnknownNameLocksLikeAnyOther) {
  // No account is needed for a lock, since the failures are counted by the typed name.
  failure("ghost", std::chrono::seconds(10), 5);
  EXPECT_EQ(password("ghost", "Whatever1").error(), "Account locked. Try again in 30 minutes.");
}

TEST_F(SignInTest, LockLengthGrowsWithTheDaysFailures) {
  struct Case {
    int earlier;  // failures between 3 and 23 hours ago
    int minutes;  // expected lock right after five recent failures
  } cases[] = {{0, 30}, {5, 60}, {10, 120}, {30, 120}};
  // With the five recent ones the totals are 5, 10, 15 and 35, giving 30, 60, 120 and again 120
  // minutes, so the length stops growing. At 23 hours the earlier rows still fall within the day
  // that counts.
  for (const auto& c : cases) {
    // A name for each case keeps the rows of one from adding to the total of another.
    std::string name = "user" + std::to_string(c.earlier);
    failure(name, std::chrono::hours(23), c.earlier);
    failure(name, std::chrono::seconds(1), 5);
    auto s = lock_state(name);
    EXPECT_TRUE(s.locked) << c.earlier;
    EXPECT_EQ(s.minutes, c.minutes) << c.earlier;
  }
}

TEST_F(SignInTest, LockEndsOnceLessThanAMinuteRemains) {
  // Of a 30-minute lock 61 seconds remain, reported as 2 minutes. Two seconds later 59 seconds
  // remain and the name is free.
  failure("waiter1", std::chrono::seconds(1800 - 61), 5);
  EXPECT_EQ(lock_state("waiter1").minutes, 2);
  advance(std::chrono::seconds(2));
  EXPECT_FALSE(lock_state("waiter1").locked);
}

TEST_F(SignInTest, SuccessClearsNothing) {
  failure("waiter1", std::chrono::seconds(30), 4);
  ASSERT_TRUE(password("waiter1", kStaffPassword).ok());
  EXPECT_FALSE(lock_state("waiter1").locked);
  // This is the fifth failure. The four before the successful sign-in still count, so the lock
  // closes now.
  EXPECT_FALSE(password("waiter1", "Wrong1234").ok());
  EXPECT_TRUE(lock_state("waiter1").locked);
}

TEST_F(SignInTest, RetainedFailuresSetTheManagerLock) {
  exec("UPDATE settings SET max_cumulative_login_failures = 3");
  // Two planted failures and the one recorded next reach the limit of 3. They stay below the five
  // that lock a name for a time, so the refusal below comes from the manager flag.
  failure("waiter1", std::chrono::hours(2), 2);
  // Recording the attempt is what sets the flag; rows inserted by failure() do not pass through
  // that check.
  ASSERT_TRUE(with_conn([&](db::Connection& c) { return record_login_attempt(c, services(), "waiter1", false); }).ok());
  EXPECT_EQ(count("SELECT requires_manager_unlock FROM users WHERE username = 'waiter1'"), 1);
  // The user's stamp is one the primary's copy is weighed against.
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return *c.query_one<std::string>("SELECT updated_at FROM users WHERE username = 'waiter1'");
            }),
            now_stamp());
  EXPECT_EQ(password("waiter1", kStaffPassword).error(),
            "Account locked due to excessive failed login attempts. Please contact a manager to unlock your account.");
}

TEST_F(SignInTest, AttemptsOlderThanADayArePurged) {
  failure("someone", std::chrono::hours(25), 3);
  // The purge runs while an attempt is recorded and is not tied to its name: "other" clears the
  // rows of "someone", and the new row alone is left.
  ASSERT_TRUE(with_conn([&](db::Connection& c) { return record_login_attempt(c, services(), "other", true); }).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts"), 1);
}

TEST_F(SignInTest, TwentyAttemptsInAMinuteThrottleEveryone) {
  failure("a", std::chrono::seconds(10), 10);
  // Copies the ten failures as ten successes under a second name, which makes twenty. The 'x'
  // added to the id keeps it unique. Both names and both outcomes count towards the throttle.
  exec("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) SELECT id || 'x', 'b', attempted_at, 1 "
       "FROM user_login_attempts");
  EXPECT_EQ(password("owner", kOwnerPassword).error(), "Too many login attempts. Please wait a moment and try again.");
  // The rows were 10 seconds old and are now 61, just outside the minute.
  advance(std::chrono::seconds(51));
  EXPECT_TRUE(password("owner", kOwnerPassword).ok());
}

TEST_F(SignInTest, PinSignIn) {
  auto ok = pin_login_command(ctx_, {{"manager", testing::kDemoPins[1]}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_TRUE(ok->user.has_pin);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'pin_login'"), 1);

  EXPECT_EQ(pin_login_command(ctx_, {{"manager", "9182"}}).error(), "Invalid username or PIN");
  EXPECT_EQ(attempts("manager", 0), 1);

  exec("UPDATE users SET pin = NULL WHERE username = 'waiter1'");
  // An account whose PIN is NULL gets the same words as a wrong PIN, but no attempt is journaled.
  EXPECT_EQ(pin_login_command(ctx_, {{"waiter1", "9182"}}).error(), "Invalid username or PIN");
  EXPECT_EQ(attempts("waiter1", 0), 0);

  exec("UPDATE users SET pin = '' WHERE username = 'waiter2'");
  EXPECT_EQ(pin_login_command(ctx_, {{"waiter2", "9182"}}).error(), "Invalid username or PIN");
  // Unlike the NULL case above, this refusal is journaled.
  EXPECT_EQ(attempts("waiter2", 0), 1);
}

TEST_F(SignInTest, ActiveUsersForLoginAreThoseWhoCanSignInByPin) {
  exec("UPDATE users SET is_active = 0 WHERE username = 'bar1'");
  // The cashier was made without a PIN, and one was cleared to nothing: the PIN sign-in could only refuse them.
  exec("UPDATE users SET pin = '' WHERE username = 'waiter2'");
  // Returns the names in the order the command gave them, so the comparisons below check the
  // sorting by display name too.
  auto names = [&] {
    auto users = get_active_users_for_login_command(ctx_, {});
    EXPECT_TRUE(users.ok());
    std::vector<std::string> out;
    for (const auto& u : *users) out.push_back(u.display_name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Kitchen", "Manager", "Owner", "Waiter 1"}));
  // Copying the owner's stored PIN is enough to make the cashier appear; nothing else about the
  // account changes.
  exec("UPDATE users SET pin = (SELECT pin FROM users WHERE username = 'owner') WHERE username = 'cashier1'");
  EXPECT_EQ(names(), (std::vector<std::string>{"Cashier", "Kitchen", "Manager", "Owner", "Waiter 1"}));
  exec("UPDATE users SET is_active = 0");
  EXPECT_TRUE(get_active_users_for_login_command(ctx_, {})->empty());
}

}  // namespace
}  // namespace tavolyn::auth

namespace tavolyn::auth {
namespace {

// Ended and expired sessions are the staff's attendance history: a sign-in keeps them,
// and they still open nothing.
TEST_F(SignInTest, SigningInKeepsEndedAndExpiredSessionsWhichStayUnusable) {
  // Opened at 09:15 and logged out at once. The manager's session starts at 09:15 too and runs
  // until 17:15; the kitchen's starts at 16:15. At 17:15 the manager's expiry equals the present
  // time, which already counts as expired.
  auto ended = session_for(testing::kWaiterId);
  ASSERT_TRUE(*logout_command(ctx_, {ended}));
  auto expiring = session_for(testing::kManagerId);
  advance(std::chrono::hours(7));
  auto live = session_for(testing::kKitchenId);
  advance(std::chrono::hours(1));  // the manager's session has just expired; the kitchen's lives

  ASSERT_TRUE(password("owner", testing::kOwnerPassword).ok());
  auto tokens = [&](const std::string& token) {
    // The table stores a digest of the token, so a row is found by digesting the token first.
    return count("SELECT COUNT(*) FROM user_sessions WHERE token_digest = '" + commands::session_token_digest(token) +
                 "'");
  };
  EXPECT_EQ(tokens(ended), 1);
  EXPECT_EQ(tokens(expiring), 1);
  EXPECT_EQ(tokens(live), 1);
  // The ended, the expired and the live session, and the one the owner has just opened.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 4);
  EXPECT_TRUE(validate_session_command(ctx_, {live}).ok());
  EXPECT_FALSE(validate_session_command(ctx_, {ended}).ok());
  EXPECT_FALSE(validate_session_command(ctx_, {expiring}).ok());
}

}  // namespace
}  // namespace tavolyn::auth
