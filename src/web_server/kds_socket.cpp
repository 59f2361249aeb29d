#include "web_server/kds_socket.hpp"

#include <deque>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "common/log.hpp"
#include "json/write.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kitchen_feed.hpp"

namespace tavolyn::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using steady = std::chrono::steady_clock;

namespace {
auto logger() { return log::get("tavolyn_lib::web_server::kds_routes"); }
}  // namespace

KdsWsSettings read_kds_ws_settings(WebServerState& state) {
  KdsWsSettings fallback;
  auto locked = state.db->lock();
  if (!locked) return fallback;
  struct Row {
    std::int32_t ping, timeout, max;
  };
  auto row = (*locked)->query_row(
      "SELECT COALESCE(kds_heartbeat_interval, ?1), COALESCE(kds_inactivity_timeout, ?2), "
      "COALESCE(kds_max_connections, ?3) FROM settings WHERE id = 1",
      [](const db::Row& r) -> db::DbResult<Row> {
        return Row{TRY(r.get<std::int32_t>(0)), TRY(r.get<std::int32_t>(1)), TRY(r.get<std::int32_t>(2))};
      },
      std::int64_t{60}, std::int64_t{480}, std::int64_t{1});
  if (!row) return fallback;
  KdsWsSettings s;
  // A timer of no period cannot run, nor can a negative timeout mean anything:
  // such stored values keep the defaults.
  if (row->ping > 0) s.ping_interval = std::chrono::seconds(row->ping);
  if (row->timeout >= 0) s.inactivity_timeout = std::chrono::seconds(std::int64_t{row->timeout} * 60);
  s.max_connections = row->max > 0 ? static_cast<std::uint32_t>(row->max) : 1;
  return s;
}

std::shared_ptr<KdsSocket> KdsSocketRegistry::replace(const std::string& device,
                                                      const std::shared_ptr<KdsSocket>& socket) {
  std::lock_guard lock(mutex_);
  auto& slot = sockets_[device];
  auto older = slot.lock();
  slot = socket;
  return older;
}

void KdsSocketRegistry::remove(const std::string& device, const KdsSocket* socket) {
  std::lock_guard lock(mutex_);
  auto it = sockets_.find(device);
  if (it == sockets_.end()) return;
  auto held = it->second.lock();
  if (!held || held.get() == socket) sockets_.erase(it);
}

std::size_t KdsSocketRegistry::size() const {
  std::lock_guard lock(mutex_);
  return sockets_.size();
}

void KdsSocketRegistry::detach() {
  std::lock_guard lock(gate_);
  detached_ = true;
}

class KdsSocket : public std::enable_shared_from_this<KdsSocket> {
 public:
  KdsSocket(tcp::socket&& socket, std::shared_ptr<WebServerState> state, std::string device, std::string token)
      : ws_(std::move(socket)),
        timer_(ws_.get_executor()),
        state_(std::move(state)),
        device_(std::move(device)),
        token_(std::move(token)) {}

  ~KdsSocket() {
    if (state_->feed != nullptr && subscription_ != 0) state_->feed->unsubscribe(subscription_);
  }

  void run(Request req) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    // Displays send nothing that matters; anything large is not theirs.
    ws_.read_message_max(64 * 1024);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      last_activity_ = steady::now();
      if (kind == websocket::frame_type::pong) logger()->trace("WebSocket pong received from device {}", device_);
    });
    ws_.async_accept(req, beast::bind_front_handler(&KdsSocket::on_accept, shared_from_this()));
  }

  // The kitchen message `text`, from any thread.
  void deliver(std::shared_ptr<const std::string> text) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)] {
      self->queue(Outgoing{Outgoing::Text, *text, {}});
    });
  }

  // A newer socket of the device took over, from any thread.
  void replaced() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      if (self->closed_) return;
      logger()->info("WebSocket closing for device {} (replaced by new connection)", self->device_);
      self->queue(Outgoing{Outgoing::Close, {}, websocket::close_reason(static_cast<websocket::close_code>(kKdsReplacedCloseCode), "Connection replaced by new login")});
    });
  }

 private:
  struct Outgoing {
    enum Kind { Text, Ping, Close } kind;
    std::string text;
    websocket::close_reason reason;
  };

  void on_accept(beast::error_code ec) {
    if (ec) return;
    settings_ = read_kds_ws_settings(*state_);
    logger()->debug("WebSocket settings for device {}: ping={}s, timeout={}min, max_conn={}", device_,
                    settings_.ping_interval.count(), settings_.inactivity_timeout.count() / 60,
                    settings_.max_connections);
    if (auto older = state_->kds_sockets->replace(device_, shared_from_this())) {
      logger()->info("Closing existing WebSocket for device {} (new connection incoming)", device_);
      older->replaced();
    }
    logger()->debug("WebSocket registered for device: {}", device_);
    last_activity_ = steady::now();
    std::string welcome = "{\"deviceId\":";
    json::write_string(welcome, device_);
    welcome += ",\"message\":\"KDS WebSocket connected\",\"type\":\"connected\"}";
    queue(Outgoing{Outgoing::Text, std::move(welcome), {}});
    if (state_->feed != nullptr) {
      std::weak_ptr<KdsSocket> weak = shared_from_this();
      auto registry = state_->kds_sockets;
      subscription_ = state_->feed->subscribe([weak, registry](const std::shared_ptr<const std::string>& text) {
        registry->through_gate([&] {
          if (auto self = weak.lock()) self->deliver(text);
        });
      });
    }
    schedule_tick();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->last_activity_ = steady::now();
      if (ec) return self->teardown();
      self->buffer_.clear();
      self->read();
    });
  }

  void schedule_tick() {
    timer_.expires_after(settings_.ping_interval);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      self->tick();
    });
  }

  void tick() {
    auto idle = steady::now() - last_activity_;
    if (idle > settings_.inactivity_timeout) {
      double hours = std::chrono::duration<double>(idle).count() / 3600.0;
      logger()->info("WebSocket inactivity timeout for device {} ({:.1f} hours idle)", device_, hours);
      return teardown();
    }
    // A sign-in revoked on the desktop, or past its eight hours, must stop
    // receiving the kitchen's tickets: the session is asked again each time.
    if (auto refused = session_refusal()) {
      logger()->info("WebSocket session ended for device {}: {}", device_, *refused);
      queue(Outgoing{Outgoing::Close, {}, websocket::close_reason(static_cast<websocket::close_code>(kKdsSessionEndedCloseCode), *refused)});
      return;
    }
    queue(Outgoing{Outgoing::Ping, {}, {}});
    schedule_tick();
  }

  std::optional<std::string> session_refusal() {
    auto locked = state_->db->lock();
    if (!locked) return std::nullopt;  // the next tick asks again
    auto checked = check_kds_device(**locked, token_, device_, state_->services.now());
    if (checked) return std::nullopt;
    return checked.error();
  }

  void queue(Outgoing out) {
    if (closed_ || closing_) return;
    if (out.kind == Outgoing::Close) closing_ = true;
    queue_.push_back(std::move(out));
    if (!writing_) write_next();
  }

  void write_next() {
    if (queue_.empty() || closed_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    Outgoing& next = queue_.front();
    auto self = shared_from_this();
    switch (next.kind) {
      case Outgoing::Text:
        ws_.text(true);
        ws_.async_write(asio::buffer(next.text), [self](beast::error_code ec, std::size_t) {
          if (ec) return self->teardown();
          self->last_activity_ = steady::now();
          self->queue_.pop_front();
          self->write_next();
        });
        break;
      case Outgoing::Ping:
        ws_.async_ping({}, [self](beast::error_code ec) {
          if (ec) {
            logger()->debug("WebSocket ping failed for device {}, closing", self->device_);
            return self->teardown();
          }
          self->queue_.pop_front();
          self->write_next();
        });
        break;
      case Outgoing::Close:
        ws_.async_close(next.reason, [self](beast::error_code) { self->teardown(); });
        break;
    }
  }

  void teardown() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    state_->kds_sockets->remove(device_, this);
    if (state_->feed != nullptr && subscription_ != 0) {
      state_->feed->unsubscribe(subscription_);
      subscription_ = 0;
    }
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    logger()->info("WebSocket connection closed for device: {}", device_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::shared_ptr<WebServerState> state_;
  std::string device_;
  std::string token_;
  KdsWsSettings settings_;
  steady::time_point last_activity_ = steady::now();
  std::deque<Outgoing> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::uint64_t subscription_ = 0;
};

Reply kds_websocket(const std::shared_ptr<WebServerState>& state, const Request& req) {
  auto query = read_query(req, {{"token", true}, {"device_id", true}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  auto values = std::get<QueryValues>(std::move(query));
  if (!websocket::is_upgrade(req)) {
    return text_reply(400, "Connection header did not include 'upgrade' or the request is no WebSocket upgrade");
  }
  std::string token = values["token"];
  std::string device = values["device_id"];
  {
    auto locked = state->db->lock();
    if (!locked) {
      logger()->error("Database lock error in WebSocket handler: {}", locked.error());
      return api_error_response({500, "Database error", "DB_ERROR"});
    }
    auto session = check_kds_device(**locked, token, device, state->services.now());
    if (!session) {
      logger()->warn("WebSocket auth failed: {}", session.error());
      return api_error_response({401, session.error(), "INVALID_TOKEN"});
    }
    logger()->info("WebSocket connection authenticated for device: {} ({})", session->device_id,
                   session->device_name.value_or("unnamed"));
    device = session->device_id;
  }
  return Upgrade([state, device, token](tcp::socket socket, Request upgrade) {
    std::make_shared<KdsSocket>(std::move(socket), state, device, token)->run(std::move(upgrade));
  });
}

}  // namespace tavolyn::web
