#pragma once
// Logging: one line per event, to standard error, with a level and the module
// path as target ("tavolyn_lib::db"). Loggers are created on first use and
// shared; thread safe.

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace tavolyn::log {

// The logger of a module path. Never null.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Applies TAVOLYN_LOG (error, warn, info, debug; default info) to every logger.
void init_from_environment();

}  // namespace tavolyn::log
