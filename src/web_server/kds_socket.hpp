#pragma once
// The kitchen display's WebSocket, GET "/api/kds/ws?token=...&device_id=...":
// the primary pushes every kitchen sync message (the five types of
// KitchenFeed) to every open display, whole, as it happens; displays pick
// out their own station.
//
// One socket per device: a newer socket of the same device closes the older
// one with 4000 "Connection replaced by new login". The server pings every
// `kds_heartbeat_interval` seconds (60 when unset) and drops a client silent
// for longer than `kds_inactivity_timeout` minutes (480 when unset); any
// frame from the client counts as activity. At every ping tick the device's
// session is checked again, so a sign-in that was revoked from the desktop
// or has expired stops receiving KOTs: the socket is closed with 4001 and
// the check's text.
//
// A browser cannot see pings, nor tell a server that has frozen from one
// that is quiet: a display may send the text {"type":"ping"} as often as it
// likes and is answered {"type":"pong"} at once (one answer waits at most,
// however many it sends), so that it knows within seconds when its server
// has gone silent.
//
// Threads: each socket keeps to its own strand, with one write in flight;
// the registry and the server's socket gate are the only state sockets share.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::uint16_t kKdsReplacedCloseCode = 4000;
inline constexpr std::uint16_t kKdsSessionEndedCloseCode = 4001;

class KdsSocket;

struct KdsWsSettings {
  std::chrono::seconds ping_interval{60};
  std::chrono::seconds inactivity_timeout{28800};
  std::uint32_t max_connections = 1;
};
// The settings row's three KDS socket values; the fallbacks when unreadable.
KdsWsSettings read_kds_ws_settings(WebServerState& state);

// The open sockets by device.
class KdsSocketRegistry {
 public:
  // Stores `socket` for `device`; the socket it replaced, if any.
  std::shared_ptr<KdsSocket> replace(const std::string& device, const std::shared_ptr<KdsSocket>& socket);
  // Removes the entry only while it still holds `socket`.
  void remove(const std::string& device, const KdsSocket* socket);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::weak_ptr<KdsSocket>> sockets_;  // guarded by mutex_
};

// The upgrade route: the query, the device check, then the handshake.
Reply kds_websocket(const std::shared_ptr<WebServerState>& state, const Request& req);

}  // namespace tavolyn::web
