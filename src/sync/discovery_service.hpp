#pragma once
// The long-lived side of discovery: the handle that browses for sync
// services and keeps what it found, the primary's mDNS advertisement, and
// the responder to UDP "POS_DISCOVER" probes. Each owns its threads and
// sockets and ends them when it goes. Log target "tavolyn_lib::sync::discovery".
//
// TAVOLYN_DISCOVERY=off (discovery_enabled() false) keeps every one of them
// off the network: the start-up then makes none, and a configured primary
// address is the only way to the primary.
//
// Thread safety: every operation may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "sync/discovery.hpp"

namespace tavolyn::sync {

// False when TAVOLYN_DISCOVERY is "off".
bool discovery_enabled();

// The address to reach a discovered primary at: its first IPv4 address (a
// host that a URL can carry without brackets), else its first address.
std::optional<std::string> preferred_address(const DiscoveredTerminal& service);

// "address:port" of the first of `services` whose TXT "role" is exactly
// "primary" and that has an address (preferred_address); nothing when none.
std::optional<std::string> find_primary_in(const std::vector<DiscoveredTerminal>& services);

struct DiscoveryOptions {
  MdnsBrowse browse;                          // where queries go, how long a round lasts
  std::uint16_t mdns_port = 5353;             // where the advertisement answers
  std::string mdns_listen = "0.0.0.0";        // tests: 127.0.0.1
  bool join_group = true;                     // tests: false (loopback only)
  std::uint16_t udp_port = kUdpDiscoveryPort;
  std::string udp_listen = "0.0.0.0";
  UdpProbe probe;
  // After a browse round that failed (no route, no socket), the wait before
  // the next: the first, doubled after each that fails again, up to the most.
  std::chrono::milliseconds browse_retry{1000};
  std::chrono::milliseconds browse_retry_most{30000};
};

class ServiceDiscovery {
 public:
  explicit ServiceDiscovery(DiscoveryOptions options = {});
  ~ServiceDiscovery();
  ServiceDiscovery(const ServiceDiscovery&) = delete;
  ServiceDiscovery& operator=(const ServiceDiscovery&) = delete;

  // Browses in rounds until shutdown; each round's services replace the map.
  // A round that fails is followed by a wait (browse_retry, growing), and
  // the log says so once when the browse begins to fail (or fails another
  // way) and once when it browses again, never at every round.
  Status start_service_browse();
  // Answers queries for this terminal's service "POS-Sync-<id>" with its
  // PTR, SRV, TXT (terminal_id, terminal_name, role=primary, web_port=3001)
  // and the LAN address. Errors: "Failed to register service: " + cause.
  Status advertise_sync_service(const std::string& terminal_id, const std::string& terminal_name,
                                std::uint16_t port);
  void shutdown_service_discovery();

  // "address:port" of a primary found, IPv4 preferred; nothing when none.
  std::optional<std::string> find_discovered_primary() const;
  std::vector<DiscoveredTerminal> list_discovered_services() const;
  // A browse round's result, as the browse thread stores it (tests feed it).
  void replace_discovered(std::vector<DiscoveredTerminal> found);

 private:
  DiscoveryOptions options_;
  mutable std::shared_mutex map_mutex_;
  std::vector<DiscoveredTerminal> services_;  // guarded by map_mutex_
  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;  // told when stopping_ is set
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;  // guarded by threads_mutex_
};

// Answers "POS_DISCOVER" with the primary's compact reply until it goes:
// {"type":"pos_discovery_response","terminal_id":..,"terminal_name":..,
//  "role":"primary","ws_port":N,"version":1,"addresses":[LAN address]}.
class UdpDiscoveryListener {
 public:
  UdpDiscoveryListener(std::string terminal_id, std::string terminal_name, std::uint16_t ws_port,
                       DiscoveryOptions options = {});
  ~UdpDiscoveryListener();
  UdpDiscoveryListener(const UdpDiscoveryListener&) = delete;
  UdpDiscoveryListener& operator=(const UdpDiscoveryListener&) = delete;
  // The reply's bytes, fixed at start.
  const std::string& reply() const { return reply_; }

 private:
  void run();
  std::string reply_;
  DiscoveryOptions options_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tavolyn::sync
