/*
 * Exercises owner password recovery by key, from making and saving the key to spending and
 * replacing it. The fixture stores a bcrypt hash of a known key in the settings row, and the tests
 * then run the commands against that database with a clock they move by hand. A successful
 * recovery changes the passwords, ends sessions, clears lockouts and hands back a new key, so a
 * second recovery must use that new key. Refused tries are followed through the rows they leave in
 * the attempts table.
 */
#include "commands/auth/recovery_key.hpp"
#include "commands/auth/commands.hpp"
#include "commands/auth/sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "auth_fixture.hpp"
#include "common/save_dialog_paths.hpp"
#include "commands/auth/sign_in.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::auth {
namespace {

using testing::AuthTest;

// Has the shape the save command accepts: 24 characters, capitals and digits. Shortening it or
// changing its case would turn the success cases into refusals.
constexpr const char* kKey = "ABCDEFGHJKLMNPQRSTUV2345";
constexpr const char* kNewPassword = "Recovered99";

class RecoveryKeyTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    auto hash = crypto::bcrypt_hash(kKey);
    ASSERT_TRUE(hash.ok());
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE settings SET recovery_key_hash = ?1 WHERE id = 1", *hash).ok());
    });
  }
  // Matches the bare identifier, which is how tries made through the command on this terminal are
  // filed. Tries from a network address carry "@" and the address after it and are not counted
  // here.
  std::int64_t recovery_failures() {
    return count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'recovery_key' AND success = 0");
  }
};

TEST(RecoveryKeyText, KeyAndFile) {
  // Keys differ from call to call, so one draw could miss a wrong length or a stray character;
  // twenty make that less likely.
  for (int i = 0; i < 20; ++i) {
    auto key = generate_recovery_key();
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key->size(), 24u);
    EXPECT_EQ(key->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos) << *key;
  }
  EXPECT_EQ(recovery_key_file_text("KEY"),
            "Tavolyn POS \xE2\x80\x94 Owner Recovery Key\n"
            "==================================\n"
            "\n"
            "Recovery Key: KEY\n"
            "\n"
            "Keep this file in a safe place.\n"
            "This key is needed to reset your password if you forget it.\n"
            "Do not share this key with anyone.\n");

  testing::TempDir dir;
  auto path = dir / "tavolyn-recovery-key.txt";
  SaveDialogPaths chosen;
  chosen.remember(path);
  // The folder "missing" is never created. Remembering the path gets it past the save dialog
  // check, so the later save fails at writing the file instead.
  chosen.remember(dir / "missing" / "key.txt");
  commands::Services services{.save_paths = &chosen};
  ASSERT_TRUE(save_recovery_key_file(services, path, kKey).ok());
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 lets the file's owner read
  // and write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), recovery_key_file_text(kKey));

  auto failed = save_recovery_key_file(services, dir / "missing" / "key.txt", kKey);
  ASSERT_FALSE(failed.ok());
  // A result of 0 from rfind with start 0 means the message begins with this text. What follows
  // the prefix is left open, except that it must not contain the key.
  EXPECT_EQ(failed.error().rfind("Failed to save recovery key: ", 0), 0u);
  EXPECT_EQ(failed.error().find(kKey), std::string::npos);
}

TEST(RecoveryKeyFile, ThePageCannotPlantAFile) {
  testing::TempDir dir;
  const auto data_dir = dir / "data";
  std::filesystem::create_directories(data_dir);
  {
    std::ofstream db(data_dir / "pos.db");
    db << "the database";
  }
  SaveDialogPaths chosen;
  const auto picked = dir / "key.txt";
  chosen.remember(picked);
  // Remembered on purpose: the dialog check would let this path through, so its refusal has to
  // come from the data folder rule.
  chosen.remember(data_dir / "pos.db");  // a dialog pointed into the data folder
  commands::Services services{.data_dir = &data_dir, .save_paths = &chosen};

  // Each row breaks one rule and names the message expected for it. The first three use an
  // accepted path with a bad key: extra lines, 23 characters instead of 24, and lower case. The
  // others use a good key with a path that was not picked or that lies in the data folder. The
  // last path leaves the folder and comes back through "..", and must still get the folder's
  // message.
  struct Case {
    std::filesystem::path path;
    std::string key;
    const char* refusal;
  } cases[] = {
      {picked, "x\ntouch PWNED\n", "Failed to save recovery key: not a recovery key"},
      {picked, "ABCDEFGHJKLMNPQRSTUV234", "Failed to save recovery key: not a recovery key"},
      {picked, "abcdefghjklmnpqrstuv2345", "Failed to save recovery key: not a recovery key"},
      {dir / "x.sh", kKey, "Failed to save recovery key: choose the file in the save dialog"},
      {data_dir / "pos.db", kKey, "Failed to save recovery key: not inside the application's data folder"},
      {data_dir / ".." / "data" / "pos.db", kKey,
       "Failed to save recovery key: not inside the application's data folder"},
  };
  for (const auto& c : cases) {
    auto r = save_recovery_key_file(services, c.path, c.key);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.refusal) << c.path;
  }
  // A refusal has to come before the file is opened, since opening for writing would already
  // create the first two files or empty the database file.
  EXPECT_FALSE(std::filesystem::exists(picked));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.sh"));
  std::stringstream kept;
  kept << std::ifstream(data_dir / "pos.db").rdbuf();
  EXPECT_EQ(kept.str(), "the database");
  // Without a record of the dialog's paths nothing is written at all.
  EXPECT_FALSE(save_recovery_key_file(commands::Services{}, picked, kKey).ok());
  // The same path now works with a proper key, so the earlier refusals were about the key text and
  // did not use up the picked path.
  EXPECT_TRUE(save_recovery_key_file(services, picked, kKey).ok());
}

TEST_F(RecoveryKeyTest, KeyResetsEveryOwnerOnceAndIsReplaced) {
  // The second owner starts locked and with a hash no password matches, so signing in as owner2
  // further down can succeed only through the recovery.
  exec("INSERT INTO users (id, username, display_name, role, password_hash, is_active, requires_manager_unlock, "
       "created_at, updated_at) VALUES ('owner-2', 'owner2', 'Owner 2', 'owner', 'x', 1, 1, '2025-01-01', '2025-01-01')");
  // Both owners get an active session first; otherwise the count of 0 after recovery would prove
  // nothing.
  auto s1 = session_for(testing::kOwnerId);
  auto s2 = session_for("owner-2");
  exec("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES "
       "('f1', 'owner2', '2025-03-14 09:00:00', 0)");

  auto next = recover_with_key_command(ctx_, {kKey, kNewPassword});
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_NE(*next, kKey);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE is_active = 1"), 0);
  EXPECT_EQ(count("SELECT requires_manager_unlock FROM users WHERE id = 'owner-2'"), 0);
  // The user's stamp is one the primary's copy is weighed against.
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return *c.query_one<std::string>("SELECT updated_at FROM users WHERE id = 'owner-2'");
            }),
            now_stamp());
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'owner2'"), 0);
  // Two rows, one for each active owner: the seeded one and owner-2. The next check compares the
  // details as text, so the space after the colon matters.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'owner_password_recovered'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE details = '{\"username\": \"owner2\"}'"), 1);
  EXPECT_TRUE(login_command(ctx_, {{"owner2", kNewPassword}}).ok());

  // The old key is spent by the first recovery. The key returned by that call is the one that
  // works now.
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(), "Invalid recovery key");
  EXPECT_TRUE(recover_with_key_command(ctx_, {*next, kNewPassword}).ok());
}

TEST_F(RecoveryKeyTest, FiveWrongKeysStopTriesForFifteenMinutes) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(recover_with_key_command(ctx_, {"ZZZZZZZZZZZZZZZZZZZZZZZZ", kNewPassword}).error(), "Invalid recovery key");
    advance(std::chrono::seconds(10));
  }
  // The right key is refused too, and the failure count stays at 5, so a try made while stopped is
  // not recorded and does not lengthen the wait.
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(),
            "Too many failed attempts. Please try again later.");
  EXPECT_EQ(recovery_failures(), 5);
  // Failures were made at 0, 10, 20, 30 and 40 seconds and the clock stands at 50. Adding 851
  // brings it to 901, which puts the first failure outside the 900 second window and leaves four
  // inside.
  advance(std::chrono::seconds(900 - 50 + 1));  // the oldest failure is now 15 minutes old
  EXPECT_TRUE(recover_with_key_command(ctx_, {kKey, kNewPassword}).ok());
}

TEST_F(RecoveryKeyTest, RefusalsThatLeaveTheKeyValid) {
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(),
            "Password recovery is only available on the primary terminal. Please use the primary terminal to reset "
            "your password.");
  exec("UPDATE terminal_config SET role = 'primary'");

  // The key is checked first; a weak password is then refused without counting as a wrong key.
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, "weak"}).error(), "Password must be at least 8 characters");
  EXPECT_EQ(recover_with_key_command(ctx_, {"abcdefghjklmnpqrstuv2345", kNewPassword}).error(), "Invalid recovery key");
  // The one failure is the lower-case key. Neither the refusal on the client terminal nor the weak
  // password left a failed row behind.
  EXPECT_EQ(recovery_failures(), 1);

  // With no active owner there is nobody to reset, and the key must survive that refusal: the same
  // key succeeds once the owner is active again.
  exec("UPDATE users SET is_active = 0 WHERE role = 'owner'");
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(), "No active owner account found");
  exec("UPDATE users SET is_active = 1 WHERE role = 'owner'");
  EXPECT_TRUE(recover_with_key_command(ctx_, {kKey, kNewPassword}).ok());

  exec("UPDATE settings SET recovery_key_hash = NULL");
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(),
            "No recovery key configured. Contact a technician for password recovery.");
}

TEST_F(RecoveryKeyTest, TheOwnerLockedForGoodGetsBackInWithTheKey) {
  // Twenty wrong passwords in a day: the manager lock nobody else can lift.
  exec("UPDATE settings SET max_cumulative_login_failures = 20");
  for (int i = 0; i < 20; ++i) {
    exec("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES ('w" + std::to_string(i) +
         "', 'owner', '" + format_local(now_ - std::chrono::hours(2)) + "', 0)");
  }
  // The twenty rows went straight into the table. This call goes through the code that records a
  // failed sign-in, bringing the total to 21 against the limit of 20.
  ASSERT_TRUE(with_conn([&](db::Connection& c) { return record_login_attempt(c, services(), "owner", false); }).ok());
  EXPECT_EQ(login_command(ctx_, {{"owner", kNewPassword}}).error().rfind("Account locked due to excessive", 0), 0u);

  ASSERT_TRUE(recover_with_key_command(ctx_, {kKey, kNewPassword}).ok());
  EXPECT_EQ(count("SELECT requires_manager_unlock FROM users WHERE id = 'user_default_owner'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'owner' AND success = 0"), 0);
  EXPECT_TRUE(login_command(ctx_, {{"owner", kNewPassword}}).ok());
}

TEST_F(RecoveryKeyTest, WrongKeysCountPerSource) {
  // A stranger on the network guesses five times: that address is stopped,
  // the owner's own terminal is not.
  for (int i = 0; i < 5; ++i) {
    // Only the first step of recovery runs here. It returns ok even for a wrong key, yet five rows
    // are counted afterwards, so the try is written down as failed before the key has been
    // checked.
    auto r = with_conn([&](db::Connection& c) {
      return begin_key_recovery(c, services(), "192.168.1.77", "ZZZZZZZZZZZZZZZZZZZZZZZZ", kNewPassword);
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'recovery_key@192.168.1.77'"), 5);
  auto stopped = with_conn([&](db::Connection& c) {
    return begin_key_recovery(c, services(), "192.168.1.77", kKey, kNewPassword);
  });
  EXPECT_EQ(stopped.error(), "Too many failed attempts. Please try again later.");
  // Tries from this terminal are filed under their own identifier, which has no failures yet, so
  // the stopped address does not hold it back.
  EXPECT_TRUE(recover_with_key_command(ctx_, {kKey, kNewPassword}).ok());
}

TEST_F(RecoveryKeyTest, WithoutAKeyTheFirstStepAnswers) {
  exec("UPDATE settings SET recovery_key_hash = NULL");
  // Refused before any check is prepared: nothing is left for bcrypt.
  auto begun = with_conn([&](db::Connection& c) {
    return begin_key_recovery(c, services(), kThisTerminal, kKey, kNewPassword);
  });
  EXPECT_EQ(begun.error(), "No recovery key configured. Contact a technician for password recovery.");
  // With no key stored there is nothing to guess, so the refused try is not counted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts"), 0);
}

TEST_F(RecoveryKeyTest, RegenerationNeedsSecuritySettingsAndTheManagerPin) {
  with_conn([&](db::Connection& c) {
    ASSERT_TRUE(c.execute("UPDATE settings SET manager_pin = ?1", *crypto::hash_pin("2468")).ok());
  });
  auto manager = session_for(testing::kManagerId);
  // The manager gives the correct PIN, so the refusal can only come from the missing permission.
  // The owner then has the permission and a wrong PIN, which tests the second condition by itself.
  EXPECT_EQ(regenerate_recovery_key_command(ctx_, {manager, "2468"}).error(),
            "Permission denied: settings:edit_security permission required");
  auto owner = session_for(testing::kOwnerId);
  EXPECT_EQ(regenerate_recovery_key_command(ctx_, {owner, "1357"}).error(), "Invalid manager PIN");

  auto key = regenerate_recovery_key_command(ctx_, {owner, "2468"});
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'recovery_key_regenerated' AND "
                  "entity_type = 'settings' AND entity_id = '1' AND user_id = 'user_default_owner'"),
            1);
  // The two are the manager's and the owner's from above. Recovery ends sessions; making a new key
  // does not, though it does put the old key out of use.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE is_active = 1"), 2);  // sessions untouched
  EXPECT_EQ(recover_with_key_command(ctx_, {kKey, kNewPassword}).error(), "Invalid recovery key");
  EXPECT_TRUE(recover_with_key_command(ctx_, {*key, kNewPassword}).ok());
}

}  // namespace
}  // namespace tavolyn::auth
