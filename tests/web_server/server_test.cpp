// The server's pipeline over a real loopback socket: the allow-list, the
// cross-origin answers, the refusals of malformed requests, the body limits,
// the built-in front end and the closing of idle connections.

#include <gtest/gtest.h>

#include <array>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "web_fixture.hpp"
#include "web_server/lan_welcome.hpp"
#include "web_server/static_files.hpp"

namespace tavolyn::testing {
namespace {

using ServerTest = WebServerTest;

TEST_F(ServerTest, AllowListRefusesEverythingButTheFrontEndAndTheApiPrefixes) {
  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"/kds/orders", 200},
      {"/kdsboard", 200},
      {"/favicon.ico", 200},
      {"/api/kds/nothing", 200},  // no route: the front end answers
      {"/assets/../secret", 200},
      {"/index.html", 403},
      {"/robots.txt", 403},
      {"/captains", 403},
      {"/api/other", 403},
      {"/admin?x=.js", 403},
  };
  for (const auto& c : cases) {
    auto answer = get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    if (c.status == 403) {
      EXPECT_EQ(answer.body, "Access denied. This server only serves the KDS and Captain App interfaces.");
      EXPECT_EQ(answer.header("content-type"), "text/plain; charset=utf-8");
    } else {
      EXPECT_EQ(answer.body, "<!doctype html><title>KDS</title>") << c.target;
    }
  }
}

// A phone or tablet that opens the port's own address learns what is served
// there and how each device is set up, rather than the till's sign-in,
// which cannot work in a plain browser.
TEST_F(ServerTest, TheOwnAddressSaysWhatIsServedHere) {
  for (const char* target : {"/", "/?x=1", "/captain", "/handheld/"}) {
    SCOPED_TRACE(target);
    auto answer = request("GET", target, "", {{"Host", "192.168.1.20:3001"}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.header("cache-control"), "no-store");
    EXPECT_NE(answer.header("content-security-policy").find("default-src 'none'"), std::string::npos);
    for (const char* said : {"<code>http://192.168.1.20:3001/kds</code>", "kitchen, manager or owner account",
                             "<code>http://192.168.1.20:3001/api/captain</code>", "username and their PIN or password",
                             R"(href="/kds")"}) {
      EXPECT_NE(answer.body.find(said), std::string::npos) << said;
    }
    EXPECT_EQ(answer.body.find("<script"), std::string::npos);
    EXPECT_EQ(answer.body.find("users"), std::string::npos) << "no claim about users";
  }
  // The address is the device's own, but never markup of its own.
  auto odd = request("GET", "/", "", {{"Host", "localhost:3001"}});
  EXPECT_NE(odd.body.find("http://localhost:3001/kds"), std::string::npos);
  EXPECT_EQ(request("POST", "/", "x").status, 405);
}

TEST(LanWelcomePage, TheHostIsEscapedForTheMarkup) {
  web::Request req{boost::beast::http::verb::get, "/", 11};
  auto page = web::lan_welcome_page(req, std::string_view("a<b>&\"'"));
  EXPECT_NE(page.body().find("http://a&lt;b&gt;&amp;&quot;&#39;/kds"), std::string::npos) << page.body();
  EXPECT_EQ(page.body().find("a<b>"), std::string::npos);
  auto relative = web::lan_welcome_page(req, std::nullopt);
  EXPECT_NE(relative.body().find("<code>/kds</code>"), std::string::npos);
  EXPECT_NE(relative.body().find("<code>/api/captain</code>"), std::string::npos);
}

TEST_F(ServerTest, PreflightEchoesOnlyLocalAndPrivateOrigins) {
  struct Case {
    const char* origin;
    bool echoed;
  };
  const Case cases[] = {
      {"http://192.168.1.50:3001", true},  {"http://172.31.255.1", true},   {"https://10.0.0.9:5173", true},
      {"http://localhost:5173", true},     {"http://172.32.0.1", false},    {"http://203.0.113.5", false},
      {"http://localhost.example", false},
  };
  for (const auto& c : cases) {
    auto answer = request("OPTIONS", "/not/allowed/either", "", {{"Origin", c.origin}});
    EXPECT_EQ(answer.status, 200) << c.origin;
    EXPECT_EQ(answer.header("access-control-allow-methods"), "GET,POST,DELETE,OPTIONS");
    EXPECT_EQ(answer.header("access-control-allow-headers"), "content-type,authorization");
    EXPECT_EQ(answer.header("access-control-max-age"), "3600");
    EXPECT_FALSE(answer.has("access-control-allow-credentials"));
    if (c.echoed) {
      EXPECT_EQ(answer.header("access-control-allow-origin"), c.origin);
    } else {
      EXPECT_FALSE(answer.has("access-control-allow-origin")) << c.origin;
    }
  }
  // An ordinary answer, a refusal included, carries the origin too.
  auto refused = request("GET", "/robots.txt", "", {{"Origin", "http://192.168.1.50"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.header("access-control-allow-origin"), "http://192.168.1.50");
}

TEST_F(ServerTest, MalformedRequestsGetTheStandardRefusals) {
  auto token = kds_session(kKitchenId);
  auto wrong_method = request("DELETE", "/api/kds/kots");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.header("allow"), "GET");

  auto no_type = request("POST", "/api/kds/kots/k1/status", R"({"status":"ready"})",
                         {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(no_type.status, 415);
  EXPECT_EQ(no_type.body, "Expected request with `Content-Type: application/json`");

  auto not_json = post_json("/api/kds/kots/k1/status", "{status", token);
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(not_json.body.starts_with("Failed to parse the request body as JSON: ")) << not_json.body;

  auto wrong_shape = post_json("/api/kds/kots/k1/status", R"({"state":"ready"})", token);
  EXPECT_EQ(wrong_shape.status, 422);
  EXPECT_TRUE(wrong_shape.body.starts_with("Failed to deserialize the JSON body into the target type: "))
      << wrong_shape.body;

  auto duplicate = get("/api/kds/ws?token=a&token=b&device_id=d");
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_EQ(duplicate.body, "Failed to deserialize query string: duplicate field `token`");
  auto missing = get("/api/kds/ws?token=a");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "Failed to deserialize query string: missing field `device_id`");
  auto no_upgrade = get("/api/kds/ws?token=" + token + "&device_id=kds-tab-1");
  EXPECT_EQ(no_upgrade.status, 400);

  // A bad query string is refused before the session is looked at.
  auto bad_query = get("/api/kds/kots?station=%zz");
  EXPECT_EQ(bad_query.status, 400);
  EXPECT_TRUE(bad_query.body.starts_with("Failed to deserialize query string: "));
}

TEST_F(ServerTest, BodiesAboveTheRouteLimitAreRefusedBeforeTheHandler) {
  // The header alone names the length: the answer comes before any of the body is sent.
  auto answer = request_header_only("POST", "/api/kds/kots/k1/status", 3 * 1024 * 1024);
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(answer.body, "Failed to buffer the request body: length limit exceeded");
  // The same length is within the limit of the terminals' full sync.
  EXPECT_EQ(web::kSyncBodyLimit, 64u * 1024 * 1024);
  // A push of a 400 MB note is refused on its header, before a byte of it is read.
  auto note = request_header_only("POST", "/api/sync/push", 400u * 1000 * 1000);
  EXPECT_EQ(note.status, 413);
  EXPECT_EQ(note.body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(ServerTest, FrontEndFilesCarryTheirTypeAndCaching) {
  struct Case {
    const char* target;
    const char* type;
    const char* cache;
    const char* body;
  };
  const Case cases[] = {
      {"/kds", "text/html", "no-cache, must-revalidate", "<!doctype html><title>KDS</title>"},
      {"/kds/kitchen/1", "text/html", "no-cache, must-revalidate", "<!doctype html><title>KDS</title>"},
      {"/assets/index-cT8VkEP6.js", "text/javascript", "public, max-age=31536000, immutable", "console.log(1)"},
      {"//assets/index-cT8VkEP6.js", "text/javascript", "public, max-age=31536000, immutable", "console.log(1)"},
      {"/assets/INDEX-cT8VkEP6.js", "text/html", "no-cache, must-revalidate", "<!doctype html><title>KDS</title>"},
      {"/sounds/new-kot-alert.wav?v=2", "audio/wav", "public, max-age=31536000, immutable", "RIFF....WAVE"},
      {"/sounds/kot-ready-bell.wav", "audio/wav", "public, max-age=86400", "RIFF....WAVE"},
      {"/favicon.svg", "image/svg+xml", "public, max-age=86400", "<svg/>"},
  };
  for (const auto& c : cases) {
    auto answer = get(c.target);
    EXPECT_EQ(answer.status, 200) << c.target;
    EXPECT_EQ(answer.header("content-type"), c.type) << c.target;
    EXPECT_EQ(answer.header("cache-control"), c.cache) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
    EXPECT_FALSE(answer.has("etag"));
  }
  auto posted = request("POST", "/kds", "x");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.header("content-type"), "text/html");
}

TEST(CacheControlForPath, HashesOfFiveToTwelveLettersAndDigitsAreForGood) {
  struct Case {
    const char* path;
    assets::Caching caching;
  };
  const Case cases[] = {
      {"", assets::Caching::never},
      {"index.html", assets::Caching::never},
      {"name-ABCDE.js", assets::Caching::for_good},
      {"name-ABCDEFGHIJKL.js", assets::Caching::for_good},
      {"name-ABCDEFGHIJKLM.js", assets::Caching::revalidate},
      {"name-ABCD.js", assets::Caching::revalidate},
      {"some-folder/file.js", assets::Caching::revalidate},
      {"noext", assets::Caching::revalidate},
      {"icon.svg", assets::Caching::revalidate},
  };
  for (const auto& c : cases) EXPECT_EQ(web::cache_control_for_path(c.path), c.caching) << c.path;
  EXPECT_EQ(web::mime_type_for("a/b.unknown"), "application/octet-stream");
  EXPECT_EQ(web::mime_type_for("README"), "application/octet-stream");
}

TEST_F(ServerTest, ASecondServerOnTheSamePortFailsAtTheBindAndTheFirstKeepsServing) {
  web::WebServerOptions options;
  options.address = "127.0.0.1";
  options.port = port();
  auto second = web::WebServer::start(options, state_);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("Failed to bind 127.0.0.1:"), std::string::npos) << second.error();
  EXPECT_EQ(get("/kds").status, 200);
}

// A page that rebinds its own domain to this address sends its own name as
// Host; only this machine's names and literals are answered.
TEST_F(ServerTest, HostHeaderMustNameThisMachine) {
  const std::string own = web::own_host_names().empty() ? "localhost" : web::own_host_names().front();
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1", 200},
      {"192.168.1.20:3001", 200},
      {"[::1]:3001", 200},
      {"[fe80::1]", 200},
      {"localhost", 200},
      {"LocalHost:3001", 200},
      {own, 200},
      {own + ".local:3001", 200},
      {"attacker.example", 421},
      {"attacker.example:3001", 421},
      {"localhost.attacker.example", 421},
      {"127.0.0.1.nip.io", 421},
      {"192.168.1.20:abc", 421},
      {"192.168.1.20:99999", 421},
      {"[::1", 421},
      {"[not-v6]:3001", 421},
      {"", 421},
  };
  for (const auto& c : cases) {
    auto answer = request("GET", "/api/kds/auth/users", "", {{"Host", c.host}});
    EXPECT_EQ(answer.status, c.status) << c.host;
    if (c.status == 421) {
      EXPECT_EQ(answer.body, web::kMisdirectedText) << c.host;
    }
  }
  // Refused before the body is read, and a preflight is no way around it.
  EXPECT_EQ(request("POST", "/api/terminal/bootstrap", R"({"pin":"1234"})",
                    {{"Host", "attacker.example"}, {"Content-Type", "application/json"}})
                .status,
            421);
  EXPECT_EQ(request("OPTIONS", "/api/kds/kots", "", {{"Host", "attacker.example"}}).status, 421);
}

class IdleTimeOutTest : public WebServerTest {
 protected:
  void adjust(web::WebServerOptions& options) override { options.request_timeout = std::chrono::milliseconds(300); }
};

TEST_F(IdleTimeOutTest, ConnectionsThatSendNothingAreClosedByTheRequestTimeOut) {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  for (bool after_a_request : {false, true}) {
    SCOPED_TRACE(after_a_request ? "kept alive after an answer" : "never asked");
    asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
    boost::beast::flat_buffer buffer;
    if (after_a_request) {
      http::request<http::empty_body> req{http::verb::get, "/favicon.svg", 11};
      req.set(http::field::host, "127.0.0.1");
      http::write(stream, req);
      http::response<http::string_body> res;
      http::read(stream, buffer, res);
      ASSERT_EQ(res.result_int(), 200u);
      ASSERT_TRUE(res.keep_alive());
    }
    // The server's end closes; a read sees the end of the stream (or gives
    // up after a generous while, failing the test instead of hanging it).
    timeval patience{20, 0};
    ::setsockopt(stream.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::array<char, 16> some{};
    EXPECT_EQ(::recv(stream.socket().native_handle(), some.data(), some.size(), 0), 0);
  }
}

}  // namespace
}  // namespace tavolyn::testing
