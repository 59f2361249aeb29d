// update_settings: how its input is read, who may change what, the checks
// in their order, the backup folder's write test, and what is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/settings/settings_update.hpp"
#include "json/write.hpp"
#include "settings/settings_fixture.hpp"

namespace tavolyn::settings {
namespace {

namespace fs = std::filesystem;

// Feeds raw JSON text to update_settings and judges the outcome by the returned record, the stored
// columns or the exact text of the refusal. The owner's session is used where permissions should
// not get in the way, the waiter's to show what a session without editing rights can do.
class SettingsUpdateTest : public testing::SettingsTest {
 protected:
  std::string owner() { return session_for(testing::kOwnerId); }
  std::string waiter() { return session_for(testing::kWaiterId); }
  // Returns the error text of a call that must fail. If the call is accepted, the failure is
  // recorded here and the marker returned in its place keeps the caller's comparison from matching
  // by chance.
  std::string refusal(const std::string& token, std::string_view input) {
    auto r = update(token, input);
    EXPECT_FALSE(r.ok()) << input;
    return r.ok() ? "<accepted>" : r.error();
  }
  // The whole row as text, to see that a refusal wrote nothing.
  std::string whole_row() { return json::to_json(*get_settings_command(ctx_, {owner()})); }
};

// ---- reading the input ----

TEST_F(SettingsUpdateTest, AValueOfTheWrongKindRefusesTheCallBeforeTheBodyRuns) {
  // Input that cannot be read as the expected structure is refused with this prefix. Refusals by
  // the permission, range and folder checks further down come without it, which tells the two
  // stages apart.
  const std::string prefix = "invalid args `input` for command `update_settings`: ";
  // Builds an array of n nulls, so 3 gives [null,null,null]. It needs n of at least 1, since the
  // first null is written unconditionally; the empty array is therefore spelled out in the table.
  auto nulls = [](int n) {
    std::string array = "[null";
    for (int i = 1; i < n; ++i) array += ",null";
    return array + "]";
  };
  // The input is a std::string and not a pointer because nulls(115) is built at run time and has
  // to live as long as the table.
  struct Case {
    std::string input;
    const char* error;
  };
  // A kind is not converted even where the value would fit: 10.0 is refused for an integer field,
  // and so are 1 and "true" for a boolean. 2147483648 is one above the largest 32-bit integer and
  // counts as a wrong value, not a wrong type. An array of 115 is one short of the full 116.
  const Case cases[] = {
      {R"({"kdsWarningThreshold":10.0})", "invalid type: floating point `10.0`, expected i32"},
      {R"({"kdsWarningThreshold":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"vatRate":"5"})", R"(invalid type: string "5", expected f64)"},
      {R"({"taxInclusive":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"taxInclusive":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"appName":5})", "invalid type: integer `5`, expected a string"},
      // Two wrong entries: the key that sorts first is named, whatever the order sent.
      {R"({"vatRate":"5","appName":5})", "invalid type: integer `5`, expected a string"},
      {R"("profile")", R"(invalid type: string "profile", expected struct UpdateSettingsInput)"},
      {"[]", "invalid length 0, expected struct UpdateSettingsInput with 116 elements"},
      {nulls(115), "invalid length 115, expected struct UpdateSettingsInput with 116 elements"},
  };
  // One copy of the row taken before the loop is enough, since none of the cases may change it.
  // The audit table has to stay empty as well.
  const std::string token = owner();
  const std::string before = whole_row();
  for (const auto& c : cases) EXPECT_EQ(refusal(token, c.input), prefix + c.error) << c.input;
  EXPECT_EQ(whole_row(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings_audit"), 0);
}

// Unknown keys are ignored, not refused, so the call succeeds and returns the record as it was.
// Names must match exactly: app_name, AppName, appname and an appName inside a nested object all
// miss the field, and the correctly spelt one is null, which counts as not sent.
TEST_F(SettingsUpdateTest, KeysThatAreNotFieldsPlayNoPartAndNullIsAbsent) {
  const std::string before = whole_row();
  auto r = update(owner(),
                  R"({"id":7,"managerPin":"1234","restaurantUid":"x","lastBackupAt":"now","app_name":"Snake",)"
                  R"("AppName":"Pascal","appname":"lower","appName":null,"backupConsecutiveFailures":9,)"
                  R"("nested":{"appName":"deep"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json::to_json(*r), before);
  // The manager PIN is not part of the record, so comparing records cannot show a write to it; the
  // column is looked at directly.
  EXPECT_EQ(stored("manager_pin"), "");
}

// Only null means absent. An empty text is stored, and for the optional address it comes back as a
// present empty text, not as nullopt.
TEST_F(SettingsUpdateTest, AnEmptyTextIsAValueAndIsStored) {
  auto r = update(owner(), R"({"appName":"","address":""})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->app_name, "");
  EXPECT_EQ(r->address, std::optional<std::string>(""));
}

// The settings may also be sent as an array in which the place decides the field. The places are
// thus part of the input's form: inserting a field in the middle would shift the later ones, and
// the indexes and the count of 116 used here would have to follow.
TEST_F(SettingsUpdateTest, ThePositionalFormGivesTheFieldsInTheirPlaces) {
  // 116 elements: null leaves a field out.
  std::vector<std::string> elements(116, "null");
  elements[0] = R"("Array Cafe")";
  elements[36] = "25";               // kdsWarningThreshold
  elements[65] = R"("simple_vat")";  // taxRegime
  elements[66] = "12";               // vatRate (an integer read as a real)
  elements[99] = "true";             // shiftsEnabled
  elements[115] = R"("visa")";       // cardNetworks
  // The closing bracket is left off and added at each use, so that the same text can be lengthened
  // to 117 elements at the end of the test.
  std::string array = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) array += (i ? "," : "") + elements[i];
  auto r = update(owner(), array + "]");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->app_name, "Array Cafe");
  EXPECT_EQ(r->kds_warning_threshold, 25);
  EXPECT_EQ(r->tax_regime, "simple_vat");
  EXPECT_EQ(r->vat_rate, 12.0);
  EXPECT_TRUE(r->shifts_enabled);
  EXPECT_EQ(r->card_networks, "visa");
  // An element left null does not touch its field, here the restaurant's name.
  EXPECT_EQ(r->restaurant_name, "My Restaurant");

  EXPECT_EQ(refusal(owner(), array + ",null]"),
            "invalid args `input` for command `update_settings`: invalid length 117, expected fewer elements in array");
}

// ---- permissions ----

TEST_F(SettingsUpdateTest, EachClassPresentNeedsItsPermissionAndTheFirstDenialIsReported) {
  // This input touches all five guarded classes at once. The cases show a fixed order of checking:
  // billing, restaurant, printer, KDS, security. The second case holds every permission but
  // billing and is still told of billing, so the report names the first one missing in that order.
  const std::string all = R"({"taxInclusive":false,"appName":"A","printerBill":"P","kdsMaxConnections":2,)"
                          R"("shiftsEnabled":true,"enableDelivery":true})";
  struct Case {
    // An initializer_list only points at its elements. They live as long as the table because the
    // lists are brace-initialised as members of it; a list assigned later would be left pointing
    // at nothing.
    std::initializer_list<std::string_view> held;
    const char* denied;
  };
  const Case cases[] = {
      {{}, "settings:edit_billing"},
      {{"settings:edit_restaurant", "settings:edit_printer", "settings:edit_kds", "settings:edit_security"},
       "settings:edit_billing"},
      {{"settings:edit_billing"}, "settings:edit_restaurant"},
      {{"settings:edit_billing", "settings:edit_restaurant"}, "settings:edit_printer"},
      {{"settings:edit_billing", "settings:edit_restaurant", "settings:edit_printer"}, "settings:edit_kds"},
      {{"settings:edit_billing", "settings:edit_restaurant", "settings:edit_printer", "settings:edit_kds"},
       "settings:edit_security"},
  };
  const std::string before = whole_row();
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(session_holding(c.held), all), "Permission denied: " + std::string(c.denied) + " permission required");
  }
  EXPECT_EQ(whole_row(), before);
  // With the five permissions held the very same input goes through, so no further one is asked
  // for.
  auto r = update(session_holding({"settings:edit_billing", "settings:edit_restaurant", "settings:edit_printer",
                                   "settings:edit_kds", "settings:edit_security"}),
                  all);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->kds_max_connections, 2);
}

TEST_F(SettingsUpdateTest, ABareSessionChangesOnlyTheSessionClassAndNeverThePaymentAddress) {
  const std::string token = waiter();
  // These three fields need a valid session and no permission, so the waiter may change them.
  auto r = update(token, R"({"enableDineIn":false,"tokenSlipEnabled":true,"businessDayStartHour":4})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->enable_dine_in);

  // The UPI address is printed as the bill's payment QR code: a waiter may not redirect payments.
  for (const char* input : {R"({"upiId":"thief@upi"})", R"({"upiQrOnBill":true})",
                            R"({"taxIdentificationNumber":"X"})", R"({"taxRegion":"Y"})"}) {
    EXPECT_EQ(refusal(token, input), "Permission denied: settings:edit_billing permission required") << input;
  }
  EXPECT_EQ(refusal(token, R"({"requirePinForVoid":false})"),
            "Permission denied: settings:edit_security permission required");
  // Sending the field is what counts, not changing it: a fresh row already has backups off, yet
  // the waiter is refused.
  EXPECT_EQ(refusal(token, R"({"backupEnabled":false})"),
            "Permission denied: settings:edit_security permission required");
  EXPECT_EQ(refusal(token, R"({"kdsWarningThreshold":12})"), "Permission denied: settings:edit_kds permission required");
  EXPECT_EQ(stored("upi_id"), "");
  // The session is required even for an empty object, which names no field and so needs no
  // permission.
  EXPECT_EQ(refusal("not-a-session", R"({"enableDineIn":true})"), "Invalid or expired session");
  EXPECT_EQ(refusal("not-a-session", R"({})"), "Invalid or expired session");
}

// The class is looked up by column name, not by JSON key, and it decides which permission a change
// needs. Names can mislead: kot_auto_complete_minutes and print_preview_enabled belong to Session,
// not to Kds or Printer, sac_code goes with Restaurant although the other tax fields here are
// Billing, and the cashier's discount limit is Security while max_discount_amount is Billing.
TEST_F(SettingsUpdateTest, EveryFieldBelongsToTheClassOfTheSectionThatEditsIt) {
  EXPECT_EQ(class_of("upi_id"), SettingsClass::Billing);
  EXPECT_EQ(class_of("upi_qr_on_bill"), SettingsClass::Billing);
  EXPECT_EQ(class_of("tax_identification_number"), SettingsClass::Billing);
  EXPECT_EQ(class_of("tax_region"), SettingsClass::Billing);
  EXPECT_EQ(class_of("max_discount_amount"), SettingsClass::Billing);
  EXPECT_EQ(class_of("sac_code"), SettingsClass::Restaurant);
  EXPECT_EQ(class_of("counter_paper_width"), SettingsClass::Printer);
  EXPECT_EQ(class_of("kds_inactivity_timeout"), SettingsClass::Kds);
  EXPECT_EQ(class_of("cashier_discount_limit_percent"), SettingsClass::Security);
  EXPECT_EQ(class_of("backup_interval_hours"), SettingsClass::Security);
  EXPECT_EQ(class_of("kot_auto_complete_minutes"), SettingsClass::Session);
  EXPECT_EQ(class_of("print_preview_enabled"), SettingsClass::Session);
}

// ---- checks ----

TEST_F(SettingsUpdateTest, ChecksRefuseOutOfRangeValuesWithTheirTextsAndWriteNothing) {
  struct Case {
    const char* input;
    const char* error;  // nullptr: accepted
  };
  // Limits are inclusive: a warning threshold of 1 or 60 passes, 0 and 61 do not. The same holds
  // between the VAT rates, where a reduced rate of 5 beside a standard rate of 5 is accepted and
  // only a higher one is refused. Modes and regimes are compared exactly, so a capital letter or a
  // leading blank is enough for a refusal. Where an input breaks several rules, the expected text
  // shows which check runs first.
  const Case cases[] = {
      {R"({"kdsWarningThreshold":0})", "Warning threshold must be between 1 and 60 minutes"},
      {R"({"kdsWarningThreshold":61})", "Warning threshold must be between 1 and 60 minutes"},
      {R"({"kdsWarningThreshold":1})", nullptr},
      {R"({"kdsWarningThreshold":60})", nullptr},
      {R"({"kdsInactivityTimeout":59})", "Inactivity timeout must be between 60 and 1440 minutes (1-24 hours)"},
      {R"({"businessDayStartHour":24})", "Business day start hour must be between 0 and 23"},
      {R"({"businessDayStartHour":-1})", "Business day start hour must be between 0 and 23"},
      {R"({"reorderQuantityMultiplier":0.5})", "Reorder quantity multiplier must be between 1.0 and 10.0"},
      {R"({"reorderQuantityMultiplier":1.0})", nullptr},
      {R"({"pointsExpiryMonths":-1})", "Points expiry months cannot be negative"},
      {R"({"defaultCreditLimit":-0.01})", "Default credit limit cannot be negative"},
      {R"({"tokenSlipMode":"Separate_slip"})", "token_slip_mode must be 'bill_as_token' or 'separate_slip'"},
      {R"({"defaultLoginMode":"face"})", "default_login_mode must be 'pin' or 'password'"},
      {R"({"cardNetworks":" \t "})", "Card networks list cannot be empty."},
      {R"({"wastageThresholdBreakage":100.5})", "wastage_threshold_breakage must be between 0 and 100"},
      // The wastage group is tested in its own order, before anything of it is written.
      {R"({"wastageThresholdOther":-1,"wastageThresholdComp":101,"wastageThresholdSpillage":200})",
       "wastage_threshold_spillage must be between 0 and 100"},
      // In the order of the field table: the KDS threshold before the backup retention.
      {R"({"backupRetentionCount":0,"kdsWarningThreshold":0})", "Warning threshold must be between 1 and 60 minutes"},
      {R"({"taxRegime":"India_GST"})",
       "Invalid tax regime 'India_GST'. Valid values: india_gst, simple_vat, us_sales_tax"},
      {R"({"taxRegime":" india_gst"})",
       "Invalid tax regime ' india_gst'. Valid values: india_gst, simple_vat, us_sales_tax"},
      // The regime before any field check.
      {R"({"kdsWarningThreshold":0,"taxRegime":"gst"})",
       "Invalid tax regime 'gst'. Valid values: india_gst, simple_vat, us_sales_tax"},
      {R"({"taxInclusive":true,"taxRegime":"us_sales_tax"})", "Tax-inclusive pricing is not supported for US Sales Tax"},
      {R"({"taxInclusive":false,"taxRegime":"us_sales_tax"})", nullptr},
      {R"({"vatRate":5,"vatReducedRate":12.5})", "Reduced VAT rate (12.5%) cannot exceed standard VAT rate (5.0%)"},
      {R"({"vatRate":5,"vatReducedRate":5})", nullptr},
  };
  const std::string token = owner();
  for (const auto& c : cases) {
    // Accepted cases really write, and a us_sales_tax regime or a VAT rate left behind would take
    // part in the checks of the next case. Hence the reset of these four columns before each one.
    exec("UPDATE settings SET tax_regime = 'india_gst', tax_inclusive = 0, vat_rate = 0, vat_reduced_rate = 0");
    // Taken anew in each round, after the reset, because accepted cases also change columns that
    // the reset does not cover, such as the warning threshold.
    const std::string before = whole_row();
    auto r = update(token, c.input);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.input << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.input;
      EXPECT_EQ(r.error(), c.error) << c.input;
      EXPECT_EQ(whole_row(), before) << c.input;
    }
  }
}

// The checks that span two fields run on the state the call would leave behind: a value from the
// input where there is one, otherwise the stored value.
TEST_F(SettingsUpdateTest, StoredRatesAndRegimeTakePartWhenTheInputLeavesThemOut) {
  const std::string token = owner();
  exec("UPDATE settings SET vat_rate = 5, vat_reduced_rate = 12.5");
  // Every call is refused until one carries corrected rates, an empty one included.
  const char* vat = "Reduced VAT rate (12.5%) cannot exceed standard VAT rate (5.0%)";
  EXPECT_EQ(refusal(token, "{}"), vat);
  EXPECT_EQ(refusal(token, R"({"enableDineIn":true})"), vat);
  // The text gives rates to one decimal. 7.25 lies exactly halfway and is rounded to the even
  // digit, hence 7.2 and not 7.3.
  EXPECT_EQ(refusal(token, R"({"vatRate":7.25})"), "Reduced VAT rate (12.5%) cannot exceed standard VAT rate (7.2%)");
  ASSERT_TRUE(update(token, R"({"vatReducedRate":0})").ok());
  // The standard rate is 5.0 again, which shows that the refused 7.25 above was not stored.
  EXPECT_EQ(refusal(token, R"({"vatReducedRate":5.5})"), "Reduced VAT rate (5.5%) cannot exceed standard VAT rate (5.0%)");

  exec("UPDATE settings SET tax_regime = 'us_sales_tax'");
  EXPECT_EQ(refusal(token, R"({"taxInclusive":true})"), "Tax-inclusive pricing is not supported for US Sales Tax");
  EXPECT_TRUE(update(token, R"({"taxInclusive":false})").ok());
  // The regime sent along replaces the stored us_sales_tax for the check, so inclusive pricing is
  // accepted in the same call that leaves that regime.
  EXPECT_TRUE(update(token, R"({"taxInclusive":true,"taxRegime":"simple_vat"})").ok());
}

// Trimming serves only the test for an empty list; the blanks around the value are kept in the
// column.
TEST_F(SettingsUpdateTest, CardNetworksAreTestedTrimmedAndStoredAsSent) {
  auto r = update(waiter(), R"({"cardNetworks":"  visa,rupay "})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->card_networks, "  visa,rupay ");
}

// ---- the backup folder ----

TEST_F(SettingsUpdateTest, SwitchingBackupsOnTestsTheFolderAndCreatesItWithItsParents) {
  // None of the three nested directories exists yet, so the call has to create the parents as
  // well.
  const fs::path folder = test_db_->dir.path() / "backups" / "nightly" / "pos";
  // The path goes into the JSON without escaping, which works as long as it holds no quote or
  // backslash.
  auto r = update(owner(), R"({"backupEnabled":true,"backupFolderPath":")" + folder.string() + R"("})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::is_directory(folder));
  // The write test must clean up after itself: its probe file is gone, and the empty directory
  // shows that no other file stayed behind.
  EXPECT_FALSE(fs::exists(folder / ".pos_backup_test"));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(r->backup_folder_path, folder.string());
  EXPECT_TRUE(r->backup_enabled);
}

TEST_F(SettingsUpdateTest, AFolderThatCannotBeMadeIsRefusedWithTheSystemsReason) {
  // A regular file stands where a directory is needed. Creating anything beneath it fails whatever
  // rights the user has, so the test also holds when run as root, where a folder without write
  // permission would not stop the call.
  const fs::path file = test_db_->dir.path() / "plain-file";
  // The unnamed stream is closed at the end of this statement, so the file is on disk before the
  // path below it is tried.
  std::ofstream(file) << "x";
  const std::string folder = (file / "backups").string();
  const std::string token = owner();
  const std::string text = "Backup folder is not writable: " + folder + " (Not a directory)";

  EXPECT_EQ(refusal(token, R"({"backupEnabled":true,"backupFolderPath":")" + folder + R"("})"), text);
  EXPECT_EQ(stored("backup_enabled"), "0");
  // The folder test comes right after the folder's own field: before the retention count...
  EXPECT_EQ(refusal(token, R"({"backupEnabled":true,"backupRetentionCount":99,"backupFolderPath":")" + folder + R"("})"),
            text);
  // ...and after the fields before it, whose refusal leaves the file system alone.
  const std::string elsewhere = (test_db_->dir.path() / "never-made").string();
  // A connection count of 9 is above the limit of 5 and is refused first, so the folder is not
  // even created.
  EXPECT_EQ(refusal(token, R"({"backupEnabled":true,"kdsMaxConnections":9,"backupFolderPath":")" + elsewhere + R"("})"),
            "Max connections per device must be between 1 and 5");
  EXPECT_FALSE(fs::exists(elsewhere));

  // The stored folder is tested when the input switches backups on without one.
  ASSERT_TRUE(update(token, R"({"backupFolderPath":")" + folder + R"("})").ok());
  // The previous call stored this folder without testing it, because the input did not switch
  // backups on. The test catches up now, when the switch arrives without a folder.
  EXPECT_EQ(refusal(token, R"({"backupEnabled":true})"), text);
  // Switched off, or with an empty folder, nothing is tested.
  EXPECT_TRUE(update(token, R"({"backupEnabled":false,"backupFolderPath":")" + folder + R"("})").ok());
  // An empty folder text counts as no folder: there is nothing to test, and the call succeeds with
  // backups on.
  auto empty = update(token, R"({"backupEnabled":true,"backupFolderPath":""})");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->backup_folder_path, std::optional<std::string>(""));
}

// ---- the write ----

TEST_F(SettingsUpdateTest, PresentFieldsAreWrittenAndAbsentOnesKeepTheirValues) {
  // Two calls in a row: the second does not mention the address, so the address of the first must
  // still be in its answer.
  const std::string token = owner();
  ASSERT_TRUE(update(token, R"({"address":"12 MG Road","phone":"+91 98765 43210"})").ok());
  auto r = update(token, R"({"restaurantName":"Spice Route","taxInclusive":true,"kdsOverdueThreshold":25,)"
                         R"("roundOffTo":0.5,"upiId":"spice@upi"})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->restaurant_name, "Spice Route");
  EXPECT_TRUE(r->tax_inclusive);
  EXPECT_EQ(r->kds_overdue_threshold, 25);
  EXPECT_EQ(r->round_off_to, 0.5);
  EXPECT_EQ(r->upi_id, std::optional<std::string>("spice@upi"));
  EXPECT_EQ(r->address, std::optional<std::string>("12 MG Road"));
  EXPECT_EQ(stored("tax_inclusive"), "1");
  EXPECT_EQ(stored("round_off_to"), "0.5");
  // Values are bound, never part of the statement: a quote is just a character.
  auto quoted = update(token, R"({"appName":"Bob's'; DROP TABLE settings; --"})");
  ASSERT_TRUE(quoted.ok()) << quoted.error();
  EXPECT_EQ(quoted->app_name, "Bob's'; DROP TABLE settings; --");
}

// The trigger makes the UPDATE itself fail after the input has passed. The database's text is
// returned without a prefix, and no audit entry may remain for a change that did not happen.
TEST_F(SettingsUpdateTest, AFailingWriteReturnsTheDatabasesTextAndChangesNothing) {
  exec("CREATE TRIGGER settings_frozen BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'settings are frozen'); END");
  EXPECT_EQ(refusal(owner(), R"({"restaurantName":"Other"})"), "settings are frozen");
  EXPECT_EQ(stored("restaurant_name"), "My Restaurant");
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings_audit"), 0);
}

}  // namespace
}  // namespace tavolyn::settings
