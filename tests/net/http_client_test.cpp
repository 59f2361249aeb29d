#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "testing/loopback_http_server.hpp"

namespace tavolyn::net {
namespace {

using testing::LoopbackHttpServer;
namespace http = boost::beast::http;
using namespace std::chrono_literals;

LoopbackHttpServer::Response echo(const LoopbackHttpServer::Request& req, const std::string&) {
  auto res = LoopbackHttpServer::answer(req.method() == http::verb::post ? 201 : 200,
                                        std::string(req.method_string()) + " " + std::string(req.target()) + " " +
                                            std::string(req[http::field::content_type]) + " " +
                                            std::string(req["X-Probe"]) + " " + req.body(),
                                        "text/plain");
  res.set("X-Answer", "yes");
  return res;
}

TEST(HttpClient, GetsAndPostsAndReturnsEveryStatusAsAnAnswer) {
  LoopbackHttpServer server([](const auto& req, const std::string& peer) {
    if (req.target() == "/missing") return LoopbackHttpServer::answer(404, R"({"error":"no"})");
    return echo(req, peer);
  });
  struct Case {
    HttpRequest request;
    unsigned status;
    std::string body;
  } cases[] = {
      {{.method = Method::Get, .url = server.origin() + "/api/sync/pull?date=2026-12-20",
        .headers = {{"X-Probe", "p1"}}},
       200, "GET /api/sync/pull?date=2026-12-20  p1 "},
      {post_json_request(server.origin() + "/api/sync/push", R"({"a":1})", 5s), 201,
       R"(POST /api/sync/push application/json  {"a":1})"},
      {{.method = Method::Get, .url = server.origin() + "/missing"}, 404, R"({"error":"no"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.url);
    auto r = system_http_client().send(c.request);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }
  auto r = system_http_client().send({.url = server.origin() + "/x"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->header("x-answer"), "yes");
  EXPECT_EQ(r->header("content-type"), "text/plain");
}

TEST(HttpClient, ASilentServerTimesOutAndAClosedPortIsRefusedAtOnce) {
  LoopbackHttpServer slow([](const auto& req, const std::string& peer) {
    std::this_thread::sleep_for(1500ms);
    return echo(req, peer);
  });
  auto started = std::chrono::steady_clock::now();
  auto r = system_http_client().send({.url = slow.origin() + "/", .timeout = 300ms});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request timed out after 300 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1200ms);

  std::uint16_t closed = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed = probe.local_endpoint().port();
  }
  started = std::chrono::steady_clock::now();
  r = system_http_client().send({.url = "http://127.0.0.1:" + std::to_string(closed) + "/", .timeout = 5s});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Couldn't connect to server", 0), 0u) << r.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A peer that holds the request until the test lets it answer: only the
// cancel can end the request meanwhile, and it does so with the peer still
// holding. Cancelled before it starts, a request connects to nothing.
TEST(HttpClient, ACancelledRequestEndsWhileItsPeerStillHoldsIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, released = false;
  LoopbackHttpServer holder([&](const auto& req, const std::string& peer) {
    std::unique_lock lock(mutex);
    holding = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    holding = false;
    return echo(req, peer);
  });
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 120s, [&] { return holding; });
    cancel = true;
  });
  auto r = system_http_client().send(
      {.url = holder.origin() + "/", .timeout = 600s, .cancelled = [&] { return cancel.load(); }});
  canceller.join();
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(holding) << "the request ended only once its peer answered";
    released = true;
    changed.notify_all();
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request cancelled");

  r = system_http_client().send({.url = holder.origin() + "/", .cancelled = [] { return true; }});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request cancelled");
  EXPECT_EQ(holder.requests().size(), 1u);
}

// An answer whose body stops halfway: the time-out says the answer was cut short.
TEST(HttpClient, ATimeOutWhileTheBodyIsReadIsToldApart) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::thread stalling([&] {
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) return;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> req;
    http::read(socket, buffer, req, ec);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"suc";
    boost::asio::write(socket, boost::asio::buffer(head), ec);
    // Holds the connection open until the client gives up and closes it.
    char byte = 0;
    socket.read_some(boost::asio::buffer(&byte, 1), ec);
  });
  auto r = system_http_client().send(
      {.url = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/", .timeout = 300ms});
  stalling.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request timed out after 300 ms while reading the answer");
}

TEST(HttpClient, ARedirectToAnotherHostIsNotFollowed) {
  LoopbackHttpServer elsewhere(echo, "127.0.0.2");
  LoopbackHttpServer redirecting([&](const auto&, const std::string&) {
    auto res = LoopbackHttpServer::answer(302, "");
    res.set(http::field::location, elsewhere.origin() + "/api/sync/push");
    return res;
  });
  auto r = system_http_client().send(
      post_json_request(redirecting.origin() + "/api/sync/push", R"({"token":"secret"})", 5s));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 302u);
  EXPECT_EQ(r->header("location"), elsewhere.origin() + "/api/sync/push");
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(redirecting.requests().size(), 1u);
}

TEST(HttpClient, RefusesOtherSchemesAndAnswersOverItsLimit) {
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1:3001/api", ""}) {
    auto r = system_http_client().send({.url = url});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("Invalid URL: ") + url);
  }
  LoopbackHttpServer big([](const auto&, const std::string&) {
    return LoopbackHttpServer::answer(200, std::string(5000, 'x'));
  });
  auto r = system_http_client().send({.url = big.origin() + "/", .max_body = 1000});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Answer larger than 1000 bytes");

  // The same answer in chunks: nothing is kept in the response.
  std::string streamed;
  r = system_http_client().send({.url = big.origin() + "/", .on_chunk = [&](std::string_view chunk) {
                                   streamed += chunk;
                                   return true;
                                 }});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(streamed, std::string(5000, 'x'));
  EXPECT_TRUE(r->body.empty());
}

TEST(HttpClient, AStreamedRequestGetsARefusalWholeAndNamesItsStatus) {
  LoopbackHttpServer refusing([](const auto&, const std::string&) {
    return LoopbackHttpServer::answer(500, "Backup failed: disk full", "text/plain");
  });
  std::string streamed;
  auto keep = [&](std::string_view chunk) {
    streamed += chunk;
    return true;
  };
  auto r = system_http_client().send({.url = refusing.origin() + "/", .on_chunk = keep});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 500u);
  EXPECT_EQ(r->body, "Backup failed: disk full");
  EXPECT_EQ(streamed, "");

  LoopbackHttpClient twin([](const HttpRequest&) -> Result<HttpResponse> { return HttpResponse{401, "no", {}}; });
  r = twin.send({.url = "http://primary:3001/", .on_chunk = keep});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body, "no");
  EXPECT_EQ(streamed, "");

  EXPECT_EQ(status_line(401), "401 Unauthorized");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

TEST(HttpClient, HttpsNeedsATlsPeer) {
  // A plain HTTP server cannot pass the TLS handshake: nothing goes out in clear.
  LoopbackHttpServer plain(echo);
  auto r = system_http_client().send(
      {.url = "https://127.0.0.1:" + std::to_string(plain.port()) + "/", .timeout = 3s});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("SSL"), std::string::npos) << r.error();
}

TEST(LoopbackHttpClient, AnswersFromItsHandlerAndKeepsTheRequests) {
  LoopbackHttpClient twin([](const HttpRequest& req) -> Result<HttpResponse> {
    if (req.url.ends_with("/down")) return err("Couldn't connect to server");
    return HttpResponse{200, req.body, {}};
  });
  auto r = twin.send(post_json_request("http://primary:3001/echo", "[1]", 1s));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body, "[1]");
  EXPECT_FALSE(twin.send({.url = "http://primary:3001/down"}).ok());
  EXPECT_FALSE(twin.send({.url = "primary:3001/echo"}).ok());
  ASSERT_EQ(twin.requests().size(), 3u);
  EXPECT_EQ(twin.requests()[0].headers, (Headers{{"Content-Type", "application/json"}}));
}

}  // namespace
}  // namespace tavolyn::net
