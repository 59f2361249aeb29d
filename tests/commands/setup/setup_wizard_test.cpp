/*
 * Runs the set-up wizard against the fixture's seeded database and reads the tables back with SQL.
 * A run checks its input, swaps the demonstration users for one owner and fills in the settings
 * and terminal rows in a transaction, then calls the hooks. The tests start from an input that
 * passes and spoil one thing: a field, a step inside the transaction by means of a trigger, or a
 * hook. Comparing a snapshot from before with one from after shows that a refused run changed
 * nothing. A completed set-up refuses further runs, so retries are possible only after a failure.
 */
#include "commands/setup/setup_wizard.hpp"
#include "commands/setup/commands.hpp"
#include "commands/auth/commands.hpp"

#include <gtest/gtest.h>

#include "commands/auth/sign_in.hpp"
#include "common/utf8.hpp"
#include "crypto/password_hash.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::setup {
namespace {

using testing::SetupTest;

// Tables that a set-up without sample data empties, apart from rows with the id 'unmapped'. The
// check filters on `id`, so a table added here needs a column of that name.
constexpr const char* kSampleTables[] = {"drink_recipe_ingredients", "drink_recipes", "recipes", "item_addons",
                                         "item_variants", "menu_items", "categories", "tables"};

// An input that passes each check, so a test that edits one field knows which rule refused it. The
// blanks around the values and the capital in the user name are deliberate: they let the first
// test see trimming and lowering in the stored rows.
SetupWizardInput valid_input() {
  SetupWizardInput in;
  in.restaurant_name = "  Spice Garden ";
  // Blank but present, unlike the phone below; both must end up as NULL.
  in.address = "  ";
  in.phone = std::nullopt;
  in.gst_number = " 27AAAPL1234C1ZV ";
  in.display_name = " Asha ";
  in.username = "  Chef_01 ";
  in.password = "Secret123";
  in.pin = "12345";
  // Differs from the owner's own PIN, so storing the wrong one of the two would show.
  in.manager_pin = "9876";
  in.keep_sample_data = true;
  return in;
}

class SetupWizardTest : public SetupTest {
 protected:
  // Runs the wizard with default hooks; the test of a failing backup calls complete_setup_wizard
  // itself to pass its own.
  Result<SetupWizardResult> complete(const SetupWizardInput& in) { return complete_setup_wizard(ctx_, in, {}); }
  // Reads one value as text and shows NULL as "<null>", so that a missing value can be compared
  // like any other. The connection is locked until the return, so do not call this while holding
  // the lock.
  std::string text(const std::string& sql) {
    auto c = db().lock();
    auto v = (*c)->query_one<std::optional<std::string>>(sql);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() && *v ? **v : "<null>";
  }
  // Everything a failed set-up must leave as it was.
  std::string snapshot() {
    // In SQL, joining NULL to a string gives NULL, so one unset column would blank out the whole
    // line and hide changes in the others. COALESCE keeps each column visible.
    return text("SELECT restaurant_name || '|' || COALESCE(setup_completed, 0) || '|' || COALESCE(manager_pin, '-') "
                "|| '|' || COALESCE(recovery_key_hash, '-') || '|' || COALESCE(restaurant_uid, '-') FROM settings") +
           "|" + std::to_string(count("SELECT COUNT(*) FROM users")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM user_sessions")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM terminal_config")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM menu_items")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM tables"));
  }
};

TEST_F(SetupWizardTest, CompletesOnceWithTheOwnerTheTerminalAndAKeyThatVerifies) {
  session_for(testing::kManagerId);  // a demo session that set-up must end
  ASSERT_FALSE(check_setup_status_command(ctx_, {})->setup_completed);
  auto menu_before = count("SELECT COUNT(*) FROM menu_items");
  // With no menu items to begin with, the later comparison with this count would prove nothing.
  ASSERT_GT(menu_before, 0);

  auto r = complete(valid_input());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->setup_completed);
  ASSERT_EQ(r->recovery_key.size(), 24u);
  for (char c : r->recovery_key) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << r->recovery_key;
  // A bcrypt hash carries its own salt, so the key is checked by verifying it and not by hashing
  // it again and comparing the strings.
  auto verified = crypto::bcrypt_verify(r->recovery_key, text("SELECT recovery_key_hash FROM settings"));
  ASSERT_TRUE(verified.ok());
  EXPECT_TRUE(*verified);
  EXPECT_TRUE(*crypto::bcrypt_verify("9876", text("SELECT manager_pin FROM settings")));

  EXPECT_TRUE(check_setup_status_command(ctx_, {})->setup_completed);
  EXPECT_EQ(text("SELECT restaurant_name FROM settings"), "Spice Garden");
  EXPECT_EQ(text("SELECT address FROM settings"), "<null>");
  EXPECT_EQ(text("SELECT phone FROM settings"), "<null>");
  EXPECT_EQ(text("SELECT gst_number FROM settings"), "27AAAPL1234C1ZV");
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(text("SELECT CAST(length(restaurant_uid) AS TEXT) FROM settings"), "36");

  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  // The last three flags read: active, no forced password change, and a role id that is set. The
  // user name is the trimmed, lower-case form of "  Chef_01 ".
  EXPECT_EQ(text("SELECT username || '|' || display_name || '|' || role || '|' || is_active || '|' || "
                 "must_change_password || '|' || (role_id IS NOT NULL) FROM users"),
            "chef_01|Asha|owner|1|0|1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
  EXPECT_EQ(text("SELECT terminal_id || '|' || terminal_name || '|' || role FROM terminal_config WHERE id = 1"),
            "T1|Main Terminal|primary");
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_items"), menu_before);

  // The owner signs in; the demonstration accounts no longer do.
  auto owner = auth::login_command(ctx_, {{"chef_01", "Secret123"}});
  ASSERT_TRUE(owner.ok()) << owner.error();
  EXPECT_FALSE(owner->user.must_change_password);
  EXPECT_FALSE(auth::login_command(ctx_, {{"owner", testing::kOwnerPassword}}).ok());

  // Refused before any check, whatever the input, and nothing changes.
  auto before = snapshot();
  SetupWizardInput other = valid_input();
  // One letter would break the three-character minimum, so getting the "already completed" text
  // shows that the completion check runs first.
  other.username = "x";
  auto again = complete(other);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Setup wizard has already been completed");
  EXPECT_EQ(snapshot(), before);
}

// Each case breaks one rule of the valid input. Blank tests work on trimmed text: six blanks are a
// user name of length 0, and a no-break space counts as blank. PINs are not trimmed, so " 1234" is
// refused although its digits alone would do.
TEST_F(SetupWizardTest, RefusesBadInputWithItsTextAndChangesNothing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*edit)(SetupWizardInput&);
    const char* error;
  };
  const Case cases[] = {
      {"blank restaurant", [](SetupWizardInput& i) { i.restaurant_name = " \u00a0\t"; }, "Restaurant name is required"},
      {"two letters", [](SetupWizardInput& i) { i.username = "ab"; }, "Username must be at least 3 characters"},
      {"blanks only", [](SetupWizardInput& i) { i.username = "      "; }, "Username must be at least 3 characters"},
      {"full stop", [](SetupWizardInput& i) { i.username = "chef.one"; },
       "Username can only contain letters, numbers, and underscores"},
      {"inner blank", [](SetupWizardInput& i) { i.username = "chef one"; },
       "Username can only contain letters, numbers, and underscores"},
      {"blank display", [](SetupWizardInput& i) { i.display_name = "  "; }, "Display name is required"},
      {"short password", [](SetupWizardInput& i) { i.password = "Ab1"; }, "Password must be at least 8 characters"},
      {"no capital", [](SetupWizardInput& i) { i.password = "secret123"; },
       "Password must contain at least one uppercase letter"},
      {"three digits", [](SetupWizardInput& i) { i.pin = "123"; }, "PIN must be 4-6 digits"},
      {"seven digits", [](SetupWizardInput& i) { i.pin = "1234567"; }, "PIN must be 4-6 digits"},
      {"letter in pin", [](SetupWizardInput& i) { i.pin = "12a4"; }, "PIN must be 4-6 digits"},
      {"leading blank", [](SetupWizardInput& i) { i.pin = " 1234"; }, "PIN must be 4-6 digits"},
      {"manager pin", [](SetupWizardInput& i) { i.manager_pin = "99"; }, "Manager PIN must be 4-6 digits"},
  };
  // One snapshot serves all the cases, since none of them may change anything.
  auto before = snapshot();
  for (const auto& c : cases) {
    SetupWizardInput in = valid_input();
    c.edit(in);
    auto r = complete(in);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SetupWizardTest, AFailureInsideTheTransactionLeavesTheDatabaseAsItWas) {
  // Gives the snapshot a session row to count, so a session ended by a failed run would be
  // noticed.
  session_for(testing::kOwnerId);
  auto before = snapshot();
  // A refusal in the middle (users) and at the very last step (the sample tables).
  exec("CREATE TRIGGER refuse_user_delete BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'users are kept'); END");
  auto r = complete(valid_input());
  ASSERT_FALSE(r.ok());
  // The trigger's own message comes through after the name of the step that failed.
  EXPECT_EQ(r.error(), "Failed to delete demo users: users are kept");
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(check_setup_status_command(ctx_, {})->setup_completed);

  // The first trigger has to go, or the next run would stop at the users again and never reach the
  // tables.
  exec("DROP TRIGGER refuse_user_delete");
  exec("CREATE TRIGGER refuse_table_delete BEFORE DELETE ON tables BEGIN SELECT RAISE(ABORT, 'in use'); END");
  SetupWizardInput clean = valid_input();
  // The sample tables are cleared only when the sample data is not kept.
  clean.keep_sample_data = false;
  r = complete(clean);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to clear tables: in use");
  // By this step the demo users had already been deleted, so an equal snapshot means that the
  // rollback brought them back.
  EXPECT_EQ(snapshot(), before);

  // The wizard may then be retried.
  exec("DROP TRIGGER refuse_table_delete");
  ASSERT_TRUE(complete(clean).ok());
  // All but the placeholder that platform orders book their unmapped dishes on.
  for (const char* table : kSampleTables) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE id <> 'unmapped'"), 0) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_items WHERE id = 'unmapped' AND category_id = 'unmapped'"), 1);
  // Kitchen stations and roles are not sample data and survive a clean set-up.
  EXPECT_GT(count("SELECT COUNT(*) FROM kitchen_stations"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM roles"), 0);
}

// Set-up fills in a terminal row and an installation id only where there is none. The name
// "Counter" from the input is therefore ignored in favour of the stored "Bar".
TEST_F(SetupWizardTest, KeepsAnExistingTerminalRowAndAnExistingInstallationId) {
  exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T7', 'Bar', 'client')");
  exec("UPDATE settings SET restaurant_uid = 'kept-uid' WHERE id = 1");
  SetupWizardInput in = valid_input();
  in.terminal_name = "Counter";
  ASSERT_TRUE(complete(in).ok());
  EXPECT_EQ(text("SELECT terminal_id || '|' || terminal_name || '|' || role FROM terminal_config"), "T7|Bar|client");
  EXPECT_EQ(text("SELECT restaurant_uid FROM settings"), "kept-uid");
}

TEST_F(SetupWizardTest, NamesANewTerminalFromTheTrimmedInput) {
  SetupWizardInput in = valid_input();
  in.terminal_name = "  Front Desk ";
  ASSERT_TRUE(complete(in).ok());
  EXPECT_EQ(text("SELECT terminal_name FROM terminal_config"), "Front Desk");
}

// The hooks run after the database work is committed, so an error from one reaches the caller but
// undoes nothing.
TEST_F(SetupWizardTest, AFailedAuditKeyBackupFailsTheCommandButTheSetUpStands) {
  SetupHooks hooks;
  std::filesystem::path folder_seen;
  bool synced = false;
  hooks.backup_audit_key = [&](const std::filesystem::path& folder, db::Database& given) -> Status {
    folder_seen = folder;
    EXPECT_EQ(&given, &db());
    return err("Failed to write HMAC key file: disk full");
  };
  hooks.update_sync_config = [&](const db::TerminalConfig&, const std::string&) { synced = true; };
  auto r = complete_setup_wizard(ctx_, valid_input(), hooks);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to write HMAC key file: disk full");
  // The hook is given the folder that holds the database file.
  EXPECT_EQ(folder_seen, db().path().parent_path());
  // The backup comes first, and its failure keeps the sync configuration from being updated.
  EXPECT_FALSE(synced);
  EXPECT_TRUE(check_setup_status_command(ctx_, {})->setup_completed);
}

// The samples cover the ideographic, no-break and em spaces and the line separator, which take
// several bytes in UTF-8. The blank inside "a b" stays, and the final accented letter must not
// lose a byte.
TEST(SetupTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("\u3000\u00a0 a b\u2003\n"), "a b");
  EXPECT_EQ(trim_white_space("\u2028"), "");
  EXPECT_EQ(trim_white_space("caf\u00e9"), "caf\u00e9");
}

}  // namespace
}  // namespace tavolyn::setup
