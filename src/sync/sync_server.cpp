#include "sync/sync_server.hpp"

#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "common/log.hpp"
#include "common/secret_compare.hpp"
#include "sync/websocket_link.hpp"

namespace tavolyn::sync {
namespace {

using namespace link;

auto logger() { return log::get("tavolyn_lib::sync::server"); }


// The types that the other terminals and the primary's own handler apply.
bool relayed(const SyncPayload& p) {
  std::size_t i = p.index();
  return i <= 6 || (i >= 8 && i <= 16) || std::holds_alternative<LockRequestEvent>(p) ||
         std::holds_alternative<LockReleaseEvent>(p) || std::holds_alternative<OrderRecordsEvent>(p);
}

struct AuthAttempts {
  std::uint32_t failures = 0;
  std::chrono::steady_clock::time_point last_failure;
};

}  // namespace

struct SyncServer::Shared {
  struct Session;

  Shared(std::uint16_t p, std::optional<std::string> t, std::string id, Options o)
      : port(p), token(std::move(t)), terminal_id(std::move(id)), options(std::move(o)) {}

  std::chrono::system_clock::time_point now() const {
    return options.clock ? options.clock() : std::chrono::system_clock::now();
  }
  std::chrono::steady_clock::time_point monotonic_now() const {
    return options.monotonic_clock ? options.monotonic_clock() : std::chrono::steady_clock::now();
  }

  bool is_auth_rate_limited(const std::string& ip) {
    std::lock_guard lock(auth_mutex);
    auto it = auth.find(ip);
    if (it == auth.end() || it->second.failures < 3) return false;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(monotonic_now() - it->second.last_failure);
    auto cooldown = it->second.failures >= 6 ? std::chrono::seconds(30) : std::chrono::seconds(5);
    return elapsed < cooldown;
  }
  void record_auth_failure(const std::string& ip) {
    std::lock_guard lock(auth_mutex);
    auto& a = auth[ip];
    ++a.failures;
    a.last_failure = monotonic_now();
  }
  void clear_auth_failures(const std::string& ip) {
    std::lock_guard lock(auth_mutex);
    auth.erase(ip);
  }

  void register_client(const std::string& id, const std::string& address, std::uint64_t connection) {
    std::lock_guard lock(registry_mutex);
    auto at = now();
    registry.insert_or_assign(id, ConnectedClient{id, address, at, at, connection});
  }
  void refresh_client(const std::string& id) {
    std::lock_guard lock(registry_mutex);
    if (auto it = registry.find(id); it != registry.end()) it->second.last_seen = now();
  }
  // Only the entry this connection made: a terminal that reconnected keeps
  // its newer entry when the old connection ends.
  void unregister_client(const std::string& id, std::uint64_t connection) {
    std::lock_guard lock(registry_mutex);
    if (auto it = registry.find(id); it != registry.end() && it->second.connection == connection) registry.erase(it);
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(std::shared_ptr<Session> s);
  asio::awaitable<std::optional<std::string>> admit(std::shared_ptr<Session> s);
  asio::awaitable<void> forward(std::shared_ptr<Session> s);
  void take(Session& s, const SyncMessage& m);

  const std::uint16_t port;
  const std::optional<std::string> token;
  const std::string terminal_id;
  const Options options;

  std::atomic<bool> running{false};
  std::atomic<std::uint16_t> bound_port{0};
  std::atomic<std::uint64_t> next_connection{1};
  MessageDeduplicator dedup;
  FanOut<SyncMessage> fanout{kFanOutCapacity};

  mutable std::mutex registry_mutex;
  std::map<std::string, ConnectedClient> registry;  // guarded by registry_mutex
  std::mutex auth_mutex;
  std::map<std::string, AuthAttempts> auth;  // guarded by auth_mutex

  // Touched only on the io thread.
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::weak_ptr<Session>> sessions;

  // Last, so that it goes first: its pending work holds the sessions.
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::thread thread;
};

struct SyncServer::Shared::Session : std::enable_shared_from_this<Session> {
  Session(Shared& server, tcp::socket socket)
      : server(server), ws(std::move(socket)), wake(server.io), deadline(server.io) {
    boost::system::error_code ec;
    auto peer = beast::get_lowest_layer(ws).socket().remote_endpoint(ec);
    ip = ec ? std::string("unknown") : peer.address().to_string();
    address = ec ? ip : ip + ":" + std::to_string(peer.port());
  }
  void close_socket() {
    boost::system::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
    wake.cancel();
    deadline.cancel();
  }
  void send_direct(std::string text) {
    direct.push_back(std::move(text));
    wake.cancel();
  }

  Shared& server;
  Ws ws;
  std::string ip;
  std::string address;
  std::uint64_t connection = 0;
  std::string terminal_id;
  bool admitting = true;
  bool ended = false;
  std::deque<std::string> direct;  // answers for this terminal alone
  std::shared_ptr<FanOutReceiver<SyncMessage>> receiver;
  asio::steady_timer wake;
  asio::steady_timer deadline;
};

asio::awaitable<void> SyncServer::Shared::accept_loop() {
  for (;;) {
    if (!running || !acceptor || !acceptor->is_open()) break;
    auto [ec, socket] = co_await acceptor->async_accept(nothrow);
    if (!running || !acceptor || !acceptor->is_open() || ec == asio::error::operation_aborted) break;
    if (ec) {
      logger()->error("Accept error: {}", ec.message());
      continue;
    }
    // Small messages go at once (see the client's link).
    boost::system::error_code nodelay;
    socket.set_option(tcp::no_delay(true), nodelay);
    auto s = std::make_shared<Session>(*this, std::move(socket));
    s->connection = next_connection++;
    logger()->info("New connection from {}", s->address);
    std::erase_if(sessions, [](const auto& w) { return w.expired(); });
    sessions.push_back(s);
    asio::co_spawn(io, serve(s), asio::detached);
  }
}

asio::awaitable<std::optional<std::string>> SyncServer::Shared::admit(std::shared_ptr<Session> s) {
  auto refuse = [&](std::string reason) -> asio::awaitable<void> {
    co_await s->ws.async_close(websocket::close_reason(websocket::close_code::policy_error, reason), nothrow);
  };
  s->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  s->ws.read_message_max(kMaxMessageBytes);
  s->ws.control_callback([weak = std::weak_ptr<Session>(s)](websocket::frame_type kind, beast::string_view payload) {
    auto session = weak.lock();
    if (!session || kind != websocket::frame_type::ping) return;
    std::string bytes = "[";
    for (std::size_t i = 0; i < payload.size(); ++i) {
      bytes += (i ? ", " : "") + std::to_string(static_cast<unsigned char>(payload[i]));
    }
    logger()->debug("Ping from {}: {}]", session->address, bytes);
  });
  if (auto [ec] = co_await s->ws.async_accept(nothrow); ec) co_return "WebSocket handshake failed: " + ec.message();

  if (is_auth_rate_limited(s->ip)) {
    logger()->warn("Rate limited WebSocket auth from {}", s->ip);
    co_await refuse("Too many auth attempts");
    co_return "Rate limited";
  }

  // The first text frame, under the deadline; the deadline's own Close ends the read.
  bool timed_out = false;
  s->deadline.expires_after(options.handshake_timeout);
  s->deadline.async_wait([s, &timed_out](boost::system::error_code ec) {
    if (ec || !s->admitting) return;
    timed_out = true;
    s->ws.async_close(websocket::close_reason(websocket::close_code::policy_error, "Authentication timeout"),
                      [s](boost::system::error_code) { s->close_socket(); });
  });
  std::optional<std::string> text;
  std::string failure;
  while (!text) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await s->ws.async_read(buffer, nothrow);
    if (timed_out) break;
    if (ec == websocket::error::closed) {
      failure = "Client closed during handshake";
    } else if (ec == asio::error::eof || ec == beast::error::timeout || ec == asio::error::connection_reset) {
      failure = "Connection closed before handshake";
    } else if (ec) {
      failure = "WebSocket error during handshake: " + ec.message();
    }
    if (ec) break;
    if (s->ws.got_text()) text = beast::buffers_to_string(buffer.data());
  }
  s->admitting = false;
  s->deadline.cancel();
  if (timed_out) {
    logger()->warn("Auth timeout from {} \u2014 no ClientConnect within {}s", s->address,
                   std::chrono::duration_cast<std::chrono::seconds>(options.handshake_timeout).count());
    co_return "Authentication timeout";
  }
  if (!text) {
    logger()->warn("Handshake failed from {}: {}", s->address, failure);
    if (s->ws.is_open()) co_await refuse("Handshake failed");
    co_return failure;
  }

  auto first = deserialize_sync_message(*text);
  if (!first) {
    logger()->warn("Invalid handshake message from {}: {}", s->address, first.error());
    co_return "Invalid handshake message: " + first.error();
  }
  const auto* hello = std::get_if<ClientConnectEvent>(&first->payload);
  if (hello == nullptr) {
    logger()->warn("Expected ClientConnect from {}, got {}", s->address, message_type_name(*first));
    co_await refuse("First message must be ClientConnect");
    co_return "First message was not ClientConnect";
  }
  if (!hello->auth_token) {
    logger()->warn("Auth FAILED for {} from {} \u2014 no token provided", hello->terminal_id, s->address);
    record_auth_failure(s->ip);
    co_await refuse("Auth token required");
    co_return "Auth token missing";
  }
  if (!token || !same_secret(*hello->auth_token, *token)) {
    logger()->warn("Auth FAILED for {} from {} \u2014 token mismatch", hello->terminal_id, s->address);
    record_auth_failure(s->ip);
    co_await refuse("Invalid auth token");
    co_return "Auth token mismatch";
  }
  logger()->info("Auth succeeded for {} from {}", hello->terminal_id, s->address);
  clear_auth_failures(s->ip);

  s->terminal_id = hello->terminal_id;
  register_client(s->terminal_id, s->address, s->connection);
  logger()->info("Client {} ({}) connected from {}", s->terminal_id, role_name(hello->role), s->address);
  // Subscribed first: the newcomer hears its own "client_connected" too,
  // which is how it learns that its token was taken.
  s->receiver = fanout.subscribe([this, weak = std::weak_ptr<Session>(s)] {
    asio::post(io, [weak] {
      if (auto session = weak.lock()) session->wake.cancel();
    });
  });
  fanout.send(new_sync_message(s->terminal_id, ClientConnectedEvent{hello->terminal_id, hello->terminal_name,
                                                                     hello->role, s->ip}));
  asio::co_spawn(io, forward(s), asio::detached);
  co_return std::nullopt;
}

asio::awaitable<void> SyncServer::Shared::forward(std::shared_ptr<Session> s) {
  while (!s->ended) {
    std::optional<std::string> text;
    if (!s->direct.empty()) {
      text = std::move(s->direct.front());
      s->direct.pop_front();
    } else if (auto item = s->receiver->try_receive()) {
      if (item->closed) co_return;
      if (item->lagged > 0) {
        logger()->warn("Client broadcast receiver lagged by {} messages \u2014 skipping to latest", item->lagged);
        continue;
      }
      text = serialize_sync_message(*item->value);
    }
    if (!text) {
      s->wake.expires_at(asio::steady_timer::time_point::max());
      co_await s->wake.async_wait(nothrow);
      continue;
    }
    auto [ec, n] = co_await s->ws.async_write(asio::buffer(*text), nothrow);
    if (ec) co_return;
  }
}

void SyncServer::Shared::take(Session& s, const SyncMessage& m) {
  if (m.terminal_id != s.terminal_id) {
    logger()->warn("Dropping message from {} \u2014 terminal_id mismatch (authenticated as {}, claimed {})", s.address,
                   s.terminal_id, m.terminal_id);
    return;
  }
  if (m.version != kSyncProtocolVersion) {
    logger()->warn("Protocol version mismatch from {} (got v{}, expected v{}) \u2014 sending VersionMismatch",
                   s.terminal_id, m.version, kSyncProtocolVersion);
    // For the offender alone, from the primary: the others have nothing to warn of.
    s.send_direct(serialize_sync_message(new_sync_message(terminal_id, version_mismatch_for(m.version))));
    return;
  }
  if (m.message_id.size() > kMaxMessageIdLength) {
    logger()->warn("Dropping message from {} \u2014 message id of {} characters (at most {})", s.terminal_id,
                   m.message_id.size(), kMaxMessageIdLength);
    return;
  }
  if (!dedup.seen_message_check(m.message_id)) {
    logger()->debug("Dropping duplicate message {} ({}) from {}", m.message_id, message_type_name(m), m.terminal_id);
    return;
  }
  if (const auto* r = std::get_if<LockRequestEvent>(&m.payload)) {
    logger()->debug("Lock request from {} for table {}", r->terminal_id, r->table_id);
  } else if (const auto* l = std::get_if<LockReleaseEvent>(&m.payload)) {
    logger()->debug("Lock release from {} for table {}", l->terminal_id, l->table_id);
  }
  if (relayed(m.payload)) {
    fanout.send(m);
  } else if (const auto* ack = std::get_if<HeartbeatAckEvent>(&m.payload)) {
    refresh_client(ack->terminal_id);
  } else if (std::holds_alternative<FullSyncRequestEvent>(m.payload)) {
    logger()->info("Full sync request from {}", m.terminal_id);
  } else if (std::holds_alternative<VersionMismatchEvent>(m.payload)) {
    logger()->debug("Ignoring VersionMismatch from {}", m.terminal_id);
  } else if (std::holds_alternative<ClientConnectEvent>(m.payload)) {
    logger()->warn("Ignoring duplicate ClientConnect from {} ({})", m.terminal_id, s.address);
  } else {
    logger()->debug("Unhandled message type from {}: {}", m.terminal_id, message_type_name(m));
  }
}

asio::awaitable<void> SyncServer::Shared::serve(std::shared_ptr<Session> s) {
  if (auto refused = co_await admit(s)) {
    logger()->error("Connection error from {}: {}", s->address, *refused);
    s->close_socket();
    co_return;
  }
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await s->ws.async_read(buffer, nothrow);
    if (ec == websocket::error::closed) {
      logger()->info("Client {} closed connection", s->address);
      break;
    }
    if (ec) {
      logger()->error("WebSocket error from {}: {}", s->address, ec.message());
      break;
    }
    if (!s->ws.got_text()) continue;
    auto message = deserialize_sync_message(beast::buffers_to_string(buffer.data()));
    if (!message) {
      logger()->warn("Invalid message from {}: {}", s->address, message.error());
      continue;
    }
    take(*s, *message);
  }
  s->ended = true;
  s->receiver.reset();
  s->close_socket();
  unregister_client(s->terminal_id, s->connection);
  logger()->info("Client {} ({}) disconnected", s->terminal_id, s->address);
}

SyncServer::SyncServer(std::uint16_t port, std::optional<std::string> token, std::string terminal_id, Options options)
    : shared_(std::make_shared<Shared>(port, std::move(token), std::move(terminal_id), std::move(options))) {
  shared_->thread = std::thread([s = shared_.get()] { s->io.run(); });
}

SyncServer::~SyncServer() {
  Shared* s = shared_.get();
  s->running = false;
  s->fanout.close();
  asio::post(s->io, [s] {
    boost::system::error_code ec;
    if (s->acceptor) s->acceptor->close(ec);
    for (auto& w : s->sessions)
      if (auto session = w.lock()) {
        session->ended = true;
        session->close_socket();
      }
  });
  s->work.reset();
  s->thread.join();
  s->acceptor.reset();
}

Status SyncServer::start() {
  Shared* s = shared_.get();
  std::string address = s->options.bind_address + ":" + std::to_string(s->port);
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(s->options.bind_address, ec);
  tcp::acceptor acceptor(s->io);
  tcp::endpoint endpoint(ip, s->port);
  if (!ec) acceptor.open(endpoint.protocol(), ec);
  // A restart must not wait for the last links' TIME_WAIT; a port that a
  // listener holds still refuses the bind.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("Failed to bind to " + address + ": " + ec.message());
  s->bound_port = acceptor.local_endpoint(ec).port();
  logger()->info("WebSocket server listening on {}", address);
  s->running = true;
  std::promise<void> placed;
  asio::post(s->io, [s, &placed, a = std::move(acceptor)]() mutable {
    s->acceptor.emplace(std::move(a));
    asio::co_spawn(s->io, s->accept_loop(), asio::detached);
    placed.set_value();
  });
  placed.get_future().wait();
  return {};
}

void SyncServer::stop() {
  Shared* s = shared_.get();
  s->running = false;
  std::promise<void> closed;
  asio::post(s->io, [s, &closed] {
    boost::system::error_code ec;
    if (s->acceptor) s->acceptor->close(ec);
    closed.set_value();
  });
  closed.get_future().wait();
  logger()->info("WebSocket server stopped");
}

std::uint16_t SyncServer::port() const { return shared_->bound_port; }

void SyncServer::broadcast_sync_message(SyncMessage message) { shared_->fanout.send(message); }

std::uint64_t SyncServer::connected_client_count() const {
  std::lock_guard lock(shared_->registry_mutex);
  return shared_->registry.size();
}

std::shared_ptr<FanOutReceiver<SyncMessage>> SyncServer::subscribe_sync_broadcast(std::function<void()> on_ready) {
  return shared_->fanout.subscribe(std::move(on_ready));
}

std::vector<ConnectedClient> SyncServer::clients() const {
  std::lock_guard lock(shared_->registry_mutex);
  std::vector<ConnectedClient> out;
  for (const auto& [id, c] : shared_->registry) out.push_back(c);
  return out;
}

std::size_t SyncServer::remove_stale_clients(std::chrono::seconds timeout) {
  auto now = shared_->now();
  std::lock_guard lock(shared_->registry_mutex);
  std::size_t removed = 0;
  for (auto it = shared_->registry.begin(); it != shared_->registry.end();) {
    if (std::chrono::duration_cast<std::chrono::seconds>(now - it->second.last_seen) > timeout) {
      logger()->warn("Removing stale client: {}", it->first);
      it = shared_->registry.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace tavolyn::sync
