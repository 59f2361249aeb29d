#pragma once
// What the sync manager needs of the two transports that the start of the
// sync services puts into its slots: the primary's sync server and a
// client's link to the primary.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

// The sync server's close reasons that refuse a terminal's token, and its
// throttle's, which follows them (the client tells its user which came).
inline constexpr std::string_view kTokenRefused = "Invalid auth token";
inline constexpr std::string_view kTokenMissing = "Auth token required";
// A credential of another terminal than the one the link names, or the
// shared token for a terminal that has a credential of its own: this
// terminal must join again.
inline constexpr std::string_view kNotThisTerminal = "Not this terminal's credential";
inline constexpr std::string_view kTooManyAttempts = "Too many auth attempts";

// How a transport speaks to a terminal of an older release (older_peer.hpp):
// `message` gives the text to send in place of one message, in the form
// that release reads (none: nothing), `entries` the same for texts of change
// log entries. Unset, a transport only keeps back the types the older
// release does not know and sends the rest in this release's form.
struct OlderReleaseSpeaker {
  std::function<std::optional<std::string>(std::uint32_t release, SyncMessage message)> message;
  std::function<std::vector<std::string>(std::uint32_t release, std::vector<std::string> texts)> entries;
};

class SyncServerTransport {
 public:
  virtual ~SyncServerTransport() = default;
  // Puts the message on the fan-out channel to every connected terminal.
  // Returns at once; a channel without receivers drops it.
  virtual void broadcast_sync_message(SyncMessage message) = 0;
  // Entries in the server's client list.
  virtual std::uint64_t connected_client_count() const = 0;
};

class SyncClientTransport {
 public:
  virtual ~SyncClientTransport() = default;
  virtual bool is_connected() const = 0;
  // Hands the message to the outgoing channel, waiting for room while the
  // link is up; success means the client accepted it for sending. Fails
  // ("Failed to send message: channel closed") once the client's loop has
  // ended, and when the channel has no room while the link is down.
  virtual Status send(SyncMessage message) = 0;
  // The same without waiting: fails when the outgoing channel has no room,
  // so that a till's command never waits for a link that has gone quiet.
  virtual Status try_send(SyncMessage message) { return send(std::move(message)); }
  // How many links have come up so far: a new count is a new link.
  virtual std::uint64_t connections() const { return 0; }
};

}  // namespace tavolyn::sync
