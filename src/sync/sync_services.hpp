#pragma once
// Bringing a terminal's sync services up, and the long-lived tasks they run.
//
// Primary: the sync server on 0.0.0.0 and the configured websocket port
// (tried again every 5 s while it cannot start, each try on the service
// board), its
// mDNS advertisement and the UDP discovery responder, the heartbeat every
// 1 s (sequence from 0, the registry's count), the primary's message
// handler (which first applies what its change log holds beyond its
// cursors), the sweep of registry entries silent for 5 s every second and the
// table-lock clean-up every 60 s.
// Backup and client: the primary from the configured address, else mDNS
// after 5 s, else one UDP broadcast (3 s); the sync client; after every
// connection a pause of 0.5 s, the LAN full sync on a connection of its own
// and, only when it succeeded, the replay of the offline queue (a replay
// after a failed full sync could send changes older than the primary's
// copy); a rediscovery by mDNS every 30 s while disconnected; the client's
// message handler.
// With TAVOLYN_DISCOVERY=off nothing is announced or looked for on the
// network; a configured primary address still works.
// After the set-up wizard, start_post_setup_services puts the same pieces
// together without a restart (its catch-up logs under its own target).
// Log targets "tavolyn_lib" (start-up), "tavolyn_lib::sync" (transport),
// "tavolyn_lib::sync::heartbeat", "tavolyn_lib::sync::handlers",
// "tavolyn_lib::commands::sync" (the pieces started after set-up).
//
// Ownership: SyncServices owns every thread it starts and stops and joins
// them at stop() or when it goes (the program keeps one for its life, a
// test for the test's). Each long-lived loop (heartbeat, handlers, catch-up,
// rediscovery, sweeps) runs once: starting it again ends the one before, so
// a restart of sync never leaves a second heartbeat or a handler of a
// client that is gone. Thread safety: start operations may be called from
// any thread but the services' own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "sync/discovery_service.hpp"
#include "sync/handlers.hpp"
#include "sync/log_follower.hpp"
#include "sync/manager_slot.hpp"
#include "sync/origin_turns.hpp"
#include "sync/sync_client.hpp"
#include "sync/sync_server.hpp"

namespace tavolyn::sync {

inline constexpr std::chrono::seconds kHeartbeatInterval{1};

// start_sync_transport: the server on a primary, the client elsewhere.
// Errors (their display text follows "Sync error: "): "Failed to bind to
// <addr>: <cause>", "Primary address not configured", the client's start.
// A primary's `serving`, when given, is called once its server listens and
// before the manager holds it (its state "connected" by then too): whoever
// finds the server in the manager finds what `serving` reported.
struct TransportOptions {
  std::string bind_address = "0.0.0.0";
  SyncClient::Options client;
};
Status start_sync_transport(SyncManager& manager, const TransportOptions& options = {},
                            const std::function<void()>& serving = {});

// "ws://" + the host of `primary_address` (before its first ":", or inside
// "[...]" for an IPv6 literal) + ":" + this terminal's own websocket port.
std::string client_url(const std::string& primary_address, std::uint16_t websocket_port);

// stop_sync_manager: stops and drops the sync server ("WebSocket server
// stopped") and then the sync client ("Sync client stopped") that the
// manager holds, sets "disconnected" and logs "Sync system stopped". Tasks
// that keep their own share of either keep it alive until they end.
void stop_sync_manager(SyncManager& manager);

// Texts of front-end events raised by the sync tasks.
using EventEmitter = std::function<Status(std::string_view event, std::string payload_json)>;

// What one run of the LAN full sync is handed: a connection of the run's
// own to "pos.db" for what it reads (never the commands' shared one), the
// manager slot, the emitter of the front-end event that reports it, and the
// commands' shared database, which a client's pull imports into slice by
// slice between the commands' writes and a backup terminal's swap of the
// file reopens (none: the run's own serves both).
struct FullSyncRun {
  db::Database& db;
  SyncManagerSlot& slot;
  const EventEmitter& emit;
  db::Database* shared_db = nullptr;
  // Told once the run's push has its answer (or there was none to send),
  // before the pull: until then a client holds its own changes back.
  std::function<void()> pushed = {};
};
// The LAN full sync with the primary that precedes every replay of the
// offline queue (sync/full_sync/lan_client.hpp); lan_full_sync_not_built is
// a stand-in that always fails, for services that never reach a primary.
using FullSync = std::function<Status(const FullSyncRun&)>;
Status lan_full_sync_not_built(const FullSyncRun&);

// Starts the local web server on `db` (a connection of its own) with the
// sync token it is to hold; returns once it serves, or the reason it cannot.
using WebServerStart = std::function<Status(std::shared_ptr<db::Database> db, std::optional<std::string> sync_token)>;

// The two catch-up loops after each connection to the primary: the
// start-up's prunes and caps the queue before it replays; the one started
// after the set-up wizard replays as it is. Each logs its own texts.
enum class CatchUp { AtStartup, AfterSetup };

struct ServiceTimings {
  std::chrono::milliseconds heartbeat = kHeartbeatInterval;
  std::chrono::milliseconds stale_sweep = kStaleClientSweep;
  // The primary's pass over the table locks: renewals of the live holders'
  // leases, the clean-up, and the map told to the others.
  std::chrono::milliseconds lock_cleanup = kTableLockRenewPeriod;
  std::chrono::milliseconds mdns_wait = std::chrono::seconds(5);
  std::chrono::milliseconds udp_wait = std::chrono::seconds(3);
  std::chrono::milliseconds rediscovery = std::chrono::seconds(30);
  std::chrono::milliseconds replay_pause = std::chrono::milliseconds(500);
  // Between two tries of a primary's sync server that could not start (its
  // port held by another program, say).
  std::chrono::milliseconds service_retry = std::chrono::seconds(5);
  // The primary's wait for a record that a client's change names (log_follower.hpp).
  std::chrono::milliseconds owner_wait = kOwnerWait;
};

// Who asked for the primary's services, for the texts of the log.
enum class StartedBy { Startup, SetupWizard };

class SyncServices {
 public:
  // `slot` must outlive the services (the slot may keep them: keep_alive).
  SyncServices(SyncManagerSlot& slot, HandlerHost host, FullSync full_sync = lan_full_sync_not_built,
               ServiceTimings timings = {}, TransportOptions transport = {}, DiscoveryOptions discovery = {},
               WebServerStart web_server = {});
  ~SyncServices();
  SyncServices(const SyncServices&) = delete;
  SyncServices& operator=(const SyncServices&) = delete;

  // Ends every task and joins its thread; nothing starts afterwards. The
  // program calls it before what the tasks use (the event bus the handlers
  // raise events on, the database) goes; the destructor calls it too.
  void stop();

  // The loops whose threads have not ended yet, those being ended included.
  std::size_t live_loops() const;

  // The start-up tasks; each runs on a thread of its own and returns at once.
  void start_primary_services();
  void discover_primary_at_startup();
  // The same steps, in the caller's thread.
  void run_primary_services();
  void run_discover_primary();

  // The discovery slot: empty until a start-up task fills it.
  std::shared_ptr<ServiceDiscovery> discovery() const;

  // The primary's sync server and what runs on it (the announcement, the
  // UDP responder, the heartbeat, the handler, the sweeps of silent clients
  // and stale locks), tried until the server starts. The first try runs in
  // the caller's thread and its error is returned; after a failure the next
  // tries come every `service_retry` on a loop of their own, until one
  // succeeds, the transport is started or stopped by other means, or the
  // terminal is no longer the primary. Every try is reported on the slot's
  // service board, which reads Running from the moment the server listens.
  // One try runs at a time, and none binds while a server runs: a start
  // asked for then succeeds with nothing tried.
  Status start_primary(SyncManager& manager, StartedBy by);
  // Ends the tries of start_primary (sync stopped by hand); a try under way
  // ends before it returns, so nothing starts the server after it.
  void stop_primary_tries();

  // The pieces that start_post_setup_services puts together once the
  // transport runs; each returns at once, its task on a thread of its own.
  Status start_transport(SyncManager& manager) const { return start_sync_transport(manager, transport_); }
  // Fills an empty discovery slot with a browsing handle (a failed browse
  // is passed over); nothing with TAVOLYN_DISCOVERY=off.
  void ensure_discovery();
  // The primary's announcement through the slot's handle; nothing to do
  // (success) when the slot is empty.
  Status advertise(const db::TerminalConfig& config);
  // The UDP responder, for the services' life; nothing with discovery off.
  void start_udp_listener(const db::TerminalConfig& config);
  // Heartbeats every interval, their sequence shared by every start.
  void start_heartbeat();
  // The primary's upkeep: the sweep of silent clients and the clean-up of
  // expired table locks.
  void start_stale_sweep();
  void start_lock_cleanup(SyncManager& manager);
  void renew_table_locks(TableLockManager& locks);
  // Applies what the manager's sync server receives.
  // Tells the manager how far behind this terminal's handler is.
  std::function<void(std::uint64_t)> behind_reporter();
  void start_server_handler(SyncManager& manager, const std::string& terminal_id);
  // Applies what `client` receives from the primary.
  void start_client_handler(const std::shared_ptr<SyncClient>& client, SyncManager& manager);
  // After each connection of `client` (one made before the call included):
  // a pause, the connection state "connected", the LAN full sync on a
  // connection of its own and, only when it succeeded, the queue's replay.
  // A connection made while a cycle runs starts no second one.
  void start_catch_up(std::shared_ptr<SyncClient> client, CatchUp kind);
  // Opens a connection of its own and starts the web server on it with
  // `sync_token`; failures are logged (target "tavolyn_lib::commands::sync").
  void start_web_server(std::optional<std::string> sync_token);
  // The loops that follow the manager's transport, started again after
  // start_sync replaced it: the server's handler on a primary; elsewhere
  // the client's catch-up (as at start-up), rediscovery and handler.
  void follow_transport(SyncManager& manager);

 private:
  struct Loop {
    std::string name;  // empty once it is being ended
    std::shared_ptr<std::atomic<bool>> end;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  void spawn(std::function<void()> task);
  // Runs `body` as the one loop called `name`, ending the one before.
  // `body` returns once its argument (or the services' stop) is set.
  void start_loop(const char* name, std::function<void(const std::atomic<bool>& end)> body);
  void reap_ended_loops();  // under threads_mutex_
  bool ended(const std::atomic<bool>& end) const { return stopping_ || end; }
  // Waits `period` or until the services (or the loop of `end`) stop;
  // false once stopped.
  bool pause(std::chrono::milliseconds period, const std::atomic<bool>* end = nullptr);
  // Every received message through the follower, in order; on a client,
  // also the manager's call to have a change that failed to go sent again.
  // With `turns` (the primary's), each sender's in its order and the
  // senders in turn (origin_turns.hpp).
  void message_loop(const std::atomic<bool>& end, std::shared_ptr<FanOutReceiver<SyncMessage>> receiver,
                    std::shared_ptr<LogFollower> follower, const char* closed_text,
                    std::shared_ptr<OriginTurns> turns = nullptr);
  void catch_up(const std::atomic<bool>& end, std::shared_ptr<SyncClient> client, CatchUp kind);
  void run_catch_up_cycle(CatchUp kind, SyncClient& client, std::uint64_t link);
  // One LAN full sync on a connection of its own.
  // `link`: the connection whose catch-up this is (0: another's, such as
  // the handler's after a "log_gone").
  Status run_full_sync(std::uint64_t link = 0);
  void rediscover_primary(const std::atomic<bool>& end, std::shared_ptr<SyncClient> client);
  void start_rediscovery(std::shared_ptr<SyncClient> client);
  void make_discovery();
  // One try of start_primary; none once `end` (the tries' loop's) is set.
  Status try_primary(SyncManager& manager, StartedBy by, const std::atomic<bool>* end = nullptr);

  SyncManagerSlot* slot_;
  HandlerHost host_;
  FullSync full_sync_;
  ServiceTimings timings_;
  TransportOptions transport_;
  DiscoveryOptions discovery_options_;
  WebServerStart web_server_;

  mutable std::shared_mutex discovery_mutex_;
  std::shared_ptr<ServiceDiscovery> discovery_;  // guarded by discovery_mutex_

  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  mutable std::mutex threads_mutex_;
  std::vector<std::thread> threads_;  // guarded by threads_mutex_
  std::vector<Loop> loops_;           // guarded by threads_mutex_
  std::atomic<std::uint64_t> heartbeat_sequence_{0};
  std::mutex full_sync_mutex_;  // held for the whole of one LAN full sync
  std::mutex primary_try_mutex_;  // held for the whole of one try of the primary's server
  // The client's links counted up to the last whose catch-up cycle ended.
  std::atomic<std::uint64_t> caught_up_links_{0};
  // The links whose catch-up has had its push answered.
  std::atomic<std::uint64_t> pushed_links_{0};
};

}  // namespace tavolyn::sync
