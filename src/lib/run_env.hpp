#pragma once
// What both hosts build a run of the start-up from: the start-up's
// surroundings (its hooks, the event bus, the runtime's io) and the run's web
// server in front of its sync slot. Shared by the browser host (app.cpp) and
// the window library (window.cpp).

#include <memory>

#include <boost/asio/io_context.hpp>

#include "commands/kit/event_bus.hpp"
#include "commands/kit/event_processor.hpp"
#include "lib/background_loops.hpp"
#include "lib/options.hpp"
#include "lib/startup.hpp"
#include "lib/web_server_slot.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::app {

// The events, the spawned tasks and the loops of the run go to `events`,
// `io` and `loops`; the sync hooks to `sync_slot` and `web`, held weakly;
// the platforms' event processor, when the start-up starts one, to
// `processors` (held weakly too) and to a loop of `loops`.
StartupEnv startup_env(const Options& options, boost::asio::io_context& io, commands::EventBus& events,
                       std::shared_ptr<sync::SyncManagerSlot> sync_slot, const std::shared_ptr<WebServerSlot>& web,
                       const std::shared_ptr<BackgroundLoops>& loops,
                       const std::shared_ptr<commands::EventProcessorSlot>& processors = nullptr);

// The displays hear of every kitchen change as the other terminals do.
std::shared_ptr<WebServerSlot> make_web_server_slot(const std::shared_ptr<sync::SyncManagerSlot>& sync_slot);

}  // namespace tavolyn::app
