#pragma once
// What the in-process command benchmarks share: a new database in a folder
// of its own, with the demonstration accounts and a live session of its
// owner, and a call's arguments as the dispatcher receives them.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "commands/auth/session.hpp"
#include "commands/kit/context.hpp"
#include "db/init.hpp"
#include "json/reader.hpp"

namespace tavolyn::commands {

[[noreturn]] inline void bench_failed(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

struct BenchDatabase {
  // `name` tells the folders of different benchmarks apart.
  explicit BenchDatabase(const std::string& name) {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
    auto opened = db::init_database(dir / "pos.db");
    if (!opened) bench_failed("init_database: " + opened.error().text());
    context.db = *opened;
    auto conn = context.db->lock();
    auto session = auth::create_session(**conn, context.services, "user_default_owner", "owner", std::nullopt);
    if (!session) bench_failed("create_session: " + session.error());
    token = session->token;
  }
  ~BenchDatabase() { std::filesystem::remove_all(dir); }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  std::filesystem::path dir;
  CommandContext context;
  std::string token;
};

// A call's arguments from their JSON text, keys merged as the dispatcher reads them.
inline json::Value bench_arguments(std::string_view text) {
  auto v = *json::parse(text);
  json::merge_keys(v);
  return v;
}

}  // namespace tavolyn::commands
