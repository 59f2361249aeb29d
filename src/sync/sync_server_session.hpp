#pragma once
// The sync server's state and its sessions, shared by the two units that
// serve them: sync_server_accept.cpp (accepting connections, a newcomer's
// handshake) and sync_server.cpp (the rest of a session's life: reading,
// forwarding, applying what a client sends). The WebSocket operations
// themselves are compiled in websocket_link.cpp.
//
// Threads: as sync_server.hpp says; a session is touched only on the io
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/connection_caps.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_server.hpp"
#include "sync/websocket_link.hpp"

namespace tavolyn::sync {

// What the port keeps open, from the accept to the end of the link: far
// more than a restaurant's terminals, each with a link or two while it
// reconnects, and few enough that a flood of plain connections leaves the
// process's descriptors to the database and the web server.
inline constexpr std::size_t kMaxSyncConnections = 64;
inline constexpr std::size_t kMaxSyncConnectionsPerAddress = 16;
// An accept that fails (most often the process is out of descriptors: the
// waiting connection stays waiting, so trying again at once would spin) is
// tried again after a pause that doubles from the first to the last; such
// failures, and the connections refused for the caps, are logged at most
// once an interval.
inline constexpr std::chrono::milliseconds kAcceptRetryFirst{50};
inline constexpr std::chrono::milliseconds kAcceptRetryLast{500};
inline constexpr std::chrono::seconds kAcceptLogInterval{10};

// Only the two units of the server include this header.
using namespace link;

struct SyncServer::Shared {
  struct Session;
  struct AuthAttempts {
    std::uint32_t failures = 0;
    std::chrono::steady_clock::time_point last_failure;
  };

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

  void register_client(const std::string& id, const std::string& address, std::uint64_t connection,
                       std::uint32_t release) {
    std::lock_guard lock(registry_mutex);
    auto at = now();
    registry.insert_or_assign(id, ConnectedClient{id, address, at, at, connection, release});
  }
  // A message read on an admitted link: the entry that link made is fresh
  // again, or back when the sweep took it while the link lived on. A newer
  // link's entry is left to that link.
  void heard_from(const Session& s);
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
  // Returns once fewer than kMaxUnappliedPerLink of the session's terminal's
  // messages wait for the primary's handler, or the session ended.
  asio::awaitable<void> wait_for_room(std::shared_ptr<Session> s);
  std::size_t unapplied_of(const std::string& terminal_id);
  void take(Session& s, const SyncMessage& m);
  // A client's request for the changes it lacks: the position first, then
  // the entries as its backlog.
  void answer_log_request(Session& s, const LogRequestEvent& r);
  std::string log_position_text();
  // The next entries of the session's backlog, serialized; empty when it has none.
  std::vector<std::string> next_backlog_texts(Session& s);
  // For a terminal of an older release: the next entries of the log it
  // follows (every origin but its own, from where it asked), in its release.
  std::vector<std::string> next_followed_texts(Session& s);
  // `message` as the session's terminal reads it (older_peer.hpp); none when
  // its release is not to be sent it.
  std::optional<std::string> text_for(const Session& s, const SyncMessage& message);
  // `message` for the session alone, as text_for writes it.
  void send_direct_to(Session& s, const SyncMessage& message);

  const std::uint16_t port;
  const std::optional<std::string> token;
  const std::string terminal_id;
  const Options options;

  std::atomic<bool> running{false};
  std::atomic<std::uint16_t> bound_port{0};
  std::atomic<std::uint64_t> next_connection{1};
  MessageDeduplicator dedup;
  FanOut<SyncMessage> fanout{kUnbounded};
  std::shared_ptr<SyncLog> log;  // set before start(); none: changes pass unnumbered
  std::mutex own_handler_mutex;
  std::weak_ptr<FanOutReceiver<SyncMessage>> own_handler;  // guarded by own_handler_mutex
  // The handler's receiver from start() until the handler takes it: the
  // handler subscribes once the server is up, and a change or lock request
  // that a client linked in that moment hands over waits here instead of
  // going to no one.
  std::shared_ptr<FanOutReceiver<SyncMessage>> own_waiting;  // guarded by own_handler_mutex
  std::shared_ptr<const CredentialCheck> credentials;  // set before start(); none: the token alone
  OlderReleaseSpeaker older;  // set before start(); unset: only unknown types kept back
  std::mutex unapplied_mutex;
  std::function<std::size_t(const std::string&)> unapplied;  // guarded by unapplied_mutex; unset: none
  std::function<void(const std::string&)> link_ended;  // set before start()

  mutable std::mutex registry_mutex;
  std::map<std::string, ConnectedClient> registry;  // guarded by registry_mutex
  std::mutex auth_mutex;
  std::map<std::string, AuthAttempts> auth;  // guarded by auth_mutex

  ConnectionCaps connections{{kMaxSyncConnections, kMaxSyncConnectionsPerAddress}};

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
    auto peer = ws.socket().remote_endpoint(ec);
    ip = ec ? std::string("unknown") : peer.address().to_string();
    address = ec ? ip : ip + ":" + std::to_string(peer.port());
  }
  void close_socket() {
    boost::system::error_code ec;
    ws.socket().shutdown(tcp::socket::shutdown_both, ec);
    ws.socket().close(ec);
    wake.cancel();
    deadline.cancel();
  }
  void send_direct(std::string text) {
    direct.push_back(std::move(text));
    wake.cancel();
  }

  Shared& server;
  WebSocket ws;
  std::string ip;
  std::string address;
  std::uint64_t connection = 0;
  std::optional<ConnectionCaps::Ticket> place;  // among the open connections, for the session's life
  std::string terminal_id;
  bool admitting = true;
  bool ended = false;
  std::deque<std::string> direct;  // answers for this terminal alone
  // Origins whose log entries this terminal asked for, each with the last
  // one sent so far; sent before the live messages.
  std::deque<LogCursor> backlog;
  // Each origin's last logged change written on this link, by its backlog
  // or live: a live one at or below it went already, and goes once. Until
  // the terminal's first request (`asked`, its resume) no logged change
  // goes live: the log holds every one relayed, and that request's backlog
  // brings them in their order.
  std::map<std::string, std::uint64_t, std::less<>> sent;
  bool asked = false;
  // Each origin's lowest logged change let pass before that request. Its
  // backlog begins below it even where the terminal says it holds that
  // number: a file that went back numbers its changes again, and one made
  // between the link's start and its resume reaches the terminal no other
  // way.
  std::map<std::string, std::uint64_t, std::less<>> passed_before_asked;
  // The release the terminal speaks (its handshake's). One older than this
  // terminal's is sent no change as it passes: it follows the log instead,
  // from where it asked, so that every entry reaches it once this terminal
  // has applied and stored it, and in its own release.
  std::uint32_t release = kSyncRelease;
  std::optional<std::map<std::string, std::uint64_t, std::less<>>> followed;  // origin -> last sent
  bool follow_due = false;
  std::chrono::steady_clock::time_point next_follow{};
  std::shared_ptr<FanOutReceiver<SyncMessage>> receiver;
  asio::steady_timer wake;
  asio::steady_timer deadline;
};

}  // namespace tavolyn::sync
