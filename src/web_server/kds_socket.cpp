#include "web_server/kds_socket.hpp"

#include <charconv>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>

#include "common/log.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "web_server/device_socket.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kitchen_feed.hpp"

namespace tavolyn::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {
auto logger() { return log::get("tavolyn_lib::web_server::kds_routes"); }
constexpr const char* kPongText = R"({"type":"pong"})";
}  // namespace

KdsWsSettings read_kds_ws_settings(WebServerState& state) {
  KdsWsSettings fallback;
  auto row = state.db->read([](db::Connection& conn) -> Result<models::KdsSocketSettings> {
    auto read = models::read_settings<models::KdsSocketSettings>(conn);
    if (!read) return err(read.error().text());
    return std::move(read).value();
  });
  if (!row) return fallback;
  KdsWsSettings s;
  // A timer of no period cannot run, nor can a negative timeout mean anything:
  // such stored values keep the defaults.
  const std::int32_t ping = row->kds_heartbeat_interval.value_or(60);
  const std::int32_t timeout = row->kds_inactivity_timeout.value_or(480);
  const std::int32_t max = row->kds_max_connections.value_or(1);
  if (ping > 0) s.ping_interval = std::chrono::seconds(ping);
  if (timeout >= 0) s.inactivity_timeout = std::chrono::seconds(std::int64_t{timeout} * 60);
  s.max_connections = max > 0 ? static_cast<std::uint32_t>(max) : 1;
  return s;
}

KdsSocketRegistry::Taken KdsSocketRegistry::take(const std::string& device, const KdsSocketClaim& claim,
                                                  const std::shared_ptr<KdsSocket>& socket) {
  std::lock_guard lock(mutex_);
  auto& slot = sockets_[device];
  Taken taken;
  taken.older = slot.socket.lock();
  if (taken.older) {
    taken.older_of_same_tab = claim.same_tab(slot.claim);
    if (taken.older_of_same_tab && slot.claim.attempt >= claim.attempt) return {true, nullptr, false};
  }
  slot = {socket, claim};
  return taken;
}

void KdsSocketRegistry::remove(const std::string& device, const KdsSocket* socket) {
  std::lock_guard lock(mutex_);
  auto it = sockets_.find(device);
  if (it == sockets_.end()) return;
  auto held = it->second.socket.lock();
  if (!held || held.get() == socket) sockets_.erase(it);
}

std::size_t KdsSocketRegistry::size() const {
  std::lock_guard lock(mutex_);
  return sockets_.size();
}

class KdsSocket final : public DeviceSocket {
 public:
  KdsSocket(tcp::socket&& socket, std::shared_ptr<WebServerState> state, std::string device, std::string token,
            KdsSocketClaim claim)
      : DeviceSocket(std::move(socket)),
        timer_(executor()),
        state_(std::move(state)),
        device_(std::move(device)),
        token_(std::move(token)),
        claim_(std::move(claim)) {}

  ~KdsSocket() override {
    if (state_->feed != nullptr && subscription_ != 0) state_->feed->unsubscribe(subscription_);
  }

  // The kitchen message `text`, from any thread.
  void deliver(std::shared_ptr<const std::string> text) {
    post([self = self<KdsSocket>(), text = std::move(text)] { self->send_text(*text); });
  }

  // A newer socket of the device took over, from any thread: another tab's,
  // or a later attempt of this socket's own tab.
  void replaced(bool by_same_tab) {
    post([self = self<KdsSocket>(), by_same_tab] {
      if (self->has_ended()) return;
      if (by_same_tab) return self->supersede();
      logger()->info("WebSocket closing for device {} (replaced by new connection)", self->device_);
      self->send_close(kKdsReplacedCloseCode, "Connection replaced by new login");
    });
  }

 private:
  void opened() override {
    settings_ = read_kds_ws_settings(*state_);
    logger()->debug("WebSocket settings for device {}: ping={}s, timeout={}min, max_conn={}", device_,
                    settings_.ping_interval.count(), settings_.inactivity_timeout.count() / 60,
                    settings_.max_connections);
    auto taken = state_->kds_sockets->take(device_, claim_, self<KdsSocket>());
    if (taken.stale) return supersede();
    if (taken.older) {
      logger()->info("Closing existing WebSocket for device {} (new connection incoming)", device_);
      taken.older->replaced(taken.older_of_same_tab);
    }
    logger()->debug("WebSocket registered for device: {}", device_);
    std::string welcome = "{\"deviceId\":";
    json::write_string(welcome, device_);
    welcome += ",\"message\":\"KDS WebSocket connected\",\"type\":\"connected\"}";
    send_text(std::move(welcome));
    if (state_->feed != nullptr) {
      std::weak_ptr<KdsSocket> weak = self<KdsSocket>();
      subscription_ = state_->feed->subscribe([weak, gate = state_->socket_gate](const std::shared_ptr<const std::string>& text) {
        through(gate, [&] {
          if (auto socket = weak.lock()) socket->deliver(text);
        });
      });
    }
    schedule_tick();
    start_reading();
  }

  // A later attempt of the same tab holds the device: this one is an
  // attempt the display has already given up on.
  void supersede() {
    logger()->info("WebSocket closing for device {} (tab {} has a later connection than attempt {})", device_,
                   claim_.tab, claim_.attempt);
    send_close(kKdsSupersededCloseCode, "Superseded by a newer connection of this tab");
  }

  void pong_received() override { logger()->trace("WebSocket pong received from device {}", device_); }

  // A burst of asks gets one answer, but every ask is followed by an answer:
  // one that comes while the last answer is still out (its bytes may already
  // have reached the display) is answered once that write is done.
  void text_received(std::string_view text) override {
    if (!is_ping(text)) return;
    if (answer_waiting_) {
      asked_again_ = true;
      return;
    }
    answer();
  }

  // The callback takes no hold of the socket: the write that calls it holds
  // one, and a hold kept in the queue would keep the socket, and the server's
  // state with it, alive for good when the server goes before the write ends.
  void answer() {
    answer_waiting_ = true;
    send_text(kPongText, [this](bool ok) {
      answer_waiting_ = false;
      if (!ok) return end();
      if (asked_again_) {
        asked_again_ = false;
        answer();
      }
    });
  }

  static bool is_ping(std::string_view text) {
    if (text.size() > 256) return false;
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return false;
    const json::Value* type = parsed->find("type");
    return type != nullptr && type->is_string() && type->as_string() == "ping";
  }

  void schedule_tick() { after(timer_, settings_.ping_interval, &KdsSocket::tick); }

  void tick() {
    if (auto hours = idle_hours_beyond(settings_.inactivity_timeout)) {
      logger()->info("WebSocket inactivity timeout for device {} ({:.1f} hours idle)", device_, *hours);
      return end();
    }
    // A sign-in revoked on the desktop, or past its eight hours, must stop
    // receiving the kitchen's tickets: the session is asked again each time.
    if (auto refused = session_refusal()) {
      logger()->info("WebSocket session ended for device {}: {}", device_, *refused);
      send_close(kKdsSessionEndedCloseCode, *refused);
      return;
    }
    send_ping([this](bool ok) {
      if (ok) return;
      logger()->debug("WebSocket ping failed for device {}, closing", device_);
      end();
    });
    schedule_tick();
  }

  std::optional<std::string> session_refusal() {
    // The check writes nothing: it reads on the pool, off the write lock.
    auto checked = state_->db->read([&](db::Connection& conn) -> Result<Result<KdsSession>> {
      return check_kds_device(conn, token_, device_, state_->services.now());
    });
    if (!checked) return std::nullopt;  // the next tick asks again
    if (*checked) return std::nullopt;
    return checked->error();
  }

  void ended() override {
    timer_.cancel();
    state_->kds_sockets->remove(device_, this);
    if (state_->feed != nullptr && subscription_ != 0) {
      state_->feed->unsubscribe(subscription_);
      subscription_ = 0;
    }
    logger()->info("WebSocket connection closed for device: {}", device_);
  }

  asio::steady_timer timer_;
  std::shared_ptr<WebServerState> state_;
  std::string device_;
  std::string token_;
  KdsSocketClaim claim_;
  KdsWsSettings settings_;
  std::uint64_t subscription_ = 0;
  bool answer_waiting_ = false;  // a pong is queued; strand only
  bool asked_again_ = false;     // a ping came while it was; strand only
};

Reply kds_websocket(const std::shared_ptr<WebServerState>& state, const Request& req) {
  auto query = read_query(req, {{"token", true}, {"device_id", true}, {"tab_id"}, {"attempt"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  auto values = std::get<QueryValues>(std::move(query));
  if (auto refused = upgrade_refusal(req)) return std::move(*refused);
  std::string token = values["token"];
  std::string device = values["device_id"];
  KdsSocketClaim claim{values["tab_id"], 0};
  // An attempt that is no number counts as the tab's first.
  const std::string& attempt = values["attempt"];
  std::from_chars(attempt.data(), attempt.data() + attempt.size(), claim.attempt);
  {
    auto checked = state->db->read([&](db::Connection& conn) -> Result<Result<KdsSession>> {
      return check_kds_device(conn, token, device, state->services.now());
    });
    if (!checked) {
      logger()->error("Database lock error in WebSocket handler: {}", checked.error());
      return api_error_response({500, "Database error", "DB_ERROR"});
    }
    auto& session = *checked;
    if (!session) {
      logger()->warn("WebSocket auth failed: {}", session.error());
      return api_error_response({401, session.error(), "INVALID_TOKEN"});
    }
    logger()->info("WebSocket connection authenticated for device: {} ({})", session->device_id,
                   session->device_name.value_or("unnamed"));
    device = session->device_id;
  }
  return Upgrade([state, device, token, claim](tcp::socket socket, Request upgrade) {
    std::make_shared<KdsSocket>(std::move(socket), state, device, token, claim)->run(std::move(upgrade));
  });
}

}  // namespace tavolyn::web
