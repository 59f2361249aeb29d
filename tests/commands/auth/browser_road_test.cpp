// The whole road of a signed-in user through the browser host: HTTP request,
// host key, dispatcher, argument decoding, session check, command body, and
// the reply, on a real database.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "browser_host_fixture.hpp"
#include "common/log.hpp"
#include "json/json.hpp"

namespace tavolyn::auth {
namespace {

// Everything the program writes to standard error (the log) while alive.
class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  std::string finish() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::stringstream text;
    text << std::ifstream(file_).rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

class BrowserRoadTest : public testing::BrowserHostTest {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_LOG", "debug", 1);
    spdlog::set_level(spdlog::level::debug);
    BrowserHostTest::SetUp();
  }
  void TearDown() override {
    BrowserHostTest::TearDown();
    ::unsetenv("TAVOLYN_LOG");
    spdlog::set_level(spdlog::level::info);
  }
};

TEST_F(BrowserRoadTest, SignInUseAPermissionMeetARefusalSignOut) {
  StderrCapture log(dir_ / "stderr.log");

  auto wrong = invoke("login", R"({"input":{"username":"manager","password":"Wrong1234"}})");
  EXPECT_EQ(wrong, std::make_pair(400u, std::string(R"("Invalid username or password")")));

  auto signed_in = invoke("login", std::string(R"({"input":{"username":"manager","password":")") +
                                       testing::kStaffPassword + R"("}})");
  ASSERT_EQ(signed_in.first, 200u) << signed_in.second;
  auto result = json::from_json<LoginResult>(signed_in.second);
  ASSERT_TRUE(result.ok()) << signed_in.second;
  EXPECT_EQ(result->user.username, "manager");
  EXPECT_EQ(result->user.role, "manager");
  const std::string token = result->token;
  ASSERT_EQ(token.size(), 64u);
  const std::string with_token = R"({"token":")" + token + "\"";

  // "user:view" the manager holds; "roles:manage" the manager lacks.
  auto users = invoke("get_users", with_token + "}");
  EXPECT_EQ(users.first, 200u) << users.second;
  EXPECT_EQ(users.second.front(), '[');
  EXPECT_NE(users.second.find(R"("username":"waiter1")"), std::string::npos);
  EXPECT_EQ(users.second.find("password"), std::string::npos);

  auto refused = invoke("create_role", with_token + R"(,"input":{"name":"Night shift","permissionIds":[]}})");
  EXPECT_EQ(refused, std::make_pair(400u, std::string(R"("Permission denied: roles:manage permission required")")));

  auto own = invoke("get_user_permissions", with_token + R"(,"userId":"user-mgr-1"})");
  EXPECT_EQ(own.first, 200u) << own.second;
  EXPECT_EQ(invoke("get_user_permissions", R"({"userId":"user-mgr-1"})"),
            std::make_pair(400u, std::string(R"("invalid args `token` for command `get_user_permissions`: command )"
                                             R"(get_user_permissions missing required key token")")));

  EXPECT_EQ(invoke("logout", with_token + "}"), std::make_pair(200u, std::string("true")));
  EXPECT_EQ(invoke("get_users", with_token + "}"),
            std::make_pair(400u, std::string(R"("Invalid or expired session")")));
  EXPECT_EQ(invoke("validate_session", with_token + "}"),
            std::make_pair(400u, std::string(R"("Invalid or expired session")")));

  // Neither the password nor the token reached the log.
  std::string written = log.finish();
  EXPECT_EQ(written.find(testing::kStaffPassword), std::string::npos);
  EXPECT_EQ(written.find("Wrong1234"), std::string::npos);
  EXPECT_EQ(written.find(token), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::auth
