/*
 * Checks how the single row of the settings table is read, both as the full record that
 * get_settings_command returns and through narrow projections that select a few columns. The tests
 * alter the row with plain SQL, read it back through a session or a held connection, and compare
 * JSON text, single fields or exact error texts. One long text holds the record of a fresh
 * installation, and the test of NULL columns derives its own expectation from it. A new key or a
 * changed default therefore has to be entered in that text as well.
 */
#include "commands/settings/settings_row.hpp"
#include "commands/settings/commands.hpp"

#include <gtest/gtest.h>

#include "json/write.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::settings {
namespace {

// The helpers read as the waiter, a role that may not edit billing, KDS or security settings, so
// the tests built on them also show that reading the record does not depend on those rights.
class SettingsRowTest : public testing::SetupTest {
 protected:
  Result<models::Settings> read() { return get_settings_command(ctx_, {session_for(testing::kWaiterId)}); }
  // On a failed read this records the failure and returns an empty text instead of dereferencing
  // the result, so the caller's comparison fails too and the test runs on.
  std::string read_text() {
    auto r = read();
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? json::to_json(*r) : "";
  }
};

// The whole record of a fresh installation, keys in the record's order.
constexpr const char* kFreshRecord =
    R"({"id":1,"appName":"Tavolyn","restaurantName":"My Restaurant","address":null,"phone":null,"gstNumber":null,)"
    R"("fssaiNumber":"","currency":"INR","locale":"en-IN","taxInclusive":false,"serviceChargeType":"percent",)"
    R"("serviceChargePercent":0.0,"serviceChargeAmount":0.0,"applyServiceChargeDineIn":true,)"
    R"("applyServiceChargeTakeaway":false,"applyServiceChargeDelivery":false,"packagingCharge":0.0,)"
    R"("applyPackagingChargeDineIn":false,"applyPackagingChargeTakeaway":true,"applyPackagingChargeDelivery":true,)"
    R"("roundOffTo":1.0,"billPrefix":"B","kotPrefix":"K","printerBill":null,"printerKot":null,)"
    R"("billPaperWidth":"width80mm","kotPaperWidth":"width80mm","requirePinForVoid":true,"requirePinForRefund":true,)"
    R"("maxDiscountPercent":50.0,"maxDiscountAmount":5000.0,"discountApprovalThreshold":500.0,"enableDineIn":true,)"
    R"("enableTakeaway":true,"enableDelivery":true,"autoDeductionEnabled":true,"lowStockAlertEnabled":true,)"
    R"("kdsWarningThreshold":10,"kdsOverdueThreshold":15,"kdsHeartbeatInterval":60,"kdsInactivityTimeout":480,)"
    R"("kdsMaxConnections":1,"kotReadySoundEnabled":true,"kotAutoCompleteMinutes":10,"loyaltyEnabled":false,)"
    R"("pointsPerRupee":0.1,"redemptionRate":0.1,"maxRedemptionPercent":50.0,"pointsExpiryMonths":12,)"
    R"("waiterCanProcessPayment":false,"cashierDiscountLimitPercent":10.0,"kitchenCanViewInventory":true,)"
    R"("requirePinForComp":true,"autoExportEnabled":false,"autoExportPath":null,"autoExportFormats":"excel",)"
    R"("autoExportReports":"day-end","warnKotNotReady":false,"requireGstinForPayment":false,)"
    R"("requireReceiptPrint":false,"stateCode":"","sacCode":"996331","billFooterText":"Authorized Signatory",)"
    R"("skipTaxForAggregators":true,"liquorVatRate":0.0,"defaultGstRate":5.0,"foodWastageDailyThreshold":5000.0,)"
    R"("wastageThresholdSpillage":8.0,"wastageThresholdBreakage":100.0,"wastageThresholdComp":100.0,)"
    R"("wastageThresholdTasting":5.0,"wastageThresholdExpired":100.0,"wastageThresholdOther":15.0,)"
    R"("tokenSlipEnabled":false,"tokenSlipMode":"bill_as_token","tokenSlipForTakeaway":true,)"
    R"("tokenSlipForDelivery":true,"tokenSlipForDineIn":false,"printerCounter":null,)"
    R"("counterPaperWidth":"width80mm","autoLockTimeoutMinutes":5,"printPreviewEnabled":true,"upiId":null,)"
    R"("upiQrOnBill":false,"backupEnabled":false,"backupFolderPath":null,"backupRetentionCount":7,)"
    R"("backupIntervalHours":4,"lastBackupAt":null,"lastBackupError":null,"backupConsecutiveFailures":0,)"
    R"("restaurantUid":null,"defaultLoginMode":"pin","showAggregatorButton":true,"autoPrintZReport":false,)"
    R"("shiftsEnabled":false,"reservationDurationMinutes":90,"reservationBufferMinutes":15,)"
    R"("autoNoShowEnabled":false,"noShowGraceMinutes":30,"maxReservationsPerSlot":0,)"
    R"("avgTableTurnoverMinutes":45,"taxRegime":"india_gst","vatRate":0.0,"vatReducedRate":0.0,)"
    R"("stateTaxRate":0.0,"cityTaxRate":0.0,"countyTaxRate":0.0,"alcoholAdditionalTaxRate":0.0,)"
    R"("taxIdentificationNumber":"","taxRegion":"","creditEnabled":false,"defaultCreditLimit":5000.0,)"
    R"("businessDayStartHour":0,"autoReorderEnabled":false,"reorderQuantityMultiplier":2.0,)"
    R"("settlementFeeWarnPctDirect":5.0,"settlementFeeWarnPctAggregator":35.0,"settlementDiffWarnPctDirect":2.0,)"
    R"("settlementDiffWarnPctAggregator":5.0,"cardNetworks":"visa,mastercard,rupay,amex,other"})";

// The two secrets are given values first because the comparison covers the whole text: an extra
// key, a changed default or another key order makes it differ.
TEST_F(SettingsRowTest, AFreshInstallationReadsAsTheDefaultsToAnyRole) {
  exec("UPDATE settings SET manager_pin = 'x', recovery_key_hash = 'y' WHERE id = 1");
  EXPECT_EQ(read_text(), kFreshRecord);
}

// Puts NULL into the columns that tolerate it, in one statement, and expects the fresh record
// again except for four keys: autoDeductionEnabled turns false and the three paper widths turn
// null. For the other columns with a fallback this ties the query's fallback to the default of a
// new row, so changing one without the other fails here.
TEST_F(SettingsRowTest, NullColumnsReadAsTheQueryFallbacksAndPaperWidthsAsNull) {
  std::string sql = "UPDATE settings SET ";
  bool first = true;
  // The columns come from the field table, so a nullable field added there is covered without a
  // change here. A field with neither a fallback nor the optional text kind has to be skipped,
  // since a NULL in it (currency, for one) fails the whole read.
  for (const auto& f : settings_fields()) {
    if (f.fallback == nullptr && f.kind != Kind::OptText) continue;  // no NULL allowed there
    // The id keeps its value, since the statement below picks the row by it.
    if (f.column == "id") continue;
    sql += (first ? "" : ", ") + std::string(f.column) + " = NULL";
    first = false;
  }
  exec(sql + " WHERE id = 1");
  std::string fresh = kFreshRecord;
  // A new installation deducts stock; a stored NULL, never chosen, reads as off.
  const std::string deducting = "\"autoDeductionEnabled\":true";
  // If the key were missing from the text, find would give npos and replace would throw, so the
  // test cannot pass with this substitution silently left out.
  fresh.replace(fresh.find(deducting), deducting.size(), "\"autoDeductionEnabled\":false");
  auto paper = [](std::string s) {
    for (const char* key : {"\"billPaperWidth\":\"width80mm\"", "\"kotPaperWidth\":\"width80mm\"",
                            "\"counterPaperWidth\":\"width80mm\""}) {
      std::string k = key;
      auto at = s.find(k);
      // Keeps the key up to and including its colon and swaps only the value, so billPaperWidth
      // goes from width80mm to a bare null without quotes.
      if (at != std::string::npos) s.replace(at, k.size(), k.substr(0, k.find(':') + 1) + "null");
    }
    return s;
  };
  EXPECT_EQ(read_text(), paper(fresh));
}

// A flag is set only when its column holds exactly 1; 2 and -1 read as false and are not errors.
// The integer 5 written to a real column comes back as 5.0.
TEST_F(SettingsRowTest, FlagsAreTrueOnlyForOneAndRealsTakeIntegers) {
  exec("UPDATE settings SET loyalty_enabled = 2, enable_delivery = -1, tax_inclusive = 1, points_per_rupee = 5 "
       "WHERE id = 1");
  auto r = read();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->loyalty_enabled);
  EXPECT_FALSE(r->enable_delivery);
  EXPECT_TRUE(r->tax_inclusive);
  EXPECT_EQ(r->points_per_rupee, 5.0);
  EXPECT_EQ(json::to_json(*r).find("managerPin"), std::string::npos);
}

// One bad column refuses the record as a whole, and no fallback stands in for it. The expected
// texts carry the column's index, so adding or moving a column in the query shifts the numbers
// below.
TEST_F(SettingsRowTest, AnUnreadableColumnFailsTheWholeRecord) {
  // The index in a text is the column's place in the query, which differs
  // from the key's position for the backup state (backupConsecutiveFailures
  // is the 91st key but the query's column 112).
  struct Case {
    const char* sql;
    const char* error;
  };
  // The range cases lie just outside 32 bits. 4294967297 is 2^32 + 1, so cutting it to 32 bits
  // would leave 1 and read as a set flag; the range has to be tested on the full value.
  // -2147483649 is one below the smallest 32-bit integer. The CAST cases store their bytes as
  // Text, so they get past the type check and fail on the UTF-8 check, while a plain X'..' value
  // is refused as a Blob.
  const Case cases[] = {
      {"UPDATE settings SET currency = NULL", "Invalid column type Null at index: 7, name: currency"},
      {"UPDATE settings SET bill_prefix = NULL", "Invalid column type Null at index: 21, name: bill_prefix"},
      {"UPDATE settings SET points_per_rupee = 'five'",
       "Invalid column type Text at index: 45, name: points_per_rupee"},
      {"UPDATE settings SET kds_max_connections = 4294967296", "Integer 4294967296 out of range at index 41"},
      {"UPDATE settings SET loyalty_enabled = 4294967297", "Integer 4294967297 out of range at index 44"},
      {"UPDATE settings SET backup_consecutive_failures = -2147483649",
       "Integer -2147483649 out of range at index 112"},
      {"UPDATE settings SET loyalty_enabled = 1.5", "Invalid column type Real at index: 44, name: loyalty_enabled"},
      {"UPDATE settings SET locale = X'41'", "Invalid column type Blob at index: 8, name: locale"},
      {"UPDATE settings SET locale = CAST(X'656EFF' AS TEXT)", "Invalid UTF-8 text at index: 8, name: locale"},
      {"UPDATE settings SET upi_id = CAST(X'C0AF' AS TEXT)", "Invalid UTF-8 text at index: 80, name: upi_id"},
      // Two bad columns: the first in the query's order is named.
      {"UPDATE settings SET card_networks = X'00', tax_regime = X'00'",
       "Invalid column type Blob at index: 98, name: tax_regime"},
  };
  for (const auto& k : cases) {
    // Each case spoils the row for itself alone. ROLLBACK TO undoes the update but leaves the
    // savepoint open, so RELEASE is needed to close it before the next round opens one of the same
    // name.
    exec("SAVEPOINT c");
    exec(k.sql);
    auto r = read();
    ASSERT_FALSE(r.ok()) << k.sql;
    EXPECT_EQ(r.error(), std::string("Failed to get settings: ") + k.error) << k.sql;
    exec("ROLLBACK TO c");
    exec("RELEASE c");
  }
  // This is not rolled back, so it has to stay behind the loop, whose cases need the row.
  exec("DELETE FROM settings");
  auto gone = read();
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Failed to get settings: Query returned no rows");
}

// An unknown token gets the session's own text, without the "Failed to get settings" prefix that
// errors of the read carry.
TEST_F(SettingsRowTest, NeedsAValidSession) {
  auto r = get_settings_command(ctx_, {"not-a-token"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid or expired session");
}

TEST_F(SettingsRowTest, BackupFolderIsNoneUntilSet) {
  auto c = db().lock();
  // The star unwraps the result and leaves an optional: an unset folder is a successful read of
  // nothing, not an error.
  EXPECT_EQ(*read_backup_folder_path(**c), std::nullopt);
  ASSERT_TRUE((*c)->execute("UPDATE settings SET backup_folder_path = '/srv/backups'").ok());
  EXPECT_EQ(*read_backup_folder_path(**c), std::optional<std::string>("/srv/backups"));
}

// Every projection names columns the migrated row has: a misspelt column
// would fail each read of it, and its operation would fall back silently.
TEST_F(SettingsRowTest, EveryProjectionReadsRowOneOfAFreshInstallation) {
  auto c = db().lock();
  // The empty type_identity argument only carries the type, so P is deduced without building a P
  // or spelling out the lambda's call operator. The failure message includes the SELECT, which
  // shows the column at fault.
  auto check = [&]<class P>(std::type_identity<P>) {
    auto r = models::read_settings<P>(**c);
    EXPECT_TRUE(r.ok()) << models::settings_select<P>() << ": " << r.error().text();
  };
  // Nothing gathers the projections automatically: a new one is checked only once it has a line
  // here.
  check(std::type_identity<models::LoginSettings>{});
  check(std::type_identity<models::SetupSettings>{});
  check(std::type_identity<models::BackupSettings>{});
  check(std::type_identity<models::ExportFolderSettings>{});
  check(std::type_identity<models::InstallationSettings>{});
  check(std::type_identity<models::StockSettings>{});
  check(std::type_identity<models::ShiftSettings>{});
  check(std::type_identity<models::TaxSettings>{});
  check(std::type_identity<models::CreditSettings>{});
  check(std::type_identity<models::DiscountSettings>{});
  check(std::type_identity<models::KdsSettings>{});
  check(std::type_identity<models::StaffRightsSettings>{});
  check(std::type_identity<models::StaleWorkSettings>{});
  check(std::type_identity<models::PaymentCheckSettings>{});
  check(std::type_identity<models::SettlementSettings>{});
  check(std::type_identity<models::TokenNumberSettings>{});
  check(std::type_identity<models::ReservationSettings>{});
  check(std::type_identity<models::PrintRelaySettings>{});
  check(std::type_identity<models::ExpiryBandSettings>{});
}

// NULL reads as absent, for the caller's fallback; a missing row is none to
// find_settings and the database's no-rows error to read_settings.
TEST_F(SettingsRowTest, ProjectionsLeaveNullAbsentAndTellAMissingRow) {
  auto c = db().lock();
  EXPECT_EQ(models::settings_select<models::KdsSettings>(),
            "SELECT kds_warning_threshold, kds_overdue_threshold FROM settings WHERE id = 1");
  // One column is NULL and the other set, to show that each is judged by itself: the first arrives
  // as nullopt with no default filled in, the second as 25.
  ASSERT_TRUE((*c)->execute("UPDATE settings SET kds_warning_threshold = NULL, kds_overdue_threshold = 25").ok());
  auto kds = models::read_settings<models::KdsSettings>(**c);
  ASSERT_TRUE(kds.ok()) << kds.error().text();
  EXPECT_EQ(kds->kds_warning_threshold, std::nullopt);
  EXPECT_EQ(kds->kds_overdue_threshold, std::optional<std::int32_t>(25));

  ASSERT_TRUE((*c)->execute("DELETE FROM settings").ok());
  // There are two layers here: the outer result says that the query ran, the inner optional that
  // it found no row.
  auto found = models::find_settings<models::KdsSettings>(**c);
  ASSERT_TRUE(found.ok()) << found.error().text();
  EXPECT_FALSE(found->has_value());
  // This local hides the fixture's read() for the rest of the test.
  auto read = models::read_settings<models::KdsSettings>(**c);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), "Query returned no rows");
}

}  // namespace
}  // namespace tavolyn::settings
