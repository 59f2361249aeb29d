#include "commands/setup/setup_commands.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "command_runtime_fixture.hpp"
#include "crypto/credentials.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::setup {
namespace {

using commands::testing::Reply;

class SetupCommandsTest : public testing::SetupTest {
 protected:
  void SetUp() override {
    testing::SetupTest::SetUp();
    // The commands check sessions against the wall clock.
    env_.clock = [] { return std::chrono::system_clock::now(); };
    commands::CommandContext ctx{test_db_->db, commands::AppHandle(nullptr, [this] { ++restarts_; })};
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

TEST_F(SetupCommandsTest, RestartAsksTheHostAndSendsNoReply) {
  bool replied = false;
  restart_app_handler(runtime_->runtime_, commands::Invocation{"restart_app", commands::testing::body_from_text("{}"),
                                                                commands::ReplyChannel([&](bool, std::string) {
                                                                  replied = true;
                                                                })});
  EXPECT_EQ(restarts_.load(), 1);
  EXPECT_FALSE(replied);
}

}  // namespace
}  // namespace tavolyn::setup
