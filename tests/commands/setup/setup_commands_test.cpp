#include "commands/setup/commands.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "command_runtime_fixture.hpp"
#include "commands/kit/join_codes.hpp"
#include "crypto/credentials.hpp"
#include "db/replace.hpp"
#include "json/json.hpp"
#include "keys/keys.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::setup {
namespace {

using commands::testing::Reply;

class SetupCommandsTest : public testing::SetupTest {
 protected:
  void SetUp() override {
    testing::SetupTest::SetUp();
    commands::CommandContext ctx = ctx_;
    ctx.app = commands::AppHandle([this] { ++restarts_; });
    runtime_ = std::make_unique<Runtime>(std::move(ctx));
  }
  struct Runtime : commands::testing::RuntimeFixture {
    explicit Runtime(commands::CommandContext ctx) : RuntimeFixture(std::move(ctx)) {}
    void TestBody() override {}
    using RuntimeFixture::call;
    using RuntimeFixture::runtime_;
  };
  Reply call(const char* name, std::string_view body) { return runtime_->call(name, body); }

  std::atomic<int> restarts_{0};
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(SetupCommandsTest, SetupStatusAndLoginModeNeedNoSession) {
  EXPECT_EQ(call("check_setup_status", "{}").json, R"({"setupCompleted":false})");
  exec("UPDATE settings SET setup_completed = NULL");
  EXPECT_EQ(call("check_setup_status", "{}").json, R"({"setupCompleted":false})");
  exec("UPDATE settings SET setup_completed = 1");
  EXPECT_EQ(call("check_setup_status", "{}").json, R"({"setupCompleted":true})");

  exec("UPDATE settings SET default_login_mode = NULL");
  EXPECT_EQ(call("get_default_login_mode", "{}").json, R"("pin")");
  exec("UPDATE settings SET default_login_mode = 'password'");
  EXPECT_EQ(call("get_default_login_mode", "{}").json, R"("password")");
}

TEST_F(SetupCommandsTest, TheWizardsInputIsDecodedBeforeTheBodyRuns) {
  auto r = call("complete_setup_wizard",
                R"({"input":{"restaurantName":"A","displayName":"B","username":"abc","password":"Secret123",)"
                R"("pin":"1234","managerPin":"1234"}})");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.json.find("keepSampleData"), std::string::npos) << r.json;
  EXPECT_EQ(call("check_setup_status", "{}").json, R"({"setupCompleted":false})");

  r = call("complete_setup_wizard",
           R"({"input":{"restaurantName":"A","displayName":"B","username":"abc","password":"Secret123",)"
           R"("pin":"1234","managerPin":"1234","keepSampleData":true,"extra":1}})");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json.rfind(R"({"setupCompleted":true,"recoveryKey":")", 0), 0u) << r.json;
}

TEST_F(SetupCommandsTest, ManagerPinPresenceCountsAnEmptyTextAsSet) {
  auto token = session_for(testing::kWaiterId);
  std::string body = R"({"token":")" + token + "\"}";
  EXPECT_EQ(call("has_manager_pin", body).json, "false");
  exec("UPDATE settings SET manager_pin = ''");
  EXPECT_EQ(call("has_manager_pin", body).json, "true");
  EXPECT_EQ(call("has_manager_pin", R"({"token":"nope"})").json, R"("Invalid or expired session")");
  EXPECT_FALSE(call("get_settings", "{}").ok);
  auto settings = call("get_settings", body);
  ASSERT_TRUE(settings.ok) << settings.json;
  // The record as written, keys in their declared order (not sorted).
  EXPECT_EQ(settings.json.rfind(R"({"id":1,"appName":"Tavolyn","restaurantName":"My Restaurant","address":null,)", 0), 0u)
      << settings.json;
  EXPECT_NE(settings.json.find(R"("skipTaxForAggregators":true,"liquorVatRate":0.0,"defaultGstRate":5.0,)"),
            std::string::npos);
}

TEST_F(SetupCommandsTest, VerifyingTheManagerPinAnswersTrue) {
  exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin("2468") + "'");
  std::string token = session_for(testing::kWaiterId);
  auto body = [&](const char* pin) { return R"({"token":")" + token + R"(","pin":")" + pin + "\"}"; };
  EXPECT_EQ(call("verify_manager_pin", body("2468")).json, "true");
  EXPECT_EQ(call("verify_manager_pin", body("1111")).json, R"("Invalid manager PIN")");
  EXPECT_EQ(call("verify_manager_pin", body("")).json, R"("Manager PIN is required")");
}

TEST_F(SetupCommandsTest, AJoinCodeIsTheSecuritySettingsPermissionsToIssueAndVoidsTheLastOne) {
  auto as = [&](const char* user) { return R"({"token":")" + session_for(user) + "\"}"; };
  EXPECT_EQ(call("issue_join_code", as(testing::kWaiterId)).json,
            R"("Permission denied: settings:edit_security permission required")");

  auto first = call("issue_join_code", as(testing::kOwnerId));
  ASSERT_TRUE(first.ok) << first.json;
  auto v = json::parse(first.json);
  ASSERT_TRUE(v.ok());
  const std::string code = v->find("code")->as_string();
  EXPECT_EQ(code.size(), 14u);
  EXPECT_EQ(code[4], '-');
  EXPECT_EQ(code[9], '-');
  EXPECT_EQ(v->find("expiresAt")->as_string(), format_local_rfc3339(now_ + std::chrono::minutes(10)));
  EXPECT_TRUE(commands::program_join_codes().source_of(code, now_));

  auto second = call("issue_join_code", as(testing::kOwnerId));
  ASSERT_TRUE(second.ok) << second.json;
  EXPECT_FALSE(commands::program_join_codes().source_of(code, now_)) << "the earlier code still opens";
}

// A backup the browser staged for a restore is not kept once the set-up is
// done another way.
TEST_F(SetupCommandsTest, ASetUpDoneAnotherWayLetsAStagedBackupGo) {
  const std::filesystem::path staged = db::restore_upload_path(db().path());
  { std::ofstream(staged) << "half a backup"; }
  auto done = complete_setup_wizard_command(ctx_, {testing::meeras_wizard("9876")});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(std::filesystem::exists(staged));
}

TEST_F(SetupCommandsTest, RestartAsksTheHostAndSendsNoReply) {
  bool replied = false;
  commands::find_command("restart_app")->handler(runtime_->runtime_, commands::Invocation{"restart_app", commands::testing::body_from_text("{}"),
                                                                commands::ReplyChannel([&](bool, std::string) {
                                                                  replied = true;
                                                                })});
  EXPECT_EQ(restarts_.load(), 1);
  EXPECT_FALSE(replied);
}

// A store that keeps nothing: custody falls back to the key derived from the folder.
class NoCredentialStore final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

TEST(AuditKeyBackupAfterSetup, TakesTheLockOnlyWhenAKeyIsLoaded) {
  auto t = testing::open_fresh_database();
  const std::filesystem::path dir = t->dir.path();
  NoCredentialStore store;
  crypto::KeyCustody without_key(store);
  crypto::KeyCustody with_key(store);
  auto seed = [&] {
    auto c = t->db->lock();
    return *(*c)->query_one<std::optional<std::string>>("SELECT audit_key_seed FROM settings WHERE id = 1");
  };
  {
    auto c = t->db->lock();
    ASSERT_TRUE(c.ok());
    testing::ensure_setup_schema(**c);
    with_key.init_encryption_key(**c, dir);
    ASSERT_TRUE(with_key.backup_audit_hmac_key(dir, **c).ok());
  }
  ASSERT_TRUE(with_key.audit_key().has_value());
  ASSERT_FALSE(without_key.audit_key().has_value());

  // With the key: a new seed and backup in the row, and the key file.
  auto first = seed();
  ASSERT_TRUE(first.has_value());
  std::filesystem::remove(dir / crypto::kAuditKeyFileName);
  ASSERT_TRUE(refresh_audit_key_backup(with_key, dir, *t->db).ok());
  EXPECT_NE(seed(), first);
  EXPECT_TRUE(std::filesystem::exists(dir / crypto::kAuditKeyFileName));

  // A lock poisoned after the set-up's commit fails only a refresh that has a key to back up.
  try {
    auto guard = t->db->lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("fault inside another command");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(refresh_audit_key_backup(without_key, dir, *t->db).ok());
  auto refused = refresh_audit_key_backup(with_key, dir, *t->db);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace tavolyn::setup
