// A terminal of a fresh data folder joins a primary whose local web server
// runs on loopback, and the join route's refusals as a caller meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "commands/auth/commands.hpp"
#include "commands/auth/manager_pin.hpp"
#include "commands/kit/attempt_limiter.hpp"
#include "commands/setup/join.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "setup/setup_fixture.hpp"
#include "sync/manager_slot.hpp"
#include "sync/terminal_credentials.hpp"
#include "web_server/server.hpp"

namespace tavolyn::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class TerminalRouteTest : public testing::SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    primary_db_ = testing::set_up_primary(ctx_.services, "2468", false);
    // The sync manager holds another token than the server it started: the server's travels.
    auto queue = sync::new_offline_queue(primary_db_->dir.path() / "queue.db");
    ASSERT_TRUE(queue.ok());
    slot_.fill(std::make_shared<sync::SyncManager>(db::placeholder_terminal_config(), *queue));
    slot_.with_manager([](sync::SyncManager* m) { m->set_sync_auth_token(std::string(64, 'f')); });
    auto state = std::make_shared<WebServerState>();
    state->db = primary_db_->db;
    state->sync_token = kToken;
    state->services = ctx_.services;
    state->services.sync_slot = &slot_;
    state->services.pin_attempts = &limiter_;
    state->local_ip = [] { return std::optional<std::string>("127.0.0.1"); };
    WebServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.threads = 2;
    auto started = WebServer::start(options, state);
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(started).value();
  }
  void TearDown() override { server_.reset(); }

  net::HttpResponse post(const std::string& body, net::Headers headers = {{"content-type", "application/json"}}) {
    net::HttpRequest req;
    req.method = net::Method::Post;
    req.url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/api/terminal/bootstrap";
    req.headers = std::move(headers);
    req.body = body;
    req.timeout = std::chrono::seconds(10);
    auto answer = net::system_http_client().send(req);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : net::HttpResponse{};
  }
  std::int64_t on_primary(const std::string& sql) {
    auto c = primary_db_->db->lock();
    return (*c)->query_one<std::int64_t>(sql).value_or(-1);
  }

  std::unique_ptr<testing::TestDatabase> primary_db_;
  sync::SyncManagerSlot slot_;
  commands::AttemptLimiter limiter_;
  std::unique_ptr<WebServer> server_;
};

TEST_F(TerminalRouteTest, AFreshTerminalJoinsThePrimaryThroughItsWebServer) {
  std::optional<std::string> handed_token;
  setup::JoinHooks hooks;
  hooks.primary_port = server_->port();
  hooks.hand_to_sync = [&](const db::TerminalConfig&, const std::optional<std::string>& token) { handed_token = token; };

  auto refused = setup::join_existing_setup(ctx_, commands::JoinSetupInput{"127.0.0.1", "1111", "Bar", "client"}, hooks);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Primary rejected request (401 Unauthorized): Invalid manager PIN");

  auto joined = setup::join_existing_setup(ctx_, commands::JoinSetupInput{"127.0.0.1", "2468", "Bar", "client"}, hooks);
  ASSERT_TRUE(joined.ok()) << joined.error();
  EXPECT_EQ(joined->assigned_terminal_id, "T2");
  EXPECT_EQ(joined->primary_terminal_id, "T1");
  // Its own credential, which the primary knows as T2's; the shared token stays there.
  ASSERT_TRUE(handed_token.has_value());
  EXPECT_NE(*handed_token, kToken);
  {
    auto c = primary_db_->db->lock();
    EXPECT_EQ(sync::credential_terminal(**c, *handed_token), std::optional<std::string>("T2"));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config WHERE terminal_id = 'T2' AND role = 'client' "
                  "AND primary_address = '127.0.0.1:" + std::to_string(primary_web_port()) + "'"),
            1);
  // The primary's owner signs in here, and the id stays taken on the primary.
  EXPECT_TRUE(auth::login_command(ctx_, {{"meera", "Secret123"}}).ok());
  EXPECT_EQ(on_primary("SELECT COUNT(*) FROM terminal_heartbeats WHERE terminal_id = 'T2' "
                       "AND terminal_name = 'Bar' AND ip_address = '127.0.0.1'"),
            1);
}

TEST_F(TerminalRouteTest, BodiesThatAreNotAJoinRequestAreRefusedBeforeThePinIsLookedAt) {
  struct Case {
    const char* what;
    std::string body;
    net::Headers headers;
    unsigned status;
  } cases[] = {
      {"no JSON content type", R"({"manager_pin":"2468","terminal_name":"Bar"})", {{"content-type", "text/plain"}}, 415},
      {"not JSON", "{manager_pin", {{"content-type", "application/json"}}, 400},
      {"a key missing", R"({"manager_pin":"2468"})", {{"content-type", "application/json"}}, 422},
      {"a PIN that is no text", R"({"manager_pin":2468,"terminal_name":"Bar"})", {{"content-type", "application/json"}}, 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = post(c.body, c.headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.header("content-type"), "text/plain; charset=utf-8");
  }
  auto empty = post(R"({"manager_pin":"","terminal_name":"Bar"})");
  EXPECT_EQ(empty.status, 401u);
  EXPECT_EQ(empty.body, R"({"success":false,"message":"Manager PIN is required"})");
  EXPECT_EQ(empty.header("content-type"), "application/json");
  // The two texts as an array are the same request.
  auto as_array = post(R"(["2468","Kitchen"])");
  EXPECT_EQ(as_array.status, 200u) << as_array.body;
  EXPECT_EQ(on_primary("SELECT COUNT(*) FROM terminal_heartbeats WHERE terminal_name = 'Kitchen'"), 1);
}

// One keep-alive connection from `source` (any address of 127.0.0.0/8).
class Client {
 public:
  Client(const std::string& source, std::uint16_t port) : stream_(io_) {
    auto& socket = stream_.socket();
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address(source), 0});
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    stream_.expires_after(std::chrono::seconds(120));
  }
  // The status, or 0 when the exchange failed.
  unsigned send(http::verb method, const std::string& target, const std::string& body = "") {
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(true);
    if (method == http::verb::post) {
      req.set(http::field::content_type, "application/json");
      req.body() = body;
      req.prepare_payload();
    }
    beast::error_code ec;
    http::write(stream_, req, ec);
    if (ec) return 0;
    http::response<http::string_body> res;
    http::read(stream_, buffer_, res, ec);
    return ec ? 0 : res.result_int();
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

TEST_F(TerminalRouteTest, WrongPinsFromManyAddressesCountAsOneSourceAndHoldEveryAddressBack) {
  constexpr int kSources = 64;
  constexpr int kGuesses = 5;
  const std::string wrong = R"({"manager_pin":"0000","terminal_name":"Bar"})";
  std::atomic<int> invalid{0}, held{0}, other{0};
  std::atomic<bool> attacking{true};

  // A kitchen display keeps asking while the guesses come in.
  std::vector<double> kitchen_ms;
  std::atomic<int> kitchen_failed{0};
  std::thread kitchen([&] {
    Client display("127.0.0.1", server_->port());
    while (attacking.load() || kitchen_ms.empty()) {
      auto begin = std::chrono::steady_clock::now();
      if (display.send(http::verb::get, "/api/kds/auth/users") != 200) ++kitchen_failed;
      kitchen_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
  });
  std::vector<std::thread> sources;
  for (int i = 0; i < kSources; ++i) {
    sources.emplace_back([&, i] {
      Client client("127.0.0." + std::to_string(2 + i), server_->port());
      for (int g = 0; g < kGuesses; ++g) {
        unsigned status = client.send(http::verb::post, "/api/terminal/bootstrap", wrong);
        (status == 401 ? invalid : status == 429 ? held : other)++;
      }
    });
  }
  for (auto& t : sources) t.join();
  attacking = false;
  kitchen.join();

  // Every wrong PIN that was checked is a 401: no more than the limit of
  // one source were checked, whatever the number of addresses.
  EXPECT_EQ(invalid.load(), 5);
  EXPECT_EQ(held.load(), kSources * kGuesses - 5);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(kitchen_failed.load(), 0);
  std::sort(kitchen_ms.begin(), kitchen_ms.end());
  std::cout << "kitchen display during the attack: " << kitchen_ms.size() << " answers, p50 "
            << kitchen_ms[kitchen_ms.size() / 2] << " ms, max " << kitchen_ms.back() << " ms\n";

  // The right PIN waits too, from an address that never guessed.
  const std::string right = R"({"manager_pin":"2468","terminal_name":"Bar"})";
  auto held_right = post(right);
  EXPECT_EQ(held_right.status, 429u);
  EXPECT_EQ(held_right.body,
            R"({"success":false,"message":"Too many incorrect PIN attempts. Try again in 60 seconds."})");
  EXPECT_EQ(on_primary("SELECT COUNT(*) FROM terminal_heartbeats"), 0);

  // The till's own PIN pad is a source of its own: the LAN's guesses never hold it back.
  {
    auto conn = primary_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    commands::Services till = ctx_.services;
    till.pin_attempts = &limiter_;
    auto check = auth::ManagerPinCheck::read(**conn, till, "2468", auth::kManagerPinNotConfigured);
    ASSERT_TRUE(check.ok()) << check.error();
    check->verify();
    EXPECT_TRUE(check->outcome().ok()) << check->outcome().error();
  }

  // Once the hold is over, one more wrong PIN is checked and the next wait is twice as long.
  now_ += std::chrono::seconds(61);
  Client late("127.0.0.77", server_->port());
  EXPECT_EQ(late.send(http::verb::post, "/api/terminal/bootstrap", wrong), 401u);
  auto longer = post(right);
  EXPECT_EQ(longer.status, 429u);
  EXPECT_EQ(longer.body,
            R"({"success":false,"message":"Too many incorrect PIN attempts. Try again in 120 seconds."})");
  now_ += std::chrono::seconds(121);
  EXPECT_EQ(post(right).status, 200u);
}

TEST_F(TerminalRouteTest, TheRequestsClaimOfAnotherAddressChangesNothing) {
  // The limit is the joining terminals' as one; the address recorded with
  // the id handed out is still the connection's, not the header's.
  const net::Headers spoofing = {{"content-type", "application/json"}, {kPeerAddressHeader, "10.9.9.9"}};
  auto joined = post(R"({"manager_pin":"2468","terminal_name":"Bar"})", spoofing);
  EXPECT_EQ(joined.status, 200u) << joined.body;
  EXPECT_EQ(on_primary("SELECT COUNT(*) FROM terminal_heartbeats WHERE ip_address = '127.0.0.1'"), 1);
}

}  // namespace
}  // namespace tavolyn::web
