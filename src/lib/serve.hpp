#pragma once
// `tavolyn --serve`: Tavolyn without a window, its front end served to a
// browser on 127.0.0.1 (shell/browser_host). Runs until SIGINT or SIGTERM.

#include <memory>

#include <boost/asio/io_context.hpp>

#include "commands/dispatch/event_bus.hpp"

#include "db/database.hpp"
#include "lib/options.hpp"

namespace tavolyn::app {

// Runs `io` (which may already hold the start-up's tasks) until a signal
// ends it; `events` carries the back end's events. Returns the exit code.
int serve_browser_host(const Options& options, std::shared_ptr<db::Database> db, boost::asio::io_context& io,
                       commands::EventBus& events);

}  // namespace tavolyn::app
