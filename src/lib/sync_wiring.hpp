#pragma once
// The start-up's sync state: fills the hooks that open the offline queue
// (dropping its rows older than a week and the oldest beyond the size cap),
// make the sync manager over it (with this terminal's identity and the sync
// token of the start-up).
// The manager goes into `slot`, the managed state "syncManager", which the
// caller keeps for the program's life and hands to the commands.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/startup.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_services.hpp"

namespace tavolyn::app {

// `emit` raises the sync handlers' events in this terminal's windows (none:
// they are not raised). The sync services are made with the manager and kept
// by `slot` (SyncManagerSlot::services), so that the commands which start
// sync after the set-up wizard find them: `web_server` starts the local web
// server for them (none: not part of this build), and `full_sync` is the LAN
// full sync of every catch-up after a connection to the primary (none: the
// real one, over the program's HTTP client, which also takes the
// installation's audit key from the primary into the program's custody
// while this terminal holds none).
//
// Through `emit`, this terminal's own committed writes of an order raise
// "order:changed" {"orderId"} once per order and commit (orders/events.hpp),
// and those of a table's live state "table:changed" with the table's state as
// its change log entry carries it (sync::TableStatusChangedEvent), and those
// of a customer's row or ledger "customer:changed" {} once per commit
// (customers/events.hpp), whichever connection wrote them.
using SyncEmit = std::function<Status(std::string_view event, std::string payload_json)>;
void install_sync_hooks(StartupHooks& hooks, std::shared_ptr<sync::SyncManagerSlot> slot, SyncEmit emit = {},
                        sync::WebServerStart web_server = {}, sync::FullSync full_sync = {});

}  // namespace tavolyn::app
