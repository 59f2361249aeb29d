#include "shell/browser_host/server.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "common/log.hpp"
#include "json/write.hpp"
#include "shell/bridge_script.hpp"
#include "shell/browser_host/static_files.hpp"

namespace tavolyn::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr std::string_view kInvokePrefix = "/__host/invoke/";
constexpr std::string_view kEventsPath = "/__host/events";

auto logger() { return log::get("tavolyn_lib::shell::browser_host"); }

// Something the host can close when it stops.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
};

}  // namespace

struct BrowserHost::State {
  BrowserHostOptions options;
  HostSecrets secrets;
  FrontendTarget target;
  commands::EventBus& events;
  StaticFiles files;
  std::uint16_t port = 0;
  std::optional<tcp::acceptor> acceptor;

  std::mutex mutex;
  std::vector<std::weak_ptr<Closable>> open;  // guarded by mutex
  bool stopped = false;                       // guarded by mutex

  State(BrowserHostOptions o, HostSecrets s, FrontendTarget t, commands::EventBus& e)
      : options(std::move(o)), secrets(std::move(s)), target(std::move(t)), events(e), files(options.frontend_dir) {}

  // Registers a connection; false when the host is stopping.
  bool track(const std::shared_ptr<Closable>& c) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    std::erase_if(open, [](const std::weak_ptr<Closable>& w) { return w.expired(); });
    open.push_back(c);
    return true;
  }
};

namespace {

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

// ---------------------------------------------------------------- WebSocket

class EventSocket : public std::enable_shared_from_this<EventSocket>, public Closable {
 public:
  EventSocket(tcp::socket&& socket, std::shared_ptr<State> state) : ws_(std::move(socket)), state_(std::move(state)) {}

  void run(Request req) {
    request_ = std::move(req);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "tavolyn"); }));
    // The page never talks on this socket; anything large is not ours.
    ws_.read_message_max(4096);
    ws_.async_accept(request_, beast::bind_front_handler(&EventSocket::on_accept, shared_from_this()));
  }

  void close() override {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->shut(); });
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return;
    std::weak_ptr<EventSocket> weak = shared_from_this();
    subscription_ = state_->events.subscribe([weak](const commands::EventBus::Message& message) {
      if (auto self = weak.lock()) {
        asio::post(self->ws_.get_executor(), [self, message] { self->enqueue(message); });
      }
    });
    do_read();
  }

  void enqueue(const commands::EventBus::Message& message) {
    if (closed_) return;
    if (queue_.size() >= state_->options.event_queue_limit) {
      // A page that cannot keep up would otherwise hold an ever-growing
      // queue; closing tells it to reconnect and refetch what it shows.
      logger()->warn("Closing an event socket that fell {} events behind", queue_.size());
      shut();
      return;
    }
    queue_.push_back(message);
    if (queue_.size() == 1) do_write();
  }

  void do_write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*queue_.front()),
                    beast::bind_front_handler(&EventSocket::on_write, shared_from_this()));
  }

  // The front of the queue is the message being written: it stays alive
  // until its write completes, also when the socket is shut meanwhile.
  void on_write(beast::error_code ec, std::size_t) {
    queue_.pop_front();
    if (ec) return shut();
    if (closed_) return queue_.clear();
    if (!queue_.empty()) do_write();
  }

  void do_read() {
    ws_.async_read(incoming_, beast::bind_front_handler(&EventSocket::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) return shut();
    incoming_.consume(incoming_.size());
    do_read();
  }

  void shut() {
    if (closed_) return;
    closed_ = true;
    subscription_ = {};
    // Keep the message in flight (if any) for on_write; drop the rest.
    if (!queue_.empty()) queue_.erase(queue_.begin() + 1, queue_.end());
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<State> state_;
  Request request_;
  beast::flat_buffer incoming_;
  std::deque<commands::EventBus::Message> queue_;  // front: the one write in flight
  commands::EventBus::Subscription subscription_;
  bool closed_ = false;
};

// --------------------------------------------------------------------- HTTP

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
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->stream_.close(); });
  }

 private:
  void do_read() {
    parser_.emplace();
    parser_->body_limit(state_->options.body_limit);
    parser_->header_limit(static_cast<std::uint32_t>(state_->options.header_limit));
    stream_.expires_after(state_->options.request_timeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      Response res = make_response(http::status::payload_too_large, 11, false, "text/plain; charset=utf-8",
                                   "Request too large");
      return send(std::move(res));
    }
    if (ec) return stream_.close();  // closed by the peer, timed out or malformed
    stream_.expires_never();
    handle(parser_->release());
  }

  void handle(Request req) {
    auto target = split_target(req.target());
    if (!target) return send(text_response(http::status::bad_request, req, target.error()));

    RequestCredentials credentials{
        .host = req[http::field::host],
        .origin = req[http::field::origin],
        .authorization = req[http::field::authorization],
        .cookie = req[http::field::cookie],
        .query_key = target->has_query_key ? std::optional<std::string_view>(target->query_key) : std::nullopt,
    };
    Access access = check_access(credentials, state_->secrets, state_->port);
    if (access == Access::forbidden) {
      logger()->warn("Refused a request from another origin or host: {} {}", std::string(req.method_string()),
                     target->path);
      return send(text_response(http::status::forbidden, req, "Forbidden"));
    }
    if (access == Access::unauthorized) {
      return send(text_response(http::status::unauthorized, req,
                                "Open the address that Tavolyn printed at start-up"));
    }

    const std::string& path = target->path;
    if (target->has_query_key && req.method() == http::verb::get) return send(exchange_key(req, path));

    if (path == kEventsPath) {
      if (!websocket::is_upgrade(req)) {
        return send(text_response(http::status::upgrade_required, req, "WebSocket upgrade required"));
      }
      auto socket = std::make_shared<EventSocket>(stream_.release_socket(), state_);
      if (state_->track(socket)) socket->run(std::move(req));
      return;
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
    Response res = make_response(http::status::ok, req.version(), req.keep_alive(), file->content_type,
                                 std::move(file->body));
    if (req.method() == http::verb::head) res.body().clear();
    send(std::move(res));
  }

  // The start-up address carries the key once; the browser keeps a cookie
  // instead and the key leaves the address bar.
  Response exchange_key(const Request& req, const std::string& path) {
    Response res = make_response(http::status::see_other, req.version(), req.keep_alive(),
                                 "text/plain; charset=utf-8", "");
    res.set(http::field::location, path.empty() ? "/" : path);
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
      asio::post(s->stream_.get_executor(),
                 [s, reply = std::move(reply), v = pending->version, k = pending->keep_alive] {
                   s->send_reply(reply, v, k);
                 });
    };
    state_->target(std::move(call), std::move(responder));
  }

  void send_reply(const FrontendReply& reply, unsigned version, bool keep_alive) {
    send(make_response(reply.ok ? http::status::ok : http::status::bad_request, version, keep_alive,
                       "application/json", reply.json));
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
      return;
    }
    do_read();
  }

  beast::tcp_stream stream_;
  std::uint64_t caller_ = 0;
  beast::flat_buffer buffer_;
  std::shared_ptr<State> state_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Response> response_;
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
      auto session = std::make_shared<HttpSession>(std::move(socket), state_);
      if (state_->track(session)) session->run();
    }
    accept();
  }

  asio::io_context& io_;
  std::shared_ptr<State> state_;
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
  std::make_shared<Listener>(io, state)->accept();
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(state)));
}

std::uint16_t BrowserHost::port() const { return state_->port; }

std::string BrowserHost::open_address() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string key;
  for (unsigned char c : state_->secrets.key()) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      key += static_cast<char>(c);
    } else {
      key += '%';
      key += kHex[c >> 4];
      key += kHex[c & 0xF];
    }
  }
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?key=" + key;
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
