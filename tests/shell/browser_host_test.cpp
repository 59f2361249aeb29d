/*
 * Starts a real host on a free loopback port and talks to it the way a browser or curl would, over
 * blocking sockets of its own. BrowserHostTest runs the host's loop on two threads and puts a fake
 * back end behind it; derived fixtures swap in a built front end or the real commands. A call
 * travels from the socket through the access check and the size limits to the target, whose
 * responder brings the answer back from whichever thread it is called on. Events take the other
 * way, from the bus to each WebSocket. At the end the responders must be let go before the host
 * and its loop are taken down.
 */
#include "shell/browser_host/server.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "assets/asset_table.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/event_bus.hpp"
#include "shell/context/asset_build.hpp"
#include "shell/frontend_calls.hpp"
#include "testing/temp_dir.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using tavolyn::testing::eventually;

// The host is started with this key and the clients send the same one.
constexpr const char* kKey = "test-key-0123456789";

// What a test looks at in a response. Status 0 means that none could be read, and body then holds
// the text of the error.
struct Answer {
  unsigned status = 0;
  std::string body;
  std::string set_cookie;
  std::string location;
  std::string content_type;
};

// The fake back end's threads that have not let go of their responder yet,
// which holds the connection: a test ends only once they are done.
std::atomic<int> replying_threads{0};

// Answers `text` from a thread of its own.
void reply_from_another_thread(FrontendResponder reply, std::string text) {
  // Counted before the thread exists; if the thread did it, TearDown could see zero while an
  // answer is still to come.
  ++replying_threads;
  std::thread([reply = std::move(reply), text = std::move(text)]() mutable {
    reply({true, std::move(text)});
    // The responder is let go before the count drops. The other way round TearDown could go on
    // while this thread still holds the connection.
    reply = nullptr;
    --replying_threads;
  }).detach();
}

// A fake back end: "echo" answers its body, "fail" an error text, "drop"
// loses its responder, "plugin:..." names are answered like any other.
void fake_target(FrontendCall call, FrontendResponder reply) {
  // An empty body is answered as null, so that the answer is still JSON.
  if (call.name == "echo") return reply({true, call.body.empty() ? "null" : call.body});
  if (call.name == "bytes") return reply({true, call.raw_bytes ? "\"bytes:" + call.body + "\"" : "\"json\""});
  // Returning destroys the responder unused, and the host has to answer in its place.
  if (call.name == "drop") return;
  if (call.name == "one_at_a_time") return reply({true, call.one_at_a_time ? "true" : "false"});
  if (call.name == "later") return reply_from_another_thread(std::move(reply), "\"from another thread\"");
  // "big" answers a text of as many letters as its body says; "big_later"
  // the same from another thread.
  if (call.name == "big" || call.name == "big_later") {
    // The body must be a decimal number, since stoul throws on anything else. The quotes make the
    // answer two bytes longer than that number.
    std::string text = "\"" + std::string(std::stoul(call.body), 'x') + "\"";
    if (call.name == "big") return reply({true, std::move(text)});
    return reply_from_another_thread(std::move(reply), std::move(text));
  }
  // With false in front, the text is an error, which the host sends with status 400.
  reply({false, "\"Command " + call.name + " not found\""});
}

// A running host for each test, with a key, small limits and a bus of its own. Derived fixtures
// override target() and frontend_dir(), which SetUp asks for once the whole object exists.
class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserHostOptions options;
    // Port 0 lets the system choose a free one, so the tests read the real port from host_.
    options.port = 0;
    // The four limits lie 1024 bytes apart, so a body one byte over its limit shows which of them
    // was applied.
    options.json_body_limit = 1024;
    options.byte_list_body_limit = 2048;
    options.photo_body_limit = 3072;
    options.raw_body_limit = 4096;
    options.frontend_dir = frontend_dir();
    options.event_queue_limit = 64;
    auto host = BrowserHost::start(io_, options, *HostSecrets::with_key(kKey), target(), bus_);
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    // The loop starts running only after the host is set up. With two threads on it, handlers of
    // different connections may run at the same time.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  void TearDown() override {
    // Has to come first: a responder still held by a thread also holds a connection of the host
    // that is about to go.
    EXPECT_TRUE(eventually([] { return replying_threads.load() == 0; }));
    host_.reset();
    work_.reset();
    io_.stop();
    // Joined after stop(), which makes run() return. A thread still joinable when the vector is
    // destroyed would end the program.
    for (auto& t : threads_) t.join();
  }

  virtual FrontendTarget target() { return fake_target; }
  virtual std::filesystem::path frontend_dir() { return "/nonexistent"; }

  std::string host_header() const { return "127.0.0.1:" + std::to_string(host_->port()); }

  // One request on a connection of its own, so nothing carries over between calls. The client's
  // io_context is never run, because all the calls on it block.
  Answer request(http::verb method, const std::string& target, std::vector<std::pair<std::string, std::string>> headers,
                 std::string body = "", bool default_host = true) {
    asio::io_context client;
    tcp::socket socket(client);
    socket.connect({asio::ip::address_v4::loopback(), host_->port()});
    http::request<http::string_body> req{method, target, 11};
    if (default_host) req.set(http::field::host, host_header());
    // set replaces a header of the same name, so this cannot send one twice; the tests that need
    // that write their text through raw.
    for (auto& [k, v] : headers) req.set(k, v);
    req.body() = std::move(body);
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A response body above 1 MiB ends the read with an error instead of filling memory.
    parser.body_limit(1 << 20);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec) return Answer{0, ec.message(), "", "", ""};
    auto res = parser.release();
    return Answer{res.result_int(), res.body(), std::string(res[http::field::set_cookie]),
                  std::string(res[http::field::location]), std::string(res[http::field::content_type])};
  }

  // Sends `text` as it is and reads one response: the whole of it, or
  // whatever came before the host closed or 3 s passed.
  http::response<http::string_body> raw(const std::string& text, beast::error_code& ec) {
    asio::io_context client;
    tcp::socket socket(client);
    socket.connect({asio::ip::address_v4::loopback(), host_->port()});
    timeval three_seconds{3, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &three_seconds, sizeof three_seconds);
    asio::write(socket, asio::buffer(text));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::read(socket, buffer, parser, ec);
    // Released even after an error, so a caller has to look at ec to tell a whole response from a
    // part of one.
    return parser.release();
  }

  // Sends the key by itself, so the headers passed in are only what a test adds. An error on the
  // way fails the test here, and the caller still gets what was read.
  http::response<http::string_body> get(const std::string& target,
                                        std::vector<std::pair<std::string, std::string>> headers) {
    std::string text = "GET " + target + " HTTP/1.1\r\nHost: " + host_header() + "\r\nAuthorization: Bearer " + kKey + "\r\n";
    for (auto& [k, v] : headers) text += k + ": " + v + "\r\n";
    beast::error_code ec;
    // The empty line added here ends the header; without it the host would go on waiting for more.
    auto res = raw(text + "\r\n", ec);
    EXPECT_FALSE(ec) << target << ": " << ec.message();
    return res;
  }

  // Without a third argument the call carries the key. Passing {} sends none, which is how the
  // tests ask without credentials.
  Answer invoke(const std::string& name, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", std::string("Bearer ") + kKey}}) {
    // Added last and set last, so it wins over a Content-Type of the caller. Tests with raw bytes
    // therefore go through request.
    headers.emplace_back("Content-Type", "application/json");
    return request(http::verb::post, "/__host/invoke/" + name, headers, std::move(body));
  }

  // Declared first and so destroyed last: the sockets and timers of a loop must not outlive it.
  asio::io_context io_;
  // Keeps run() from returning while no connection is open. It is an optional so that TearDown can
  // drop it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  commands::EventBus bus_;
  std::unique_ptr<BrowserHost> host_;
};

TEST_F(BrowserHostTest, InvokeWithTheKeyAnswersResultOrError) {
  auto ok = invoke("echo", R"({"a":1})");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"a":1})");
  EXPECT_EQ(ok.content_type, "application/json");

  // An error of the command is no error of the transport: the status is 400 and the body is the
  // error as a JSON string.
  auto missing = invoke("nope", "{}");
  EXPECT_EQ(missing.status, 400u);
  EXPECT_EQ(missing.body, R"("Command nope not found")");

  // A connection sends its next request only once this one is answered,
  // and says so with each call: the back end may answer it where it lands.
  EXPECT_EQ(invoke("one_at_a_time", "{}").body, "true");

  auto later = invoke("later", "{}");
  EXPECT_EQ(later.status, 200u);
  EXPECT_EQ(later.body, R"("from another thread")");

  // Names travel URL-encoded.
  auto plugin = invoke("plugin%3Awindow%7Cclose", "{}");
  EXPECT_EQ(plugin.body, R"("Command plugin:window|close not found")");
}

// An answer leaves from whichever thread has it, and what the socket cannot
// take at once goes on after it. The client sends its calls all at once, on
// a connection with a small receive buffer, and only then reads: answers
// small and large, from the loop and from other threads, each arrive whole
// and in turn on the one connection.
TEST_F(BrowserHostTest, AnswersThatOutgrowTheSocketArriveWholeAndInTurn) {
  asio::io_context client;
  tcp::socket socket(client);
  socket.open(tcp::v4());
  const int small = 4096;
  // Set before connect, because the window that the client offers is settled while the connection
  // is made.
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  socket.connect({asio::ip::address_v4::loopback(), host_->port()});
  std::vector<std::pair<std::string, std::size_t>> calls;
  // Odd calls answer from another thread, and every third is large: call 0 is "big" with 300,000
  // letters, call 1 "big_later" with 60,000, call 3 "big_later" with 300,003. The large sizes all
  // differ, so two of them changing places would show. Together they come to about 16.8 million
  // bytes, far more than the socket holds.
  for (int i = 0; i < 120; ++i) calls.emplace_back(i % 2 ? "big_later" : "big", i % 3 ? 60'000 : 300'000 + i);
  // A tiny answer at the end must not overtake the large ones before it.
  calls.emplace_back("big", 10);
  std::string requests;
  for (const auto& [name, size] : calls) {
    http::request<http::string_body> req{http::verb::post, "/__host/invoke/" + name, 11};
    req.set(http::field::host, host_header());
    req.set(http::field::authorization, std::string("Bearer ") + kKey);
    req.set(http::field::content_type, "application/json");
    // The number of letters wanted travels as the body, which the fake back end reads with stoul.
    req.body() = std::to_string(size);
    req.prepare_payload();
    std::ostringstream text;
    text << req;
    requests += text.str();
  }
  asio::write(socket, asio::buffer(requests));
  // One buffer for all the reads: a read may take in the start of the next response, and a new
  // buffer would lose it.
  beast::flat_buffer buffer;
  for (const auto& [name, size] : calls) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(1 << 20);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    ASSERT_FALSE(ec) << name << " " << size << ": " << ec.message();
    auto res = parser.release();
    EXPECT_EQ(res.result_int(), 200u) << name << " " << size;
    ASSERT_EQ(res.body().size(), size + 2) << name;
    // Compared inside ASSERT_TRUE so that a failure does not print several hundred thousand
    // letters.
    ASSERT_TRUE(res.body() == "\"" + std::string(size, 'x') + "\"") << name << " " << size << ": other text";
  }
}

// Many kept connections at once, each answered by turns on the loop, from
// the back end's own threads, on the spot and by the loop's write: no answer
// is lost, none goes to another connection, and each connection goes on.
TEST_F(BrowserHostTest, ManyConnectionsAtOnceEachGetTheirOwnAnswers) {
  constexpr int kClients = 8;
  constexpr int kCalls = 60;
  // The clients run on threads of their own and count what goes wrong; the test thread judges the
  // sum after the join.
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      asio::io_context client;
      tcp::socket socket(client);
      beast::error_code ec;
      socket.connect({asio::ip::address_v4::loopback(), host_->port()}, ec);
      // Leaves this client's thread only; the others go on, and the raised count fails the test at
      // the end.
      if (ec) return (void)++wrong;
      beast::flat_buffer buffer;
      for (int i = 0; i < kCalls; ++i) {
        const char* names[] = {"echo", "later", "big", "big_later"};
        // Each client starts at a different name, so the kinds of answer mix across the
        // connections. Client 3 begins with "big_later", and its call 1 is "echo".
        const std::string name = names[(c + i) % 4];
        // Every fifth call is large. For client 3, call 5 asks for 100,003 letters and call 7 for
        // 1,000 + 30 + 7 = 1,037.
        const std::size_t size = (i % 5 == 0) ? 100'000 + c : 1'000 + c * 10 + i;
        // The echoed number is unique to client and call, as i stays below 1,000: client 3, call 1
        // sends 3001. An answer on the wrong connection would show.
        const std::string body = name == "echo" || name == "later" ? std::to_string(c * 1000 + i) : std::to_string(size);
        http::request<http::string_body> req{http::verb::post, "/__host/invoke/" + name, 11};
        req.set(http::field::host, host_header());
        req.set(http::field::authorization, std::string("Bearer ") + kKey);
        req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        http::write(socket, req, ec);
        http::response_parser<http::string_body> parser;
        parser.body_limit(1 << 20);
        // After a failed write there is nothing to read, and the error is counted on the next
        // line.
        if (!ec) http::read(socket, buffer, parser, ec);
        if (ec) return (void)++wrong;
        const std::string& got = parser.get().body();
        const std::string want = name == "echo"    ? body
                                 : name == "later" ? "\"from another thread\""
                                                   : "\"" + std::string(size, 'x') + "\"";
        if (got != want) ++wrong;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(BrowserHostTest, RawBytesBody) {
  // The content type, not the command, decides whether the body is handed on as raw bytes. The
  // same command with a JSON body answers "json" below.
  auto bytes = request(http::verb::post, "/__host/invoke/bytes",
                       {{"Authorization", std::string("Bearer ") + kKey}, {"Content-Type", "application/octet-stream"}},
                       "xyz");
  EXPECT_EQ(bytes.body, R"("bytes:xyz")");
  EXPECT_EQ(invoke("bytes", "{}").body, R"("json")");
}

TEST_F(BrowserHostTest, RefusesWithoutKeyWrongKeyOrForeignOrigin) {
  EXPECT_EQ(invoke("echo", "{}", {}).status, 401u);
  EXPECT_EQ(invoke("echo", "{}", {{"Authorization", "Bearer wrong"}}).status, 401u);
  // The key is right but in the wrong place: the cookie needs its own secret.
  EXPECT_EQ(invoke("echo", "{}", {{"Cookie", std::string("tavolyn_host=") + kKey}}).status, 401u);
  // A good key does not help a page of another origin; 403 tells this apart from a missing key.
  EXPECT_EQ(invoke("echo", "{}", {{"Authorization", std::string("Bearer ") + kKey}, {"Origin", "http://evil.example"}})
                .status,
            403u);
  // The default Host is left out, so the only one sent names another machine.
  EXPECT_EQ(request(http::verb::post, "/__host/invoke/echo",
                    {{"Host", "evil.example"}, {"Authorization", std::string("Bearer ") + kKey}}, "{}", false)
                .status,
            403u);
  EXPECT_EQ(request(http::verb::get, "/", {}).status, 401u);
  // Pages and the bridge script need credentials just as the calls do.
  EXPECT_EQ(request(http::verb::get, "/__host/bridge.js", {}).status, 401u);
}

TEST_F(BrowserHostTest, StartUpAddressTradesTheKeyForACookie) {
  std::string address = host_->open_address();
  std::string prefix = "http://127.0.0.1:" + std::to_string(host_->port());
  // Stops here if the address does not begin as expected, since the next line cuts the prefix off
  // by its length.
  ASSERT_EQ(address.rfind(prefix, 0), 0u);
  std::string target = address.substr(prefix.size());

  auto wrong = request(http::verb::get, "/?key=wrong", {});
  EXPECT_EQ(wrong.status, 401u);
  // A failed exchange must not hand out a cookie.
  EXPECT_TRUE(wrong.set_cookie.empty());

  auto exchanged = request(http::verb::get, target, {});
  EXPECT_EQ(exchanged.status, 303u);
  // The redirect names the path without the key, so the key does not stay in the browser's
  // address.
  EXPECT_EQ(exchanged.location, "/");
  EXPECT_NE(exchanged.set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(exchanged.set_cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(exchanged.set_cookie.find(kKey), std::string::npos);

  // Only the name and value before the first semicolon are sent back by a browser; the rest are
  // attributes for the browser itself.
  std::string cookie = exchanged.set_cookie.substr(0, exchanged.set_cookie.find(';'));
  auto page = request(http::verb::get, "/", {{"Cookie", cookie}});
  // The front end directory of this fixture does not exist, yet the host still has a page to
  // serve, with the bridge script in it.
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("<script src=\"/__host/bridge.js\"></script>"), std::string::npos);
  auto script = request(http::verb::get, "/__host/bridge.js", {{"Cookie", cookie}});
  EXPECT_EQ(script.status, 200u);
  EXPECT_NE(script.body.find("__TAVOLYN_BRIDGE__"), std::string::npos);
  // The cookie alone is enough for calls as well as pages, with no Authorization header.
  EXPECT_EQ(invoke("echo", "[1]", {{"Cookie", cookie}}).body, "[1]");
}

TEST_F(BrowserHostTest, LimitsAndLostReplies) {
  // One byte over the 1024 that an ordinary command may send.
  auto big = invoke("echo", std::string(1025, ' '));
  EXPECT_EQ(big.status, 413u);
  // The commands that take a file as a list of numbers may send more, a
  // photo as Base64 more again, raw bytes the most; each only up to its own
  // limit.
  auto file = [&](std::size_t size) { return invoke("save_export_file", "[" + std::string(size - 2, ' ') + "]"); };
  // The "not found" comes from the fake back end, so it proves that a body of exactly the limit
  // got through. One byte more is stopped before it.
  EXPECT_EQ(file(2048).body, R"("Command save_export_file not found")");
  EXPECT_EQ(file(2049).status, 413u);
  auto photo = [&](std::size_t size) { return invoke("save_wastage_photo", "[" + std::string(size - 2, ' ') + "]"); };
  EXPECT_EQ(photo(3072).body, R"("Command save_wastage_photo not found")");
  EXPECT_EQ(photo(3073).status, 413u);
  auto bytes = [&](std::size_t size) {
    return request(http::verb::post, "/__host/invoke/bytes",
                   {{"Authorization", std::string("Bearer ") + kKey}, {"Content-Type", "application/octet-stream"}},
                   std::string(size, 'x'));
  };
  EXPECT_EQ(bytes(4096).status, 200u);
  EXPECT_EQ(bytes(4097).status, 413u);
  // A page or a script has no body at all.
  EXPECT_EQ(request(http::verb::get, "/", {{"Authorization", std::string("Bearer ") + kKey}}, "x").status, 413u);
  auto dropped = invoke("drop", "{}");
  EXPECT_EQ(dropped.status, 400u);
  EXPECT_EQ(dropped.body, R"("Command drop ended without a reply")");
  auto get = request(http::verb::get, "/__host/invoke/echo", {{"Authorization", std::string("Bearer ") + kKey}});
  // The path is known but takes POST only, hence 405 and not 404.
  EXPECT_EQ(get.status, 405u);
}

// Whatever a request is refused for, the refusal comes as soon as its header
// is in: the host never waits for (or reads) the body it announced.
TEST_F(BrowserHostTest, RefusesOnTheHeaderBeforeAnyBody) {
  const std::string key = std::string("Authorization: Bearer ") + kKey + "\r\n";
  const std::string ours = "Host: " + host_header() + "\r\n";
  // Announces 32 MiB and sends none of it, so an answer can come only from the header.
  const std::string announced = "Content-Type: application/json\r\nContent-Length: 33554432\r\n\r\n";
  struct Case {
    const char* what;
    std::string header;
    unsigned status;
  };
  // The cases follow the order of the checks. The repeated headers are refused although the first
  // of each pair is right, so it does not matter which one a reader would pick. The last case has
  // everything in order and falls to the 1024 byte limit.
  const Case cases[] = {
      {"another host", "Host: evil.example\r\n", 403},
      {"no key", ours, 401},
      {"another origin", ours + key + "Origin: http://evil.example\r\n", 403},
      {"a second Host after ours", ours + "Host: evil.com\r\n" + key, 400},
      {"a second Origin after ours", ours + key + "Origin: http://" + host_header() + "\r\nOrigin: http://evil.com\r\n", 400},
      {"two keys", ours + key + "Authorization: Bearer other\r\n", 400},
      {"more than an argument record may be", ours + key, 413},
  };
  for (const auto& c : cases) {
    beast::error_code ec;
    auto started = std::chrono::steady_clock::now();
    auto res = raw("POST /__host/invoke/echo HTTP/1.1\r\n" + c.header + announced, ec);
    EXPECT_FALSE(ec) << c.what << ": " << ec.message();
    EXPECT_EQ(res.result_int(), c.status) << c.what;
    // The body was not read, so the connection cannot carry another request: the bytes of the body
    // would be taken for its start.
    EXPECT_FALSE(res.keep_alive()) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
  }
  // The same header with one Host and the key is let through to its body.
  beast::error_code ec;
  // The seven bytes of {"a":1} match the Content-Length and follow in the same write.
  auto res = raw("POST /__host/invoke/echo HTTP/1.1\r\n" + ours + key + "Content-Length: 7\r\n\r\n{\"a\":1}", ec);
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.body(), R"({"a":1})");
}

// A client that waits for leave to send its body (curl does above 1 MB) gets it
// once its header has passed, and only then.
TEST_F(BrowserHostTest, AnAllowedRequestThatWaitsIsToldToGoOn) {
  asio::io_context client;
  tcp::socket socket(client);
  socket.connect({asio::ip::address_v4::loopback(), host_->port()});
  asio::write(socket, asio::buffer("POST /__host/invoke/echo HTTP/1.1\r\nHost: " + host_header() +
                                   "\r\nAuthorization: Bearer " + kKey +
                                   "\r\nExpect: 100-continue\r\nContent-Length: 7\r\n\r\n"));
  beast::flat_buffer buffer;
  // An interim response has a header and no body, so only the header is read, and the buffer is
  // kept for the real answer.
  http::response_parser<http::empty_body> go_on;
  http::read_header(socket, buffer, go_on);
  EXPECT_EQ(go_on.get().result(), http::status::continue_);
  // The body goes out only after the 100 has arrived, so the echo proves that the host went on to
  // read it on the same connection.
  asio::write(socket, asio::buffer(std::string(R"({"a":1})")));
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.body(), R"({"a":1})");
}

// The key exchange sends the browser on to a path of this host only, with
// nothing that could add a header or leave the host.
TEST_F(BrowserHostTest, KeyExchangeRedirectsInsideTheHost) {
  struct Case {
    std::string target;
    const char* location;
  };
  const std::string key = std::string("key=") + kKey;
  // The path is decoded, judged and encoded again. "/%2F%2Fevil.com" decodes to a path that starts
  // with "//" and falls back to "/". Decoded backslashes return as %5C, and a colon behind the
  // first slash is part of the path.
  const Case cases[] = {
      {"/kds/kitchen?" + key, "/kds/kitchen"},
      {"/x%0d%0aSet-Cookie:%20a=b?" + key, "/x%0D%0ASet-Cookie:%20a=b"},
      {"//evil.com/?" + key, "/"},
      {"/%2F%2Fevil.com?" + key, "/"},
      {"/%5C%5Cevil.com?" + key, "/%5C%5Cevil.com"},
      {"/http:%2F%2Fevil.com?" + key, "/http://evil.com"},
  };
  for (const auto& c : cases) {
    // No Authorization header: the key in the address is the only credential.
    std::string text = "GET " + c.target + " HTTP/1.1\r\nHost: " + host_header() + "\r\n\r\n";
    beast::error_code ec;
    auto res = raw(text, ec);
    EXPECT_EQ(res.result_int(), 303u) << c.target;
    EXPECT_EQ(res[http::field::location], c.location) << c.target;
    // Exactly one cookie, the host's own. Had the encoded line break come through, a second one
    // would be counted.
    EXPECT_EQ(res.count(http::field::set_cookie), 1u) << c.target;
    EXPECT_TRUE(res[http::field::set_cookie].starts_with("tavolyn_host=")) << c.target;
  }
}

// A text from a request that reaches the log cannot start a line of its own.
TEST_F(BrowserHostTest, LoggedRequestTextsCannotForgeALine) {
  const std::string forged = "2026-01-01T00:00:00.000 info tavolyn_lib::shell: Browser host ready: FORGED";
  ::testing::internal::CaptureStderr();
  beast::error_code ec;
  // The forged line is percent-encoded to fit into a request line, and %0a in front of it decodes
  // to a line break. %1b[2J decodes to a terminal control sequence. The foreign Origin makes the
  // host refuse the request and log its target.
  raw("GET /x%0a" + percent_encode(forged) + "%1b[2J HTTP/1.1\r\nHost: " + host_header() +
          "\r\nOrigin: http://evil.example\r\n\r\n",
      ec);
  std::string logged = ::testing::internal::GetCapturedStderr();
  // The line break is logged as a backslash and an n, so the forged text stays inside the host's
  // own line.
  EXPECT_NE(logged.find("Refused a request from another origin or host: GET /x\\n2026-01-01"), std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("\n" + forged), std::string::npos) << logged;
  EXPECT_EQ(logged.find('\x1b'), std::string::npos) << logged;
}

TEST_F(BrowserHostTest, ListensOnLoopbackOnly) {
  // Every non-loopback IPv4 address of this machine must refuse the port.
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int tried = 0;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    // The system keeps the address in network byte order, while address_v4 takes a number in host
    // order.
    asio::ip::address_v4 address(ntohl(in->sin_addr.s_addr));
    if (address.is_loopback()) continue;
    asio::io_context client;
    tcp::socket socket(client);
    beast::error_code ec;
    socket.connect({address, host_->port()}, ec);
    // Does not end the test, so the loop goes on to the other addresses and the list is still
    // freed.
    EXPECT_TRUE(ec) << "reachable on " << address.to_string();
    ++tried;
  }
  freeifaddrs(list);
  // And the other loopback addresses are not ours either.
  asio::io_context client;
  tcp::socket socket(client);
  beast::error_code ec;
  socket.connect({asio::ip::make_address_v4("127.0.0.2"), host_->port()}, ec);
  EXPECT_TRUE(ec);
  // On a machine with no other address the loop tries nothing and still passes; the recorded
  // number shows that.
  RecordProperty("non_loopback_addresses_tried", tried);
}

TEST_F(BrowserHostTest, EventsReachEveryWebSocket) {
  // Returns the stream together with the context it runs on. The pair destroys its second member
  // first, so the stream is gone before its context.
  auto open = [&](std::vector<std::pair<std::string, std::string>> headers, beast::error_code& ec) {
    auto client = std::make_unique<asio::io_context>();
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(*client);
    ws->next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
    // Adds the headers to the upgrade request, so it must be set before the handshake.
    ws->set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (auto& [k, v] : headers) req.set(k, v);
    }));
    ws->handshake(host_header(), "/__host/events", ec);
    return std::make_pair(std::move(client), std::move(ws));
  };
  beast::error_code ec;
  auto refused = open({}, ec);
  EXPECT_TRUE(ec);
  // The key is good, but the origin is not, so the upgrade is refused like any other request.
  auto foreign = open({{"Authorization", std::string("Bearer ") + kKey}, {"Origin", "http://evil.example"}}, ec);
  EXPECT_TRUE(ec);

  auto first = open({{"Authorization", std::string("Bearer ") + kKey}}, ec);
  ASSERT_FALSE(ec) << ec.message();
  auto second = open({{"Authorization", std::string("Bearer ") + kKey}, {"Origin", "http://" + host_header()}}, ec);
  ASSERT_FALSE(ec) << ec.message();
  // Subscriptions are made once the handshake is through on the host's side.
  eventually([&] { return bus_.subscriber_count() >= 2; });
  // Exactly two: neither of the refused handshakes left a subscription behind.
  ASSERT_EQ(bus_.subscriber_count(), 2u);

  // The payload is JSON text already and goes into the envelope as it is: an object stays an
  // object, and "dark" keeps its quotes.
  bus_.emit("kot:created", R"({"id":"k1"})");
  bus_.emit("theme:changed", "\"dark\"");
  for (auto* ws : {first.second.get(), second.second.get()}) {
    beast::flat_buffer buffer;
    ws->read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"event":"kot:created","id":1,"payload":{"id":"k1"}})");
    // read appends to the buffer, so without this the second message would follow the first.
    buffer.clear();
    ws->read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"event":"theme:changed","id":2,"payload":"dark"})");
  }
  first.second->close(websocket::close_code::normal);
  // The host learns of the close on its own threads, so the count falls a little later.
  eventually([&] { return bus_.subscriber_count() <= 1; });
  EXPECT_EQ(bus_.subscriber_count(), 1u);
}

TEST_F(BrowserHostTest, SlowSocketIsClosedNotBuffered) {
  asio::io_context client;
  websocket::stream<tcp::socket> ws(client);
  ws.next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(http::field::authorization, std::string("Bearer ") + kKey); }));
  ws.handshake(host_header(), "/__host/events");
  eventually([&] { return bus_.subscriber_count() >= 1; });
  // The client reads nothing while large events pile up beyond the queue limit.
  std::string payload = "\"" + std::string(256 * 1024, 'x') + "\"";
  // Stops as soon as the host has dropped the subscriber, so the test does not emit more than it
  // needs.
  for (int i = 0; i < 400 && bus_.subscriber_count() > 0; ++i) bus_.emit("big", payload);
  eventually([&] { return bus_.subscriber_count() == 0; });
  EXPECT_EQ(bus_.subscriber_count(), 0u);
}

// The host over a built front end: the page with its policy, the files
// compressed for a browser that takes Brotli, and how long each may be kept.
class HostWithFrontEnd : public BrowserHostTest {
 protected:
  // Called from SetUp, when dir_ already exists. The files are written before the host starts and
  // reads them.
  std::filesystem::path frontend_dir() override {
    auto write = [&](const std::string& name, const std::string& text) {
      std::filesystem::create_directories((dir_ / "dist" / name).parent_path());
      std::ofstream(dir_ / "dist" / name, std::ios::binary) << text;
    };
    // The page has one inline script and one from a file, because the policy must name both. The
    // letters behind the dash in the file's name look like those of a build.
    write("index.html", "<html><head><script>document.title='x'</script>"
                        "<script type=module src=\"/assets/index-1a2B3c4D.js\"></script></head><body>" +
                            std::string(300, ' ') + "</body></html>");
    write("assets/index-1a2B3c4D.js", std::string(3000, ';'));
    write("favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(400, ' ') + "</svg>");
    return dir_ / "dist";
  }
  testing::TempDir dir_;
};

TEST_F(HostWithFrontEnd, PagesCarryThePolicyAndFilesTravelCompressed) {
  const std::string p = std::to_string(host_->port());
  // No file has this name: the host answers with the index page, so that the front end can do the
  // routing.
  auto page = get("/orders/12", {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
  EXPECT_EQ(page.result_int(), 200u);
  EXPECT_EQ(page[http::field::content_encoding], "br");
  EXPECT_EQ(page[http::field::cache_control], "no-store");
  auto html = assets::brotli_decode(page.body());
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<script src=\"/__host/bridge.js\"></script>"), std::string::npos);
  std::string policy(page["Content-Security-Policy"]);
  // The policy lists the hash of the script file first and that of the inline script after it;
  // each is computed over the exact bytes.
  EXPECT_NE(policy.find("script-src 'self' " + script_hash(std::string(3000, ';')) + " " +
                        script_hash("document.title='x'")),
            std::string::npos)
      << policy;
  // The WebSocket addresses carry the port that was really given out, for both names of the host.
  EXPECT_NE(policy.find("connect-src 'self' ws://127.0.0.1:" + p + " ws://localhost:" + p), std::string::npos) << policy;
  EXPECT_EQ(policy.find("ipc:"), std::string::npos) << policy;
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;

  // A client that does not ask for Brotli gets the plain bytes.
  auto plain = get("/", {});
  EXPECT_TRUE(plain[http::field::content_encoding].empty());
  EXPECT_EQ(plain.body(), *html);
  // A quality of 0 means that the client refuses Brotli, so finding "br" in the header is not
  // enough.
  EXPECT_TRUE(get("/", {{"Accept-Encoding", "br;q=0, gzip"}})[http::field::content_encoding].empty());

  auto script = get("/assets/index-1a2B3c4D.js", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(script[http::field::content_encoding], "br");
  // The name changes with the content, so a copy may be kept for 365 days of 86,400 seconds
  // without asking again.
  EXPECT_EQ(script[http::field::cache_control], "public, max-age=31536000, immutable");
  // Tells caches that the answer depends on this header, so a compressed copy is not given to a
  // client that cannot read it.
  EXPECT_EQ(script[http::field::vary], "Accept-Encoding");
  EXPECT_TRUE(script["Content-Security-Policy"].empty());
  EXPECT_EQ(assets::brotli_decode(script.body()), std::string(3000, ';'));

  auto icon = get("/favicon.svg", {{"Accept-Encoding", "br"}});
  // This name stays the same when the content changes, so a browser may keep the file but must ask
  // each time, using the tag.
  EXPECT_EQ(icon[http::field::cache_control], "no-cache");
  std::string etag(icon[http::field::etag]);
  ASSERT_FALSE(etag.empty());
  // The tag came from a request that accepted Brotli and goes back in one that does not; it must
  // match all the same.
  auto unchanged = get("/favicon.svg", {{"If-None-Match", etag}});
  EXPECT_EQ(unchanged.result_int(), 304u);
  EXPECT_TRUE(unchanged.body().empty());
}

// The host in front of the real back end: what a browser or curl reaches.
class HostWithBackEnd : public BrowserHostTest {
 protected:
  // SetUp calls this after the members below are built, so calls_ is ready.
  FrontendTarget target() override { return calls_.target(); }

  std::pair<unsigned, std::string> post(const std::string& name, const std::string& body,
                                        std::vector<std::pair<std::string, std::string>> headers = {
                                            {"Authorization", std::string("Bearer ") + kKey}}) {
    auto answer = invoke(name, body, std::move(headers));
    return {answer.status, answer.body};
  }

  testing::TempDir dir_;
  // The context is empty, so a command that needs the database must fail with an error that names
  // the missing field.
  commands::CommandRuntime runtime_{io_, commands::CommandContext{}};
  // Declared last because it is built from the runtime and the directory above it, and is
  // destroyed before them.
  FrontendCalls calls_{runtime_, bus_, dir_.path()};
};

TEST_F(HostWithBackEnd, CommandsAnswerThroughTheHost) {
  EXPECT_EQ(post("get_all_kitchen_stations", "{}"),
            std::make_pair(400u, std::string(R"("state not managed for field `db` on command `get_all_kitchen_stations`")")));
  EXPECT_EQ(post("no_such_command", "{}"), std::make_pair(400u, std::string(R"("Command no_such_command not found")")));
  // Passes the access table and gets a real answer, while close below is stopped by the table and
  // says so, instead of "not found".
  EXPECT_EQ(post("plugin%3Awindow%7Cis_visible", "{}"), std::make_pair(200u, std::string("true")));
  EXPECT_EQ(post("plugin%3Awindow%7Cclose", "{}"),
            std::make_pair(400u, std::string(R"("Command plugin:window|close not allowed by ACL")")));
  // The same command that answered 400 above: without a key the request does not get as far as the
  // command.
  EXPECT_EQ(post("get_all_kitchen_stations", "{}", {}).first, 401u);
  EXPECT_EQ(post("get_all_kitchen_stations", "{}", {{"Authorization", "Bearer wrong"}}).first, 401u);
}

TEST_F(HostWithBackEnd, EmittedEventsComeBackOverTheSocket) {
  asio::io_context client;
  websocket::stream<tcp::socket> ws(client);
  ws.next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(http::field::authorization, std::string("Bearer ") + kKey); }));
  ws.handshake("127.0.0.1:" + std::to_string(host_->port()), "/__host/events");
  // The socket must be subscribed before the event is emitted, or it would miss it and the read
  // below would wait for good.
  eventually([&] { return bus_.subscriber_count() != 0; });

  // The call goes in by HTTP and gets null as its own answer; the event itself comes out on the
  // WebSocket.
  EXPECT_EQ(post("plugin%3Aevent%7Cemit", R"({"event":"theme:changed","payload":"dark"})"),
            std::make_pair(200u, std::string("null")));
  beast::flat_buffer buffer;
  ws.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"event":"theme:changed","id":1,"payload":"dark"})");
}

// Given loops of their own, the connections are served there, in turn, and
// never on the threads of the io_context that listens.
TEST(BrowserHostLoops, ConnectionsAreServedOnTheirOwnLoopsInTurn) {
  // One context with one thread. work comes after io because it is built from it, and it keeps
  // run() going between connections.
  struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
  };
  // The listening context outlives the loops: what they still hold at the end keeps the host's state.
  asio::io_context io;
  std::vector<std::unique_ptr<Loop>> loops;
  BrowserHostOptions options;
  options.port = 0;
  options.frontend_dir = "/nonexistent";
  for (int i = 0; i < 2; ++i) {
    // Each loop sits behind a pointer, so the addresses handed to the options stay valid while the
    // vector grows.
    loops.push_back(std::make_unique<Loop>());
    options.connection_loops.push_back(&loops.back()->io);
  }
  std::vector<std::thread::id> loop_threads;
  for (auto& l : loops) {
    l->thread = std::thread([io = &l->io] { io->run(); });
    // Read while the thread can still be joined; afterwards the id would be that of no thread.
    loop_threads.push_back(l->thread.get_id());
  }
  std::mutex seen_mutex;
  std::vector<std::thread::id> seen;
  // Runs on the thread that serves the connection and notes which one it is. The lock is released
  // before the reply is sent.
  FrontendTarget target = [&](FrontendCall, FrontendResponder reply) {
    {
      std::lock_guard lock(seen_mutex);
      seen.push_back(std::this_thread::get_id());
    }
    reply({true, "null"});
  };
  commands::EventBus bus;
  auto host = BrowserHost::start(io, options, *HostSecrets::with_key(kKey), target, bus);
  ASSERT_TRUE(host) << host.error();
  std::thread listening([&] { io.run(); });

  // One call at a time, each on a new connection, so the order of seen is the order in which the
  // connections were made.
  for (int i = 0; i < 4; ++i) {
    asio::io_context client;
    tcp::socket socket(client);
    socket.connect({asio::ip::address_v4::loopback(), (*host)->port()});
    http::request<http::string_body> req{http::verb::post, "/__host/invoke/echo", 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string((*host)->port()));
    req.set(http::field::authorization, std::string("Bearer ") + kKey);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_EQ(res.body(), "null");
  }

  (*host)->stop();
  // The host goes first, while its contexts still exist; after that the listening loop is stopped,
  // and the others follow.
  host->reset();
  io.stop();
  listening.join();
  for (auto& l : loops) {
    l->work.reset();
    l->io.stop();
    l->thread.join();
  }
  // Read without the lock, as the threads that wrote to it have been joined.
  ASSERT_EQ(seen.size(), 4u);
  // Connections 0 and 2 belong to the first loop, 1 and 3 to the second. The listening thread is
  // in neither place.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], loop_threads[i % 2]) << "call " << i;
}

}  // namespace
}  // namespace tavolyn::shell
