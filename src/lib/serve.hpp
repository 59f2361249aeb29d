#pragma once
// `tavolyn --serve`: Tavolyn without a window, its front end served to a
// browser on 127.0.0.1 (shell/browser_host). Runs until SIGINT or SIGTERM.

#include <memory>

#include "db/database.hpp"
#include "lib/options.hpp"

namespace tavolyn::app {

// Returns the process exit code.
int serve_browser_host(const Options& options, std::shared_ptr<db::Database> db);

}  // namespace tavolyn::app
