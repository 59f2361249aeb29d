#pragma once
// The start-up's sync state: fills the hooks that open the offline queue
// (dropping its rows older than a week and the oldest beyond the size cap),
// make the sync manager over it (with this terminal's identity and the sync
// token of the start-up) and let the web server wait for the sync server.
// The manager goes into `slot`, the managed state "syncManager", which the
// caller keeps for the program's life and hands to the commands.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/startup.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::app {

// `emit` raises the sync handlers' events in this terminal's windows (none:
// they are not raised). The started services are kept by `slot`.
using SyncEmit = std::function<Status(std::string_view event, std::string payload_json)>;
void install_sync_hooks(StartupHooks& hooks, std::shared_ptr<sync::SyncManagerSlot> slot, SyncEmit emit = {});

}  // namespace tavolyn::app
