#include "lib/sync_wiring.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "commands/customers/events.hpp"
#include "commands/orders/events.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"

#include "sync/full_sync/import.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "sync/offline_queue.hpp"
#include "sync/change_capture.hpp"
#include "sync/sync_manager.hpp"
#include "sync/terminal_credentials.hpp"

namespace tavolyn::app {
namespace {

constexpr const char* kTableChangedEvent = "table:changed";

// What an earlier release may have left on this terminal's open bills and
// their tables (sync::full_sync::mend_open_bills, mend_tables_of_open_orders)
// and on its customers' points (mend_points_off_their_ledgers), mended
// before any link comes up; a failure is logged and the start goes on.
void mend_open_bills_at_start(db::Database& db) {
  auto logger = log::get("tavolyn_lib::sync");
  struct Mended {
    std::vector<std::string> orders, tables;
    std::int64_t points = 0;
  };
  auto mended = db.run([](db::LockedConnection& c) -> Result<Mended> {
    auto tx = c->immediate_transaction();
    if (!tx) return err(tx.error().text());
    Mended m{TRY(sync::full_sync::mend_open_bills(*c, std::chrono::system_clock::now())),
             TRY(sync::full_sync::mend_tables_of_open_orders(*c)),
             TRY(sync::full_sync::mend_points_off_their_ledgers(*c))};
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return m;
  });
  if (!mended) {
    logger->warn("Failed to mend the open bills at start: {}", mended.error());
    return;
  }
  if (!mended->orders.empty()) logger->info("Billed {} open orders again from the lines they hold", mended->orders.size());
  if (!mended->tables.empty()) logger->info("Pointed {} tables at the open orders they run", mended->tables.size());
  if (mended->points > 0) logger->info("Set the points of {} customers to what their ledgers hold", mended->points);
}

// This terminal's own writes of an order tell its windows which order
// changed, as another terminal's applied change does: a second tab's cart,
// and a till whose table a handheld wrote to through this terminal's web
// server, read the order again. Moved rows name the orders they left too.
// A table's live state written here (a ticket that seats it, a payment that
// frees it, a move, a status set in another window or by a handheld) tells
// them the table's state, so that the floor on every window reads it again.
sync::OwnEntriesTold tell_windows_of_orders(SyncEmit emit) {
  if (!emit) return {};
  return [emit = std::move(emit)](const std::vector<sync::SyncMessage>& entries) {
    for (const auto& entry : entries) {
      if (const auto* table = std::get_if<sync::TableStatusChangedEvent>(&entry.payload)) {
        (void)emit(kTableChangedEvent, json::to_json(*table));
      }
    }
    std::vector<std::string> told;
    auto tell = [&](const std::string& order_id) {
      if (order_id.empty() || std::find(told.begin(), told.end(), order_id) != told.end()) return;
      told.push_back(order_id);
      (void)emit(orders::kOrderChangedEvent, json::to_json(orders::OrderChangedPayload{order_id}));
    };
    for (const auto& entry : entries) {
      const auto* rows = std::get_if<sync::OrderRecordsEvent>(&entry.payload);
      if (rows == nullptr) continue;
      tell(rows->order_id);
      for (const auto& left : rows->moved_from) tell(left.order_id);
    }
    // A customer's row or ledger written here (a sale on their account, a
    // refund to it, a payment of it, points): once a commit, whatever wrote it.
    const bool customers_moved = std::any_of(entries.begin(), entries.end(), [](const sync::SyncMessage& entry) {
      const auto* named = std::get_if<sync::RecordsChangedEvent>(&entry.payload);
      return named != nullptr && std::any_of(named->changed.begin(), named->changed.end(), [](const std::string& n) {
               return n == "customers" || n.starts_with("customers/") || n == "credit_transactions" ||
                      n == "loyalty_transactions";
             });
    });
    if (customers_moved) (void)emit(customers::kCustomerChangedEvent, "{}");
  };
}

}  // namespace

void install_sync_hooks(StartupHooks& hooks, std::shared_ptr<sync::SyncManagerSlot> slot, SyncEmit emit,
                        sync::WebServerStart web_server, sync::FullSync full_sync) {
  if (!full_sync) {
    full_sync = sync::full_sync::lan_full_sync(
        {.keep_history = reports::keep_imported_history_logged,
         .audit_key_missing = [] { return !crypto::process_key_custody().audit_key(); },
         .take_audit_key = [emit](db::Database& db, const sync::AuditKeyOffer& offer) {
           return take_installation_audit_key(db, crypto::process_key_custody(), {offer.seed, offer.wrapped}, emit);
         }});
  }
  // The queue that the last successful open made, for the manager that follows.
  auto queue = std::make_shared<std::shared_ptr<sync::OfflineQueue>>();
  hooks.open_offline_queue = [queue](const std::filesystem::path& path) -> Status {
    *queue = TRY(sync::new_offline_queue(path));
    // A terminal that meets no peer never runs a reconnection cycle: what a
    // week-long outage left behind goes at start-up, and a file that an older
    // release let grow is brought back under the cap before anything is added.
    (*queue)->prune_expired_messages(sync::kQueuePruneAgeDays);
    (*queue)->enforce_queue_size_cap(sync::kQueueSizeCap);
    return {};
  };
  hooks.new_sync_manager = [queue, slot, emit, web_server, full_sync](const StartupFacts& facts) -> Status {
    if (!*queue) return err("Failed to create sync manager: no offline queue");
    // The log of every change made for the others, kept in the database
    // beside the rows and written with them, by which the terminals ask
    // each other for what they lack. Without it, changes travel through the
    // full sync alone.
    if (!slot->change_log() && facts.db) {
      if (auto plugged = sync::plug_change_log(*slot, facts.db, tell_windows_of_orders(emit)); !plugged) {
        log::get("tavolyn_lib::sync::log")->error("{}: changes travel through the full sync alone", plugged.error());
      }
    }
    if (auto log = slot->change_log(); log && facts.seal_key) log->set_seal_key(facts.seal_key);
    if (facts.db) mend_open_bills_at_start(*facts.db);
    auto manager = std::make_shared<sync::SyncManager>(facts.config, *queue);
    manager->set_sync_log(slot->change_log());
    if (facts.db) manager->set_credential_check(std::make_shared<sync::CredentialCheck>(facts.db));
    manager->set_sync_auth_token(facts.sync_token.empty() ? std::nullopt
                                                          : std::optional<std::string>(facts.sync_token));
    slot->fill(std::move(manager));
    // The slot keeps the services, so they reach it without keeping it.
    std::shared_ptr<sync::SlotCalls> calls = slot->calls();
    auto applied = [calls](const sync::SyncMessage& message) {
      calls->with([&](sync::SyncManagerSlot& held) { held.notify_received(message); });
    };
    auto send = [calls](sync::SyncPayload payload) {
      calls->with([&](sync::SyncManagerSlot& held) { held.send_sync_message(std::move(payload)); });
    };
    auto grants_locks = [calls] {
      bool grants = false;
      calls->with([&](sync::SyncManagerSlot& held) {
        grants = held.with_manager([](sync::SyncManager* m) { return m != nullptr && m->has_sync_server(); });
      });
      return grants;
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
}

}  // namespace tavolyn::app
