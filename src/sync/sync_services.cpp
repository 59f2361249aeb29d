/*
 * Brings up a terminal's end of the sync, a server on a primary and a client on the other roles,
 * and runs the threads around it. start_primary_services and discover_primary_at_startup spawn a
 * one-time task that starts the transport, then named loops such as the message handler, the
 * catch-up and the heartbeat. start_loop tells an older loop of the same name to end; stop() wakes
 * the threads waiting in pause and joins them. Where threads_mutex_ and stop_mutex_ are both held,
 * threads_mutex_ is taken first. pushed_links_ and caught_up_links_ carry the catch-up's progress
 * to the client's message handler.
 */
#include "sync/sync_services.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "common/log.hpp"
#include "common/web_port.hpp"
#include "db/init.hpp"
#include "sync/older_peer.hpp"
#include "sync/websocket_link.hpp"

namespace tavolyn::sync {
namespace {

// try_primary and run_catch_up_cycle write under this name for an automatic start and under the
// next one for a start made later, so the log tells the two apart.
auto startup_log() { return log::get("tavolyn_lib"); }
auto post_setup_log() { return log::get("tavolyn_lib::commands::sync"); }

}  // namespace

std::string client_url(const std::string& primary_address, std::uint16_t websocket_port) {
  return "ws://" + address_host(primary_address) + ":" + std::to_string(websocket_port);
}

// Fails on each call and never calls run.pushed. With it in place a catch-up cycle ends at its
// warning, before the offline queue is replayed.
Status lan_full_sync_not_built(const FullSyncRun&) { return err("LAN full sync is not available on this terminal yet"); }

// Each end is taken out of the manager before it is stopped, so nobody fetches one that is going
// down; the local pointer keeps it alive through stop(). With neither set, both casts give null
// and only the state changes.
void stop_sync_manager(SyncManager& manager) {
  auto server = manager.get_sync_server();
  manager.set_sync_server(nullptr);
  if (auto running = std::dynamic_pointer_cast<SyncServer>(server)) running->stop();
  auto client = manager.get_sync_client();
  manager.set_sync_client(nullptr);
  if (auto running = std::dynamic_pointer_cast<SyncClient>(client)) running->stop();
  manager.set_connection_state(ConnectionState::Disconnected);
  log::get("tavolyn_lib::sync")->info("Sync system stopped");
}

// The configured role picks the branch. On an error nothing has been handed to the manager and its
// connection state is as before, so the caller may simply call again; `serving` is used by the
// primary's branch alone.
Status start_sync_transport(SyncManager& manager, const TransportOptions& options,
                            const std::function<void()>& serving) {
  auto logger = log::get("tavolyn_lib::sync");
  db::TerminalConfig config = manager.get_sync_config();
  if (config.role == db::TerminalRole::Primary) {
    SyncServer::Options server_options;
    server_options.bind_address = options.bind_address;
    auto server = std::make_shared<SyncServer>(config.websocket_port, manager.get_sync_auth_token(),
                                               config.terminal_id, server_options);
    // The log, the credential check, the older-release speaker and the link-ended callback have to
    // be in place before start(): no mutex guards them, and the server's thread may read them once
    // it runs.
    server->set_sync_log(manager.sync_log());
    server->set_credential_check(manager.credential_check());
    if (const auto& log = manager.sync_log()) server->set_older_speaker(older_release_speaker(log->database()));
    // A payment granted to a terminal holds the bill only while its link lives.
    server->set_link_ended([grants = manager.payment_grants()](const std::string& terminal) {
      grants->end_grant_of(terminal);
    });
    // A failed start returns here and drops the local server, so the next try builds a fresh one.
    TRY(server->start());
    // It serves from here: the state and the board say so before the
    // manager hands the server to anyone.
    manager.set_connection_state(ConnectionState::Connected);
    if (serving) serving();
    manager.set_sync_server(server);
    logger->info("Sync server started on port {}", config.websocket_port);
    // Told after set_sync_server, so whoever reacts to it can already get the server from the
    // manager.
    manager.notify_sync_server_ready();
    return {};
  }
  // Also where run_discover_primary ends up when neither mDNS nor the UDP broadcast found a
  // primary.
  if (!config.primary_address) return err("Primary address not configured");
  std::string url = client_url(*config.primary_address, config.websocket_port);
  auto client = std::make_shared<SyncClient>(config.terminal_id, config.terminal_name, config.role,
                                             manager.get_sync_auth_token(), options.client);
  client->set_sync_server_url(url);
  if (auto log = manager.sync_log()) {
    client->set_older_speaker(older_release_speaker(log->database()));
    // The client holds the log weakly, so the callback does not prolong the log's life; once the
    // log is gone it reports no cursors.
    client->set_applied_cursors([weak = std::weak_ptr<SyncLog>(log)] {
      auto held = weak.lock();
      return held ? held->applied_as_read() : std::vector<LogCursor>{};
    });
  }
  TRY(client->start());
  manager.set_sync_client(client);
  // Only Connecting: the catch-up cycle sets Connected once the client has counted a link.
  manager.set_connection_state(ConnectionState::Connecting);
  logger->info("Sync client connecting to {}", url);
  return {};
}

SyncServices::SyncServices(SyncManagerSlot& slot, HandlerHost host, FullSync full_sync,
                           ServiceTimings timings, TransportOptions transport, DiscoveryOptions discovery,
                           WebServerStart web_server)
    : slot_(&slot),
      host_(std::move(host)),
      full_sync_(std::move(full_sync)),
      timings_(timings),
      transport_(std::move(transport)),
      discovery_options_(std::move(discovery)),
      web_server_(std::move(web_server)) {}

SyncServices::~SyncServices() { stop(); }

// May be called again, as the destructor does after an explicit stop: the second call finds both
// lists empty. It must not be called from one of these threads, which would then join itself.
void SyncServices::stop() {
  std::vector<std::thread> threads;
  std::vector<Loop> loops;
  {
    std::lock_guard lock(threads_mutex_);
    {
      // The flag changes under the mutex pause() waits with. Set outside it, the flag could change
      // between a thread's check and its wait, and that thread would sleep out its whole period.
      std::lock_guard wake(stop_mutex_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    // Taken out under the lock and joined outside it: a task still running may call start_loop,
    // which needs threads_mutex_, and joining with the lock held would deadlock. Such a late call
    // sees stopping_ and adds nothing.
    threads.swap(threads_);
    loops.swap(loops_);
  }
  for (auto& t : threads) t.join();
  for (auto& l : loops) l.thread.join();
  // Last, when the joined threads can no longer be browsing or advertising through it.
  std::unique_lock lock(discovery_mutex_);
  if (discovery_) discovery_->shutdown_service_discovery();
}

// For tasks that run once. Their threads stay in the list until stop() joins them, so a task has
// to return by itself; after stop() has begun, a new one is dropped without a word.
void SyncServices::spawn(std::function<void()> task) {
  std::lock_guard lock(threads_mutex_);
  if (stopping_) return;
  threads_.emplace_back(std::move(task));
}

// The caller holds threads_mutex_. `done` is the last thing a loop's thread sets, so the join
// hardly waits; loops still running are stepped over.
void SyncServices::reap_ended_loops() {
  for (auto l = loops_.begin(); l != loops_.end();) {
    if (*l->done) {
      l->thread.join();
      l = loops_.erase(l);
    } else {
      ++l;
    }
  }
}

// Replaces the loop of this name without waiting for it, so the old body may still be finishing
// its round when the new one begins. Bodies have to bear that overlap, or guard against it as
// try_primary does with its mutex.
void SyncServices::start_loop(const char* name, std::function<void(const std::atomic<bool>& end)> body) {
  std::lock_guard lock(threads_mutex_);
  if (stopping_) return;
  reap_ended_loops();
  bool ending = false;
  for (auto& l : loops_) {
    if (l.name != name) continue;
    // An unnamed entry is one already told to end. It stays listed until it is reaped or stop()
    // joins it, and a later start under the same name passes it by.
    l.name.clear();
    // Same reason as in stop(): the end flag changes under the waiters' mutex, so a pausing loop
    // cannot miss it.
    std::lock_guard wake(stop_mutex_);
    *l.end = true;
    ending = true;
  }
  if (ending) stop_cv_.notify_all();
  auto end = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread shares both flags with its list entry, so they outlive whichever of the two goes
  // first.
  std::thread thread([body = std::move(body), end, done] {
    body(*end);
    *done = true;
  });
  loops_.push_back(Loop{name, std::move(end), std::move(done), std::move(thread)});
}

// A loop told to end still counts until its body returns; one that has returned does not, even
// before it is reaped.
std::size_t SyncServices::live_loops() const {
  std::lock_guard lock(threads_mutex_);
  return static_cast<std::size_t>(std::count_if(loops_.begin(), loops_.end(), [](const Loop& l) { return !*l.done; }));
}

// True when the whole period went by, false when the services stop or `end` is set. So `while
// (pause(...))` waits before its first round, and `do ... while (pause(...))` works at once. A
// null `end` leaves stop() as the one thing that cuts it short.
bool SyncServices::pause(std::chrono::milliseconds period, const std::atomic<bool>* end) {
  std::unique_lock lock(stop_mutex_);
  return !stop_cv_.wait_for(lock, period, [&] { return stopping_.load() || (end != nullptr && end->load()); });
}

// Hands out a shared pointer, so the caller can go on using the handle after the lock is released,
// even if make_discovery replaces it meanwhile.
std::shared_ptr<ServiceDiscovery> SyncServices::discovery() const {
  std::shared_lock lock(discovery_mutex_);
  return discovery_;
}

// On a thread of its own, as is the client's start below: browsing, binding and the discovery
// waits would otherwise hold up the caller.
void SyncServices::start_primary_services() {
  spawn([this] { run_primary_services(); });
}
void SyncServices::discover_primary_at_startup() {
  spawn([this] { run_discover_primary(); });
}

void SyncServices::make_discovery() {
  if (!discovery_enabled()) return;
  auto handle = std::make_shared<ServiceDiscovery>(discovery_options_);
  // A failed browse is only logged. The handle is kept all the same, since try_primary can still
  // advertise through it.
  if (auto browsing = handle->start_service_browse(); !browsing) {
    startup_log()->warn("Failed to start mDNS browsing: {}", browsing.error());
  }
  // Locked only for the swap, so readers of discovery() do not wait while browsing starts.
  std::unique_lock lock(discovery_mutex_);
  discovery_ = std::move(handle);
}

// Feeds received messages to the follower until `end` is set or the channel closes. Without
// `turns` (the client) they go in order of arrival, up to kApplyBatch at a time; with `turns` (the
// server) they are sorted by sender first and taken kTurnBatch at a time. A quiet round waits at
// most 100 ms, which bounds how late tick() and the end flag are looked at.
void SyncServices::message_loop(const std::atomic<bool>& end, std::shared_ptr<FanOutReceiver<SyncMessage>> receiver,
                                std::shared_ptr<LogFollower> follower, const char* closed_text,
                                std::shared_ptr<OriginTurns> turns) {
  auto logger = log::get("tavolyn_lib::sync::handlers");
  bool closed = false;
  while (!ended(end)) {
    // The flag is taken, not just read, so one request for a resend leads to one question about
    // the position.
    if (slot_->with_manager([](SyncManager* m) { return m != nullptr && m->take_resend_due(); })) {
      follower->ask_position();
    }
    follower->tick();
    // What has come meanwhile goes with it: a backlog of changes is applied
    // in a few transactions instead of one each.
    std::vector<SyncMessage> arrived;
    if (!turns) {
      // While the follower still holds changes whose turn has come, the round does not wait for
      // new ones but goes straight back to tick().
      auto item = follower->has_held_in_turn() ? receiver->try_receive()
                                               : receiver->receive_for(std::chrono::milliseconds(100));
      if (!item || item->lagged > 0) continue;  // the channels it reads never lag
      if (item->closed) {
        logger->info("{}", closed_text);
        return;
      }
      arrived.push_back(std::move(*item->value));
      while (arrived.size() < kApplyBatch) {
        auto more = receiver->try_receive();
        if (!more || more->lagged > 0) break;
        if (more->closed) {
          // Not a return: what was gathered before the close is applied first, and the check at
          // the end of the round then leaves.
          closed = true;
          break;
        }
        arrived.push_back(std::move(*more->value));
      }
    } else {
      // Whatever came meanwhile joins its sender's turn before the next are
      // taken: a change that came behind ten thousand of another's is among
      // the next few, whatever the batch.
      std::optional<FanOutReceiver<SyncMessage>::Item> item;
      const auto idle = [&] { return turns->empty() && !follower->has_held_in_turn(); };
      // Waits only while there is nothing to do. Once the first message is in, idle() is false and
      // the loop drains the rest without waiting, until try_receive has no more.
      while (!closed && (item = idle() ? receiver->receive_for(std::chrono::milliseconds(100))
                                       : receiver->try_receive())) {
        if (item->closed) closed = true;
        if (item->value) turns->push(std::move(*item->value));
        // An item without a value, such as the close, must not send the loop round again when
        // nothing is queued.
        if (turns->empty()) break;
      }
      // What is left over stays in `turns`. The next round then is not idle, so it takes the
      // following batch without waiting.
      while (arrived.size() < kTurnBatch) {
        auto next = turns->next();
        if (!next) break;
        arrived.push_back(std::move(*next));
      }
    }
    if (!arrived.empty()) follower->take(std::span<const SyncMessage>(arrived));
    // With turns, a closed channel is read no more, but rounds go on until the queued messages
    // have been handed over.
    if (closed && (!turns || turns->empty())) {
      logger->info("{}", closed_text);
      return;
    }
  }
}

// The result is dropped because start_primary has already logged a failure, put it on the board
// and begun the retries.
void SyncServices::run_primary_services() {
  make_discovery();
  auto manager = slot_->manager();
  if (!manager) return;
  (void)start_primary(*manager, StartedBy::Startup);
}

// Returns the outcome of the first try at once. After a failure the "primary_tries" loop goes on
// in the background, so an error here does not mean the server stays down.
Status SyncServices::start_primary(SyncManager& manager, StartedBy by) {
  Status first = try_primary(manager, by);
  if (first) return first;
  start_loop("primary_tries", [this, by](const std::atomic<bool>& end) {
    while (pause(timings_.service_retry, &end)) {
      // Fetched anew for each try, so the loop does not keep a manager alive through its pauses.
      auto held = slot_->manager();
      if (!held) return;
      // The terminal was given another role meanwhile: the failure is taken off the board, as no
      // server is expected any more.
      if (held->get_sync_config().role != db::TerminalRole::Primary) {
        slot_->service_board().forget(kSyncServerService);
        return;
      }
      if (try_primary(*held, by, &end)) return;
    }
  });
  return first;
}

// An empty loop under the same name ends the retries. Locking the mutex then waits out a try
// already under way, and one that starts later sees its end flag. After the return, that loop
// starts no server. The caller must not hold primary_try_mutex_.
void SyncServices::stop_primary_tries() {
  start_loop("primary_tries", [](const std::atomic<bool>&) {});
  std::lock_guard under_way(primary_try_mutex_);
}

// One attempt: the server first, then what surrounds it. If the server does not start, none of the
// loops are started; a failure to advertise is only logged.
Status SyncServices::try_primary(SyncManager& manager, StartedBy by, const std::atomic<bool>* end) {
  // A try that began while another was binding would find the port held by
  // the very server being started, and put a failure of what runs on the
  // board.
  std::lock_guard one_try(primary_try_mutex_);
  // Checked under the mutex, so that stop_primary_tries can rely on it. It counts as success,
  // which makes the retry loop return.
  if (end != nullptr && ended(*end)) return {};
  const bool at_startup = by == StartedBy::Startup;
  auto logger = at_startup ? startup_log() : post_setup_log();
  ServiceBoard& board = slot_->service_board();
  const db::TerminalConfig config = manager.get_sync_config();
  constexpr std::string_view kName = "Sync server";
  const auto serving = [&] { board.running(kSyncServerService, kName, config.websocket_port); };
  // Started meanwhile (start_sync, the tries' loop): nothing to try.
  if (manager.has_sync_server()) {
    serving();
    return {};
  }
  board.starting(kSyncServerService, kName, config.websocket_port);
  if (auto started = start_sync_transport(manager, transport_, serving); !started) {
    // Whole seconds, cut off: a retry period of 1500 ms is shown as 1.
    const auto retry = std::chrono::duration_cast<std::chrono::seconds>(timings_.service_retry).count();
    logger->error("{}: Sync error: {} (trying again every {} s)",
                  at_startup ? "Failed to auto-start sync server" : "Failed to start sync", started.error(), retry);
    board.failed(kSyncServerService, kName, config.websocket_port, started.error(),
                 sync_server_advice(started.error(), config.websocket_port), static_cast<std::uint32_t>(retry));
    return started;
  }
  if (at_startup) startup_log()->info("Sync server auto-started for primary terminal");
  if (auto handle = discovery()) {
    if (auto advertised = handle->advertise_sync_service(config.terminal_id, config.terminal_name,
                                                         config.websocket_port);
        advertised) {
      if (at_startup) startup_log()->info("mDNS advertising started for primary terminal");
    } else {
      logger->warn("Failed to start mDNS advertising: {}", advertised.error());
    }
  }
  start_udp_listener(config);
  if (at_startup && discovery_enabled()) startup_log()->info("UDP broadcast discovery listener started");
  start_heartbeat();
  if (at_startup) startup_log()->info("Heartbeat sender started for primary terminal");
  start_server_handler(manager, config.terminal_id);
  if (at_startup) startup_log()->info("Server message handler started for primary terminal");
  // As at a launch: a restaurant that just finished its set-up should not
  // wait for a restart before silent clients and stale locks are cleared.
  start_stale_sweep();
  if (at_startup) startup_log()->info("Stale client cleanup task started for primary terminal");
  start_lock_cleanup(manager);
  if (at_startup) startup_log()->info("Lock cleanup task started for primary terminal");
  return {};
}

void SyncServices::start_stale_sweep() {
  // The first sweep comes one period after the start, unlike the heartbeat and the lock renewal,
  // which begin at once.
  start_loop("stale_sweep", [this](const std::atomic<bool>& end) {
    while (pause(timings_.stale_sweep, &end)) {
      slot_->with_manager([](SyncManager* m) {
        if (m == nullptr) return;
        if (auto s = std::dynamic_pointer_cast<SyncServer>(m->get_sync_server())) s->remove_stale_clients();
      });
    }
  });
}

void SyncServices::start_lock_cleanup(SyncManager& manager) {
  start_loop("lock_cleanup", [this, locks = manager.table_locks()](const std::atomic<bool>& end) {
    do {
      renew_table_locks(*locks);
    } while (pause(timings_.lock_cleanup, &end));
  });
}

// On a terminal without a server, locks are only dropped as they expire. On the primary, leases of
// terminals still linked are extended first and the rest left to run out. With this terminal A, B
// linked and C gone, locks of A and B are renewed while C's lapse at their old time.
void SyncServices::renew_table_locks(TableLockManager& locks) {
  slot_->with_manager([&](SyncManager* m) {
    auto server = m != nullptr ? std::dynamic_pointer_cast<SyncServer>(m->get_sync_server()) : nullptr;
    if (!server) {
      locks.cleanup_expired_table_locks();
      return;
    }
    // Alive: this terminal, and every terminal linked to it now. A terminal
    // that went away keeps its tables for what is left of their leases.
    // Who is linked is read once the renewal has read its clock: a terminal
    // gone before that moment gets no lease beyond it.
    std::optional<std::set<std::string>> alive;
    // Held in a local so that it spans the renewal, the cleanup and the snapshot sent at the end.
    auto hold = locks.hold_announcements();
    locks.renew_table_locks([&](const std::string& terminal) {
      // Filled by the first call and reused for the remaining locks, so one pass judges all of
      // them by the same list of terminals.
      if (!alive) {
        alive.emplace(std::set<std::string>{m->current_terminal_id()});
        for (const auto& client : server->clients()) alive->insert(client.terminal_id);
      }
      return alive->contains(terminal);
    });
    locks.cleanup_expired_table_locks();
    // The whole map, so that the copies elsewhere follow the renewals and
    // drop what lapsed here.
    if (server->connected_client_count() > 0) m->send_sync_message(FullSyncResponseEvent{{}, locks.lock_snapshot(), 0});
  });
}

// Looks for the primary in order: the configured address, mDNS, then a UDP broadcast, each step
// only if those before gave nothing. With discovery disabled only the configured address counts.
void SyncServices::run_discover_primary() {
  make_discovery();
  auto manager = slot_->manager();
  if (!manager) return;
  db::TerminalConfig config = manager->get_sync_config();
  if (!config.primary_address && discovery_enabled()) {
    startup_log()->info("No primary address configured, trying mDNS discovery...");
    // Gives the browse begun above time to hear answers. False means the services are stopping, so
    // nothing is started.
    if (!pause(timings_.mdns_wait)) return;
    if (auto handle = discovery()) {
      if (auto found = handle->find_discovered_primary()) {
        startup_log()->info("mDNS discovered primary at {}", *found);
        config.primary_address = *found;
        // Stored through the manager, because start_sync_transport reads the configuration from
        // there and not from this copy.
        manager->update_sync_config(config);
      } else {
        startup_log()->warn("mDNS discovery timed out, no primary found");
      }
    }
  }
  // Read again: the address may have been set by someone else during the mDNS wait, and then the
  // broadcast is not needed.
  config = manager->get_sync_config();
  if (!config.primary_address && discovery_enabled()) {
    startup_log()->info("mDNS failed, trying UDP broadcast discovery...");
    UdpProbe probe = discovery_options_.probe;
    probe.timeout = timings_.udp_wait;
    if (auto reply = udp_discover_primary(probe)) {
      std::string found = reply->address + ":" + std::to_string(reply->ws_port);
      startup_log()->info("UDP broadcast discovered primary at {}", found);
      config.primary_address = found;
      manager->update_sync_config(config);
    } else {
      startup_log()->warn("UDP broadcast discovery also failed");
    }
  }
  // Without a client there is nothing to follow, so a failure here also leaves out the catch-up,
  // rediscovery and handler loops.
  if (auto started = start_sync_transport(*manager, transport_); !started) {
    startup_log()->error("Failed to auto-start sync client: Sync error: {}", started.error());
    return;
  }
  startup_log()->info("Sync client auto-started for {} terminal", link::role_name(config.role));
  auto client = std::dynamic_pointer_cast<SyncClient>(manager->get_sync_client());
  if (!client) {
    startup_log()->warn("No sync client available for message handler");
    return;
  }
  start_catch_up(client, CatchUp::AtStartup);
  start_rediscovery(client);
  start_client_handler(client, *manager);
  startup_log()->info("Message handler started for client terminal");
}

void SyncServices::ensure_discovery() {
  if (!discovery_enabled()) return;
  // Unlike make_discovery, holds the lock from the check to the assignment, so two callers cannot
  // both create a handle. An existing one is left as it is.
  std::unique_lock lock(discovery_mutex_);
  if (discovery_) return;
  auto handle = std::make_shared<ServiceDiscovery>(discovery_options_);
  (void)handle->start_service_browse();
  discovery_ = std::move(handle);
}

Status SyncServices::advertise(const db::TerminalConfig& config) {
  auto handle = discovery();
  // No discovery handle is no error: the caller gets success and nothing is advertised.
  if (!handle) return {};
  return handle->advertise_sync_service(config.terminal_id, config.terminal_name, config.websocket_port);
}

void SyncServices::start_udp_listener(const db::TerminalConfig& config) {
  if (!discovery_enabled()) return;
  auto listener = std::make_shared<UdpDiscoveryListener>(config.terminal_id, config.terminal_name,
                                                         config.websocket_port, discovery_options_);
  // The responder answers on a thread of its own; this one keeps it for the services' life.
  start_loop("udp_listener", [this, listener](const std::atomic<bool>& end) {
    while (pause(std::chrono::seconds(1), &end)) {
    }
  });
}

void SyncServices::start_heartbeat() {
  // A start under this name lets go of the previous heartbeat, but the sequence is a member and
  // runs on across restarts. It also advances when no manager is there: if 5 could not be sent,
  // the next one sent is 6.
  start_loop("heartbeat", [this](const std::atomic<bool>& end) {
    auto log = log::get("tavolyn_lib::sync::heartbeat");
    do {
      std::uint64_t sequence = heartbeat_sequence_++;
      bool sent = slot_->with_manager([&](SyncManager* m) {
        if (m == nullptr) return false;
        m->send_sync_message(HeartbeatEvent{m->current_terminal_id(), db::TerminalRole::Primary, sequence,
                                            m->connected_client_count(), 0});
        return true;
      });
      if (sent) {
        log->debug("Heartbeat sent (seq: {})", sequence);
      } else {
        log->error("Failed to send heartbeat: Sync manager not available");
      }
    } while (pause(timings_.heartbeat, &end));
  });
}

// Goes through the slot for each report, so a follower holds no manager and reports nothing once
// there is none. It captures `this`, so the follower must not be used after these services are
// gone.
std::function<void(std::uint64_t)> SyncServices::behind_reporter() {
  return [this](std::uint64_t behind) {
    slot_->with_manager([&](SyncManager* m) {
      if (m != nullptr) m->set_changes_behind(behind);
    });
  };
}

void SyncServices::start_server_handler(SyncManager& manager, const std::string& terminal_id) {
  auto server = std::dynamic_pointer_cast<SyncServer>(manager.get_sync_server());
  auto receiver = server ? server->subscribe_own_handler() : nullptr;
  // No server, or no receiver to be had from it: there is nothing to handle, and no loop is
  // started.
  if (!receiver) return;
  auto handler = std::make_shared<MessageHandler>(manager.table_locks(), terminal_id, &host_, manager.payment_grants());
  // The follower's callbacks hold the server weakly; the handler loop owns the follower and would
  // otherwise keep a stopped server alive. Once it is gone they do nothing.
  std::weak_ptr<SyncServer> weak_server = server;
  auto follower = std::make_shared<LogFollower>(
      manager.sync_log(), handler, terminal_id, nullptr, nullptr,
      [weak_server](const std::string& client, SyncMessage message) {
        if (auto held = weak_server.lock()) held->send_to(client, message);
      },
      behind_reporter(),
      [weak_server](const SyncMessage& change) {
        if (auto held = weak_server.lock()) held->relay_applied(change);
      });
  follower->set_linked_clients([weak_server] {
    std::vector<std::string> ids;
    if (auto held = weak_server.lock()) {
      for (const auto& client : held->clients()) ids.push_back(client.terminal_id);
    }
    return ids;
  });
  follower->set_owner_wait(timings_.owner_wait);
  auto turns = std::make_shared<OriginTurns>();
  // Tells the server how many of a terminal's messages still wait here, by which it holds back
  // reading from that link. Held weakly: when the handler has ended the answer is 0, so a link
  // does not wait for room that nobody would make.
  server->set_unapplied([weak_turns = std::weak_ptr<OriginTurns>(turns)](const std::string& terminal) {
    auto held = weak_turns.lock();
    return held ? held->waiting(terminal) : std::size_t{0};
  });
  start_loop("server_handler", [this, receiver, follower, turns](const std::atomic<bool>& end) {
    // Comes before the first receive, so changes the follower already holds are applied ahead of
    // newly arrived ones.
    follower->apply_held();
    message_loop(end, receiver, follower, "Server broadcast channel closed, stopping handler", turns);
  });
}

void SyncServices::start_client_handler(const std::shared_ptr<SyncClient>& client, SyncManager& manager) {
  auto handler = std::make_shared<MessageHandler>(manager.table_locks(), manager.current_terminal_id(), &host_,
                                                  manager.payment_grants());
  auto follower = std::make_shared<LogFollower>(manager.sync_log(), handler, manager.current_terminal_id(), client,
                                                [weak = std::weak_ptr<SyncClient>(client)]() -> std::uint64_t {
                                                  auto c = weak.lock();
                                                  return c ? c->connections() : 0;
                                                },
                                                LogFollower::AskClient{}, behind_reporter());
  // What the primary's log holds no longer comes by the full sync, as after
  // a connection.
  follower->set_full_sync([this] { return run_full_sync(); });
  // True from a new link until its catch-up cycle ends. With 3 connections counted and 2 caught up
  // it is true; when the cycle sets caught_up_links_ to 3 it turns false.
  follower->set_catching_up([this, weak = std::weak_ptr<SyncClient>(client)] {
    auto c = weak.lock();
    return c && caught_up_links_.load() < c->connections();
  });
  // Its own changes made apart wait for the catch-up's push, which brings
  // their rows whole: sent before it, thousands of them stood on the link
  // ahead of its payments' questions while the primary, taking the push,
  // could apply none of them.
  follower->set_holding_own([this, weak = std::weak_ptr<SyncClient>(client)] {
    auto c = weak.lock();
    if (!c) return false;
    // Read once, so both comparisons speak of the same link. For link 3, either the push raising
    // pushed_links_ to 3 or the end of the cycle releases the changes; the latter covers a full
    // sync that failed before its push.
    const std::uint64_t link = c->connections();
    return caught_up_links_.load() < link && pushed_links_.load() < link;
  });
  // Its own changes go once per link, in their order, the commits' and the
  // follower's sends counted alike.
  manager.set_own_sends(follower->own_sends());
  // The window opens as the primary's word comes, however long the handler
  // takes to reach it behind a backlog.
  client->set_position_heard([own = follower->own_sends()](std::uint64_t link, std::uint64_t holds) {
    own->acked(link, holds);
  });
  // The primary's answer to a payment is the cashier's, whatever the
  // handler has still to apply; the handler's own delivery then finds it taken.
  if (auto grants = manager.payment_grants()) {
    client->set_answer_heard([grants](const PaymentResponseEvent& answer) { grants->deliver_answer(answer); });
  }
  // Subscribed before the thread starts, so what arrives in between waits in the receiver.
  auto receiver = client->subscribe();
  start_loop("client_handler", [this, receiver, follower](const std::atomic<bool>& end) {
    message_loop(end, receiver, follower, "Message channel closed, stopping handler");
  });
}

// The loop shares ownership of its client, so a client that has been replaced lives until the loop
// holding it ends.
void SyncServices::start_catch_up(std::shared_ptr<SyncClient> client, CatchUp kind) {
  start_loop("catch_up",
             [this, client = std::move(client), kind](const std::atomic<bool>& end) { catch_up(end, client, kind); });
}

void SyncServices::start_rediscovery(std::shared_ptr<SyncClient> client) {
  start_loop("rediscovery",
             [this, client = std::move(client)](const std::atomic<bool>& end) { rediscover_primary(end, client); });
}

// Starts the loops that belong to a transport already running. Their names are the same as at
// startup, so loops still serving an earlier server or client are told to end.
void SyncServices::follow_transport(SyncManager& manager) {
  const db::TerminalConfig config = manager.get_sync_config();
  if (config.role == db::TerminalRole::Primary) {
    start_server_handler(manager, config.terminal_id);
    return;
  }
  auto client = std::dynamic_pointer_cast<SyncClient>(manager.get_sync_client());
  if (!client) return;
  start_catch_up(client, CatchUp::AtStartup);
  start_rediscovery(client);
  start_client_handler(client, manager);
}

void SyncServices::start_web_server(std::optional<std::string> sync_token) {
  // Spawned, so stop() joins it: web_server_ has to return for stop() to finish.
  spawn([this, token = std::move(sync_token)] {
    if (!host_.db) return;
    // Opens a database of its own on the same file instead of sharing the terminal's connection.
    auto database = db::init_database(host_.db->path());
    if (!database) {
      post_setup_log()->error("Failed to create DB for web server: {}", database.error().text());
      return;
    }
    // The routes write orders and tickets too: what they commit is logged alike.
    if (auto captured = slot_->capture_writes_of(**database); !captured) {
      post_setup_log()->error("The web server's changes travel through the full sync alone: {}", captured.error());
    }
    if (!web_server_) {
      post_setup_log()->error("Failed to start KDS web server (post-setup): the web server is not part of this build");
      return;
    }
    if (auto served = web_server_(*database, token); !served) {
      post_setup_log()->error("Failed to start KDS web server (post-setup): {}", served.error());
    }
  });
}

void SyncServices::catch_up(const std::atomic<bool>& end, std::shared_ptr<SyncClient> client, CatchUp kind) {
  // Connections counted since the client was made: one that came up before
  // this task began still gets its cycle; those made during a cycle do not.
  std::uint64_t handled = 0;
  while (!ended(end)) {
    if (client->connections() <= handled) {
      // The 200 ms limit lets the loop look at its end flag while no connection comes.
      client->wait_for_connection(std::chrono::milliseconds(200));
      continue;
    }
    // Read before the pause and the cycle, so the push is credited to the link that was up when
    // the work began, not to one made later.
    const std::uint64_t link = client->connections();
    if (!pause(timings_.replay_pause, &end)) return;
    run_catch_up_cycle(kind, *client, link);
    handled = client->connections();
    // Set after a failed cycle too. Otherwise the handler would regard the link as still catching
    // up and keep holding its own changes back.
    caught_up_links_ = handled;
  }
}

// The full sync comes first and the offline queue after it. If the sync fails, the queue is left
// untouched for the cycle of a later connection.
void SyncServices::run_catch_up_cycle(CatchUp kind, SyncClient& client, std::uint64_t link) {
  auto logger = kind == CatchUp::AtStartup ? startup_log() : post_setup_log();
  auto manager = slot_->manager();
  if (manager) manager->set_connection_state(ConnectionState::Connected);
  if (!host_.db) return;
  Status synced = run_full_sync(link);
  if (!synced) {
    if (kind == CatchUp::AtStartup) {
      logger->warn("Full sync failed \u2014 skipping queue replay to prevent stale data broadcast: {}", synced.error());
    } else {
      logger->warn("Full sync failed (non-fatal): {}", synced.error());
    }
    return;
  }
  if (!manager) return;
  OfflineQueue& queue = manager->offline_queue();
  if (kind == CatchUp::AtStartup) {
    // Expired messages go first, so that they do not count against the cap and push out ones still
    // worth sending.
    queue.prune_expired_messages(kQueuePruneAgeDays);
    queue.enforce_queue_size_cap(kQueueSizeCap);
  }
  if (queue.count() == 0) return;
  if (auto sent = queue.replay_queued_messages(client); sent > 0) {
    logger->info("Replayed {} queued messages after reconnection", sent);
  }
}

// Runs full_sync_ on a connection of its own. A `link` above 0 names the connection being caught
// up, and the push is then recorded for it; with 0 no link is marked as pushed.
Status SyncServices::run_full_sync(std::uint64_t link) {
  if (!host_.db) return err("no database");
  // One at a time: the catch-up's and the handler's (log_gone) would push
  // and import the same rows side by side.
  std::lock_guard one_at_a_time(full_sync_mutex_);
  // Opened plainly, without the opening steps: the shared connection made
  // the schema long ago, and those steps' writes, committed beside a till's
  // transaction that has read and is about to write, would have it refused
  // with "database is locked".
  std::shared_ptr<db::Database> own;
  {
    // A restore meanwhile moves it too, once it is a Database.
    const db::FileHold held = db::hold_file(host_.db->path());
    auto opened = db::open_connection(host_.db->path());
    if (!opened) return err("Failed to create DB for full sync: " + opened.error().text());
    own = std::make_shared<db::Database>(host_.db->path(), std::move(*opened));
  }
  FullSyncRun run{*own, *slot_, host_.emit, host_.db.get()};
  if (link > 0) {
    run.pushed = [this, link] {
      std::uint64_t was = pushed_links_.load();
      // Raises the value and never lowers it; a failed exchange reloads `was`. From 2, link 3
      // makes it 3; from 4, link 3 changes nothing, so a late report cannot undo a newer link's.
      while (was < link && !pushed_links_.compare_exchange_weak(was, link)) {
      }
    };
  }
  return full_sync_(run);
}

void SyncServices::rediscover_primary(const std::atomic<bool>& end, std::shared_ptr<SyncClient> client) {
  do {
    // In a do-while, `continue` goes to the condition, so these early exits still pause before the
    // next look.
    if (client->is_connected()) continue;
    auto handle = discovery();
    if (!handle) continue;
    if (auto found = handle->find_discovered_primary()) {
      startup_log()->info("[R-3] Rediscovered primary at {}, updating client URL", *found);
      // The address found is used whole, without client_url, so its port is the one discovered and
      // not the configured one.
      client->set_sync_server_url("ws://" + *found);
    }
  } while (pause(timings_.rediscovery, &end));
}

}  // namespace tavolyn::sync
