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
#include "common/result.hpp"
#include "db/database.hpp"
#include "lib/options.hpp"
#include "lib/program_services.hpp"

namespace tavolyn::app {

// The start-up of one run: it may post its background tasks to `io` (they
// run once the host serves), emit events through `events` and start what
// lives in `services` (the print relay); it returns the database the commands
// use, or fails (already logged) to end the program.
using StartApplication = std::function<Result<std::shared_ptr<db::Database>>(
    boost::asio::io_context& io, commands::EventBus& events, ProgramServices& services)>;

// Returns the process exit code.
int serve_browser_host(const Options& options, const StartApplication& start);

}  // namespace tavolyn::app
