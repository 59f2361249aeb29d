#include "commands/auth/manager_pin.hpp"
#include "commands/auth/commands.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "crypto/credentials.hpp"
#include "testing/bcrypt_cost.hpp"

namespace tavolyn::auth {
namespace {

using testing::AuthTest;

constexpr const char* kManagerPin = "2468";

class ManagerPinTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    set_manager_pin(*crypto::hash_pin(kManagerPin));
  }
  void set_manager_pin(const std::string& stored) {
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", stored).ok());
    });
  }
  Status check(const std::string& pin, const char* not_configured = kManagerPinNotConfigured) {
    auto read = with_conn([&](db::Connection& c) { return ManagerPinCheck::read(c, services(), pin, not_configured); });
    if (!read) return err(read.error());
    read->verify();
    return read->outcome();
  }
};

TEST_F(ManagerPinTest, ManagerPinCheck) {
  EXPECT_TRUE(check(kManagerPin).ok());
  EXPECT_EQ(check("").error(), "Manager PIN is required");
  EXPECT_EQ(check("1357").error(), "Invalid manager PIN");
  set_manager_pin("not a bcrypt text");
  EXPECT_EQ(check("1357").error(), "PIN verification failed");
  for (const char* none : {"", "NULL"}) {
    exec(std::string("UPDATE settings SET manager_pin = ") + (std::string(none) == "NULL" ? "NULL" : "''"));
    EXPECT_EQ(check("1357").error(), "Manager PIN not configured. Please set a manager PIN in settings.");
    auto settings = check("1357", kManagerPinNotConfiguredForSettings);
    EXPECT_EQ(settings.error(), "Manager PIN not configured");
  }
  exec("DELETE FROM settings");
  EXPECT_EQ(check("1357").error(), "Failed to retrieve settings: Query returned no rows");
}

// The one-call form that discount commands use inside their locked work.
TEST_F(ManagerPinTest, OneCallCheckComparesThePinExactlyAndCountsWrongOnes) {
  auto one_call = [&](const std::string& pin) {
    return with_conn([&](db::Connection& c) { return check_manager_pin(c, services(), pin); });
  };
  struct Case {
    const char* pin;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"2468", nullptr},
      {"2468 ", "Invalid manager PIN"},
      {" 2468", "Invalid manager PIN"},
      {"246", "Invalid manager PIN"},
      {"", "Manager PIN is required"},
  };
  for (const auto& c : cases) {
    auto checked = one_call(c.pin);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.pin;
    } else {
      EXPECT_EQ(checked.ok() ? "accepted" : checked.error(), c.refusal) << "'" << c.pin << "'";
    }
  }

  commands::AttemptLimiter attempts;
  ctx_.services.pin_attempts = &attempts;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(one_call("1357").error(), "Invalid manager PIN") << i;
  EXPECT_EQ(one_call(kManagerPin).error(), "Too many incorrect PIN attempts. Try again in 60 seconds.");
  ctx_.services.pin_attempts = nullptr;

  // An empty PIN is refused before the settings are read, configured or not.
  exec("UPDATE settings SET manager_pin = NULL");
  EXPECT_EQ(one_call("").error(), "Manager PIN is required");
  EXPECT_EQ(one_call("2468").error(), "Manager PIN not configured. Please set a manager PIN in settings.");
}

TEST_F(ManagerPinTest, UnlockLiftsTheManagerLockAndItsFailures) {
  auto manager = session_for(testing::kManagerId);
  auto waiter = session_for(testing::kWaiterId);
  exec("UPDATE users SET requires_manager_unlock = 1 WHERE username = 'waiter1'");
  exec("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES "
       "('a1', 'waiter1', '2025-03-14 09:00:00', 0), ('a2', 'Waiter1', '2025-03-14 09:00:00', 0), "
       "('a3', 'waiter1', '2025-03-14 09:00:00', 1)");

  // Permission first, then the PIN, then the target.
  EXPECT_EQ(unlock_user_account_command(ctx_, {waiter, testing::kWaiterId, "9999"}).error(),
            "Permission denied: user:unlock_account permission required");
  EXPECT_EQ(unlock_user_account_command(ctx_, {manager, "nobody", "9999"}).error(), "Invalid manager PIN");
  EXPECT_EQ(unlock_user_account_command(ctx_, {manager, "nobody", kManagerPin}).error(), "User not found");
  EXPECT_EQ(unlock_user_account_command(ctx_, {manager, testing::kBarId, kManagerPin}).error(),
            "User account is not locked");

  auto r = unlock_user_account_command(ctx_, {manager, testing::kWaiterId, kManagerPin});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(count("SELECT requires_manager_unlock FROM users WHERE username = 'waiter1'"), 0);
  // The user's stamp is one the primary's copy is weighed against.
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return *c.query_one<std::string>("SELECT updated_at FROM users WHERE username = 'waiter1'");
            }),
            now_stamp());
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'waiter1' AND success = 0"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'Waiter1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'waiter1' AND success = 1"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'user_account_unlocked' AND "
                  "details = '{\"unlocked_user\": \"waiter1\"}' AND user_id = 'user-mgr-1'"),
            1);
}

TEST_F(ManagerPinTest, ScreenLockPinCheck) {
  auto token = session_for(testing::kWaiterId);
  EXPECT_TRUE(*verify_user_pin_command(ctx_, {token, testing::kDemoPins[4]}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);

  EXPECT_EQ(verify_user_pin_command(ctx_, {token, "9182"}).error(), "Invalid PIN");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'app_unlock_failed'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'waiter1' AND success = 0"), 1);

  // Four more wrong PINs lock the name, for sign-in as well.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_user_pin_command(ctx_, {token, "9182"}).error(), "Invalid PIN");
  advance(std::chrono::seconds(1));
  EXPECT_EQ(verify_user_pin_command(ctx_, {token, testing::kDemoPins[4]}).error(), "Account locked. Try again in 30 minutes.");

  advance(std::chrono::hours(9));
  EXPECT_EQ(verify_user_pin_command(ctx_, {token, testing::kDemoPins[4]}).error(), "Invalid or expired session");
}

TEST_F(ManagerPinTest, ScreenLockWithoutPinFailsAndCounts) {
  exec("UPDATE users SET pin = NULL WHERE id = 'user-bar-1'");
  auto token = session_for(testing::kBarId);
  EXPECT_EQ(verify_user_pin_command(ctx_, {token, "9182"}).error(), "Invalid PIN");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'bar1' AND success = 0"), 1);
}

TEST_F(ManagerPinTest, UpdateManagerPin) {
  auto owner = session_for(testing::kOwnerId);
  auto manager = session_for(testing::kManagerId);
  // The new-PIN rule comes before the session.
  EXPECT_EQ(update_manager_pin_command(ctx_, {"bad", std::nullopt, "123"}).error(), "PIN must be at least 4 characters");
  EXPECT_EQ(update_manager_pin_command(ctx_, {owner, std::nullopt, std::string(21, '1')}).error(),
            "PIN must not exceed 20 characters");
  EXPECT_EQ(update_manager_pin_command(ctx_, {manager, std::nullopt, "1357"}).error(),
            "Permission denied: settings:edit_security permission required");
  EXPECT_EQ(update_manager_pin_command(ctx_, {owner, std::nullopt, "1357"}).error(), "Current PIN required to change PIN");
  EXPECT_EQ(update_manager_pin_command(ctx_, {owner, std::string(""), "1357"}).error(), "Manager PIN is required");
  ASSERT_TRUE(update_manager_pin_command(ctx_, {owner, std::string(kManagerPin), std::string(20, '7')}).ok());
  EXPECT_TRUE(check(std::string(20, '7')).ok());
  auto stamp = with_conn([](db::Connection& c) { return *c.query_one<std::string>("SELECT updated_at FROM settings"); });
  EXPECT_EQ(stamp.substr(0, 19), "2025-03-14T09:15:00");
  EXPECT_EQ(stamp.size(), 25u) << stamp;  // with the local offset, such as +05:30

  exec("UPDATE settings SET manager_pin = NULL");
  const testing::ProgramBcryptCost program_cost;
  ASSERT_TRUE(update_manager_pin_command(ctx_, {owner, std::string("anything"), "8642"}).ok());
  auto stored = with_conn([](db::Connection& c) { return *c.query_one<std::string>("SELECT manager_pin FROM settings"); });
  EXPECT_EQ(stored.substr(0, 7), "$2b$12$");
}

TEST_F(ManagerPinTest, ANewPinsLengthCountsCharactersNotBytes) {
  auto repeat = [](std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    std::string pin;
    const char* error;  // nullptr: the length is accepted (the bad token answers next)
  };
  const Case cases[] = {
      {"a\u00e9\u00e9", "PIN must be at least 4 characters"},     // 3 characters, 5 bytes
      {"\u00e9\u00e9\u00e9\u00e9", nullptr},                      // 4 characters, 8 bytes
      {repeat("\u20ac", 20), nullptr},                             // 20 characters, 60 bytes
      {repeat("\u00e9", 21), "PIN must not exceed 20 characters"},  // 21 characters, 42 bytes
  };
  for (const auto& k : cases) {
    const std::string expected = k.error ? k.error : "Invalid or expired session";
    auto updated = update_manager_pin_command(ctx_, {"bad", std::nullopt, k.pin});
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error(), expected) << k.pin;
    auto reset = reset_manager_pin_command(ctx_, {"bad", testing::kOwnerPassword, k.pin});
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error(), expected) << k.pin;
  }
  // Twenty characters of three bytes each are stored and then accepted.
  auto owner = session_for(testing::kOwnerId);
  const std::string euros = repeat("\u20ac", 20);
  ASSERT_TRUE(update_manager_pin_command(ctx_, {owner, std::string(kManagerPin), euros}).ok());
  EXPECT_TRUE(check(euros).ok());
}

TEST_F(ManagerPinTest, ResetManagerPinNeedsTheOwnersPassword) {
  exec("INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('role_manager', 'perm_settings_security')");
  auto manager = session_for(testing::kManagerId);
  EXPECT_EQ(reset_manager_pin_command(ctx_, {manager, testing::kStaffPassword, "8642"}).error(),
            "Only owners can reset the manager PIN");
  auto owner = session_for(testing::kOwnerId);
  EXPECT_EQ(reset_manager_pin_command(ctx_, {owner, "Wrong1234", "8642"}).error(), "Incorrect password");
  EXPECT_TRUE(check(kManagerPin).ok());
  ASSERT_TRUE(reset_manager_pin_command(ctx_, {owner, testing::kOwnerPassword, "8642"}).ok());
  EXPECT_TRUE(check("8642").ok());
  EXPECT_TRUE(verify_manager_pin_command(ctx_, {manager, "8642"}).ok());
  EXPECT_EQ(verify_manager_pin_command(ctx_, {"", "8642"}).error(), "Invalid or expired session");
}

TEST_F(ManagerPinTest, WrongPinsOfOneSourceAreHeldBackAfterFive) {
  commands::AttemptLimiter attempts;
  ctx_.services.pin_attempts = &attempts;
  auto manager = session_for(testing::kManagerId);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(verify_manager_pin_command(ctx_, {manager, "1357"}).error(), "Invalid manager PIN") << i;
  }
  // The right PIN is not even looked at now.
  EXPECT_EQ(verify_manager_pin_command(ctx_, {manager, kManagerPin}).error(),
            "Too many incorrect PIN attempts. Try again in 60 seconds.");
  EXPECT_EQ(unlock_user_account_command(ctx_, {manager, testing::kWaiterId, kManagerPin}).error(),
            "Too many incorrect PIN attempts. Try again in 60 seconds.");
}

TEST_F(ManagerPinTest, ARightPinClearsTheCount) {
  commands::AttemptLimiter attempts;
  ctx_.services.pin_attempts = &attempts;
  auto manager = session_for(testing::kManagerId);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(verify_manager_pin_command(ctx_, {manager, "1357"}).ok());
  EXPECT_TRUE(*verify_manager_pin_command(ctx_, {manager, kManagerPin}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_manager_pin_command(ctx_, {manager, "1357"}).error(), "Invalid manager PIN");
}

}  // namespace
}  // namespace tavolyn::auth
