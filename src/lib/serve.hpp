#pragma once
// `tavolyn --serve`: Tavolyn without a window, its front end served to a
// browser on 127.0.0.1 (shell/browser_host). Runs until SIGINT or SIGTERM.
//
// restart_app restarts the application inside the process: the host stops,
// every command finishes, the database is closed and the start-up runs again
// from the beginning through `start`, and the host listens
// again on the same port with the same key and cookie, so that the page
// reconnects without a new sign-in to the host.

#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

#include "commands/kit/event_bus.hpp"
#include "commands/kit/event_processor.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "lib/background_loops.hpp"
#include "lib/options.hpp"
#include "lib/web_server_slot.hpp"
#include "printing/relay.hpp"
#include "sync/messages/sender.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::app {

// What one run of the start-up hands the commands: the database, and this
// run's sync manager slot (the commands' sync sender).
struct StartedRun {
  std::shared_ptr<db::Database> db;
  std::shared_ptr<sync::SyncSender> sync;
  // The same sync state as the managed state "syncManager", when the run has one.
  std::shared_ptr<sync::SyncManagerSlot> sync_slot;
  // The run's local web server, when the run has one: given the run's
  // services once they exist, stopped before they go.
  std::shared_ptr<WebServerSlot> web;
  // The run's backup and cloud loops, when it has them.
  std::shared_ptr<BackgroundLoops> loops;
  // The managed state "processor": the platforms' event processor, whose
  // thread is one of `loops`; emptied once that thread has been joined.
  std::shared_ptr<commands::EventProcessorSlot> processors;
  // What starts the till's tasks once a set-up is finished while the run
  // goes on (what it starts is stopped with the rest of the run).
  std::shared_ptr<const commands::TillTasks> till_tasks;
};

// Stops what the start-up of `run` started, in the reverse order of its
// start, and joins every thread of it: the web server, the background
// loops, the sync services' tasks, then the sync transport. The host calls
// it once no command runs any more, before the event bus and the runtime
// that those threads use go. Calling it again does nothing more.
void stop_started_run(StartedRun& run);

// Stops the run when it goes: declared right after the run is made, it
// stops the run before whatever was declared before it (the event bus, the
// runtime), on every way out.
struct StopStartedRun {
  StartedRun& run;
  ~StopStartedRun() { stop_started_run(run); }
};

// The start-up of one run: it may post its background tasks to `io` (they
// run once the host serves), emit events through `events` and fill the
// host's print relay slot `relay`; it returns what the commands use, or fails
// (already logged) to end the program.
using StartApplication = std::function<Result<StartedRun>(boost::asio::io_context& io, commands::EventBus& events,
                                                          printing::PrintRelay& relay)>;

// Returns the process exit code.
int serve_browser_host(const Options& options, const StartApplication& start);

}  // namespace tavolyn::app
