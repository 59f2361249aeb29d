#include "lib/sync_wiring.hpp"

#include <utility>

#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"

#include "sync/full_sync/lan_client.hpp"
#include "sync/offline_queue.hpp"
#include "sync/sync_log.hpp"
#include "sync/order_relay.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::app {

void install_sync_hooks(StartupHooks& hooks, std::shared_ptr<sync::SyncManagerSlot> slot, SyncEmit emit,
                        sync::WebServerStart web_server, sync::FullSync full_sync) {
  if (!full_sync) full_sync = sync::full_sync::lan_full_sync({.keep_history = reports::keep_imported_history_logged});
  // The queue that the last successful open made, for the manager that follows.
  auto queue = std::make_shared<std::shared_ptr<sync::OfflineQueue>>();
  auto change_log = std::make_shared<std::shared_ptr<sync::SyncLog>>();
  hooks.open_offline_queue = [queue, change_log](const std::filesystem::path& path) -> Status {
    *queue = TRY(sync::new_offline_queue(path));
    // Beside the queue: the log of every change sent, by which the terminals
    // ask each other for what they lack (a queue in a temporary folder gets a
    // log named after it). Without one, changes travel unnumbered, as before.
    std::filesystem::path log_path = path.filename() == "queue.db" ? path.parent_path() / "sync_log.db"
                                                                   : std::filesystem::path(path.string() + "-log.db");
    if (auto opened = sync::SyncLog::open(log_path)) {
      *change_log = std::move(opened).value();
    } else {
      log::get("tavolyn_lib::sync::log")->error("{}: changes travel without their numbers", opened.error());
    }
    // A terminal that meets no peer never runs a reconnection cycle: what a
    // week-long outage left behind goes at start-up, and a file that an older
    // release let grow is brought back under the cap before anything is added.
    (*queue)->prune_expired_messages(sync::kQueuePruneAgeDays);
    (*queue)->enforce_queue_size_cap(sync::kQueueSizeCap);
    return {};
  };
  hooks.new_sync_manager = [queue, change_log, slot, emit, web_server, full_sync](const StartupFacts& facts) -> Status {
    if (!*queue) return err("Failed to create sync manager: no offline queue");
    auto manager = std::make_shared<sync::SyncManager>(facts.config, *queue);
    manager->set_sync_log(*change_log);
    manager->set_sync_auth_token(facts.sync_token.empty() ? std::nullopt
                                                          : std::optional<std::string>(facts.sync_token));
    slot->fill(std::move(manager));
    sync::plug_order_records(*slot, facts.db);
    // The slot keeps the services, so they hold it weakly.
    std::weak_ptr<sync::SyncManagerSlot> weak = slot;
    auto applied = [weak](const sync::SyncMessage& message) {
      if (auto held = weak.lock()) held->notify_received(message);
    };
    auto send = [weak](sync::SyncPayload payload) {
      if (auto held = weak.lock()) held->send_sync_message(std::move(payload));
    };
    auto grants_locks = [weak] {
      auto held = weak.lock();
      return held && held->with_manager([](sync::SyncManager* m) { return m != nullptr && m->has_sync_server(); });
    };
    slot->set_services(std::make_shared<sync::SyncServices>(*slot,
                                                            sync::HandlerHost{facts.db, emit, applied, send, grants_locks},
                                                            full_sync, sync::ServiceTimings{},
                                                            sync::TransportOptions{}, sync::DiscoveryOptions{},
                                                            web_server));
    return {};
  };
  hooks.start_primary_services = [slot](const StartupFacts&) {
    if (auto services = slot->services()) services->start_primary_services();
  };
  hooks.discover_primary_at_startup = [slot](const StartupFacts&) {
    if (auto services = slot->services()) services->discover_primary_at_startup();
  };
  hooks.wait_sync_server_ready = [slot](std::chrono::milliseconds timeout) {
    return slot->with_manager([&](sync::SyncManager* m) {
      return m != nullptr && (m->has_sync_server() || m->wait_sync_server_ready(timeout));
    });
  };
}

}  // namespace tavolyn::app
