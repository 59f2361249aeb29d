// What an update leaves behind: settings_audit rows for the changed audited
// settings, and one audit-chain entry for changed tax and charge settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "commands/audit/audit_chain.hpp"
#include "commands/settings/settings_audit.hpp"
#include "json/reader.hpp"
#include "settings/settings_fixture.hpp"

namespace tavolyn::settings {
namespace {

// Each test sends updates through the command and then reads both places it writes to: the
// settings_audit rows, and the details of the tax and charge entries in audit_logs. Both come back
// in insertion order, so tests can compare whole sequences.
class SettingsAuditTest : public testing::SettingsTest {
 protected:
  // The fields follow the column order of the SELECT in rows(), which reads them by index.
  struct AuditRow {
    std::string key, old_value, new_value, changed_by, changed_by_name, terminal_id, created_at, id;
  };
  std::vector<AuditRow> rows() {
    auto c = db().lock();
    EXPECT_TRUE(c.ok());
    auto r = (*c)->query_map(
        "SELECT setting_key, old_value, new_value, changed_by, changed_by_name, terminal_id, created_at, id "
        "FROM settings_audit ORDER BY rowid",
        [](const db::Row& row) -> db::DbResult<AuditRow> {
          AuditRow a;
          a.key = TRY(row.get<std::string>(0));
          a.old_value = TRY(row.get<std::string>(1));
          a.new_value = TRY(row.get<std::string>(2));
          a.changed_by = TRY(row.get<std::string>(3));
          a.changed_by_name = TRY(row.get<std::string>(4));
          a.terminal_id = TRY(row.get<std::string>(5));
          a.created_at = TRY(row.get<std::string>(6));
          a.id = TRY(row.get<std::string>(7));
          return a;
        });
    EXPECT_TRUE(r.ok());
    // A failed query has already failed the test; the empty list avoids reading a result that is
    // not there.
    return r.ok() ? *r : std::vector<AuditRow>{};
  }
  // Shortens a row to "key:old->new". An empty old value leaves nothing before the arrow, as in
  // "upi_id:->spice@upi".
  std::vector<std::string> changed_keys() {
    std::vector<std::string> keys;
    for (const auto& r : rows()) keys.push_back(r.key + ":" + r.old_value + "->" + r.new_value);
    return keys;
  }
  // The details of every tax and charge entry, oldest first.
  std::vector<std::string> entries() {
    auto c = db().lock();
    EXPECT_TRUE(c.ok());
    auto r = (*c)->query_map(
        "SELECT details FROM audit_logs WHERE action = 'tax_charge_settings_changed' ORDER BY rowid",
        [](const db::Row& row) { return row.get<std::string>(0); });
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<std::string>{};
  }
  // Each call signs the owner in afresh. A failed ASSERT returns from this helper only, so the
  // calling test goes on to its own checks.
  void apply(std::string_view input) {
    auto r = update(session_for(testing::kOwnerId), input);
    ASSERT_TRUE(r.ok()) << r.error();
  }
};

// What the Billing & Tax section sends on every save, values as a fresh row holds them.
constexpr const char* kUntouchedBillingSave =
    R"({"taxRegime":"india_gst","taxInclusive":false,"liquorVatRate":0,"defaultGstRate":5,"vatRate":0,)"
    R"("vatReducedRate":0,"stateTaxRate":0,"cityTaxRate":0,"countyTaxRate":0,"alcoholAdditionalTaxRate":0,)"
    R"("requireGstinForPayment":false,"requireReceiptPrint":false,"serviceChargeType":"percent",)"
    R"("serviceChargePercent":0,"serviceChargeAmount":0,"applyServiceChargeDineIn":true,)"
    R"("applyServiceChargeTakeaway":false,"applyServiceChargeDelivery":false,"packagingCharge":0,)"
    R"("applyPackagingChargeDineIn":false,"applyPackagingChargeTakeaway":true,)"
    R"("applyPackagingChargeDelivery":true,"roundOffTo":1,"billPrefix":"B","kotPrefix":"K"})";

TEST_F(SettingsAuditTest, ChangedSettingsLeaveOneRowEachAndTaxChangesOneChainEntry) {
  // Five settings are sent and four leave a row; enableTakeaway leaves none. The rows come in a
  // fixed order, not in the order of the input, where restaurantName is last.
  apply(R"({"taxInclusive":true,"defaultGstRate":12.5,"enableTakeaway":true,"kdsWarningThreshold":12,)"
        R"("restaurantName":"Spice Route"})");
  EXPECT_EQ(changed_keys(), (std::vector<std::string>{"restaurant_name:My Restaurant->Spice Route",
                                                       "tax_inclusive:0->1", "kds_warning_threshold:10->12",
                                                       "default_gst_rate:5.0->12.5"}));
  auto all = rows();
  ASSERT_EQ(all.size(), 4u);
  // One time, one user, one terminal ("unknown" without a terminal row), distinct ids.
  static const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)");
  for (const auto& r : all) {
    EXPECT_TRUE(std::regex_match(r.created_at, rfc3339)) << r.created_at;
    // Equal times show that one time is taken for the whole update, not one per row.
    EXPECT_EQ(r.created_at, all[0].created_at);
    EXPECT_EQ(r.changed_by, testing::kOwnerId);
    EXPECT_EQ(r.changed_by_name, "owner");
    EXPECT_EQ(r.terminal_id, "unknown");
    EXPECT_EQ(r.id.size(), 36u);
  }
  EXPECT_NE(all[0].id, all[1].id);
  // Only the two tax settings appear. The entry writes the new boolean as "true" where the row has
  // "1", while the old side is "0" in both.
  EXPECT_EQ(entries(), (std::vector<std::string>{
                           R"({"default_gst_rate":{"from":"5.0","to":"12.5"},"tax_inclusive":{"from":"0","to":"true"}})"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'tax_charge_settings_changed' AND entity_type = "
                  "'settings' AND entity_id = '1' AND user_id = 'user_default_owner' AND username = 'owner'"),
            1);
  // The entry joins this terminal's chain, which stays whole.
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  // ok() says that the check could run; is_valid is its verdict on the chain.
  auto report = audit::verify_audit_chain(**c, key_);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report->is_valid);
}

TEST_F(SettingsAuditTest, ASaveThatChangesNothingWritesNothing) {
  // Reals compare by value: a stored 5.0 sent back as 5 is no change.
  apply(kUntouchedBillingSave);
  // An empty address, and a vatRate sent as 0.0, also count as equal to what a fresh row holds.
  apply(R"({"requirePinForVoid":true,"address":"","appName":"Tavolyn","kdsWarningThreshold":10,"vatRate":0.0})");
  apply("{}");
  EXPECT_EQ(changed_keys(), std::vector<std::string>{});
  EXPECT_EQ(entries(), std::vector<std::string>{});

  // Written directly to the table, past the update command, so this change leaves no audit rows of
  // its own.
  exec("UPDATE settings SET service_charge_percent = 2.5, tax_inclusive = 1");
  apply(R"({"serviceChargePercent":2.5,"taxInclusive":true})");
  EXPECT_EQ(changed_keys(), std::vector<std::string>{});
  apply(R"({"serviceChargePercent":2.0,"taxInclusive":false})");
  // The old side is the stored value as text and the new side is the sent value in its shortest
  // form, so 2.0 is written "2".
  EXPECT_EQ(changed_keys(), (std::vector<std::string>{"tax_inclusive:1->0", "service_charge_percent:2.5->2"}));
  EXPECT_EQ(entries(), (std::vector<std::string>{R"({"tax_inclusive":{"from":"1","to":"false"},)"
                                                 R"("service_charge_percent":{"from":"2.5","to":"2"}})"}));
}

TEST_F(SettingsAuditTest, OnlyAuditedSettingsGetRowsAndOnlyTaxAndChargeSettingsAnEntry) {
  // Seven settings are sent and only two leave rows. enable_delivery and upi_id are audited
  // without being tax or charge settings, so the chain gets no entry.
  apply(R"({"currency":"USD","locale":"en-US","showAggregatorButton":false,"creditEnabled":true,)"
        R"("printPreviewEnabled":false,"enableDelivery":false,"upiId":"spice@upi"})");
  EXPECT_EQ(changed_keys(), (std::vector<std::string>{"enable_delivery:1->0", "upi_id:->spice@upi"}));
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(SettingsAuditTest, TheDiffKeepsItsFixedOrderAndEscapesItsTexts) {
  apply(R"({"gstNumber":"27\"AB\\C","defaultGstRate":18,"taxRegime":"simple_vat","roundOffTo":0.5})");
  auto details = entries();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0], R"({"default_gst_rate":{"from":"5.0","to":"18"},"gst_number":{"from":"","to":"27\"AB\\C"},)"
                        R"("round_off_to":{"from":"1.0","to":"0.5"},"tax_regime":{"from":"india_gst","to":"simple_vat"}})");
  auto parsed = json::parse(details[0]);
  ASSERT_TRUE(parsed.ok());
  // Parsing the details gives back the original text, so the value was escaped exactly once.
  EXPECT_EQ(parsed->find("gst_number")->find("to")->as_string(), "27\"AB\\C");
}

TEST_F(SettingsAuditTest, RowsAndEntryCarryThisTerminalsIdOnceItHasOne) {
  // The terminal row goes in before the update, which then uses T7 in place of "unknown" in both
  // the row and the entry.
  exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T7', 'Counter', 'primary')");
  apply(R"({"packagingCharge":20})");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].terminal_id, "T7");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'tax_charge_settings_changed' AND terminal_id = 'T7'"),
            1);
}

TEST_F(SettingsAuditTest, AFailedEntryIsReportedAfterTheChangeIsStored) {
  // The trigger makes only inserts into audit_logs fail, so the settings row and settings_audit
  // can still be written.
  exec("CREATE TRIGGER chain_offline BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'chain offline'); END");
  auto r = update(session_for(testing::kOwnerId), R"({"vatRate":12,"appName":"Kept"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Audit log failed for tax/charge settings change: Failed to create audit log: chain offline");
  // The change stays although the command returned an error, so a caller must not read this
  // refusal as "nothing was saved".
  EXPECT_EQ(stored("vat_rate"), "12.0");
  EXPECT_EQ(changed_keys(), (std::vector<std::string>{"app_name:Tavolyn->Kept", "vat_rate:0.0->12"}));
}

TEST_F(SettingsAuditTest, RealsAreWrittenShortestAndWithoutAnExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers lose their fraction, 0.1 stays as short as it reads, and 1e21 and 1e-7 are
  // spelled out in full digits.
  const Case cases[] = {{5, "5"}, {7.5, "7.5"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {12.125, "12.125"},
                        {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}};
  for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.value;
}

TEST_F(SettingsAuditTest, TimesCarryTheLocalOffsetAndOnlyTheFractionTheyNeed) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards saved serves
  // only to tell an unset TZ from a set one.
  const std::string restore = saved ? saved : "";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  using namespace std::chrono;
  const SystemTime base = sys_days{2025y / March / 14} + 3h;  // 08:30 in India
  EXPECT_EQ(rfc3339_local(base), "2025-03-14T08:30:00+05:30");
  // The fraction grows in groups of three digits: 5 ms needs three, 5 µs six and 5 ns nine. A
  // whole second has none.
  EXPECT_EQ(rfc3339_local(base + milliseconds(5)), "2025-03-14T08:30:00.005+05:30");
  EXPECT_EQ(rfc3339_local(base + microseconds(5)), "2025-03-14T08:30:00.000005+05:30");
  EXPECT_EQ(rfc3339_local(base + nanoseconds(5)), "2025-03-14T08:30:00.000000005+05:30");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A zero offset is written +00:00, not Z.
  EXPECT_EQ(rfc3339_local(base), "2025-03-14T03:00:00+00:00");
  // TZ belongs to the whole process, so later tests would inherit it. A variable that was unset is
  // removed again, not left empty.
  if (saved) ::setenv("TZ", restore.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tavolyn::settings
