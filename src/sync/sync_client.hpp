#pragma once
// A backup's or client's link to the primary's sync server: one WebSocket at
// a time, opened with a ClientConnect that carries the installation's sync
// token, then the terminal's outgoing messages one after another and every
// message from the primary handed to local subscribers. Each heartbeat of
// the primary is answered on the link at once with a heartbeat_ack (never
// queued), so that the primary keeps the terminal in its registry. A link on
// which nothing has been received for 4 s (the primary beats every second)
// counts as dead, so that a cut shows within 5 s; what the terminal sends
// does not keep it alive. The client reconnects with a back-off of about
// 1, 2, 3 s, each spread by a quarter either way, and after a link that was
// up with 0.75 to 3.75 s: a primary back on the LAN is seen again within
// seconds. Log target "tavolyn_lib::sync::client".
//
// The client is a transport only: whether a message is sent now or queued
// offline is the sync manager's choice (it asks is_connected()).
//
// Thread safety: the link runs on a thread of its own; every public
// operation may be called from any other thread (send() waits for room in
// the 4,096-message outgoing channel, and must not be called from a
// subscriber's callback on the link's thread; try_send never waits). Every
// message received is kept for each subscriber until it is read: none is
// dropped. Going away, the client ends its link.
//
// The primary's first message tells the release it speaks (release.hpp);
// to an older one the client writes that release's messages (nothing of a
// type it does not know, an order's entry as the whole order).
//
// A primary that refuses the token closes the link with its reason before
// taking anything; the client keeps that reason (refusal()) and tries again
// with the same back-off, so that a primary given its token back takes the
// terminal in without it joining again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "sync/fan_out.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

enum class ClientConnectionState { Disconnected, Connecting, Connected, Reconnecting };
const char* client_connection_state_text(ClientConnectionState state);

constexpr auto json_enum(std::type_identity<ClientConnectionState>) {
  using namespace tavolyn::json;
  using S = ClientConnectionState;
  return enumeration<S>("ClientConnectionState", variant(S::Disconnected, "disconnected"),
                        variant(S::Connecting, "connecting"), variant(S::Connected, "connected"),
                        variant(S::Reconnecting, "reconnecting"));
}

inline constexpr std::size_t kOutgoingCapacity = 4096;

class SyncClient final : public SyncClientTransport {
 public:
  struct Options {
    std::chrono::milliseconds initial_backoff{1000};
    std::chrono::milliseconds max_backoff{3000};
    std::chrono::milliseconds silence{4000};
  };

  SyncClient(std::string terminal_id, std::string terminal_name, db::TerminalRole role,
             std::optional<std::string> token, Options options);
  SyncClient(std::string terminal_id, std::string terminal_name, db::TerminalRole role,
             std::optional<std::string> token)
      : SyncClient(std::move(terminal_id), std::move(terminal_name), role, std::move(token), Options{}) {}
  ~SyncClient() override;
  SyncClient(const SyncClient&) = delete;
  SyncClient& operator=(const SyncClient&) = delete;

  // How the client speaks to a primary of an older release (older_peer.hpp);
  // before start(). Unset, it only keeps back the types that release does
  // not know.
  void set_older_speaker(OlderReleaseSpeaker speaker);
  // The release the primary of the live link speaks, and its terminal id,
  // from its first message (its "log_position"); none while no link has
  // been accepted.
  std::optional<std::uint32_t> primary_release() const;
  std::optional<std::string> primary_terminal() const;

  // "ws://" + host + ":" + port; the next connection attempt uses it.
  void set_sync_server_url(std::string url);
  std::optional<std::string> server_url() const;
  // What each answer to the primary's heartbeat says this terminal has
  // applied: called on the link's own thread, so it must not wait (the
  // change log's applied_as_read). None until set.
  void set_applied_cursors(std::function<std::vector<LogCursor>()> applied);
  // Told, on the link's own thread and as each "log_position" arrives, how
  // far the primary holds this terminal's own changes on that link (its
  // count, connections()), before the message waits its turn behind what
  // came earlier; it must not wait. None until set.
  void set_position_heard(std::function<void(std::uint64_t link, std::uint64_t holds)> heard);
  // Handed each "payment_response" on the link's own thread as it arrives,
  // before it waits its turn behind the changes that came earlier: after a
  // long cut the primary sends thousands of them, and a cashier waits for
  // the answer a bounded while only. It must not wait. None until set.
  void set_answer_heard(std::function<void(const PaymentResponseEvent&)> heard);
  // Errors: "Client already running", "Server URL not set", "Outgoing
  // receiver already consumed (client already started?)".
  Status start();
  // Clears the running flag ("Sync client stopped"): a live link goes on
  // until it ends by itself, and no further attempt follows.
  void stop();

  bool is_connected() const override;
  // Fails with "Failed to send message: channel closed" once the loop has ended.
  Status send(SyncMessage message) override;
  // Fails with "Failed to send message: outgoing channel full" when it has no room.
  Status try_send(SyncMessage message) override;
  ClientConnectionState state() const;
  // Why the primary refuses this terminal's token (kTokenRefused,
  // kTokenMissing, kNotThisTerminal, or kTooManyAttempts when no other reason came first):
  // the close reason of the last attempt that it refused, until a link is
  // accepted. The client goes on trying as after any closed link; only the
  // primary's taking the token (a restored one, say) ends it.
  std::optional<std::string> refusal() const;

  // Every message received from the primary after the call; first, when the
  // live link's "log_position" came before it, the latest one of that link.
  std::shared_ptr<FanOutReceiver<SyncMessage>> subscribe();
  // The connected signal: true when a link comes up within `timeout` after
  // the call (a link that came up before it does not count).
  bool wait_for_connection(std::chrono::milliseconds timeout);
  std::uint64_t connections() const override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavolyn::sync
