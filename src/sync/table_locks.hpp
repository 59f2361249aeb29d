#pragma once
// Table locks: which terminal, and optionally which waiter of the captain
// application on it, is working on a dining table. They live in memory only
// (each terminal's sync manager holds one map) and are gone when the program
// ends; they keep two terminals or two waiters from taking a table at once.
//
// Ownership: a lock with a captain user is owned by that waiter (same
// captain user id); a lock without one by its terminal's till (same terminal
// id, no captain). A till and the waiters of its terminal are holders apart:
// none of them takes or edits a table another one holds.
//
// A lock is a lease: it expires kTableLockLease after it was made or last
// renewed, and the primary renews the locks of every terminal that is alive
// (itself and the clients linked to it) until kTableLockDuration after the
// lock was made (or handed over). A terminal that dies thus holds its tables
// for a lease and its grace at most. From its expiry until kTableLockGrace
// later a foreign terminal is still refused but may unlock it, and after the
// grace another terminal's lock takes the table over and the clean-up
// removes it. Re-locking one's own lock does not renew it.
//
// JSON of a lock: {"id","tableId","terminalId","orderId"(null when none),
// "captainUserId"(left out when none),"lockedAt","expiresAt"} (UTC "Z").
//
// Thread safety: TableLockManager guards its map with one reader-writer
// lock; every operation takes it for its own step only, so any thread may
// call any operation. Callers that also read the terminal configuration take
// that first. No operation sends a sync message.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/record.hpp"
#include "sync/messages/table_events.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::sync {

inline constexpr std::chrono::seconds kTableLockDuration{7200};
inline constexpr std::chrono::seconds kTableLockLease{60};
inline constexpr std::chrono::seconds kTableLockGrace{30};
// A third of a lease: a holder's lock outlives two missed renewals.
inline constexpr std::chrono::seconds kTableLockRenewPeriod{20};
inline constexpr std::chrono::seconds kTableLockCleanupPeriod{60};

struct TableLock {
  std::string id;  // UUID v4
  std::string table_id;
  std::string terminal_id;
  std::optional<std::string> order_id;
  std::optional<std::string> captain_user_id;
  UtcTime locked_at;
  UtcTime expires_at;  // the lease's end
  // The last moment a renewal may reach: kTableLockDuration after the lock
  // was made or handed over. Not on the wire: the primary alone renews.
  UtcTime renewable_until;
};
template <class = void>
constexpr auto json_record(std::type_identity<TableLock>) {
  using namespace tavolyn::json;
  using L = TableLock;
  return record<L>("TableLock", field("id", &L::id), field("tableId", &L::table_id),
                   field("terminalId", &L::terminal_id), field("orderId", &L::order_id),
                   field("captainUserId", &L::captain_user_id).skip_if_absent(),
                   field("lockedAt", &L::locked_at), field("expiresAt", &L::expires_at));
}

struct TableLockResult {
  bool success = false;
  std::optional<TableLock> lock;
  std::optional<std::string> held_by;
  std::optional<std::string> reason;
};
template <class = void>
constexpr auto json_record(std::type_identity<TableLockResult>) {
  using namespace tavolyn::json;
  using R = TableLockResult;
  return record<R>("TableLockResult", field("success", &R::success), field("lock", &R::lock),
                   field("heldBy", &R::held_by), field("reason", &R::reason));
}

class TableLockManager {
 public:
  using Clock = std::function<UtcTime()>;
  // The clock defaults to the system's.
  explicit TableLockManager(Clock clock = {});

  // A new lock of `terminal_id` on `table_id`: fresh id, locked now, its
  // lease running kTableLockLease, no order, no captain. Stores nothing.
  TableLock new_table_lock(std::string_view table_id, std::string_view terminal_id) const;

  // Takes or keeps the table for the caller. Refusals are results: "Table is
  // locked by terminal <id>" (a live foreign lock, also within the grace, or
  // this terminal's till's lock asked for by a waiter), "Table is locked by
  // another captain" (this terminal's lock held by a waiter, asked for by
  // another waiter or the till, expired or not). A foreign lock past its
  // grace is replaced, with the reason "Previous lock expired". Re-locking
  // one's own lock returns it unchanged.
  TableLockResult lock_table(std::string_view table_id, std::string_view terminal_id,
                             const std::optional<std::string>& captain_user_id);
  // Removes the lock when forced, when the caller owns it, or when it has
  // expired (no grace); true when a lock was removed.
  bool unlock_table(std::string_view table_id, std::string_view terminal_id,
                    const std::optional<std::string>& captain_user_id, bool force);
  // Sets the lock's order; false when the table has no lock.
  bool attach_order_to_table_lock(std::string_view table_id, std::string order_id);
  // Why a handover was refused, with its text: "Table is not locked",
  // "Lock not owned by caller".
  struct HandoverRefusal {
    enum class Kind { not_locked, not_owned } kind;
    std::string message;
    friend const std::string& error_text(const HandoverRefusal& r) { return r.message; }
  };
  // Hands a waiter's lock to another waiter and renews its lease and its
  // renewable life.
  Result<TableLock, HandoverRefusal> transfer_table_lock(std::string_view table_id, std::string_view from_user_id,
                                                         std::string to_user_id);

  // What a received announcement says: `lock` replaces whatever the table
  // had; the table's lock goes whoever holds it. No ownership is checked.
  void put_table_lock(TableLock lock);
  void remove_table_lock(std::string_view table_id);

  std::optional<TableLock> lookup_table_lock(std::string_view table_id) const;
  std::vector<TableLock> all_table_locks() const;
  // Past its lease and its grace by this map's clock: another terminal may
  // take the table over.
  bool lapsed(const TableLock& lock) const;

  // The primary's renewal: every lock whose terminal `alive` names gets a
  // new lease, up to its renewable life; returns the locks renewed. `alive`
  // is asked after the renewal's time is read, under the map's lock (it
  // must not call back into the map).
  std::vector<TableLock> renew_table_locks(const std::function<bool(const std::string& terminal_id)>& alive);

  // What the primary's map says at this moment, as the primary tells it to
  // a terminal that (re)connects; applied there with apply_lock_snapshot:
  // every lock of another terminal that the snapshot lacks goes, the
  // snapshot's locks replace the table's (a waiter of `me` stays the owner
  // of a lock the snapshot gives `me`), and the tables `me` holds here that
  // the snapshot does not give `me` are returned, to be asked for again.
  std::vector<TableLockedEvent> lock_snapshot() const;
  std::vector<std::string> apply_lock_snapshot(const std::vector<TableLockedEvent>& snapshot, std::string_view me);
  // A lock as an announcement tells it, its waiter among it, and back, on
  // the terminal `me`: a received lock of `me` that names no waiter keeps
  // the waiter of the lock of `me` it replaces, since the primary knows no
  // waiter of another terminal; any other lock is as announced.
  static TableLockedEvent announcement(const TableLock& lock);
  void put_announced_lock(const TableLockedEvent& announced, std::string_view me);

  // On the primary, a change of the map and its announcement to the others
  // are made under this hold, so that the announcements go out in the order
  // of the changes (a snapshot never undoes a later release).
  [[nodiscard]] std::unique_lock<std::mutex> hold_announcements() { return std::unique_lock(announce_mutex_); }

  // One clean-up pass: removes the locks whose expiry plus the grace lies
  // before now; returns how many (logged "Cleaned up N expired table locks",
  // target "tavolyn_lib", when any).
  std::size_t cleanup_expired_table_locks();

  // A client's requests to the primary, which grants every lock of the
  // restaurant: send_lock_request sends one (through `send`, true when it
  // went out) and expects its answer, then wait_lock_answer gives the answer
  // (nothing when none came within `timeout`). deliver_lock_answer hands a
  // received answer to its waiter; an answer nobody waits for (another
  // terminal's) is dropped.
  //
  // A waiter that gave up may still be granted the table: the primary then
  // holds it for this terminal, whose till was told that no answer came, and
  // every other terminal is refused it until it expires. Such a late grant is
  // handed to `let_go` (to release it at the primary), unless a newer request
  // of this terminal for the same table waits, whose answer stands for both,
  // or this terminal holds the table in its own map meanwhile (a till that
  // went on with its own view of the floor: the grant is then its lock).
  // Requests and late grants are ordered by one mutex, so that a release
  // never overtakes a newer request for its table on the link.
  struct LateGrant {
    std::string lock_id;
    std::string table_id;
    std::string terminal_id;  // the terminal that asked
  };
  bool send_lock_request(const LockRequestEvent& request, const std::function<bool()>& send);
  std::optional<LockResponseEvent> wait_lock_answer(const std::string& request_id, std::chrono::milliseconds timeout);
  void deliver_lock_answer(const LockResponseEvent& answer,
                           const std::function<void(const LateGrant&)>& let_go = nullptr);

 private:
  UtcTime now() const;
  Clock clock_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, TableLock, std::less<>> locks_;  // guarded by mutex_
  struct Awaited {
    std::string table_id;
    std::string terminal_id;
    bool given_up = false;
    std::optional<LockResponseEvent> answer;
  };
  // How many given-up requests are remembered for their late answers: a link
  // that went down takes their answers with it.
  static constexpr std::size_t kGivenUpKept = 64;
  std::mutex announce_mutex_;
  std::mutex requests_mutex_;  // orders sent requests and released late grants
  std::mutex answers_mutex_;
  std::condition_variable answers_cv_;
  std::map<std::string, Awaited> answers_;  // guarded by answers_mutex_
  std::vector<std::string> given_up_;       // oldest first; guarded by answers_mutex_
};

}  // namespace tavolyn::sync
