// The whole road of a signed-in user through the browser host: HTTP request,
// host key, dispatcher, argument decoding, session check, command body, and
// the reply, on a real database.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "host_client.hpp"
#include "common/log.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "json/json.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::auth {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kHostKey = "road-test-host-key-0123";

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

class BrowserRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_LOG", "debug", 1);
    spdlog::set_level(spdlog::level::debug);
    test_db_ = testing::open_fresh_database();
    {
      auto c = test_db_->db->lock();
      ASSERT_TRUE(c.ok());
      testing::ensure_auth_schema(**c);
    }
    runtime_ = std::make_unique<commands::CommandRuntime>(
        io_, commands::CommandContext{test_db_->db, commands::Services{.outbox = &outbox_}, {}});
    calls_ = std::make_unique<shell::FrontendCalls>(*runtime_, bus_, dir_.path());
    shell::BrowserHostOptions options;
    options.port = 0;
    options.frontend_dir = "/nonexistent";
    auto host = shell::BrowserHost::start(io_, options, *shell::HostSecrets::with_key(kHostKey), calls_->target(), bus_);
    ASSERT_TRUE(host.ok()) << host.error();
    host_ = std::move(*host);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  void TearDown() override {
    host_.reset();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
    ::unsetenv("TAVOLYN_LOG");
    spdlog::set_level(spdlog::level::info);
  }

  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body) {
    return testing::invoke_host(host_->port(), kHostKey, command, body);
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::TestDatabase> test_db_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  commands::EventBus bus_;
  commands::LiveOutbox outbox_{&bus_};
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::unique_ptr<shell::FrontendCalls> calls_;
  std::unique_ptr<shell::BrowserHost> host_;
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
