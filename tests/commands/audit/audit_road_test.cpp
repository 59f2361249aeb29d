// The audit log and backup commands through the browser host: the replies,
// refusals included, that a window receives.

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "browser_host_fixture.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::audit {
namespace {

using Reply = std::pair<unsigned, std::string>;

using AuditRoadTest = testing::BrowserHostTest;

TEST_F(AuditRoadTest, VerifyAcknowledgeAndManualEntriesAnswerExactly) {
  auto hash = crypto::hash_pin("24680");
  ASSERT_TRUE(hash.ok());
  sql("UPDATE settings SET manager_pin = '" + *hash + "' WHERE id = 1");
  const std::string owner = R"({"token":")" + sign_in("owner", testing::kOwnerPassword) + "\"";
  const std::string waiter = R"({"token":")" + sign_in("waiter1", testing::kStaffPassword) + "\"";

  EXPECT_EQ(invoke("verify_audit_log_integrity", waiter + "}"),
            refused("Permission denied: audit:view permission required"));
  auto report = invoke("verify_audit_log_integrity", owner + "}");
  ASSERT_EQ(report.first, 200u) << report.second;
  // The host here runs without an audit key: the two sign-ins are
  // unsigned, and a check that verified nothing does not read as valid.
  EXPECT_EQ(report.second.find(R"({"isValid":false,"totalEntries":2,"verifiedEntries":0,"legacyEntries":2,)"), 0u)
      << report.second;
  EXPECT_TRUE(report.second.ends_with(
      R"("firstInvalidReason":"Unverified: no entry carries a hash (2 unsigned); this terminal holds no audit key )"
      R"(yet, and takes the installation's from its primary"})"))
      << report.second;

  const std::string ack = R"(,"failureReason":"known","failureId":"row-1")";
  EXPECT_EQ(invoke("acknowledge_audit_integrity_failure", R"({"token":"stale","managerPin":"1")" + ack + "}"),
            refused("Invalid or expired session"));
  EXPECT_EQ(invoke("acknowledge_audit_integrity_failure", waiter + R"(,"managerPin":"")" + ack + "}"),
            refused("Manager PIN is required"));
  EXPECT_EQ(invoke("acknowledge_audit_integrity_failure", waiter + R"(,"managerPin":"1111")" + ack + "}"),
            refused("Invalid manager PIN"));
  EXPECT_EQ(invoke("acknowledge_audit_integrity_failure", waiter + R"(,"managerPin":"24680")" + ack + "}"),
            Reply(200u, "null"));

  auto made = invoke("create_audit_log", waiter + R"(,"action":"drawer_opened","details":"{\"n\":1}"})");
  ASSERT_EQ(made.first, 200u) << made.second;
  EXPECT_NE(made.second.find(R"("userId":null,"username":"[SYSTEM]","action":"drawer_opened")"), std::string::npos)
      << made.second;
  EXPECT_EQ(invoke("create_audit_log", waiter + R"(,"userId":"user_default_owner","action":"x"})"),
            refused("Cannot record an audit entry for another user"));
}

TEST_F(AuditRoadTest, TheFilterIsReadInBothFormsAndBackupsNeedAFolder) {
  const std::string owner = R"({"token":")" + sign_in("owner", testing::kOwnerPassword) + "\"";
  sql("INSERT INTO audit_logs (id, action, created_at) VALUES ('a', 'void', '2025-03-10 23:59:59.999'), "
      "('b', 'void', '2025-03-11 00:00:00.000'), ('c', 'login', '2025-03-10 10:00:00.000')");
  auto object = invoke("get_audit_logs", owner + R"(,"filter":{"action":"void","dateTo":"2025-03-10"}})");
  auto array = invoke("get_audit_logs", owner + R"(,"filter":[null,"void",null,null,"2025-03-10",null]})");
  ASSERT_EQ(object.first, 200u) << object.second;
  EXPECT_EQ(object, array);
  EXPECT_EQ(object.second.find(R"([{"id":"a",)"), 0u) << object.second;
  EXPECT_EQ(object.second.find(R"("id":"b")"), std::string::npos);
  EXPECT_EQ(invoke("get_entity_audit_logs", owner + R"(,"entityType":"order","entityId":"o1","limit":0})"),
            Reply(200u, "[]"));

  EXPECT_EQ(invoke("create_database_backup", owner + "}"),
            refused("No backup folder configured. Please set a backup folder in Settings → Backup."));
  EXPECT_EQ(invoke("get_backup_list", owner + "}"), Reply(200u, "[]"));
  EXPECT_EQ(invoke("restore_database_backup", owner + R"(,"managerPin":"","backupFilename":"x.db"})"),
            refused("Manager PIN is required"));
}

}  // namespace
}  // namespace tavolyn::audit
