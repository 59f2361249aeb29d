#include "commands/kit/table_locks.hpp"

#include <chrono>

#include <fmt/format.h>

#include "common/log.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::commands {

// The longest a release waits for the rows of the changes sent before it
// (a few milliseconds as a rule): a table is never kept from the next
// guests by a link or a thread that is stuck.
constexpr std::chrono::seconds kRowsBeforeRelease{3};

bool release_table_lock(const Services& services, std::string_view table_key, bool force, std::string_view log_line,
                        std::string_view order_id) {
  if (services.sync_slot == nullptr) return false;
  // The other terminals hear of the table after the rows of the order that
  // let it go: one that seats it at once must find that order settled.
  services.sync_slot->wait_for_sent_records(kRowsBeforeRelease);
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    bool released = manager->unlock_table_for_this_terminal(table_key, std::nullopt, force);
    if (!log_line.empty()) {
      log::get("tavolyn_lib::commands::billing")->info(fmt::runtime(log_line), table_key, order_id);
    }
    return released;
  });
}

bool let_go_of_table(const Services& services, std::string_view table_key,
                     const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    return manager != nullptr && manager->unlock_table_for_this_terminal(table_key, captain_user_id, false);
  });
}

std::optional<sync::TableLockResult> take_table_lock(const Services& services, std::string_view table_key,
                                                     const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr) return std::nullopt;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<sync::TableLockResult> {
    if (manager == nullptr) return std::nullopt;
    return manager->lock_table_for_this_terminal(table_key, captain_user_id);
  });
}

Result<bool> take_table_for_order(const Services& services, std::string_view table_key,
                                  const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<bool> {
    if (manager == nullptr) return false;
    auto before = manager->lookup_table_lock(table_key);
    const bool held = before && before->terminal_id == manager->current_terminal_id() &&
                      before->captain_user_id == captain_user_id;
    auto taken = manager->lock_table_for_this_terminal(table_key, captain_user_id,
                                                       sync::SyncManager::NoLockAnswer::HoldHere);
    if (!taken.success) return err(taken.reason.value_or("Table is locked by terminal " + taken.held_by.value_or("")));
    return !held;
  });
}

void attach_order_to_table(const Services& services, std::string_view table_key, const std::string& order_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return;
  services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager != nullptr) manager->table_locks()->attach_order_to_table_lock(table_key, order_id);
  });
}

Status refuse_second_open_order(db::Database& db, std::string_view table_key) {
  auto open = db.run([&](db::LockedConnection& conn) -> Result<std::optional<std::string>> {
    auto id = conn->query_one<std::optional<std::string>>(
        "SELECT id FROM orders WHERE order_type = 'dine_in' AND table_number = ?1 "
        "AND status IN ('active', 'held', 'partially_paid') LIMIT 1",
        table_key);
    return id ? *id : std::nullopt;
  });
  if (open && *open) return err("Table " + std::string(table_key) + " already has an open order");
  return {};
}

namespace {

// Another holder than the caller: another terminal, or on this one the till
// for a waiter and a waiter for the till or another waiter. A lock past its
// lease and grace holds no more where leases are judged (the primary); a
// client's copy holds until the primary says it lapsed.
bool held_by_other(const sync::SyncManager& manager, const sync::TableLock& lock, std::string_view me,
                   const std::optional<std::string>& captain) {
  if (lock.terminal_id == me && lock.captain_user_id == captain) return false;
  return !(manager.judges_lock_leases() && manager.table_locks()->lapsed(lock));
}

}  // namespace

Status refuse_if_table_held(const Services& services, std::string_view table_key,
                            const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return {};
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Status {
    if (manager == nullptr) return {};
    auto held = manager->lookup_table_lock(table_key);
    const std::string me = manager->current_terminal_id();
    if (!held || !held_by_other(*manager, *held, me, captain_user_id)) return {};
    // The lock's own texts, as lock_table gives them.
    if (held->terminal_id == me && held->captain_user_id) return err("Table is locked by another captain");
    return err("Table is locked by terminal " + held->terminal_id);
  });
}

bool other_terminal_holds_a_table(const Services& services, const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    const std::string me = manager->current_terminal_id();
    for (const auto& lock : manager->table_locks()->all_table_locks()) {
      if (held_by_other(*manager, lock, me, captain_user_id)) return true;
    }
    return false;
  });
}

Status refuse_edit_on_held_table(db::Database& db, const Services& services, EditOf what, std::string_view id,
                                 const std::optional<std::string>& captain_user_id) {
  if (id.empty() || !other_terminal_holds_a_table(services, captain_user_id)) return {};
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
  return table && *table ? refuse_if_table_held(services, **table, captain_user_id) : Status{};
}

std::string table_lock_key(db::Database& db, std::string_view table) {
  // On the read pool: the table screens ask for locks while a write may hold
  // the shared connection for seconds.
  auto number = db.read([&](db::Connection& conn) -> Result<std::optional<std::string>> {
    auto n = conn.query_one<std::optional<std::string>>("SELECT table_number FROM tables WHERE id = ?1", table);
    return n ? *n : std::nullopt;
  });
  return number && *number ? **number : std::string(table);
}

}  // namespace tavolyn::commands
