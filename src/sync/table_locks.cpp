#include "sync/table_locks.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/log.hpp"
#include "common/random.hpp"

namespace tavolyn::sync {

TableLockManager::TableLockManager(Clock clock) : clock_(std::move(clock)) {}

UtcTime TableLockManager::now() const { return clock_ ? clock_() : UtcTime::now(); }

TableLock TableLockManager::new_table_lock(std::string_view table_id, std::string_view terminal_id) const {
  UtcTime at = now();
  return TableLock{new_uuid_v4(), std::string(table_id), std::string(terminal_id), std::nullopt, std::nullopt, at,
                   UtcTime{at.instant + kTableLockLease}, UtcTime{at.instant + kTableLockDuration}};
}

TableLockResult TableLockManager::lock_table(std::string_view table_id, std::string_view terminal_id,
                                             const std::optional<std::string>& captain_user_id) {
  std::unique_lock lock(mutex_);
  auto fresh = [&] {
    TableLock made = new_table_lock(table_id, terminal_id);
    made.captain_user_id = captain_user_id;
    locks_.insert_or_assign(std::string(table_id), made);
    return made;
  };
  auto it = locks_.find(table_id);
  if (it == locks_.end()) return TableLockResult{true, fresh(), std::nullopt, std::nullopt};
  const TableLock& held = it->second;
  if (held.terminal_id != terminal_id) {
    if (now().instant > held.expires_at.instant + kTableLockGrace) {
      locks_.erase(it);
      return TableLockResult{true, fresh(), std::nullopt, "Previous lock expired"};
    }
    return TableLockResult{false, std::nullopt, held.terminal_id, "Table is locked by terminal " + held.terminal_id};
  }
  if (held.captain_user_id == captain_user_id) return TableLockResult{true, held, std::nullopt, std::nullopt};
  // The till holds it, and a waiter of the same terminal asks.
  if (!held.captain_user_id) {
    return TableLockResult{false, std::nullopt, held.terminal_id, "Table is locked by terminal " + held.terminal_id};
  }
  return TableLockResult{false, std::nullopt, held.terminal_id, "Table is locked by another captain"};
}

bool TableLockManager::unlock_table(std::string_view table_id, std::string_view terminal_id,
                                    const std::optional<std::string>& captain_user_id, bool force) {
  std::unique_lock lock(mutex_);
  auto it = locks_.find(table_id);
  if (it == locks_.end()) return false;
  const TableLock& held = it->second;
  // A till's lock is its till's: a waiter of the same terminal is another holder.
  bool owner = held.captain_user_id ? held.captain_user_id == captain_user_id
                                    : held.terminal_id == terminal_id && !captain_user_id;
  if (force || owner || now().instant > held.expires_at.instant) {
    locks_.erase(it);
    return true;
  }
  return false;
}

bool TableLockManager::attach_order_to_table_lock(std::string_view table_id, std::string order_id) {
  std::unique_lock lock(mutex_);
  auto it = locks_.find(table_id);
  if (it == locks_.end()) return false;
  it->second.order_id = std::move(order_id);
  return true;
}

Result<TableLock, TableLockManager::HandoverRefusal> TableLockManager::transfer_table_lock(
    std::string_view table_id, std::string_view from_user_id, std::string to_user_id) {
  using Kind = HandoverRefusal::Kind;
  std::unique_lock lock(mutex_);
  auto it = locks_.find(table_id);
  if (it == locks_.end()) return err(HandoverRefusal{Kind::not_locked, "Table is not locked"});
  TableLock& held = it->second;
  if (!held.captain_user_id || *held.captain_user_id != from_user_id) {
    return err(HandoverRefusal{Kind::not_owned, "Lock not owned by caller"});
  }
  held.captain_user_id = std::move(to_user_id);
  const UtcTime at = now();
  held.expires_at = UtcTime{at.instant + kTableLockLease};
  held.renewable_until = UtcTime{at.instant + kTableLockDuration};
  return held;
}

void TableLockManager::put_table_lock(TableLock lock) {
  std::unique_lock guard(mutex_);
  std::string key = lock.table_id;
  locks_.insert_or_assign(std::move(key), std::move(lock));
}

void TableLockManager::remove_table_lock(std::string_view table_id) {
  std::unique_lock lock(mutex_);
  if (auto it = locks_.find(table_id); it != locks_.end()) locks_.erase(it);
}

std::optional<TableLock> TableLockManager::lookup_table_lock(std::string_view table_id) const {
  std::shared_lock lock(mutex_);
  auto it = locks_.find(table_id);
  if (it == locks_.end()) return std::nullopt;
  return it->second;
}

std::vector<TableLock> TableLockManager::all_table_locks() const {
  std::shared_lock lock(mutex_);
  std::vector<TableLock> out;
  for (const auto& [table, held] : locks_) out.push_back(held);
  return out;
}

bool TableLockManager::lapsed(const TableLock& lock) const {
  return now().instant > lock.expires_at.instant + kTableLockGrace;
}

std::vector<TableLock> TableLockManager::renew_table_locks(
    const std::function<bool(const std::string& terminal_id)>& alive) {
  std::vector<TableLock> renewed;
  std::unique_lock lock(mutex_);
  const auto at = now().instant;
  for (auto& [table, held] : locks_) {
    if (!alive(held.terminal_id)) continue;
    auto until = std::min(at + kTableLockLease, held.renewable_until.instant);
    if (until <= held.expires_at.instant) continue;
    held.expires_at = UtcTime{until};
    renewed.push_back(held);
  }
  return renewed;
}

TableLockedEvent TableLockManager::announcement(const TableLock& lock) {
  return TableLockedEvent{lock.id,       lock.table_id,   lock.table_id,          lock.terminal_id,
                          lock.order_id, lock.expires_at, lock.captain_user_id};
}

void TableLockManager::put_announced_lock(const TableLockedEvent& announced, std::string_view me) {
  std::unique_lock guard(mutex_);
  const UtcTime at = now();
  TableLock lock{announced.lock_id,    announced.table_id, announced.terminal_id,
                 announced.order_id,   announced.captain_user_id, at,
                 announced.expires_at, UtcTime{at.instant + kTableLockDuration}};
  if (auto it = locks_.find(announced.table_id); it != locks_.end()) {
    const TableLock& held = it->second;
    // The primary knows the terminals of the others' locks, never their
    // waiters: its announcement of a lock it granted to this terminal names
    // none, and the waiter who asked for it here stays its owner. Of any
    // other terminal's lock the announcement is the whole truth, a lock that
    // names no waiter being its till's (its own waiter's table taken over
    // by the primary's till, say).
    if (!lock.captain_user_id && announced.terminal_id == me && held.terminal_id == me) {
      lock.captain_user_id = held.captain_user_id;
    }
    if (held.id == announced.lock_id) {
      lock.locked_at = held.locked_at;
      lock.renewable_until = held.renewable_until;
      // The holder attached its order here; the primary may not know it.
      if (!lock.order_id) lock.order_id = held.order_id;
    }
  }
  locks_.insert_or_assign(announced.table_id, std::move(lock));
}

std::vector<TableLockedEvent> TableLockManager::lock_snapshot() const {
  std::shared_lock lock(mutex_);
  std::vector<TableLockedEvent> out;
  for (const auto& [table, held] : locks_) out.push_back(announcement(held));
  return out;
}

std::vector<std::string> TableLockManager::apply_lock_snapshot(const std::vector<TableLockedEvent>& snapshot,
                                                               std::string_view me) {
  std::vector<std::string> own_missing;
  {
    std::unique_lock lock(mutex_);
    for (auto it = locks_.begin(); it != locks_.end();) {
      const bool listed = std::any_of(snapshot.begin(), snapshot.end(), [&](const TableLockedEvent& e) {
        return e.table_id == it->first && e.terminal_id == it->second.terminal_id;
      });
      if (listed) {
        ++it;
      } else if (it->second.terminal_id == me) {
        own_missing.push_back(it->first);
        ++it;
      } else {
        it = locks_.erase(it);
      }
    }
  }
  for (const auto& entry : snapshot) put_announced_lock(entry, me);
  // A table the snapshot gives another terminal is that terminal's now.
  std::erase_if(own_missing, [&](const std::string& table) {
    return std::any_of(snapshot.begin(), snapshot.end(), [&](const TableLockedEvent& e) { return e.table_id == table; });
  });
  return own_missing;
}

std::size_t TableLockManager::cleanup_expired_table_locks() {
  std::size_t removed = 0;
  {
    std::unique_lock lock(mutex_);
    for (auto it = locks_.begin(); it != locks_.end();) {
      if (it->second.expires_at.instant + kTableLockGrace < now().instant) {
        it = locks_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
  }
  if (removed > 0) log::get("tavolyn_lib")->info("Cleaned up {} expired table locks", removed);
  return removed;
}

bool TableLockManager::send_lock_request(const LockRequestEvent& request, const std::function<bool()>& send) {
  std::lock_guard order(requests_mutex_);
  {
    std::lock_guard lock(answers_mutex_);
    answers_[request.request_id] = Awaited{request.table_id, request.terminal_id, false, std::nullopt};
  }
  if (send()) return true;
  std::lock_guard lock(answers_mutex_);
  answers_.erase(request.request_id);
  return false;
}

std::optional<LockResponseEvent> TableLockManager::wait_lock_answer(const std::string& request_id,
                                                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(answers_mutex_);
  answers_cv_.wait_for(lock, timeout, [&] {
    auto it = answers_.find(request_id);
    return it == answers_.end() || it->second.answer.has_value();
  });
  auto it = answers_.find(request_id);
  if (it == answers_.end()) return std::nullopt;
  if (auto answer = std::move(it->second.answer)) {
    answers_.erase(it);
    return answer;
  }
  it->second.given_up = true;
  given_up_.push_back(request_id);
  if (given_up_.size() > kGivenUpKept) {
    answers_.erase(given_up_.front());
    given_up_.erase(given_up_.begin());
  }
  return std::nullopt;
}

void TableLockManager::deliver_lock_answer(const LockResponseEvent& answer,
                                           const std::function<void(const LateGrant&)>& let_go) {
  std::lock_guard order(requests_mutex_);
  std::optional<LateGrant> late;
  {
    std::lock_guard lock(answers_mutex_);
    auto it = answers_.find(answer.request_id);
    if (it == answers_.end()) return;
    if (!it->second.given_up) {
      it->second.answer = answer;
      answers_cv_.notify_all();
      return;
    }
    Awaited awaited = std::move(it->second);
    answers_.erase(it);
    std::erase(given_up_, answer.request_id);
    bool newer_waits = std::any_of(answers_.begin(), answers_.end(), [&](const auto& entry) {
      return !entry.second.given_up && entry.second.table_id == awaited.table_id &&
             entry.second.terminal_id == awaited.terminal_id;
    });
    auto held_here = lookup_table_lock(awaited.table_id);
    bool kept = held_here && held_here->terminal_id == awaited.terminal_id;
    if (answer.success && answer.lock_id && !newer_waits && !kept) {
      late = LateGrant{*answer.lock_id, awaited.table_id, awaited.terminal_id};
    }
  }
  if (late) {
    log::get("tavolyn_lib")->info("Releasing table {}: its lock was granted after the request gave up", late->table_id);
    if (let_go) let_go(*late);
  }
}

}  // namespace tavolyn::sync
