#include "commands/kit/table_locks.hpp"

#include <chrono>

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

namespace {

bool held_by_other(const sync::TableLock& lock, std::string_view me) {
  return lock.terminal_id != me &&
         std::chrono::system_clock::now() <= lock.expires_at.instant + sync::kTableLockGrace;
}

}  // namespace

Status refuse_if_table_held(const Services& services, std::string_view table_key) {
  if (services.sync_slot == nullptr || table_key.empty()) return {};
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Status {
    if (manager == nullptr) return {};
    auto held = manager->lookup_table_lock(table_key);
    if (held && held_by_other(*held, manager->current_terminal_id())) {
      return err("Table is locked by terminal " + held->terminal_id);
    }
    return {};
  });
}

bool other_terminal_holds_a_table(const Services& services) {
  if (services.sync_slot == nullptr) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    const std::string me = manager->current_terminal_id();
    for (const auto& lock : manager->table_locks()->all_table_locks()) {
      if (held_by_other(lock, me)) return true;
    }
    return false;
  });
}

Status refuse_edit_on_held_table(db::Database& db, const Services& services, EditOf what, std::string_view id) {
  if (id.empty() || !other_terminal_holds_a_table(services)) return {};
  std::string_view sql;
  switch (what) {
    case EditOf::order:
      sql = "SELECT table_number FROM orders WHERE id = ?1 AND order_type = 'dine_in'";
      break;
    case EditOf::line:
      sql = "SELECT o.table_number FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE i.id = ?1 AND o.order_type = 'dine_in'";
      break;
    case EditOf::kot:
      sql = "SELECT o.table_number FROM kots k JOIN orders o ON o.id = k.order_id "
            "WHERE k.id = ?1 AND o.order_type = 'dine_in'";
      break;
    case EditOf::table:
      sql = "SELECT table_number FROM tables WHERE id = ?1";
      break;
  }
  // Read first and let go: the lock map is never taken under the database lock.
  auto table = db.run([&](db::LockedConnection& conn) -> Result<std::optional<std::string>> {
    auto t = conn->query_one<std::optional<std::string>>(sql, id);
    return t ? *t : std::nullopt;
  });
  return table && *table ? refuse_if_table_held(services, **table) : Status{};
}

}  // namespace tavolyn::commands
