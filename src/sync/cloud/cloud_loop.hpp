#pragma once
// The primary terminal's pushes to the cloud service in the background:
// 30 s after start, then 300 s after the end of each pass. A pass opens a
// connection of its own, ends the loop for good when this terminal is no
// longer primary, reads the cloud configuration and, when there is one,
// runs one cycle (cloud_cycle.hpp). A failed pass is retried only by the
// next regular one; nothing but the role check ends the loop. It never takes
// the lock of the commands' shared connection. Blocks its thread between
// passes and during a push: run it on a thread of its own.
// Warnings under "tavolyn_lib::sync::cloud_sync".

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "db/database.hpp"
#include "net/http_client.hpp"

namespace tavolyn::crypto {
class KeyCustody;
}

namespace tavolyn::sync::cloud {

inline constexpr std::chrono::seconds kCloudFirstWait{30};
inline constexpr std::chrono::seconds kCloudPeriod{300};

// What the loop needs of the world; tests give it waits that move a clock.
struct CloudLoopEnv {
  std::function<Result<std::shared_ptr<db::Database>>(const std::filesystem::path&)> open;
  // Waits; false once the loop is to end (its owner stops).
  std::function<bool(std::chrono::seconds)> wait;
  const net::HttpClient* client = nullptr;
  const crypto::KeyCustody* keys = nullptr;
};
// The start-up's opener, real sleeps, the system's client, the program's keys.
CloudLoopEnv system_cloud_loop_env();

void run_cloud_sync_loop(const std::filesystem::path& db_path, const std::string& terminal_id,
                         const CloudLoopEnv& env);

}  // namespace tavolyn::sync::cloud
