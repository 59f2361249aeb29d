#include "browser_host_fixture.hpp"

#include "auth_fixture.hpp"
#include "host_client.hpp"
#include "json/reader.hpp"

namespace tavolyn::testing {
namespace {

constexpr const char* kHostKey = "road-test-host-key-0123";

}  // namespace

void BrowserHostTest::SetUp() {
  test_db_ = open_fresh_database();
  {
    auto c = test_db_->db->lock();
    ASSERT_TRUE(c.ok());
    ensure_auth_schema(**c);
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

void BrowserHostTest::TearDown() {
  host_.reset();
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

std::pair<unsigned, std::string> BrowserHostTest::invoke(const std::string& command, const std::string& body) {
  return invoke_host(host_->port(), kHostKey, command, body);
}

std::string BrowserHostTest::sign_in(const std::string& username, const std::string& password) {
  auto reply = invoke("login", R"({"input":{"username":")" + username + R"(","password":")" + password + R"("}})");
  EXPECT_EQ(reply.first, 200u) << reply.second;
  auto parsed = json::parse(reply.second);
  if (!parsed.ok() || parsed->find("token") == nullptr) return "";
  return parsed->find("token")->as_string();
}

}  // namespace tavolyn::testing
