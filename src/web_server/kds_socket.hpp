#pragma once
// The kitchen display's WebSocket, GET "/api/kds/ws?token=...&device_id=...":
// the primary pushes every kitchen sync message (the five types of
// KitchenFeed) to every open display, whole, as it happens; displays pick
// out their own station.
//
// One socket per device: a newer socket of the same device closes the older
// one with 4000 "Connection replaced by new login". A display may name its
// tab (`tab_id`, any text) and number its attempts (`attempt`, counting up
// within the tab): its reconnections then never count as another tab. Of
// two sockets of one tab the higher attempt stays, whichever the server took
// first (a server that thaws after a freeze takes the attempts queued
// meanwhile all at once, and in no set order); the other is closed with 4002
// "Superseded by a newer connection of this tab". The server pings every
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
inline constexpr std::uint16_t kKdsSupersededCloseCode = 4002;

class KdsSocket;

struct KdsWsSettings {
  std::chrono::seconds ping_interval{60};
  std::chrono::seconds inactivity_timeout{28800};
  std::uint32_t max_connections = 1;
};
// The settings row's three KDS socket values; the fallbacks when unreadable.
KdsWsSettings read_kds_ws_settings(WebServerState& state);

// Which tab of a display a socket is, and its attempt there. A display that
// names no tab (an empty `tab`) is a tab of its own with every socket.
struct KdsSocketClaim {
  std::string tab;
  std::uint64_t attempt = 0;
  bool same_tab(const KdsSocketClaim& other) const { return !tab.empty() && tab == other.tab; }
};

// The open sockets by device.
class KdsSocketRegistry {
 public:
  struct Taken {
    bool stale = false;                  // the device's socket is a later attempt of the same tab: not stored
    std::shared_ptr<KdsSocket> older;    // the socket it replaced, if any
    bool older_of_same_tab = false;      // ... and whether that was an earlier attempt of the same tab
  };
  // Stores `socket` for `device` unless the device's socket is a later (or
  // the same) attempt of the same tab.
  Taken take(const std::string& device, const KdsSocketClaim& claim, const std::shared_ptr<KdsSocket>& socket);
  // Removes the entry only while it still holds `socket`.
  void remove(const std::string& device, const KdsSocket* socket);
  std::size_t size() const;

 private:
  struct Entry {
    std::weak_ptr<KdsSocket> socket;
    KdsSocketClaim claim;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> sockets_;  // guarded by mutex_
};

// The upgrade route: the query, the device check, then the handshake.
Reply kds_websocket(const std::shared_ptr<WebServerState>& state, const Request& req);

}  // namespace tavolyn::web
