#include "web_server/server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/log.hpp"
#include "common/origin.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/captain_routes.hpp"
#include "web_server/captain_socket.hpp"
#include "web_server/device_socket.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kds_routes.hpp"
#include "web_server/kds_socket.hpp"
#include "web_server/rate_limiter.hpp"
#include "web_server/static_files.hpp"
#include "web_server/sync_routes.hpp"
#include "web_server/terminal_routes.hpp"

namespace tavolyn::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

auto logger() { return log::get("tavolyn_lib::web_server"); }

constexpr std::array<std::string_view, 8> kAllowedPrefixes = {"/kds",          "/api/kds",  "/api/captain",
                                                              "/api/webhooks", "/api/terminal", "/api/sync",
                                                              "/assets",       "/sounds"};
constexpr std::array<std::string_view, 7> kAllowedSuffixes = {".js", ".css", ".woff", ".woff2", ".ico", ".svg", ".png"};

constexpr std::chrono::seconds kRequestTimeout{30};

void add_cors_headers(Response& res, const Request& req, bool preflight) {
  if (auto origin = first_header(req, "Origin"); origin && is_local_origin(*origin)) {
    res.set(http::field::access_control_allow_origin, *origin);
  }
  res.set(http::field::vary, "origin, access-control-request-method, access-control-request-headers");
  if (preflight) {
    res.set(http::field::access_control_allow_methods, "GET,POST,DELETE,OPTIONS");
    res.set(http::field::access_control_allow_headers, "content-type,authorization");
    res.set(http::field::access_control_max_age, std::to_string(kCorsMaxAgeSeconds));
  }
}

std::string allow_text(const std::vector<http::verb>& methods) {
  std::string out;
  for (auto m : methods) {
    if (!out.empty()) out += ",";
    out += std::string(http::to_string(m));
  }
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool valid_port(std::string_view text) {
  if (!all_digits(text) || text.size() > 5) return false;
  return std::stoul(std::string(text)) <= 65535;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool host_allowed(std::string_view host, const std::vector<std::string>& own_names) {
  std::string_view name;
  beast::error_code ec;
  if (host.starts_with("[")) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    auto rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.starts_with(":") && valid_port(rest.substr(1)))) return false;
    (void)asio::ip::make_address_v6(std::string(host.substr(1, close - 1)), ec);
    return !ec;
  }
  auto colon = host.find(':');
  name = host.substr(0, colon);
  if (colon != std::string_view::npos && !valid_port(host.substr(colon + 1))) return false;
  if (name.empty()) return false;
  (void)asio::ip::make_address_v4(std::string(name), ec);
  if (!ec) return true;
  const std::string wanted = lower(name);
  if (wanted == "localhost") return true;
  return std::ranges::find(own_names, wanted) != own_names.end();
}

std::vector<std::string> own_host_names() {
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return {};
  std::string name = lower(buffer.data());
  return {name, name + ".local"};
}

bool WebApp::host_allowed(const Request& req) const {
  auto host = first_header(req, "Host");
  return !host || web::host_allowed(*host, own_names_);
}

bool path_allowed(std::string_view path) {
  if (path == "/") return true;
  for (auto prefix : kAllowedPrefixes) {
    if (path.starts_with(prefix)) return true;
  }
  for (auto suffix : kAllowedSuffixes) {
    if (path.ends_with(suffix)) return true;
  }
  return false;
}

WebApp::WebApp(std::shared_ptr<WebServerState> state, Router router)
    : state_(std::move(state)), router_(std::move(router)) {}

Reply WebApp::handle(const Request& req) const {
  if (!host_allowed(req)) return text_reply(421, kMisdirectedText);
  if (req.method() == http::verb::options) {
    Response res{http::status::ok, req.version()};
    add_cors_headers(res, req, true);
    res.prepare_payload();
    return res;
  }
  std::string_view target(req.target().data(), req.target().size());
  std::string_view path = target_path(target);
  Reply reply = [&]() -> Reply {
    if (!path_allowed(path)) {
      logger()->warn("Blocked access to non-allowed path: {}", path);
      return text_reply(403, kAccessDeniedText);
    }
    auto match = router_.match(req.method(), path);
    if (match.bad_parameter) return text_reply(400, "Invalid URL: Cannot parse a path parameter");
    if (match.handler != nullptr) return (*match.handler)(req, match.params);
    if (!match.allowed.empty()) {
      Response res{http::status::method_not_allowed, req.version()};
      res.set(http::field::allow, allow_text(match.allowed));
      res.prepare_payload();
      return res;
    }
    return serve_static_file(state_->assets != nullptr ? *state_->assets : shell::embedded_frontend(), target);
  }();
  if (auto* res = std::get_if<Response>(&reply)) add_cors_headers(*res, req, false);
  return reply;
}

Router build_router(const std::shared_ptr<WebServerState>& state) {
  Router router;
  router.mount("/api/kds", kds_auth_router(state));
  router.mount("/api/kds", kds_router(state));
  router.mount("/api/captain", captain_auth_router(state));
  router.mount("/api/captain", captain_router(state));
  router.mount("/api/captain", captain_socket_router(state));
  router.mount("/api/sync", sync_router(state), kSyncBodyLimit);
  router.mount("/api/terminal", terminal_router(state));
  return router;
}

// ---------------------------------------------------------------- connections

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket&& socket, std::shared_ptr<const WebApp> app)
      : stream_(std::move(socket)), app_(std::move(app)) {}

  void run() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::read_header, shared_from_this()));
  }

 private:
  void read_header() {
    parser_.emplace();
    // The largest limit of any route; the route's own is applied below,
    // once the header names the path.
    parser_->body_limit(kSyncBodyLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(kRequestTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    if (ec) return close();
    auto& header = parser_->get();
    // Refused before its body is read: a foreign page gets nothing of ours.
    if (!app_->host_allowed(header)) {
      Response res = text_reply(421, kMisdirectedText);
      res.version(header.version());
      res.keep_alive(false);
      return write(std::move(res));
    }
    std::string_view target(header.target().data(), header.target().size());
    std::size_t limit = app_->body_limit(target_path(target));
    auto length = parser_->content_length();
    if (length && *length > limit) return refuse_too_large(header.version(), header.keep_alive());
    parser_->body_limit(limit);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::on_read, shared_from_this()));
  }

  void refuse_too_large(unsigned version, bool) {
    Response res = text_reply(413, "Failed to buffer the request body: length limit exceeded");
    res.version(version);
    res.keep_alive(false);
    write(std::move(res));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
      return refuse_too_large(parser_->get().version(), false);
    }
    if (ec) return close();
    Request req = parser_->release();
    beast::error_code peer_ec;
    auto peer = stream_.socket().remote_endpoint(peer_ec);
    set_peer_address(req, peer_ec ? std::string() : peer.address().to_string());
    Reply reply = app_->handle(req);
    if (auto* upgrade = std::get_if<Upgrade>(&reply)) {
      stream_.expires_never();
      (*upgrade)(stream_.release_socket(), std::move(req));
      return;
    }
    Response res = std::move(std::get<Response>(reply));
    res.version(req.version());
    res.keep_alive(req.keep_alive());
    write(std::move(res));
  }

  void write(Response res) {
    auto out = std::make_shared<Response>(std::move(res));
    stream_.expires_after(kRequestTimeout);
    http::async_write(stream_, *out,
                      [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
                        if (ec || !out->keep_alive()) return self->close();
                        self->read_header();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<const WebApp> app_;
};

}  // namespace

struct WebServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::shared_ptr<WebServerState> state;
  std::shared_ptr<const WebApp> app;
  asio::steady_timer cleanup{io};
  std::vector<std::thread> threads;

  void accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) std::make_shared<Connection>(std::move(socket), app)->run();
      accept();
    });
  }

  // The limiter's clean-up: at once, then every 300 s, for the server's life.
  void schedule_cleanup(std::chrono::seconds delay) {
    cleanup.expires_after(delay);
    cleanup.async_wait([this](beast::error_code ec) {
      if (ec) return;
      state->limiter->cleanup();
      schedule_cleanup(kRateCleanupInterval);
    });
  }
};

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<WebServer>> WebServer::start(WebServerOptions options, std::shared_ptr<WebServerState> state) {
  auto impl = std::make_unique<Impl>();
  if (!state->limiter) state->limiter = std::make_shared<RateLimiter>();
  if (!state->kds_sockets) state->kds_sockets = std::make_shared<KdsSocketRegistry>();
  if (!state->socket_gate) state->socket_gate = std::make_shared<SocketGate>();
  impl->state = state;
  impl->app = std::make_shared<const WebApp>(state, build_router(state));
  impl->schedule_cleanup(std::chrono::seconds(0));

  const std::string address = options.address + ":" + std::to_string(options.port);
  logger()->info("Starting KDS web server on http://{}", address);
  beast::error_code ec;
  auto ip = asio::ip::make_address(options.address, ec);
  if (ec) return err("Invalid listen address " + options.address + ": " + ec.message());
  tcp::endpoint endpoint(ip, options.port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("Failed to bind " + address + ": " + ec.message());
  impl->accept();
  for (int i = 0; i < std::max(1, options.threads); ++i) {
    impl->threads.emplace_back([io = &impl->io] { io->run(); });
  }
  return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

std::uint16_t WebServer::port() const { return impl_->acceptor.local_endpoint().port(); }

WebServer::~WebServer() {
  // The sockets stop taking messages first, so that nothing is posted to
  // the loop once it has begun to go.
  impl_->state->socket_gate->close();
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->cleanup.cancel();
  });
  impl_->io.stop();
  for (auto& t : impl_->threads) t.join();
}

}  // namespace tavolyn::web
