// update_settings and the kitchen-display commands through the browser host:
// the replies, refusals included, that a window receives.

#include <gtest/gtest.h>

#include <regex>

#include "auth_fixture.hpp"
#include "browser_host_fixture.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::settings {
namespace {

using Reply = std::pair<unsigned, std::string>;

// Calls the commands as a window does, by name with a JSON body, and compares the status and the
// reply text. Rows that a test needs beforehand are written straight to the database with sql().
class SettingsRoadTest : public testing::BrowserHostTest {
 protected:
  void sql(const std::string& statement) {
    auto c = test_db_->db->lock();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->execute_batch(statement).ok()) << statement;
  }
  // A refusal is status 400 with its text as a JSON string. The text is only put between quotes,
  // so it must hold no character that JSON would escape.
  static Reply refused(const std::string& text) { return {400u, "\"" + text + "\""}; }
};

TEST_F(SettingsRoadTest, UpdateSettingsAnswersWithTheRecordOrTheExactRefusal) {
  const std::string manager = sign_in("manager", testing::kStaffPassword);
  // Left open after "input": each call appends the input value and the brace that closes the outer
  // object.
  const std::string with = R"({"token":")" + manager + R"(","input":)";

  auto saved = invoke("update_settings", with + R"({"restaurantName":"Spice Route","defaultGstRate":12.5}})");
  ASSERT_EQ(saved.first, 200u) << saved.second;
  EXPECT_NE(saved.second.find(R"("restaurantName":"Spice Route")"), std::string::npos);
  EXPECT_NE(saved.second.find(R"("defaultGstRate":12.5)"), std::string::npos);
  // The PIN field must not appear in the record sent back to the window.
  EXPECT_EQ(saved.second.find("managerPin"), std::string::npos);

  // The manager holds billing but not security.
  EXPECT_EQ(invoke("update_settings", with + R"({"backupEnabled":false,"taxInclusive":true}})"),
            refused("Permission denied: settings:edit_security permission required"));
  // The message shows rates with a fraction, so the 5 that was sent reads 5.0%.
  EXPECT_EQ(invoke("update_settings", with + R"({"vatRate":5,"vatReducedRate":12.5}})"),
            refused("Reduced VAT rate (12.5%) cannot exceed standard VAT rate (5.0%)"));
  EXPECT_EQ(invoke("update_settings", with + R"({"wastageThresholdBreakage":250}})"),
            refused("wastage_threshold_breakage must be between 0 and 100"));
  // 10.0 is a whole number but written as a floating-point one, and the argument reader refuses it
  // before the command runs.
  EXPECT_EQ(invoke("update_settings", with + R"({"kdsWarningThreshold":10.0}})"),
            refused("invalid args `input` for command `update_settings`: invalid type: floating point `10.0`, "
                    "expected i32"));
  EXPECT_EQ(invoke("update_settings", R"({"token":")" + manager + R"("})"),
            refused("invalid args `input` for command `update_settings`: command update_settings missing required "
                    "key input"));
  EXPECT_EQ(invoke("update_settings", R"({"token":"stale","input":{}})"), refused("Invalid or expired session"));
}

TEST_F(SettingsRoadTest, TheKitchenDisplayCommandsAnswerWithTheirRecordsAndTexts) {
  auto hash = crypto::hash_pin("24680");
  ASSERT_TRUE(hash.ok());
  sql("UPDATE settings SET manager_pin = '" + *hash + "' WHERE id = 1");
  sql("INSERT INTO kds_sessions (id, token_digest, device_id, device_name, created_at, expires_at, last_activity_at, "
      "is_active) VALUES ('k1', 't1', 'tab-1', 'Grill tablet', '2025-03-14T01:00:00Z', '2099-01-01T00:00:00Z', "
      "'2025-03-14T02:00:00Z', 1)");
  // Both prefixes stay open so that each call can add its own fields and the closing brace.
  const std::string manager = R"({"token":")" + sign_in("manager", testing::kStaffPassword) + "\"";
  const std::string waiter = R"({"token":")" + sign_in("waiter1", testing::kStaffPassword) + "\"";

  EXPECT_EQ(invoke("get_kds_settings", waiter + "}"), Reply(200u, R"({"warningThreshold":10,"overdueThreshold":15})"));
  // The warning threshold is left out of the request and keeps its 10.
  EXPECT_EQ(invoke("update_kds_settings", manager + R"(,"overdueThreshold":20})"),
            Reply(200u, R"({"warningThreshold":10,"overdueThreshold":20})"));
  EXPECT_EQ(invoke("update_kds_settings", manager + R"(,"warningThreshold":61,"overdueThreshold":500})"),
            refused("Warning threshold must be between 1 and 60 minutes"));
  EXPECT_EQ(invoke("update_kds_settings", waiter + R"(,"warningThreshold":12})"),
            refused("Permission denied: settings:edit_kds permission required"));

  EXPECT_EQ(invoke("get_kds_sessions", waiter + "}"),
            Reply(200u, R"([{"id":"k1","deviceId":"tab-1","deviceName":"Grill tablet","createdAt":"2025-03-14T01:00:00Z",)"
                        R"("expiresAt":"2099-01-01T00:00:00Z","lastActivityAt":"2025-03-14T02:00:00Z","isActive":true}])"));
  EXPECT_EQ(invoke("revoke_kds_session", manager + R"(,"sessionId":"k1","managerPin":"1111"})"),
            refused("Invalid manager PIN"));
  EXPECT_EQ(invoke("revoke_kds_session", manager + R"(,"sessionId":"zz","managerPin":"24680"})"),
            refused("Session not found"));
  EXPECT_EQ(invoke("revoke_kds_session", manager + R"(,"sessionId":"k1","managerPin":"24680"})"), Reply(200u, "true"));
  // k1 was the only session and has just been revoked, so there is nothing left to count.
  EXPECT_EQ(invoke("revoke_all_kds_sessions", manager + R"(,"managerPin":"24680"})"), Reply(200u, "0"));
  // Comes last of the PIN steps, since the calls above need the stored hash.
  sql("UPDATE settings SET manager_pin = NULL");
  EXPECT_EQ(invoke("revoke_all_kds_sessions", manager + R"(,"managerPin":"24680"})"),
            refused("Manager PIN not configured"));

  auto access = invoke("get_kds_access_info", waiter + "}");
  ASSERT_EQ(access.first, 200u) << access.second;
  std::smatch m;
  // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  ASSERT_TRUE(std::regex_match(access.second, m,
                               std::regex(R"re(\{"localIp":"([0-9.]+)","port":3001,"fullUrl":"http://([0-9.]+):3001"\})re")))
      << access.second;
  // The pattern matches the two addresses separately, so that they are the same has to be checked
  // here.
  EXPECT_EQ(m[1].str(), m[2].str());
}

}  // namespace
}  // namespace tavolyn::settings
