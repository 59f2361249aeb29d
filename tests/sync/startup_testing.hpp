#pragma once
// One start of the program as the real start-up runs it, with the real sync
// hooks, over a data folder of the test's: for the tests of what the start-up
// leaves in the sync state and in queue.db.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "crypto/credential_store.hpp"
#include "keys/keys.hpp"
#include "lib/startup.hpp"
#include "lib/sync_wiring.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::sync::testing {

// A store that keeps nothing: key custody falls back to the data folder.
class NoCredentialStore final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

// A new slot, as after a restart, filled by the start-up's sync hooks.
inline Result<app::StartedApp> start_program(const std::filesystem::path& data_dir, crypto::KeyCustody& keys,
                                             std::shared_ptr<SyncManagerSlot>& slot) {
  slot = std::make_shared<SyncManagerSlot>();
  app::StartupEnv env;
  env.data_dir = data_dir;
  env.keys = &keys;
  env.spawn = [](std::function<void()> task) { task(); };
  app::install_sync_hooks(env.hooks, slot);
  return app::setup_application(env);
}

}  // namespace tavolyn::sync::testing
