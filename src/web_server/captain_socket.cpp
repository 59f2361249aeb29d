#include "web_server/captain_socket.hpp"

#include <deque>
#include <utility>

#include <boost/asio/steady_timer.hpp>

#include "common/log.hpp"
#include "json/write.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_server.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/captain_readers.hpp"
#include "web_server/device_socket.hpp"

namespace tavolyn::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::captain_routes"); }

bool always_forwarded(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "order_created",   "order_updated",         "order_status_changed", "order_item_added",
      "table_locked",    "table_unlocked",        "table_status_changed", "table_handed_over",
      "kot_created",     "kot_priority_changed",  "kot_item_status_changed",
      "special_instructions_changed", "payment_created", "payment_cancelled"};
  for (auto t : kTypes)
    if (t == type) return true;
  return false;
}

bool keeps_handheld_role(std::string_view role) {
  return role == "owner" || role == "captain" || role == "manager" || role == "waiter";
}

std::string catch_up_missed(std::uint64_t missed) {
  return "{\"missed_count\":" + std::to_string(missed) + ",\"type\":\"catch_up_needed\"}";
}
constexpr const char* kCatchUpBufferFull = R"({"reason":"buffer_full","type":"catch_up_needed"})";
constexpr const char* kSessionExpired = R"({"message":"Session expired","type":"auth_expired"})";

std::string auth_revoked(std::string_view reason) {
  std::string out = "{\"reason\":";
  json::write_string(out, reason);
  out += ",\"type\":\"auth_revoked\"}";
  return out;
}

bool is_revocation(std::string_view text) {
  return text.find(R"("type":"auth_revoked")") != std::string_view::npos ||
         text.find(R"("type": "auth_revoked")") != std::string_view::npos;
}

// The texts between a connection's forwarder and its socket, oldest first;
// both ends on the connection's strand.
class EventQueue {
 public:
  enum class Offer { Accepted, Full, Closed };

  explicit EventQueue(std::function<void()> ready) : ready_(std::move(ready)) {}

  Offer offer(std::string text) {
    if (receiver_gone_) return Offer::Closed;
    if (texts_.size() >= kCaptainSocketQueue) return Offer::Full;
    texts_.push_back(std::move(text));
    ready_();
    return Offer::Accepted;
  }
  std::optional<std::string> take() {
    if (texts_.empty()) return std::nullopt;
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    return text;
  }
  // Once the queue is empty: the forwarder has ended and no more will come.
  bool finished() const { return sender_gone_ && texts_.empty(); }
  void close_sender() {
    sender_gone_ = true;
    ready_();
  }
  void close_receiver() {
    receiver_gone_ = true;
    texts_.clear();
  }

 private:
  std::function<void()> ready_;
  std::deque<std::string> texts_;
  bool sender_gone_ = false;
  bool receiver_gone_ = false;
};

// Reads the broadcast channel for one connection and queues what its waiter follows.
class Forwarder : public std::enable_shared_from_this<Forwarder> {
 public:
  Forwarder(asio::any_io_executor strand, std::shared_ptr<SocketGate> gate, std::string device,
            std::optional<std::string> user_id, sync::SyncManagerSlot* slot, std::shared_ptr<EventQueue> queue,
            std::chrono::milliseconds retry)
      : strand_(strand),
        gate_(std::move(gate)),
        retry_timer_(strand),
        device_(std::move(device)),
        user_id_(std::move(user_id)),
        slot_(slot),
        queue_(std::move(queue)),
        retry_(retry) {}

  void start() {
    subscribe(false);
    schedule_retry();
  }

  // The socket has ended: nothing more is read or queued.
  void abort() {
    ended_ = true;
    retry_timer_.cancel();
    receiver_.reset();
  }

 private:
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) {
    logger()->info("[Captain WS {} fwd] {}", device_, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void warn(fmt::format_string<A...> f, A&&... a) {
    logger()->warn("[Captain WS {} fwd] {}", device_, fmt::format(f, std::forward<A>(a)...));
  }

  void subscribe(bool retry) {
    if (slot_ == nullptr) return;
    slot_->with_manager([&](sync::SyncManager* manager) {
      if (manager == nullptr) return;
      if (!manager->has_sync_server()) {
        if (!retry) info("Sync server not ready, will retry");
        return;
      }
      std::weak_ptr<Forwarder> weak = shared_from_this();
      auto ready = [weak, strand = strand_, gate = gate_] {
        through(gate, [&] {
          asio::post(strand, [weak] {
            if (auto self = weak.lock()) self->drain();
          });
        });
      };
      if (auto server = std::dynamic_pointer_cast<sync::SyncServer>(manager->get_sync_server())) {
        receiver_ = server->subscribe_sync_broadcast(ready);
      } else {
        // A server this forwarder cannot listen to is a channel already closed.
        sync::FanOut<sync::SyncMessage> gone(1);
        gone.close();
        receiver_ = gone.subscribe();
        ready();
      }
      info("Subscribed to broadcast channel{}", retry ? " (retry)" : "");
    });
  }

  void schedule_retry() {
    if (receiver_ || ended_) return;
    retry_timer_.expires_after(retry_);
    retry_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->ended_) return;
      self->subscribe(true);
      self->schedule_retry();
    });
  }

  // One broadcast item per turn: the socket shares the strand, and must get
  // its turns to write while a burst is read, or the queue would fill from a
  // burst alone and not from a device that is slow to read.
  void drain() {
    if (ended_ || !receiver_) return;
    auto item = receiver_->try_receive();
    if (!item) return;
    asio::post(strand_, [self = shared_from_this()] { self->drain(); });
    if (item->closed) {
      warn("Broadcast channel closed");
      return finish();
    }
    if (item->lagged > 0) {
      warn("Lagged, missed {} broadcast messages", item->lagged);
      queue_->offer(catch_up_missed(item->lagged));
      return;
    }
    const sync::SyncMessage& message = *item->value;
    switch (captain_ws_route(message, user_id_, [this](std::string_view table) { return lock_holder(table); })) {
      case CaptainRoute::Drop:
        return;
      case CaptainRoute::Forward:
        if (!forward(message)) finish();
        return;
      case CaptainRoute::Revoke:
        info("User deactivated/role revoked");
        queue_->offer(sync::serialize_sync_message(message));
        queue_->offer(auth_revoked(std::get<sync::UserChangedEvent>(message.payload).change_type));
        return finish();
    }
  }

  // False once the socket's end of the queue is gone.
  bool forward(const sync::SyncMessage& message) {
    info("Forwarding event: {}", sync::message_type_name(message));
    switch (queue_->offer(sync::serialize_sync_message(message))) {
      case EventQueue::Offer::Accepted:
        return true;
      case EventQueue::Offer::Full:
        warn("Buffer full, sending catch-up signal");
        queue_->offer(kCatchUpBufferFull);
        return true;
      case EventQueue::Offer::Closed:
        return false;
    }
    return true;
  }

  std::optional<std::string> lock_holder(std::string_view table) {
    if (slot_ == nullptr) return std::nullopt;
    return slot_->with_manager([&](sync::SyncManager* manager) -> std::optional<std::string> {
      if (manager == nullptr) return std::nullopt;
      auto lock = manager->lookup_table_lock(table);
      return lock ? lock->captain_user_id : std::nullopt;
    });
  }

  void finish() {
    ended_ = true;
    retry_timer_.cancel();
    receiver_.reset();
    queue_->close_sender();
  }

  asio::any_io_executor strand_;
  std::shared_ptr<SocketGate> gate_;  // the server's: the broadcast is sent on threads of its own
  asio::steady_timer retry_timer_;
  std::string device_;
  std::optional<std::string> user_id_;
  sync::SyncManagerSlot* slot_;
  std::shared_ptr<EventQueue> queue_;
  std::chrono::milliseconds retry_;
  std::shared_ptr<sync::FanOutReceiver<sync::SyncMessage>> receiver_;
  bool ended_ = false;
};

class CaptainSocket final : public DeviceSocket {
 public:
  CaptainSocket(tcp::socket&& socket, std::shared_ptr<WebServerState> state, std::string device, std::string token,
                std::optional<std::string> user_id, CaptainSocketTimings timings)
      : DeviceSocket(std::move(socket)),
        ping_timer_(executor()),
        session_timer_(executor()),
        state_(std::move(state)),
        device_(std::move(device)),
        token_(std::move(token)),
        user_id_(std::move(user_id)),
        timings_(timings) {}

 private:
  template <class... A>
  void log(spdlog::level::level_enum level, fmt::format_string<A...> f, A&&... a) {
    auto out = logger();
    if (!out->should_log(level)) return;
    out->log(level, "[Captain WS {}] {}", device_, fmt::format(f, std::forward<A>(a)...));
  }

  void opened() override {
    std::string welcome = "{\"deviceId\":";
    json::write_string(welcome, device_);
    welcome +=
        ",\"message\":\"Captain WebSocket connected\",\"minClientVersion\":\"1.0.0\",\"protocolVersion\":1,"
        "\"type\":\"connected\"}";
    send_text(std::move(welcome), [this](bool ok) {
      if (!ok) {
        log(spdlog::level::debug, "Failed to send welcome message");
        welcomed_ = false;
        return end();
      }
      welcome_sent();
    });
  }

  void welcome_sent() {
    welcomed_ = true;
    std::weak_ptr<CaptainSocket> weak = self<CaptainSocket>();
    queue_ = std::make_shared<EventQueue>([weak] {
      if (auto self = weak.lock()) self->pump();
    });
    forwarder_ = std::make_shared<Forwarder>(executor(), state_->socket_gate, device_, user_id_,
                                             state_->services.sync_slot, queue_, timings_.subscribe_retry);
    forwarder_->start();
    schedule_ping();
    schedule_session_check();
    start_reading();
  }

  void pong_received() override { log(spdlog::level::trace, "Pong received"); }
  void writes_done() override { pump(); }

  // The next queued text, when nothing else is being written.
  void pump() {
    if (!welcomed_ || has_ended() || busy() || !queue_) return;
    auto text = queue_->take();
    if (!text) {
      if (queue_->finished()) {
        log(spdlog::level::debug, "Forward task ended, closing");
        end();
      }
      return;
    }
    if (is_revocation(*text)) {
      log(spdlog::level::info, "Auth revoked, closing connection");
      return send_text(std::move(*text), [this](bool) { end(); });
    }
    send_text(std::move(*text), [this](bool ok) {
      if (ok) return;
      log(spdlog::level::debug, "Failed to send event, closing");
      end();
    });
  }

  void schedule_ping() { after(ping_timer_, timings_.ping, &CaptainSocket::ping_due); }

  void ping_due() {
    if (auto hours = idle_hours_beyond(timings_.inactivity)) {
      log(spdlog::level::info, "Inactivity timeout ({:.1f} hours idle)", *hours);
      return end();
    }
    send_ping([this](bool ok) {
      if (ok) return;
      log(spdlog::level::debug, "Ping failed, closing connection");
      end();
    });
    schedule_ping();
  }

  void schedule_session_check() { after(session_timer_, timings_.session_check, &CaptainSocket::session_check_due); }

  void session_check_due() {
    bool valid = true;
    {
      // The check writes nothing, so it reads on the pool; a poisoned pool
      // skips this check and the next one asks again.
      auto checked = state_->db->read([&](db::Connection& conn) -> Result<Result<CaptainContext>> {
        return validate_captain_session(conn, token_, state_->services.now());
      });
      if (checked) valid = checked->ok();
    }
    if (valid) return schedule_session_check();
    log(spdlog::level::info, "Token no longer valid, closing connection");
    send_text(kSessionExpired, [](bool) {});
    send_close(kCaptainSessionExpiredCloseCode, "token_expired");
  }

  void ended() override {
    ping_timer_.cancel();
    session_timer_.cancel();
    if (forwarder_) forwarder_->abort();
    if (queue_) queue_->close_receiver();
    if (welcomed_) log(spdlog::level::info, "Connection closed");
  }

  asio::steady_timer ping_timer_;
  asio::steady_timer session_timer_;
  std::shared_ptr<WebServerState> state_;
  std::string device_;
  std::string token_;
  std::optional<std::string> user_id_;
  CaptainSocketTimings timings_;
  std::shared_ptr<EventQueue> queue_;
  std::shared_ptr<Forwarder> forwarder_;
  bool welcomed_ = false;
};

Reply captain_ws_handler(const std::shared_ptr<WebServerState>& state, const Request& req) {
  if (auto refused = upgrade_refusal(req)) return std::move(*refused);
  auto query = read_query(req, {{"device_id", true}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  std::string device = std::get<QueryValues>(query)["device_id"];
  auto token = bearer_token_from_ws_protocol(req);
  if (!token) {
    logger()->warn("Captain WebSocket auth failed: missing or invalid Sec-WebSocket-Protocol header");
    return api_error_response({401, "Missing authentication token in Sec-WebSocket-Protocol header", "MISSING_TOKEN"});
  }
  std::optional<std::string> user_id;
  std::string who = "unknown";
  {
    auto checked = state->db->read([&](db::Connection& conn) -> Result<Result<CaptainContext>> {
      return check_captain_device(conn, *token, device, state->services.now());
    });
    if (!checked) {
      logger()->error("Database lock error in Captain WebSocket handler: {}", checked.error());
      return api_error_response({500, "Database error", "DB_ERROR"});
    }
    auto& context = *checked;
    if (!context) {
      logger()->warn("Captain WebSocket auth failed: {}", context.error());
      return api_error_response({401, context.error(), "INVALID_TOKEN"});
    }
    user_id = context->user_id;
    if (context->user) who = context->user->display_name;
  }
  logger()->info("Captain WebSocket connection authenticated for device: {} (user: {})", device, who);
  CaptainSocketTimings timings = state->captain_socket_timings ? *state->captain_socket_timings : CaptainSocketTimings{};
  return Upgrade([state, device, token = *token, user_id, timings](tcp::socket socket, Request upgrade) {
    std::make_shared<CaptainSocket>(std::move(socket), state, device, token, user_id, timings)
        ->run(std::move(upgrade), "bearer." + token);
  });
}

}  // namespace

CaptainRoute captain_ws_route(const sync::SyncMessage& message, const std::optional<std::string>& user_id,
                              const CaptainLockHolder& lock_holder) {
  std::string_view type = sync::message_type_name(message);
  if (always_forwarded(type)) return CaptainRoute::Forward;
  if (const auto* kot = std::get_if<sync::KotStatusChangedEvent>(&message.payload)) {
    if (kot->new_status == "cancelled") return CaptainRoute::Forward;
    if (kot->captain_id && kot->captain_id == user_id) return CaptainRoute::Forward;
    if (user_id && kot->table_number && lock_holder && lock_holder(*kot->table_number) == user_id) {
      return CaptainRoute::Forward;
    }
    return CaptainRoute::Drop;
  }
  if (const auto* change = std::get_if<sync::UserChangedEvent>(&message.payload)) {
    if (!user_id || change->user_id != *user_id) return CaptainRoute::Drop;
    if (change->change_type == "deactivated" || !keeps_handheld_role(change->role)) return CaptainRoute::Revoke;
    return CaptainRoute::Forward;
  }
  return CaptainRoute::Drop;
}

Router captain_socket_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::get, "/ws",
        [state](const Request& req, const RouteParams&) -> Reply { return captain_ws_handler(state, req); });
  return r;
}

}  // namespace tavolyn::web
