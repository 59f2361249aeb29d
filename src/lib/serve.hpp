#pragma once
// `tavolyn --serve`: Tavolyn without a window, its front end served to a
// browser on 127.0.0.1 (shell/browser_host). Runs until SIGINT or SIGTERM.
//
// restart_app restarts the application inside the process: the host stops,
// every command finishes, the database is closed and opened again through
// `open_database` (the start-up from the beginning), and the host listens
// again on the same port with the same key and cookie, so that the page
// reconnects without a new sign-in to the host.

#include <functional>
#include <memory>

#include "common/result.hpp"
#include "db/database.hpp"
#include "lib/options.hpp"

namespace tavolyn::app {

// Returns the process exit code.
using OpenDatabase = std::function<Result<std::shared_ptr<db::Database>>()>;
int serve_browser_host(const Options& options, const OpenDatabase& open_database);

}  // namespace tavolyn::app
