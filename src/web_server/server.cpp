#include "web_server/server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/connection_caps.hpp"
#include "common/log.hpp"
#include "common/origin.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/captain_routes.hpp"
#include "web_server/captain_socket.hpp"
#include "web_server/device_socket.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kds_routes.hpp"
#include "web_server/kds_socket.hpp"
#include "web_server/lan_welcome.hpp"
#include "web_server/rate_limiter.hpp"
#include "web_server/serial_worker.hpp"
#include "web_server/static_files.hpp"
#include "web_server/sync_routes.hpp"
#include "web_server/terminal_routes.hpp"
#include "web_server/webhook_routes.hpp"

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

void add_cors_headers(Response& res, std::optional<std::string_view> origin, bool preflight) {
  if (origin && is_local_origin(*origin)) res.set(http::field::access_control_allow_origin, *origin);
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
    add_cors_headers(res, first_header(req, "Origin"), true);
    res.prepare_payload();
    return res;
  }
  std::string_view target(req.target().data(), req.target().size());
  std::string_view path = target_path(target);
  Reply reply = [&]() -> Reply {
    if (is_lan_welcome_path(path)) return lan_welcome_page(req, first_header(req, "Host"));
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
    return serve_static_file(state_->assets != nullptr ? *state_->assets : assets::embedded_frontend(), target);
  }();
  auto origin = first_header(req, "Origin");
  if (auto* res = std::get_if<Response>(&reply)) {
    add_cors_headers(*res, origin, false);
    // What browsers read goes compressed where they take it; the terminals'
    // own transfers keep the form their peers expect.
    if (!path.starts_with("/api/sync") && !path.starts_with("/api/terminal")) compress_for(req, *res);
  }
  if (auto* deferred = std::get_if<Deferred>(&reply)) {
    reply = Deferred([inner = std::move(*deferred),
                      origin = origin ? std::optional<std::string>(*origin) : std::nullopt](Answer answer) {
      inner([answer = std::move(answer), origin](Response res) {
        add_cors_headers(res, origin, false);
        answer(std::move(res));
      });
    });
  }
  return reply;
}

std::optional<Response> WebApp::refuse_before_body(const Request& header) const {
  std::string_view target(header.target().data(), header.target().size());
  auto match = router_.match(header.method(), target_path(target));
  if (match.handler == nullptr || match.before_body == nullptr) return std::nullopt;
  auto refusal = (*match.before_body)(header);
  if (refusal) add_cors_headers(*refusal, first_header(header, "Origin"), false);
  return refusal;
}

ConnectionLimits connection_limits(std::uint64_t open_files) {
  constexpr std::uint64_t kFewestKept = 64;
  constexpr std::uint64_t kMostKept = 1024;
  constexpr std::uint64_t kMostConnections = 4096;
  // Far more than a browser or a handheld opens to one server (six or so).
  constexpr std::size_t kMostPerAddress = 64;
  const std::uint64_t kept = std::clamp(open_files / 4, kFewestKept, kMostKept);
  const std::uint64_t usable = open_files > kept ? open_files - kept : 0;
  const auto connections = static_cast<std::size_t>(std::min(usable, kMostConnections));
  return {connections, usable, std::clamp<std::size_t>(connections / 4, 1, kMostPerAddress)};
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
  router.mount("/api", webhook_router(state));
  return router;
}

// ---------------------------------------------------------------- connections

namespace {

constexpr std::size_t kProgressStep = 1024 * 1024;
constexpr std::size_t kSmallPiece = 64 * 1024;
// How long a refused request's remaining body is read and thrown away, so
// that the client reads our refusal before the connection goes.
constexpr std::chrono::seconds kLingerTime{5};
constexpr std::chrono::milliseconds kAcceptRetry{100};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `place` is the connection's among the open ones, held as long as it lives.
  Connection(tcp::socket&& socket, std::shared_ptr<const WebApp> app, std::chrono::milliseconds timeout,
             ConnectionCaps::Ticket place)
      : stream_(std::move(socket)), app_(std::move(app)), timeout_(timeout), place_(std::move(place)) {}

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
    stream_.expires_after(timeout_);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    // A length beyond every route's limit is refused on the header alone.
    if (ec == http::error::body_limit) return refuse_too_large(parser_->get().version());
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
    if (length && *length > limit) return refuse_too_large(header.version());
    if (auto refusal = app_->refuse_before_body(header)) {
      refusal->version(header.version());
      refusal->keep_alive(false);
      linger_ = true;
      return write(std::move(*refusal));
    }
    parser_->body_limit(limit);
    moved_ = 0;
    read_body();
  }

  // A piece of the body at a time, so that its deadline follows its
  // progress; large bodies in pieces of up to a MiB, which the parser takes
  // straight from the buffer.
  void read_body() {
    while (buffer_.size() > 0 && !parser_->is_done()) {
      beast::error_code ec;
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) break;
      if (ec) return on_read(ec);
      if (used == 0) break;
    }
    if (parser_->is_done()) {
      // A large body's piece is not kept for the rest of the connection.
      if (buffer_.capacity() > kSmallPiece) buffer_.shrink_to_fit();
      return on_read({});
    }
    auto left = parser_->content_length_remaining();
    const std::size_t piece = left && *left > kProgressStep ? kProgressStep : kSmallPiece;
    stream_.async_read_some(buffer_.prepare(piece), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec == asio::error::eof) ec = http::error::partial_message;
      if (ec) return self->on_read(ec);
      self->buffer_.commit(n);
      self->progress(n);
      self->read_body();
    });
  }

  void progress(std::size_t n) {
    moved_ += n;
    if (moved_ < kProgressStep) return;
    moved_ = 0;
    stream_.expires_after(timeout_);
  }

  void refuse_too_large(unsigned version) {
    Response res = text_reply(413, "Failed to buffer the request body: length limit exceeded");
    res.version(version);
    res.keep_alive(false);
    linger_ = true;
    write(std::move(res));
  }

  void on_read(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      return refuse_too_large(parser_->get().version());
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
    const unsigned version = req.version();
    const bool keep_alive = req.keep_alive();
    if (auto* deferred = std::get_if<Deferred>(&reply)) {
      // Nothing is read meanwhile, so there is nothing to time.
      stream_.expires_never();
      (*deferred)([self = shared_from_this(), version, keep_alive](Response res) {
        res.version(version);
        res.keep_alive(keep_alive);
        asio::post(self->stream_.get_executor(),
                   [self, res = std::move(res)]() mutable { self->write(std::move(res)); });
      });
      return;
    }
    Response res = std::move(std::get<Response>(reply));
    res.version(version);
    res.keep_alive(keep_alive);
    write(std::move(res));
  }

  // A piece at a time as the body is read, for the same reason.
  void write(Response res) {
    serializer_.reset();
    out_.emplace(std::move(res));
    serializer_.emplace(*out_);
    moved_ = 0;
    stream_.expires_after(timeout_);
    write_some();
  }

  void write_some() {
    http::async_write_some(stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->progress(n);
      if (!self->serializer_->is_done()) return self->write_some();
      if (self->linger_) return self->linger();
      if (!self->out_->keep_alive()) return self->close();
      self->read_header();
    });
  }

  // The rest of a refused body is read into a small buffer and dropped, for
  // a few seconds at most; a client that sends its whole body before it
  // reads then still gets our answer instead of a reset connection.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->drain();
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
  std::optional<Response> out_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  std::shared_ptr<const WebApp> app_;
  std::chrono::milliseconds timeout_;
  std::size_t moved_ = 0;  // bytes since the time-out last started afresh
  bool linger_ = false;
  ConnectionCaps::Ticket place_;
};

std::uint64_t soft_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return limit.rlim_cur;
}

}  // namespace

struct WebServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::shared_ptr<WebServerState> state;
  std::shared_ptr<const WebApp> app;
  std::shared_ptr<SerialWorker> pin_checks;
  std::shared_ptr<SerialWorker> push_pass_ons;
  asio::steady_timer cleanup{io};
  asio::steady_timer accept_retry{io};
  std::vector<std::thread> threads;
  std::chrono::milliseconds request_timeout{30'000};
  ConnectionLimits limits;
  std::optional<ConnectionCaps> open;  // set before the first accept
  bool accept_failing = false;  // only the accept chain touches it

  void accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors, most likely: the waiting connection stays
        // waiting, so accepting again at once would only spin.
        if (!accept_failing) logger()->warn("Web server cannot accept a connection: {}", ec.message());
        accept_failing = true;
        accept_retry.expires_after(kAcceptRetry);
        accept_retry.async_wait([this](beast::error_code wait_ec) {
          if (!wait_ec) accept();
        });
        return;
      }
      accept_failing = false;
      beast::error_code peer_ec;
      auto peer = socket.remote_endpoint(peer_ec);
      std::optional<ConnectionCaps::Ticket> place;
      if (!peer_ec && static_cast<std::uint64_t>(socket.native_handle()) < limits.descriptor_ceiling) {
        place = open->admit(peer.address().to_string());
      }
      if (!place) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(std::move(socket), app, request_timeout, std::move(*place))->run();
      }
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
  // Each start its own: a server that went took its worker with it.
  impl->pin_checks = std::make_shared<SerialWorker>();
  state->pin_checks = impl->pin_checks;
  impl->push_pass_ons = std::make_shared<SerialWorker>();
  state->push_pass_ons = impl->push_pass_ons;
  impl->state = state;
  impl->request_timeout = options.request_timeout;
  impl->limits = connection_limits(soft_open_file_limit());
  impl->open.emplace(ConnectionCaps::Caps{impl->limits.max_connections, impl->limits.per_address});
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
    impl->accept_retry.cancel();
  });
  impl_->io.stop();
  for (auto& t : impl_->threads) t.join();
  // After the loop: a check that ends now posts its answer to a loop that
  // no longer runs but still exists.
  impl_->pin_checks->stop();
  // What a push took is passed on whole: the terminals linked would
  // otherwise wait for the pusher's own changes, one by one.
  impl_->push_pass_ons->finish();
}

}  // namespace tavolyn::web
