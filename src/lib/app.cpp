#include "lib/app.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "db/init.hpp"
#include "lib/options.hpp"
#include "lib/serve.hpp"

namespace tavolyn::app {

int run_main(int argc, char** argv) {
  log::init_from_environment();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::cerr << options.error() << "\n" << usage_text();
    return 2;
  }
  if (options->help) {
    std::cout << usage_text();
    return 0;
  }
  auto logger = log::get("tavolyn_lib");
  if (auto s = ensure_data_dir(options->data_dir); !s) {
    logger->error("Failed to setup app: {}", s.error());
    return 1;
  }
  auto db_path = options->data_dir / "pos.db";
  auto open_database = [&]() -> Result<std::shared_ptr<db::Database>> {
    auto db = db::init_database(db_path);
    if (!db) {
      logger->error("Failed to setup app: {}", db.error().text());
      return err(db.error().text());
    }
    logger->info("Database ready at {}", db_path.string());
    return std::move(*db);
  };
  if (options->serve) return serve_browser_host(*options, open_database);
  if (auto db = open_database(); !db) return 1;
  return 0;
}

}  // namespace tavolyn::app
