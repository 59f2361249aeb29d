#pragma once
// A running sync manager of terminal `terminal_id` in a slot that the given
// Services reach (as the program's are), over a queue in a folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/kit/services.hpp"
#include "sync/manager_slot.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {

class RunningSyncManager {
 public:
  RunningSyncManager(const std::string& terminal_id, commands::Services& services) {
    auto queue = sync::new_offline_queue(dir_ / "queue.db");
    EXPECT_TRUE(queue.ok()) << queue.error();
    db::TerminalConfig config;
    config.terminal_id = terminal_id;
    config.terminal_name = "Till";
    config.role = db::TerminalRole::Primary;
    manager_ = std::make_shared<sync::SyncManager>(config, *queue);
    slot_.fill(manager_);
    services.sync_slot = &slot_;
  }
  sync::TableLockManager& locks() { return *manager_->table_locks(); }
  sync::OfflineQueue& queue() { return manager_->offline_queue(); }

 private:
  TempDir dir_;
  sync::SyncManagerSlot slot_;
  std::shared_ptr<sync::SyncManager> manager_;
};

}  // namespace tavolyn::testing
