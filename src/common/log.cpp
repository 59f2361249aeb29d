#include "common/log.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace tavolyn::log {
namespace {

std::mutex g_mutex;

spdlog::level::level_enum configured_level() {
  const char* v = std::getenv("TAVOLYN_LOG");
  if (v == nullptr) return spdlog::level::info;
  return spdlog::level::from_str(v);
}

spdlog::sink_ptr shared_sink() {
  static spdlog::sink_ptr sink = [] {
    auto s = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    s->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v");
    return s;
  }();
  return sink;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  std::lock_guard lock(g_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  logger->set_level(configured_level());
  spdlog::register_logger(logger);
  return logger;
}

void init_from_environment() {
  std::lock_guard lock(g_mutex);
  spdlog::set_level(configured_level());
}

}  // namespace tavolyn::log
