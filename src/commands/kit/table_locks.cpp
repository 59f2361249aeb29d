#include "commands/kit/table_locks.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::commands {

bool release_table_lock(const Services& services, std::string_view table_key, bool force, std::string_view log_line,
                        std::string_view order_id) {
  if (services.sync_slot == nullptr) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    bool released = manager->unlock_table_for_this_terminal(table_key, std::nullopt, force);
    if (!log_line.empty()) {
      log::get("tavolyn_lib::commands::billing")->info(fmt::runtime(log_line), table_key, order_id);
    }
    return released;
  });
}

std::optional<sync::TableLockResult> take_table_lock(const Services& services, std::string_view table_key) {
  if (services.sync_slot == nullptr) return std::nullopt;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<sync::TableLockResult> {
    if (manager == nullptr) return std::nullopt;
    return manager->lock_table_for_this_terminal(table_key, std::nullopt);
  });
}

}  // namespace tavolyn::commands
