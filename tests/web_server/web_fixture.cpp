/*
 * Runs a real web server on loopback for tests and talks to it over plain TCP sockets. Set-up
 * builds the kitchen feed, the outbox and the shared state, then starts the server on them; the
 * request helpers open a fresh connection for each exchange, while RawConnection keeps one open so
 * a test can send arbitrary bytes and watch how the connection ends. Answers go through one
 * parsing helper, except in request_from, which reads its own. Sessions are written straight into
 * the database, so a test can hold a bearer token without signing in.
 */
#include "web_fixture.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "commands/kit/access.hpp"
#include "common/random.hpp"
#include "shell/context/asset_build.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

void WebServerTest::SetUp() {
  OrdersTest::SetUp();
  assets_ = shell::to_table(shell::build_assets({{"/index.html", "<!doctype html><title>KDS</title>"},
                                                 {"/assets/index-cT8VkEP6.js", "console.log(1)"},
                                                 {"/sounds/new-kot-alert.wav", "RIFF....WAVE"},
                                                 {"/sounds/kot-ready-bell.wav", "RIFF....WAVE"},
                                                 {"/favicon.svg", "<svg/>"}}));
  // The feed must exist before the outbox, which is built on a reference to it, and before the
  // state takes its raw pointer.
  feed_ = std::make_unique<web::KitchenFeed>(&sender_, [] { return std::string("T1"); });
  state_ = std::make_shared<web::WebServerState>();
  state_->db = test_db_->db;
  outbox_ = std::make_unique<FeedOutbox>(sender_, *feed_);
  state_->services = ctx_.services;
  // Set after the services are assigned as a whole, since that assignment would overwrite the
  // outbox again.
  state_->services.outbox = outbox_.get();
  state_->feed = feed_.get();
  state_->assets = &assets_;
  web::WebServerOptions options;
  options.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, so the real one is known only once the server has
  // started.
  options.port = 0;
  options.threads = 2;
  // Last chance for a derived fixture to change the options; later changes would come after the
  // server has started.
  adjust(options);
  auto started = web::WebServer::start(options, state_);
  ASSERT_TRUE(started.ok()) << started.error();
  server_ = std::move(started).value();
}

void WebServerTest::TearDown() {
  // The server goes first, because the state it was started with points at the feed without owning
  // it.
  server_.reset();
  feed_.reset();
}

namespace {

// Reads exactly one response. A transport or parse error is recorded as a test failure and yields
// a default HttpAnswer, so the caller's later checks still run. Bytes received beyond this
// response are dropped with the local buffer, so on a kept connection read each answer before
// sending the next request.
HttpAnswer read_answer(beast::tcp_stream& stream, const std::string& what) {
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raises Beast's default limit to 64 MiB, so that larger bodies do not end as read errors.
  parser.body_limit(64 * 1024 * 1024);
  beast::error_code ec;
  http::read(stream, buffer, parser, ec);
  HttpAnswer out;
  if (ec) {
    ADD_FAILURE() << "reading the answer to " << what << ": " << ec.message();
    return out;
  }
  auto res = parser.release();
  out.status = static_cast<int>(res.result_int());
  out.keep_alive = res.keep_alive();
  out.body = res.body();
  for (const auto& field : res) {
    std::string name(field.name_string());
    // Names are lower-cased, so tests look up "content-type" however the server spells it. The
    // cast to unsigned char keeps tolower defined for bytes above 127. If a field repeats, its
    // last value wins.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.headers[name] = std::string(field.value());
  }
  return out;
}

}  // namespace

// The io_context is declared first because the stream is built from it and must be destroyed
// before it.
struct RawConnection::Stream {
  asio::io_context io;
  beast::tcp_stream tcp{io};
};

RawConnection::RawConnection(std::uint16_t port) : stream_(std::make_unique<Stream>()) {
  stream_->tcp.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

// Defaulted here, where Stream is a complete type, as the unique_ptr needs to delete it.
RawConnection::~RawConnection() = default;

// Writes all the bytes unless an error stops it, and returns that error instead of throwing, so a
// test can check that the peer has hung up.
boost::system::error_code RawConnection::send(std::string_view bytes) {
  beast::error_code ec;
  asio::write(stream_->tcp, asio::buffer(bytes.data(), bytes.size()), ec);
  return ec;
}

// Takes up to n bytes, possibly fewer, and throws them away; only the error matters, such as end
// of file once the server has closed.
boost::system::error_code RawConnection::read_some(std::size_t n) {
  std::string some(n, '\0');
  beast::error_code ec;
  stream_->tcp.read_some(asio::buffer(some), ec);
  return ec;
}

HttpAnswer RawConnection::answer(const std::string& what) { return read_answer(stream_->tcp, what); }

void RawConnection::close() {
  beast::error_code ec;
  // The error is swallowed, so closing an already closed socket does not throw.
  stream_->tcp.socket().close(ec);
}

// Announces a body of the given length but never sends it: with length 5000 the server sees
// "Content-Length: 5000" and then nothing. It suits answers the server gives from the header
// alone.
HttpAnswer WebServerTest::request_header_only(const std::string& method, const std::string& target,
                                              std::size_t length) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  stream.expires_after(std::chrono::seconds(30));
  std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                     "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  asio::write(stream, asio::buffer(head));
  return read_answer(stream, method + " " + target);
}

HttpAnswer WebServerTest::request(const std::string& method, const std::string& target, const std::string& body,
                                  const std::vector<std::pair<std::string, std::string>>& headers) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  stream.expires_after(std::chrono::seconds(30));
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  // set replaces a field of the same name, so a caller can override Host, and the last of two
  // equal names is the one sent.
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  // An empty POST still gets "Content-Length: 0", while a GET without a body carries no length at
  // all.
  if (!body.empty() || method == "POST") req.prepare_payload();
  http::write(stream, req);
  return read_answer(stream, method + " " + target);
}

// Binds the client socket to a chosen local address before connecting, so the server sees that
// address as the peer. Each step runs only if the earlier ones succeeded, and any error returns a
// default HttpAnswer without failing the test. Only status and body are filled in; headers stay
// empty.
HttpAnswer request_from(std::uint16_t port, const std::string& from, const std::string& method,
                        const std::string& target, const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  stream.socket().open(asio::ip::tcp::v4(), ec);
  if (!ec) stream.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0), ec);
  if (!ec) stream.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  if (!body.empty() || method == "POST") req.prepare_payload();
  req.keep_alive(false);
  if (!ec) http::write(stream, req, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  if (!ec) http::read(stream, buffer, res, ec);
  if (ec) return {};
  HttpAnswer answer;
  answer.status = static_cast<int>(res.result_int());
  answer.body = res.body();
  return answer;
}

HttpAnswer WebServerTest::get(const std::string& target, const std::string& token) {
  // An empty token means no Authorization header at all, not an empty bearer value.
  if (token.empty()) return request("GET", target);
  return request("GET", target, "", {{"Authorization", "Bearer " + token}});
}

HttpAnswer WebServerTest::post_json(const std::string& target, const std::string& body, const std::string& token) {
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  return request("POST", target, body, headers);
}

// Stores only the token's digest and returns the plain token, which the caller sends as the bearer
// value. Times come from the fixture's clock: at 10:00 the row is created and last active at 10:00
// and expires at 18:00, so moving now_ forward can outlast it.
std::string WebServerTest::kds_session(const std::string& user_id, const std::string& device) {
  std::string token = new_uuid_v4();
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto r = (*c)->execute(
      "INSERT INTO kds_sessions (id, token_digest, device_id, device_name, user_id, created_at, expires_at, "
      "last_activity_at, is_active) VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?5, 1)",
      new_uuid_v4(), commands::session_token_digest(token), device, user_id, web::kds_time_text(now_),
      web::kds_time_text(now_ + std::chrono::hours(8)));
  EXPECT_TRUE(r.ok()) << r.error().text();
  return token;
}

}  // namespace tavolyn::testing
