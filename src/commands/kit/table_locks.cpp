#include "commands/kit/table_locks.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "commands/kit/take_overs.hpp"
#include "common/log.hpp"
#include "json/json.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::commands {

// The longest a release waits for the rows of the changes sent before it
// (a few milliseconds as a rule): a table is never kept from the next
// guests by a link or a thread that is stuck.
constexpr std::chrono::seconds kRowsBeforeRelease{3};

void tell_lock_changed(const Services& services, std::string_view table_key) {
  services.emit(kTableLockChangedEvent, json::Value(json::Object{{"tableNumber", json::Value(std::string(table_key))}}));
}

bool release_table_lock(const Services& services, std::string_view table_key, bool force, std::string_view log_line,
                        std::string_view order_id) {
  if (services.sync_slot == nullptr) return false;
  // The other terminals hear of the table after the rows of the order that
  // let it go: one that seats it at once must find that order settled.
  services.sync_slot->wait_for_sent_records(kRowsBeforeRelease);
  bool released = services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    bool unlocked = manager->unlock_table_for_this_terminal(table_key, std::nullopt, force);
    if (!log_line.empty()) {
      log::get("tavolyn_lib::commands::billing")->info(fmt::runtime(log_line), table_key, order_id);
    }
    return unlocked;
  });
  if (released) tell_lock_changed(services, table_key);
  return released;
}

bool let_go_of_table(const Services& services, std::string_view table_key,
                     const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr) return false;
  bool released = services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    return manager != nullptr && manager->unlock_table_for_this_terminal(table_key, captain_user_id, false);
  });
  if (released) tell_lock_changed(services, table_key);
  return released;
}

std::optional<sync::TableLockResult> take_table_lock(const Services& services, std::string_view table_key,
                                                     const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr) return std::nullopt;
  auto taken = services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<sync::TableLockResult> {
    if (manager == nullptr) return std::nullopt;
    return manager->lock_table_for_this_terminal(table_key, captain_user_id);
  });
  if (taken && taken->success) tell_lock_changed(services, table_key);
  return taken;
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

TableHolder holder_of(const sync::SyncManager& manager, sync::TableLock lock, const Services& services) {
  db::TerminalConfig config = manager.get_sync_config();
  return TableHolder{std::move(lock), std::move(config.terminal_id), std::move(config.terminal_name),
                     services.now_text()};
}

// Who is signed in at this terminal's till, for a lock of that till: the
// user of its live session used last (a till is worked by one cashier at a
// time; a session left open when another signed in is older). Sessions are
// this terminal's own, so another terminal's cashier is not known here; a
// session that names no terminal was made here too.
std::optional<std::string> signed_in_cashier(db::Database& db, const TableHolder& holder) {
  if (holder.lock.captain_user_id || holder.lock.terminal_id != holder.me || holder.seen_at.empty()) {
    return std::nullopt;
  }
  auto name = db.read([&](db::Connection& conn) -> Result<std::optional<std::string>> {
    auto n = conn.query_optional<std::optional<std::string>>(
        "SELECT COALESCE(NULLIF(u.display_name, ''), u.username) FROM user_sessions s "
        "JOIN users u ON u.id = s.user_id WHERE (s.terminal_id = ?1 OR s.terminal_id IS NULL) AND s.is_active = 1 "
        "AND s.expires_at > ?2 "
        "AND u.is_active = 1 ORDER BY s.last_activity_at DESC, s.created_at DESC LIMIT 1",
        holder.me, holder.seen_at);
    return n && *n ? **n : std::nullopt;
  });
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return **name;
}

// A till by its terminal's name: this terminal's own, or another's as its
// joining or heartbeats left it here.
std::optional<std::string> till_name(db::Database& db, const TableHolder& holder) {
  if (holder.lock.terminal_id == holder.me) {
    if (!holder.my_name.empty()) return holder.my_name;
    return std::nullopt;
  }
  auto name = db.read([&](db::Connection& conn) -> Result<std::optional<std::string>> {
    auto n = conn.query_optional<std::optional<std::string>>(
        "SELECT terminal_name FROM terminal_heartbeats WHERE terminal_id = ?1", holder.lock.terminal_id);
    return n && *n ? **n : std::nullopt;
  });
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return **name;
}

}  // namespace

Result<bool> take_table_for_order(db::Database& db, const Services& services, std::string_view table_key,
                                  const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return false;
  std::optional<TableHolder> holder;  // who holds the table the caller was refused
  auto taken = services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<bool> {
    if (manager == nullptr) return false;
    auto before = manager->lookup_table_lock(table_key);
    const bool held = before && before->terminal_id == manager->current_terminal_id() &&
                      before->captain_user_id == captain_user_id;
    auto result = manager->lock_table_for_this_terminal(table_key, captain_user_id,
                                                        sync::SyncManager::NoLockAnswer::HoldHere);
    if (!result.success) {
      auto lock = manager->lookup_table_lock(table_key);
      // Refused by the primary before its news of the holder came: the
      // terminal it names is all there is to say.
      if (result.held_by && (!lock || lock->terminal_id != *result.held_by)) {
        lock = sync::TableLock{};
        lock->table_id = std::string(table_key);
        lock->terminal_id = *result.held_by;
      }
      if (lock) holder = holder_of(*manager, std::move(*lock), services);
      return err(result.reason.value_or("Table is locked by terminal " + result.held_by.value_or("")));
    }
    return !held;
  });
  // The names are read with the map let go: the map is never held over the database.
  if (!taken && holder) return err(held_table_text(db, table_key, *holder, captain_user_id));
  if (taken && *taken) tell_lock_changed(services, table_key);
  return taken;
}

void attach_order_to_table(const Services& services, std::string_view table_key, const std::string& order_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return;
  bool attached = services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    return manager != nullptr && manager->table_locks()->attach_order_to_table_lock(table_key, order_id);
  });
  if (attached) tell_lock_changed(services, table_key);
}

std::optional<TableHolder> table_holder(const Services& services, std::string_view table_key) {
  if (services.sync_slot == nullptr) return std::nullopt;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<TableHolder> {
    if (manager == nullptr) return std::nullopt;
    auto lock = manager->lookup_table_lock(table_key);
    if (!lock) return std::nullopt;
    return holder_of(*manager, std::move(*lock), services);
  });
}

std::string table_holder_name(db::Database& db, const TableHolder& holder) {
  if (holder.lock.captain_user_id) return waiter_name(db, *holder.lock.captain_user_id).value_or("a waiter");
  return till_name(db, holder).value_or("terminal " + holder.lock.terminal_id);
}

namespace {

// Where a table is open, as a refusal names it: "Waiter 1's handheld",
// "Main Terminal, where Priya is signed in", "terminal T2"; and whether a
// person is named there.
struct OpenOn {
  std::string on;
  bool named = false;
};
OpenOn open_on(db::Database& db, const TableHolder& holder) {
  if (holder.lock.captain_user_id) {
    auto name = waiter_name(db, *holder.lock.captain_user_id);
    return {name ? *name + "'s handheld" : std::string("a waiter's handheld"), true};
  }
  OpenOn till{table_holder_name(db, holder), false};
  if (auto cashier = signed_in_cashier(db, holder)) {
    till.on += ", where " + *cashier + " is signed in";
    till.named = true;
  }
  return till;
}

}  // namespace

std::string held_table_text(db::Database& db, std::string_view table_key, const TableHolder& holder,
                            const std::optional<std::string>& caller, TableAct act) {
  const bool waiter = holder.lock.captain_user_id.has_value();
  // A person named: "them"; a till whose cashier is not known: "its cashier".
  const auto [on, named] = open_on(db, holder);
  std::string todo;
  if (act == TableAct::release) {
    todo = named ? "only they or a manager can close it" : "only its cashier or a manager can close it";
  } else if (!caller) {
    todo = std::string(named ? "ask them to close it" : "ask its cashier to close it") +
           ", or take it over with the manager PIN";
  } else {
    todo = waiter ? "ask them to hand it over to you" : named ? "ask them to close it" : "ask its cashier to close it";
  }
  return std::string(table_key) + " is open on " + on + ": " + todo;
}

Status refuse_if_table_held(db::Database& db, const Services& services, std::string_view table_key,
                            const std::optional<std::string>& captain_user_id) {
  if (services.sync_slot == nullptr || table_key.empty()) return {};
  auto holder = services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<TableHolder> {
    if (manager == nullptr) return std::nullopt;
    auto held = manager->lookup_table_lock(table_key);
    if (!held || !held_by_other(*manager, *held, manager->current_terminal_id(), captain_user_id)) return std::nullopt;
    return holder_of(*manager, std::move(*held), services);
  });
  // The names are read with the map let go: the map is never held over the database.
  if (holder) return err(held_table_text(db, table_key, *holder, captain_user_id));
  return {};
}

std::optional<std::string> waiter_name(db::Database& db, std::string_view captain_user_id) {
  auto name = db.read([&](db::Connection& conn) -> Result<std::optional<std::string>> {
    auto n = conn.query_one<std::optional<std::string>>("SELECT display_name FROM users WHERE id = ?1",
                                                       captain_user_id);
    return n ? *n : std::nullopt;
  });
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return **name;
}

std::vector<TableLockView> table_locks_with_names(db::Database& db, const Services& services) {
  std::vector<sync::TableLock> locks;
  db::TerminalConfig me;
  if (services.sync_slot != nullptr) {
    locks = services.sync_slot->with_manager([&](sync::SyncManager* manager) {
      if (manager == nullptr) return std::vector<sync::TableLock>{};
      me = manager->get_sync_config();
      return manager->table_locks()->all_table_locks();
    });
  }
  std::map<std::string, std::optional<std::string>, std::less<>> names;
  std::map<std::string, std::string, std::less<>> tills;
  std::vector<TableLockView> out;
  out.reserve(locks.size());
  for (auto& lock : locks) {
    std::optional<std::string> name;
    std::string holder;
    if (lock.captain_user_id) {
      auto known = names.find(*lock.captain_user_id);
      if (known == names.end()) known = names.emplace(*lock.captain_user_id, waiter_name(db, *lock.captain_user_id)).first;
      name = known->second;
      holder = name.value_or("a waiter");
    } else {
      auto known = tills.find(lock.terminal_id);
      if (known == tills.end()) {
        const TableHolder till{lock, me.terminal_id, me.terminal_name, {}};
        known = tills.emplace(lock.terminal_id, table_holder_name(db, till)).first;
      }
      holder = known->second;
    }
    out.push_back(TableLockView{std::move(lock.id), std::move(lock.table_id), std::move(lock.terminal_id),
                                std::move(lock.order_id), std::move(lock.captain_user_id), std::move(name),
                                std::move(holder), lock.locked_at, lock.expires_at});
  }
  return out;
}

std::optional<sync::TableLock> table_lock_of(const Services& services, std::string_view table_key) {
  if (services.sync_slot == nullptr) return std::nullopt;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<sync::TableLock> {
    if (manager == nullptr) return std::nullopt;
    return manager->lookup_table_lock(table_key);
  });
}

namespace {

// A take-over waiting for its act: the lock it took from its holder, the
// lock it gave the till, and when.
struct PendingTakeOver {
  sync::TableLock given_up;
  std::string taken_lock_id;
  std::chrono::steady_clock::time_point at;
};
// Keyed by the sync manager slot (one a program; a test may run several) and
// the table's key. An entry whose lock is no longer the till's is stale and
// does nothing.
std::mutex pending_mutex;
std::map<std::pair<const void*, std::string>, PendingTakeOver, std::less<>> pending_take_overs;  // guarded by pending_mutex

std::optional<PendingTakeOver> take_pending(const void* slot, const std::string& table_key) {
  std::lock_guard hold(pending_mutex);
  auto found = pending_take_overs.find(std::pair(slot, table_key));
  if (found == pending_take_overs.end()) return std::nullopt;
  PendingTakeOver pending = std::move(found->second);
  pending_take_overs.erase(found);
  if (std::chrono::steady_clock::now() - pending.at > kTakeOverForAct) return std::nullopt;
  return pending;
}

// A holder of this terminal (a waiter, the till) has `key` again, with its
// order; another terminal's holder takes it back itself.
void lock_again_for(sync::SyncManager& manager, const std::string& key, const sync::TableLock& holder) {
  if (holder.terminal_id != manager.current_terminal_id()) return;
  auto again = manager.lock_table_for_this_terminal(key, holder.captain_user_id);
  if (again.success && holder.order_id) manager.table_locks()->attach_order_to_table_lock(key, *holder.order_id);
}

bool any_pending(const void* slot) {
  std::lock_guard hold(pending_mutex);
  auto from = pending_take_overs.lower_bound(std::pair(slot, std::string()));
  return from != pending_take_overs.end() && from->first.first == slot;
}

}  // namespace

Result<sync::TableLockResult> take_table_over(const Services& services, std::string_view table_key,
                                              bool for_an_act) {
  if (services.sync_slot == nullptr) return err("Sync manager not available");
  std::optional<sync::TableLock> given_up;
  auto taken = services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<sync::TableLockResult> {
    if (manager == nullptr) return err("Sync manager not available");
    given_up = manager->lookup_table_lock(table_key);
    // Forced, the release names the holder's own lock, which the primary
    // then lets go whoever holds it.
    (void)manager->unlock_table_for_this_terminal(table_key, std::nullopt, true);
    auto locked =
        manager->lock_table_for_this_terminal(table_key, std::nullopt, sync::SyncManager::NoLockAnswer::HoldHere);
    // Refused all the same (the primary keeps the table from the till): the
    // holder just let go must not be left with no lock at all.
    if (!locked.success && given_up) lock_again_for(*manager, std::string(table_key), *given_up);
    return locked;
  });
  if (taken) tell_lock_changed(services, table_key);
  if (for_an_act && taken && taken->success && taken->lock && given_up &&
      (given_up->captain_user_id || given_up->terminal_id != taken->lock->terminal_id)) {
    std::lock_guard hold(pending_mutex);
    pending_take_overs.insert_or_assign(std::pair<const void*, std::string>(services.sync_slot, table_key),
                                        PendingTakeOver{std::move(*given_up), taken->lock->id,
                                                        std::chrono::steady_clock::now()});
  }
  return taken;
}

void settle_take_overs(db::Database& db, const Services& services, const std::vector<std::string>& tables,
                       ActOutcome outcome) {
  if (services.sync_slot == nullptr || !any_pending(services.sync_slot)) return;
  for (const auto& table : tables) {
    const std::string key = table_lock_key(db, table);
    auto pending = take_pending(services.sync_slot, key);
    if (!pending || outcome == ActOutcome::stood) continue;
    const sync::TableLock& holder = pending->given_up;
    bool given_back = services.sync_slot->with_manager([&](sync::SyncManager* manager) {
      if (manager == nullptr) return false;
      auto now_held = manager->lookup_table_lock(key);
      // Moved on since (let go, taken by someone else): nothing to give back.
      if (!now_held || now_held->id != pending->taken_lock_id) return false;
      (void)manager->unlock_table_for_this_terminal(key, std::nullopt, false);
      lock_again_for(*manager, key, holder);
      return true;
    });
    if (!given_back) continue;
    tell_lock_changed(services, key);
    log::get("tavolyn_lib::commands::tables")
        ->info("Table {} given back to {} after the act it was taken over for was refused", key,
               holder.captain_user_id ? "waiter " + *holder.captain_user_id : "terminal " + holder.terminal_id);
  }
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

namespace {

// The table an edit touches, by its number: the dine-in order named by `id`
// (an order, one of its lines, KOTs or payments) while it is still open at
// its table, or the table named by id. Nothing where it names none.
std::optional<std::string> table_of_edit(db::Database& db, EditOf what, std::string_view id) {
  // A settled order has left its table, which may seat other guests now:
  // whoever holds it holds theirs.
  std::string_view sql;
  switch (what) {
    case EditOf::order:
      sql = "SELECT table_number FROM orders WHERE id = ?1 AND order_type = 'dine_in' "
            "AND status NOT IN ('completed', 'cancelled')";
      break;
    case EditOf::line:
      sql = "SELECT o.table_number FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE i.id = ?1 AND o.order_type = 'dine_in' AND o.status NOT IN ('completed', 'cancelled')";
      break;
    case EditOf::kot:
      sql = "SELECT o.table_number FROM kots k JOIN orders o ON o.id = k.order_id "
            "WHERE k.id = ?1 AND o.order_type = 'dine_in' AND o.status NOT IN ('completed', 'cancelled')";
      break;
    case EditOf::payment:
      sql = "SELECT o.table_number FROM payments p JOIN orders o ON o.id = p.order_id "
            "WHERE p.id = ?1 AND o.order_type = 'dine_in' AND o.status NOT IN ('completed', 'cancelled')";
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
  if (!table || !*table) return std::nullopt;
  return **table;
}

// Each table of `keys` that another holder than the till holds, with who.
std::vector<std::pair<std::string, TableHolder>> held_by_others(const Services& services,
                                                                const std::vector<std::string>& keys) {
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    std::vector<std::pair<std::string, TableHolder>> held;
    if (manager == nullptr) return held;
    const std::string me = manager->current_terminal_id();
    for (const auto& key : keys) {
      auto lock = manager->lookup_table_lock(key);
      if (lock && held_by_other(*manager, *lock, me, std::nullopt)) {
        held.emplace_back(key, holder_of(*manager, std::move(*lock), services));
      }
    }
    return held;
  });
}

}  // namespace

Status refuse_edit_on_held_table(db::Database& db, const Services& services, EditOf what, std::string_view id,
                                 const std::optional<std::string>& captain_user_id) {
  if (id.empty() || !other_terminal_holds_a_table(services, captain_user_id)) return {};
  auto table = table_of_edit(db, what, id);
  return table ? refuse_if_table_held(db, services, *table, captain_user_id) : Status{};
}

Status refuse_move_on_held_tables(db::Database& db, const Services& services, const std::vector<std::string>& tables) {
  if (services.sync_slot == nullptr || !other_terminal_holds_a_table(services)) return {};
  std::vector<std::string> keys;
  for (const auto& table : tables) {
    std::string key = table_lock_key(db, table);
    if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  if (held_by_others(services, keys).empty()) return {};
  settle_take_overs(db, services, keys, ActOutcome::refused);
  // Read again: a table just given back is held by its waiter once more,
  // and a holder may have let theirs go meanwhile.
  const auto held = held_by_others(services, keys);
  if (held.empty()) return {};
  if (held.size() == 1) return err(held_table_text(db, held.front().first, held.front().second, std::nullopt));
  std::string text;
  for (const auto& [key, holder] : held) {
    if (!text.empty()) text += "; ";
    text += key + " is open on " + open_on(db, holder).on;
  }
  return err(text + ": ask them to close them, or take them over with the manager PIN");
}

TakeOverWait::TakeOverWait(db::Database& db, const Services& services, EditOf what, std::string_view id)
    : db_(db), services_(services) {
  if (services.sync_slot != nullptr && !id.empty() && any_pending(services.sync_slot)) {
    table_ = table_of_edit(db, what, id);
  }
}

TakeOverWait::TakeOverWait(db::Database& db, const Services& services, std::string_view table_number)
    : db_(db), services_(services) {
  if (services.sync_slot != nullptr && !table_number.empty() && any_pending(services.sync_slot)) {
    table_ = std::string(table_number);
  }
}

TakeOverWait::~TakeOverWait() {
  if (settled_) return;
  // Unwinding already: what fails here is logged, never thrown on.
  try {
    settle(ActOutcome::refused);
  } catch (const std::exception& e) {
    log::get("tavolyn_lib::commands::tables")->error("Failed to give a taken-over table back: {}", e.what());
  } catch (...) {
    log::get("tavolyn_lib::commands::tables")->error("Failed to give a taken-over table back");
  }
}

void TakeOverWait::settle(ActOutcome outcome) const {
  settled_ = true;
  if (table_) settle_take_overs(db_, services_, {*table_}, outcome);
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
