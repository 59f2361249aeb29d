#include "shell/browser_host/server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "assets/content_coding.hpp"
#include "common/log.hpp"
#include "json/write.hpp"
#include "shell/bridge_script.hpp"
#include "shell/browser_host/host_state.hpp"
#include "shell/browser_host/static_files.hpp"
#include "shell/context/app_config.hpp"
#include "shell/context/frontend_assets.hpp"

namespace tavolyn::shell {

namespace websocket = beast::websocket;
using Response = http::response<http::string_body>;

namespace {

constexpr std::string_view kInvokePrefix = "/__host/invoke/";
constexpr std::string_view kEventsPath = "/__host/events";
// Answers up to this size are written by the thread that has them; larger
// ones by the connection's loop, which waits for room without holding that thread.
constexpr std::size_t kAnswerHereLimit = 64 * 1024;

auto logger() { return log::get("tavolyn_lib::shell::browser_host"); }

using State = BrowserHost::State;

Response make_response(http::status status, unsigned version, bool keep_alive, std::string_view content_type,
                       std::string body) {
  Response res{status, version};
  res.set(http::field::server, "tavolyn");
  res.set(http::field::content_type, content_type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.keep_alive(keep_alive);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response text_response(http::status status, const Request& req, std::string_view text) {
  return make_response(status, req.version(), req.keep_alive(), "text/plain; charset=utf-8", std::string(text));
}

// --------------------------------------------------------------------- HTTP

// The commands whose argument carries a file as a list of numbers.
constexpr std::string_view kByteListCommands[] = {"save_export_file"};
// The command whose argument carries a photo as Base64 text.
constexpr std::string_view kPhotoCommand = "save_wastage_photo";

// The answer to a request refused on its header, or nothing when the header
// passes. A header named twice is refused outright: with two Host lines, for
// one, a check of the first would pass a request meant for the second.
std::optional<std::pair<http::status, std::string>> screen_header(const Request& req, const SplitTarget& target,
                                                                  const State& state) {
  for (auto field : {http::field::host, http::field::origin, http::field::authorization, http::field::cookie}) {
    if (req.count(field) > 1) {
      return std::pair{http::status::bad_request, "Duplicate " + std::string(http::to_string(field)) + " header"};
    }
  }
  RequestCredentials credentials{
      .host = req[http::field::host],
      .origin = req[http::field::origin],
      .authorization = req[http::field::authorization],
      .cookie = req[http::field::cookie],
      .query_key = target.has_query_key ? std::optional<std::string_view>(target.query_key) : std::nullopt,
  };
  switch (check_access(credentials, state.secrets, state.port)) {
    case Access::allowed: return std::nullopt;
    case Access::forbidden:
      logger()->warn("Refused a request from another origin or host: {} {}", std::string(req.method_string()),
                     target.path);
      return std::pair{http::status::forbidden, std::string("Forbidden")};
    case Access::unauthorized:
      return std::pair{http::status::unauthorized, std::string("Open the address that Tavolyn printed at start-up")};
  }
  return std::pair{http::status::forbidden, std::string("Forbidden")};
}

class HttpSession : public std::enable_shared_from_this<HttpSession>, public Closable {
 public:
  HttpSession(tcp::socket&& socket, std::shared_ptr<State> state)
      : stream_(std::move(socket)), state_(std::move(state)) {
    // Each connection is a caller of its own: its calls keep their order, and
    // a slow call of one client never holds up another's.
    static std::atomic<std::uint64_t> next_caller{1};
    caller_ = next_caller++;
  }

  void run() { asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::do_read, shared_from_this())); }

  void close() override {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      std::lock_guard writing(self->answering_);
      self->stream_.close();
    });
  }

 private:
  // The header first: whether the body is read at all, and how much of it,
  // is decided on it.
  void do_read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->options.header_limit));
    parser_->body_limit(boost::none);
    stream_.expires_after(state_->options.request_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    if (ec == http::error::header_limit) {
      return refuse(http::status::request_header_fields_too_large, "Request header too large");
    }
    if (ec) return stream_.close();  // closed by the peer, timed out or malformed
    const Request& req = parser_->get();
    auto target = split_target(req.target());
    if (!target) return refuse(http::status::bad_request, target.error());
    target_ = std::move(*target);
    if (auto refusal = screen_header(req, target_, *state_)) return refuse(refusal->first, refusal->second);

    std::size_t limit = body_limit(req);
    if (auto length = parser_->content_length(); length && *length > limit) {
      return refuse(http::status::payload_too_large, "Request too large");
    }
    parser_->body_limit(limit);
    if (parser_->is_done()) return on_read({}, 0);
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      return http::async_write(stream_, *go_on, [self = shared_from_this(), go_on](beast::error_code e, std::size_t) {
        if (e) return self->stream_.close();
        self->read_body();
      });
    }
    read_body();
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

  std::size_t body_limit(const Request& req) const {
    const auto& o = state_->options;
    std::string_view path = target_.path;
    if (req.method() != http::verb::post || !path.starts_with(kInvokePrefix)) return 0;
    if (req[http::field::content_type].starts_with("application/octet-stream")) return o.raw_body_limit;
    std::string_view name = path.substr(kInvokePrefix.size());
    for (auto command : kByteListCommands) {
      if (name == command) return o.byte_list_body_limit;
    }
    if (name == kPhotoCommand) return o.photo_body_limit;
    return o.json_body_limit;
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "Request too large");
    if (ec) return stream_.close();
    stream_.expires_never();
    handle(parser_->release());
  }

  // Answers and closes: what is left of the request is never kept.
  void refuse(http::status status, std::string_view text) {
    refused_ = true;
    send(make_response(status, 11, false, "text/plain; charset=utf-8", std::string(text)));
  }

  void handle(Request req) {
    const std::string& path = target_.path;
    if (target_.has_query_key && req.method() == http::verb::get) return send(exchange_key(req, path));

    if (path == kEventsPath) {
      if (!websocket::is_upgrade(req)) {
        return send(text_response(http::status::upgrade_required, req, "WebSocket upgrade required"));
      }
      return serve_events(stream_.release_socket(), std::move(req), state_);
    }
    if (path.starts_with(kInvokePrefix)) {
      if (req.method() != http::verb::post) {
        return send(text_response(http::status::method_not_allowed, req, "Use POST"));
      }
      return invoke(std::move(req), path.substr(kInvokePrefix.size()));
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return send(text_response(http::status::method_not_allowed, req, "Method not allowed"));
    }
    if (path == kBridgeScriptPath) {
      return send(make_response(http::status::ok, req.version(), req.keep_alive(), "text/javascript; charset=utf-8",
                                std::string(browser_bridge_script())));
    }
    auto file = state_->files.lookup(path);
    if (!file) return send(text_response(http::status::not_found, req, "Not found"));
    send(file_response(req, *file));
  }

  Response file_response(const Request& req, const StaticFile& file) {
    if (!file.etag.empty() && req[http::field::if_none_match] == file.etag) {
      Response res = make_response(http::status::not_modified, req.version(), req.keep_alive(), file.content_type, "");
      res.set(http::field::etag, file.etag);
      set_caching(res, file.caching);
      return res;
    }
    bool packed = !file.brotli.empty() && assets::accepts_coding(req[http::field::accept_encoding], "br");
    Response res = make_response(http::status::ok, req.version(), req.keep_alive(), file.content_type,
                                 packed ? file.brotli : file.body);
    if (packed) res.set(http::field::content_encoding, "br");
    if (!file.brotli.empty()) res.set(http::field::vary, "Accept-Encoding");
    if (!file.etag.empty()) res.set(http::field::etag, file.etag);
    set_caching(res, file.caching);
    if (file.is_page) res.set("Content-Security-Policy", complete_policy(state_->page_policy, file.script_hashes));
    if (req.method() == http::verb::head) res.body().clear();
    return res;
  }

  static void set_caching(Response& res, assets::Caching caching) {
    switch (caching) {
      case assets::Caching::never: res.set(http::field::cache_control, "no-store"); break;
      case assets::Caching::for_good: res.set(http::field::cache_control, "public, max-age=31536000, immutable"); break;
      case assets::Caching::revalidate: res.set(http::field::cache_control, "no-cache"); break;
    }
  }

  // The start-up address carries the key once; the browser keeps a cookie
  // instead and the key leaves the address bar. The way on stays on this host.
  Response exchange_key(const Request& req, const std::string& path) {
    Response res = make_response(http::status::see_other, req.version(), req.keep_alive(),
                                 "text/plain; charset=utf-8", "");
    res.set(http::field::location, redirect_target(path));
    res.set(http::field::set_cookie, std::string(kCookieName) + "=" + state_->secrets.cookie_secret() +
                                         "; HttpOnly; SameSite=Strict; Path=/");
    return res;
  }

  void invoke(Request req, std::string name) {
    FrontendCall call;
    call.name = std::move(name);
    auto content_type = req[http::field::content_type];
    call.raw_bytes = content_type.starts_with("application/octet-stream");
    call.body = std::move(req.body());
    call.caller = caller_;
    // The next request of this connection is read only once this one is answered.
    call.one_at_a_time = true;

    // Replies come from any thread; the guard answers for a call whose
    // responder was dropped without a reply, so that the page is not left waiting.
    struct Pending {
      Pending(std::shared_ptr<HttpSession> s, unsigned v, bool k, std::string n)
          : session(std::move(s)), version(v), keep_alive(k), name(std::move(n)) {}
      Pending(const Pending&) = delete;
      Pending& operator=(const Pending&) = delete;
      std::shared_ptr<HttpSession> session;
      unsigned version;
      bool keep_alive;
      std::string name;
      bool replied = false;
      ~Pending() {
        if (replied) return;
        auto s = session;
        FrontendReply reply{false, {}};
        json::write_string(reply.json, "Command " + name + " ended without a reply");
        asio::post(s->stream_.get_executor(), [s, reply, v = version, k = keep_alive] { s->send_reply(reply, v, k); });
      }
    };
    auto pending = std::make_shared<Pending>(shared_from_this(), req.version(), req.keep_alive(), call.name);
    FrontendResponder responder = [pending](FrontendReply reply) {
      if (pending->replied) return;
      pending->replied = true;
      auto s = pending->session;
      if (reply.json.size() <= kAnswerHereLimit) {
        return s->answer_here(std::move(reply), pending->version, pending->keep_alive);
      }
      // The answer's text moves on into the response; a large one is never copied.
      asio::post(s->stream_.get_executor(),
                 [s, reply = std::move(reply), v = pending->version, k = pending->keep_alive]() mutable {
                   s->send_reply(std::move(reply), v, k);
                 });
    };
    state_->target(std::move(call), std::move(responder));
  }

  // Writes the answer from the thread that has it, without waiting for the
  // connection's loop to wake for it: the connection reads nothing while its
  // call runs (the next request is read only once this one is answered), so
  // no operation of the loop's is on the socket. What the socket does not
  // take at once, and what follows the answer, go on on the loop. The guard
  // keeps a close() from letting the descriptor go, to be reused, mid-send.
  void answer_here(FrontendReply reply, unsigned version, bool keep_alive) {
    Response res = make_response(reply.ok ? http::status::ok : http::status::bad_request, version, keep_alive,
                                 "application/json", std::move(reply.json));
    auto bytes = std::make_shared<std::string>();
    beast::error_code ec;
    http::serializer<false, http::string_body> sr{res};
    while (!ec && !sr.is_done()) {
      sr.next(ec, [&](beast::error_code&, const auto& buffers) {
        std::size_t n = 0;
        for (auto b : beast::buffers_range_ref(buffers)) {
          bytes->append(static_cast<const char*>(b.data()), b.size());
          n += b.size();
        }
        sr.consume(n);
      });
    }
    if (ec) return close();
    std::size_t sent = 0;
    {
      std::lock_guard writing(answering_);
      if (!stream_.socket().is_open()) return;
      while (sent < bytes->size()) {
        const ssize_t n = ::send(stream_.socket().native_handle(), bytes->data() + sent, bytes->size() - sent,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;  // full (EAGAIN), or failed: the loop's write finds out which
        }
      }
    }
    asio::post(stream_.get_executor(), [self = shared_from_this(), bytes, sent, close = !keep_alive] {
      if (sent == bytes->size()) return self->on_write(close, {}, sent);
      self->stream_.expires_after(self->state_->options.request_timeout);
      asio::async_write(self->stream_, asio::buffer(bytes->data() + sent, bytes->size() - sent),
                        [self, bytes, close](beast::error_code e, std::size_t n) { self->on_write(close, e, n); });
    });
  }

  void send_reply(FrontendReply reply, unsigned version, bool keep_alive) {
    send(make_response(reply.ok ? http::status::ok : http::status::bad_request, version, keep_alive,
                       "application/json", std::move(reply.json)));
  }

  void send(Response res) {
    response_ = std::make_shared<Response>(std::move(res));
    stream_.expires_after(state_->options.request_timeout);
    http::async_write(stream_, *response_,
                      beast::bind_front_handler(&HttpSession::on_write, shared_from_this(), !response_->keep_alive()));
  }

  void on_write(bool close, beast::error_code ec, std::size_t) {
    response_.reset();
    if (ec) return stream_.close();
    if (close) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (refused_) discard_rest();
      return;
    }
    do_read();
  }

  // A refused client may still be sending the body it announced. Closing at
  // once would answer it with a reset, which loses the refusal on its way; so
  // what arrives within a second is read into a small scratch buffer and
  // dropped, 64 KiB at most, and then the connection closes regardless.
  void discard_rest() {
    stream_.expires_after(std::chrono::seconds(1));
    scratch_ = std::make_unique<std::array<char, 4096>>();
    read_and_drop();
  }

  void read_and_drop() {
    stream_.async_read_some(asio::buffer(*scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->dropped_ += n;
      if (ec || self->dropped_ > 64 * 1024) return self->stream_.close();
      self->read_and_drop();
    });
  }

  beast::tcp_stream stream_;
  std::uint64_t caller_ = 0;
  beast::flat_buffer buffer_;
  std::shared_ptr<State> state_;
  std::optional<http::request_parser<http::string_body>> parser_;
  SplitTarget target_;  // of the request being read
  std::shared_ptr<Response> response_;
  bool refused_ = false;
  std::mutex answering_;  // held while answer_here writes, and by close()
  std::unique_ptr<std::array<char, 4096>> scratch_;  // for discard_rest
  std::size_t dropped_ = 0;
};

// ----------------------------------------------------------------- Listener

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, std::shared_ptr<State> state) : io_(io), state_(std::move(state)) {}

  void accept() {
    state_->acceptor->async_accept(asio::make_strand(io_),
                                   beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

 private:
  void on_accept(beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !state_->acceptor->is_open()) return;
    if (!ec) {
      auto session = std::make_shared<HttpSession>(onto_next_loop(std::move(socket)), state_);
      if (state_->track(session)) session->run();
    }
    accept();
  }

  // The accepted socket moved onto the next connection loop, in turn. It is
  // accepted on the listening context and moved only afterwards, so that a
  // pending accept never holds anything of a loop's. Accepts follow one
  // another on the acceptor's strand: the turn needs no lock.
  tcp::socket onto_next_loop(tcp::socket socket) {
    const auto& loops = state_->options.connection_loops;
    if (loops.empty()) return socket;
    tcp::socket moved(asio::make_strand(*loops[turn_++ % loops.size()]));
    beast::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    auto handle = ec ? tcp::socket::native_handle_type(-1) : socket.release(ec);
    if (ec) return socket;  // still whole: served where it was accepted
    // A socket that cannot be taken over is closed; its session ends at its first read.
    if (moved.assign(protocol, handle, ec); ec) ::close(handle);
    return moved;
  }

  asio::io_context& io_;
  std::shared_ptr<State> state_;
  std::size_t turn_ = 0;
};

}  // namespace

BrowserHost::BrowserHost(std::shared_ptr<State> state) : state_(std::move(state)) {}

BrowserHost::~BrowserHost() { stop(); }

Result<std::unique_ptr<BrowserHost>> BrowserHost::start(asio::io_context& io, BrowserHostOptions options,
                                                        HostSecrets secrets, FrontendTarget target,
                                                        commands::EventBus& events) {
  auto state = std::make_shared<State>(std::move(options), std::move(secrets), std::move(target), events);
  // Loopback only, never configurable: the key guards the calls, but no
  // other machine should even see the port.
  tcp::endpoint endpoint{asio::ip::address_v4::loopback(), state->options.port};
  beast::error_code ec;
  tcp::acceptor& acceptor = state->acceptor.emplace(asio::make_strand(io));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return err("Cannot listen on 127.0.0.1:" + std::to_string(state->options.port) + ": " + ec.message());
  }
  state->port = acceptor.local_endpoint().port();
  // The page's own calls go to this origin and its WebSocket address, whichever name the browser used.
  std::string p = std::to_string(state->port);
  state->page_policy = replace_directive(kContentSecurityPolicy, "connect-src",
                                         "'self' ws://127.0.0.1:" + p + " ws://localhost:" + p);
  std::make_shared<Listener>(io, state)->accept();
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(state)));
}

std::uint16_t BrowserHost::port() const { return state_->port; }

std::string BrowserHost::open_address() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?key=" + percent_encode(state_->secrets.key());
}

void BrowserHost::stop() {
  std::vector<std::weak_ptr<Closable>> open;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped) return;
    state_->stopped = true;
    open.swap(state_->open);
  }
  asio::post(state_->acceptor->get_executor(), [state = state_] {
    beast::error_code ignored;
    state->acceptor->close(ignored);
  });
  for (auto& weak : open) {
    if (auto c = weak.lock()) c->close();
  }
}

}  // namespace tavolyn::shell
