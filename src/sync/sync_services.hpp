#pragma once
// Bringing a terminal's sync services up, and the long-lived tasks they run.
//
// Primary: the sync server on 0.0.0.0 and the configured websocket port, its
// mDNS advertisement and the UDP discovery responder, the heartbeat every
// 5 s (sequence from 0, the registry's count), the primary's message
// handler, the sweep of silent registry entries every 30 s and the
// table-lock clean-up every 60 s.
// Backup and client: the primary from the configured address, else mDNS
// after 5 s, else one UDP broadcast (3 s); the sync client; after every
// connection a pause of 0.5 s, the LAN full sync and, only when it
// succeeded, the replay of the offline queue; a rediscovery by mDNS every
// 30 s while disconnected; the client's message handler.
// With TAVOLYN_DISCOVERY=off nothing is announced or looked for on the
// network; a configured primary address still works.
// Log targets "tavolyn_lib" (start-up), "tavolyn_lib::sync" (transport),
// "tavolyn_lib::sync::heartbeat", "tavolyn_lib::sync::handlers".
//
// Ownership: SyncServices owns every thread it starts and stops and joins
// them when it goes (the program keeps one for its life, a test for the
// test's). Thread safety: start operations may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "sync/discovery_service.hpp"
#include "sync/handlers.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_client.hpp"
#include "sync/sync_server.hpp"

namespace tavolyn::sync {

inline constexpr std::chrono::seconds kHeartbeatInterval{5};

// start_sync_transport: the server on a primary, the client elsewhere.
// Errors (their display text follows "Sync error: "): "Failed to bind to
// <addr>: <cause>", "Primary address not configured", the client's start.
struct TransportOptions {
  std::string bind_address = "0.0.0.0";
  SyncClient::Options client;
};
Status start_sync_transport(SyncManager& manager, const TransportOptions& options = {});

// "ws://" + the host of `primary_address` (before its first ":", or inside
// "[...]" for an IPv6 literal) + ":" + this terminal's own websocket port.
std::string client_url(const std::string& primary_address, std::uint16_t websocket_port);

// The LAN full sync with the primary that precedes every replay of the
// offline queue; until it is built, a stand-in that fails.
using FullSync = std::function<Status(SyncManager&)>;
Status lan_full_sync_not_built(SyncManager&);

struct ServiceTimings {
  std::chrono::milliseconds heartbeat = kHeartbeatInterval;
  std::chrono::milliseconds stale_sweep = std::chrono::seconds(30);
  std::chrono::milliseconds lock_cleanup = std::chrono::seconds(60);
  std::chrono::milliseconds mdns_wait = std::chrono::seconds(5);
  std::chrono::milliseconds udp_wait = std::chrono::seconds(3);
  std::chrono::milliseconds rediscovery = std::chrono::seconds(30);
  std::chrono::milliseconds replay_pause = std::chrono::milliseconds(500);
};

class SyncServices {
 public:
  // `slot` must outlive the services (the slot may keep them: keep_alive).
  SyncServices(SyncManagerSlot& slot, HandlerHost host, FullSync full_sync = lan_full_sync_not_built,
               ServiceTimings timings = {}, TransportOptions transport = {}, DiscoveryOptions discovery = {});
  ~SyncServices();
  SyncServices(const SyncServices&) = delete;
  SyncServices& operator=(const SyncServices&) = delete;

  // The start-up tasks; each runs on a thread of its own and returns at once.
  void start_primary_services();
  void discover_primary_at_startup();
  // The same steps, in the caller's thread.
  void run_primary_services();
  void run_discover_primary();

  // The discovery slot: empty until a start-up task fills it.
  std::shared_ptr<ServiceDiscovery> discovery() const;

 private:
  void spawn(std::function<void()> task);
  // Waits `period` or until the services stop; false once stopped.
  bool pause(std::chrono::milliseconds period);
  void message_loop(std::shared_ptr<FanOutReceiver<SyncMessage>> receiver, std::shared_ptr<MessageHandler> handler,
                    const char* lagged_text, const char* closed_text);
  void replay_offline_queue(std::shared_ptr<SyncClient> client);
  void rediscover_primary(std::shared_ptr<SyncClient> client);
  void make_discovery();

  SyncManagerSlot* slot_;
  HandlerHost host_;
  FullSync full_sync_;
  ServiceTimings timings_;
  TransportOptions transport_;
  DiscoveryOptions discovery_options_;

  mutable std::shared_mutex discovery_mutex_;
  std::shared_ptr<ServiceDiscovery> discovery_;  // guarded by discovery_mutex_

  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;  // guarded by threads_mutex_
  std::atomic<std::uint64_t> heartbeat_sequence_{0};
};

}  // namespace tavolyn::sync
