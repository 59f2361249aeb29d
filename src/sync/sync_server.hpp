#pragma once
// The primary's sync server: a WebSocket server on 0.0.0.0 and the
// configured port that every other terminal joins, with the state its
// connections share: the registry of admitted terminals, the fan-out channel
// that carries every message to every terminal and to the primary's own
// listeners, the duplicate filter, the sync token and the failed
// authentications per address. Log target "tavolyn_lib::sync::server".
//
// One connection, as the server sees it:
//   WebSocket upgrade (any path) -> throttle -> first text frame within 5 s
//   -> ClientConnect -> a terminal's credential, or the shared token, that
//      may act as the terminal it names (terminal_credentials.hpp)
//   -> registered, ClientConnected to the others
//   -> every fan-out message written to it, its own messages read:
//      spoofed sender, other version (answered on this link only, by the
//      primary, with version_mismatch), repeated id: dropped;
//      order_created..table_status_changed, kot_created..payment_cancelled,
//      lock_request, lock_release, payment_request: relayed (written anew
//      on each link); a logged change: to the primary's own listeners alone;
//      the other links get it once the primary applied it (relay_applied);
//      heartbeat_ack: answers the primary's heartbeat.
// Every message read on an admitted link refreshes its terminal's entry, or
// puts back one that the sweep of silent terminals took while the link
// lived on (a loaded machine's late answers).
// Refusals close with 1008 and a reason: "Too many auth attempts" (5 s
// after the third failure, 30 s from the sixth), "Authentication timeout",
// "Handshake failed", "First message must be ClientConnect", "Auth token
// required", "Invalid auth token", "Not this terminal's credential" (a
// credential of another terminal, or the shared token for a terminal that
// has a credential of its own). No secret is ever logged.
//
// Logged changes (a "seq" in their envelope, sync_log.hpp): a client's go,
// past the duplicate filter, to the primary's own listeners alone; its
// handler screens, applies and stores them in their order, asking the client
// for what is missing (send_to), and relays each to the other links once it
// has applied and stored it (relay_applied), never one it refused; each
// admitted terminal is first sent "log_position" (the primary's heads), and
// a terminal's "log_request" is answered with the position and then the
// entries it lacks, before any live message. On a link, each change goes
// once: none goes live before the terminal's first request that names
// every origin (its backlog carries what was relayed meanwhile), and none
// that its backlog sent already. A terminal has one link: admitted again,
// its older link (a pulled cable not noticed yet) is ended. A newcomer's
// "client_connected" goes to the others only. Since no client's change goes
// out on a link before the log holds it, a link that comes up while one is
// on its way gets it one way or the other: live, when it listened before
// the relay; from the log it is answered from, when after.
//
// A terminal of an older release (its handshake's "release", release.hpp)
// is spoken to in that release: no message of a type it does not know, and
// no change as it passes. It follows the log from where its "log_request"
// asks (every origin but its own, origins that appear later from their
// first change), each entry once this terminal holds it, an order's entry
// as the whole order as it stands here (older_peer.hpp); woken by each
// logged change that passes, and every kOlderFollowPoll at the latest for
// the clients' changes this terminal's handler stores.
//
// Limits: a frame or message of at most 1 MiB; kMaxSyncConnections links in
// all and kMaxSyncConnectionsPerAddress from one address, the rest closed as
// they are accepted (sync_server_session.hpp). Nothing waiting for a
// terminal is dropped: one that falls kMaxSessionBacklog messages behind is
// disconnected, and catches up from the log when it connects again. Nor is
// anything a terminal sends: while kMaxUnappliedPerLink of its messages wait
// for the primary's handler (set_unapplied), its link is read no further,
// so that a terminal sending faster than the primary applies (a flood, a
// long backlog) waits in its own socket and memory, not in the primary's.
//
// Thread safety: the server runs its sockets on a thread of its own; every
// public operation may be called from any thread. Going away, it closes the
// listener and every connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "sync/fan_out.hpp"
#include "sync/messages/deduplicator.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/sync_log.hpp"
#include "sync/terminal_credentials.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

inline constexpr std::size_t kMaxSessionBacklog = 100000;
// A terminal's messages read and not yet taken by the primary's handler: far
// more than the handler takes between two looks (every kUnappliedPoll), and
// at most 64 MiB of a terminal's, whatever it sends.
inline constexpr std::size_t kMaxUnappliedPerLink = 64;
inline constexpr std::chrono::milliseconds kUnappliedPoll{5};
inline constexpr std::chrono::milliseconds kOlderFollowPoll{250};
inline constexpr std::size_t kBacklogChunk = 256;
// A terminal's entry goes once the primary has heard nothing on its link for
// this long. Heartbeats go every second and each is answered at once, so
// this is three missed in a row plus room for a loaded machine; it matches
// the silence after which a client counts its own link as lost. Swept every
// kStaleClientSweep, a cut terminal leaves the count within their sum.
inline constexpr std::chrono::milliseconds kStaleClientTimeout{4000};
inline constexpr std::chrono::milliseconds kStaleClientSweep{500};

struct ConnectedClient {
  std::string terminal_id;
  std::string address;  // ip:port of the peer
  std::chrono::system_clock::time_point connected_at;
  std::chrono::system_clock::time_point last_seen;
  std::uint64_t connection = 0;  // which connection made the entry
  std::uint32_t release = kSyncRelease;  // what it speaks (messages/release.hpp)
};

class SyncServer final : public SyncServerTransport {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
  struct Options {
    std::string bind_address = "0.0.0.0";
    std::chrono::milliseconds handshake_timeout{5000};
    Clock clock;  // the system's when empty
    // The throttle's cool-downs count on it, so that a change of the wall
    // clock neither lifts nor prolongs them; steady_clock when empty.
    MonotonicClock monotonic_clock;
  };

  // `terminal_id` is the primary's own, for the answers it sends itself.
  SyncServer(std::uint16_t port, std::optional<std::string> token, std::string terminal_id, Options options);
  SyncServer(std::uint16_t port, std::optional<std::string> token, std::string terminal_id)
      : SyncServer(port, std::move(token), std::move(terminal_id), Options{}) {}
  ~SyncServer() override;
  SyncServer(const SyncServer&) = delete;
  SyncServer& operator=(const SyncServer&) = delete;

  // The change log the server stores and serves clients' changes from; set
  // before start().
  void set_sync_log(std::shared_ptr<SyncLog> log);
  // How entries go to a terminal of an older release (older_peer.hpp); set
  // before start().
  void set_older_speaker(OlderReleaseSpeaker speaker);
  // Where a presented secret is checked as a terminal's own credential, and
  // whom each speaker may act as (terminal_credentials.hpp); set before
  // start(). None: the token alone, for any terminal id.
  void set_credential_check(std::shared_ptr<const CredentialCheck> check);

  // How many of a terminal's messages wait for the primary's handler
  // (origin_turns.hpp), asked on the server's thread before each read of
  // that terminal's link; the handler sets it as it starts. Unset: none.
  void set_unapplied(std::function<std::size_t(const std::string& terminal_id)> unapplied);

  // Told, on the server's thread, when the last link of a terminal ends (a
  // payment it was granted holds the bill no more); set before start().
  void set_link_ended(std::function<void(const std::string& terminal_id)> ended);

  // Sends `message` to the terminal `terminal_id` alone, when it is linked
  // (nothing otherwise): the primary's request for a client's changes.
  void send_to(const std::string& terminal_id, const SyncMessage& message);
  // Closes every admitted link of `terminal_id` (a terminal whose credential
  // was retired): it is admitted again only as its next handshake allows.
  void end_links_of(const std::string& terminal_id);

  // Binds and starts accepting. Error: "Failed to bind to <addr>:<port>: " + cause.
  Status start();
  // Stops accepting and closes the listener, so the port is free again at
  // once; admitted connections go on until they end or the server goes.
  void stop();
  // The port bound (the one asked for, or the system's pick for 0).
  std::uint16_t port() const;

  void broadcast_sync_message(SyncMessage message) override;
  // Puts a client's change on every link, once the primary has applied and
  // stored it (or the stand-in of one it refused, which carries none of its
  // rows): never before its log holds it.
  void relay_applied(const SyncMessage& change);
  std::uint64_t connected_client_count() const override;
  // A receiver of every message put on the channel from now on, the
  // clients' changes among them before they are relayed; `on_ready` is told
  // on the sending thread each time one waits (and at the end).
  std::shared_ptr<FanOutReceiver<SyncMessage>> subscribe_sync_broadcast(std::function<void()> on_ready = {});
  // The same for the primary's own message handler, which alone also hears
  // a change of the primary's own that a client hands back (a restored file
  // takes it back): nothing handed back reaches another link or listener
  // before that handler has judged it. The last such receiver is the one.
  // The first one taken without `on_ready` also holds what came for the
  // handler since start().
  std::shared_ptr<FanOutReceiver<SyncMessage>> subscribe_own_handler(std::function<void()> on_ready = {});
  std::vector<ConnectedClient> clients() const;

  // Removes entries silent for more than `timeout` (warning "Removing stale
  // client: <id>"); returns how many.
  std::size_t remove_stale_clients(std::chrono::milliseconds timeout = kStaleClientTimeout);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavolyn::sync
