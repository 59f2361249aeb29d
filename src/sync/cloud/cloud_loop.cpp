/*
 * Drives the periodic cloud push on the calling thread: a first wait, then passes that open a
 * database, check the terminal's role, load the link and hand it to cloud_sync_cycle. The opener,
 * the waits, the client and the keys come in through the environment, whose wait also tells the
 * loop when to stop. Errors become warnings, and the pass then falls through to the same wait at
 * the bottom.
 */
#include "sync/cloud/cloud_loop.hpp"

#include <thread>

#include "common/log.hpp"
#include "db/init.hpp"
#include "db/terminal.hpp"
#include "keys/keys.hpp"
#include "sync/cloud/cloud_cycle.hpp"
#include "sync/cloud/cloud_state.hpp"

namespace tavolyn::sync::cloud {

CloudLoopEnv system_cloud_loop_env() {
  return {
      .open = [](const std::filesystem::path& path) -> Result<std::shared_ptr<db::Database>> {
        auto opened = db::init_database(path);
        if (!opened) return err(opened.error().text());
        return *opened;
      },
      .wait =
          [](std::chrono::seconds s) {
            std::this_thread::sleep_for(s);
            // Never false, so with this environment only the role check ends the loop.
            return true;
          },
      .client = &net::system_http_client(),
      .keys = &crypto::process_key_custody(),
  };
}

void run_cloud_sync_loop(const std::filesystem::path& db_path, const std::string& terminal_id,
                         const CloudLoopEnv& env) {
  auto logger = log::get(kCloudLogTarget);
  const net::HttpClient& client = env.client != nullptr ? *env.client : net::system_http_client();
  if (!env.wait(kCloudFirstWait)) return;
  for (;;) {
    auto opened = env.open(db_path);
    if (!opened) {
      logger->warn("Cloud sync: failed to open DB \u2014 {}", opened.error());
    } else {
      // Held only inside this branch, so the pass lets go of its handle before the long wait.
      std::shared_ptr<db::Database> database = std::move(opened).value();
      auto role = database->run([](db::LockedConnection& locked) -> Result<db::TerminalRole> {
        return db::load_terminal_config(*locked).role;
      });
      // Ends the loop only on a role that was read; an error falls through and is reported as a
      // configuration failure.
      if (role && *role != db::TerminalRole::Primary) {
        logger->warn("Terminal role changed from Primary \u2014 stopping cloud sync loop");
        return;
      }
      // A connection whose lock broke cannot tell the role: this pass only is lost.
      auto config = role ? load_cloud_config(*database, env.keys) : Result<std::optional<CloudConfig>>(err(role.error()));
      if (!config) {
        logger->warn("Cloud sync: failed to read config \u2014 {}", config.error());
      } else if (*config) {
        CloudSyncResult result = cloud_sync_cycle(terminal_id, *database, **config, client);
        if (!result.success) {
          logger->warn("Cloud sync cycle failed: {} (will retry in {}s)", result.message, kCloudPeriod.count());
        }
      }
    }
    if (!env.wait(kCloudPeriod)) return;
  }
}

}  // namespace tavolyn::sync::cloud
