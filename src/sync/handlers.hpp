#pragma once
// Applying the sync messages that other terminals send: the one place where
// this terminal acts on another terminal's change. It writes what must
// persist into pos.db (new orders and the rows of every changed order, order
// statuses, KOTs with statuses that only move forward, table statuses),
// keeps the in-memory table locks in step and raises the "sync:" and "kot:"
// events the screens refresh on. It sends nothing but the primary's answers
// to the clients' table-lock and payment requests. Log target "tavolyn_lib::sync::handlers".
//
// Filtering, in order: a message of this terminal's own id is dropped
// silently; a message id the filter has seen is dropped (debug); a version
// other than 1 raises "sync:version-mismatch" and is dropped.
//
// The rows of a change travel as its change log entries ("order_records",
// "records_changed", "day_closed", a table's "table_status_changed"), each
// applied in its turn with its origin's cursor in one transaction
// (apply_entry), foreign keys on: an entry whose owner is not here yet
// waits for it, and a record is never half stored. The other messages
// announce a change: they raise the events the screens refresh on, keep the
// table locks in step, and store a table's live status as a terminal of an
// earlier release sends it (one statement, committing by itself; its
// failure is logged). Events go out after the lock is released. Without a host (no
// application handle) nothing is written or raised; table locks and log
// lines still happen.
//
// Thread safety: one handler task applies its messages one at a time; any
// number of handlers may run, each with its own filter.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "sync/messages/deduplicator.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/payment_grants.hpp"
#include "sync/table_locks.hpp"

namespace tavolyn::sync {

// What the application handle gives a handler: the shared database and the
// emitter of front-end events (a JSON text payload).
struct HandlerHost {
  std::shared_ptr<db::Database> db;
  std::function<Status(std::string_view event, std::string payload_json)> emit;
  // Told of each message once it is applied (not of this terminal's own, a
  // repeat or another protocol version's): the kitchen displays hear of the
  // other terminals' kitchen changes through it.
  std::function<void(const SyncMessage&)> applied;
  // Sends a payload of this terminal to the others: the primary's answers
  // to the clients' lock requests and its announcements of the locks it
  // grants or lets go. None: lock requests go unanswered.
  std::function<void(SyncPayload)> send;
  // True on the primary, the one terminal that grants table locks.
  std::function<bool()> grants_locks;
};

// What applying one change log entry came to.
struct EntryOutcome {
  enum class Kind { Applied, Retry, Refused };
  Kind kind = Kind::Applied;
  std::string reason;                   // Retry, Refused: the failure's text
  std::optional<std::string> order_id;  // the order it concerns, when it names one
};

// How long one transaction of received entries holds the database.
inline constexpr std::chrono::milliseconds kApplyHold{40};

// Whether a failure to apply an entry may pass by itself: the database busy
// or locked, an owner whose change is still on its way, an order whose rows
// a catch-up is still writing (full_sync::order_being_imported), the disk or
// memory.
// Anything else (a rule refuses it, it cannot be read) never will.
bool may_pass(std::string_view failure);

// Whether the failure is a wait for a catch-up's import to write an order's
// rows: it ends at a slice's commit, not as a busy database frees up.
bool waits_for_import(std::string_view failure);

class MessageHandler {
 public:
  // `host` may be null (no application handle); it must outlive the handler.
  // `payments`: the manager's payment grants (none: payment requests go
  // unanswered and answers unheard).
  MessageHandler(std::shared_ptr<TableLockManager> locks, std::string terminal_id, const HandlerHost* host,
                 std::shared_ptr<PaymentGrants> payments = nullptr);

  // handle_sync_message with this handler's own filter.
  void handle(const SyncMessage& message);

  // Another terminal's change log entry in its turn (log_follower.hpp),
  // applied together with `also` (the move of its origin's cursor, on the
  // primary its storing for the others) in one transaction of this
  // terminal's database: both or neither. On the primary its rows first
  // pass the one screen of what a terminal takes from another
  // (screen_change, order_relay.hpp), whichever door handed it over (the
  // link, a take-back of the primary's own changes), and what it leaves of
  // every order and customer its rows touch is judged before the commit
  // (full_sync::judge_orders and judge_ledgers, result_checks.hpp), whatever kind of entry
  // brought them; either refusal is Refused. The set-up it
  // carries (the master tables) a client takes from its primary, and the
  // primary only from a change of its own handed back. A failure that may
  // pass is Retry, any other Refused; nothing of either is written. The
  // entry's events follow the commit; on the primary, each payment row it
  // carried then ends the grant its sender was given under the row's key
  // (PaymentGrants::end_grant_under). Without a host's database nothing is
  // written and the entry counts as applied.
  using AlsoInTransaction = std::function<db::DbResult<void>(db::Connection&)>;
  EntryOutcome apply_entry(const SyncMessage& message, const AlsoInTransaction& also);

  // Entries in their turn, as apply_entry applies each, in one transaction
  // of this terminal's database: each with its `also` (told its place)
  // inside a savepoint of its own, so that one that fails leaves nothing of
  // itself and those before it stand. One commit for all: a backlog costs
  // one write to the disk, not one an entry. Stops at the first that is not
  // applied, whose outcome is the last one given back; and, so that a
  // till's command never waits long for the database, once the transaction
  // has run for kApplyHold. The entries after the last outcome are not
  // tried. A failure of the transaction itself (its start, its commit) is
  // the first entry's, and nothing of the others stands. The events of
  // those applied follow the commit, in their order.
  using AlsoForEntry = std::function<db::DbResult<void>(db::Connection&, std::size_t)>;
  std::vector<EntryOutcome> apply_entries(std::span<const SyncMessage> messages, const AlsoForEntry& also);

 private:
  std::shared_ptr<TableLockManager> locks_;
  std::string terminal_id_;
  const HandlerHost* host_;
  std::shared_ptr<PaymentGrants> payments_;
  MessageDeduplicator filter_;
};

// Applies one message; `filter` may be null (no duplicate check), and so
// may `payments` (payment requests go unanswered).
void handle_sync_message(const SyncMessage& message, TableLockManager& locks, std::string_view terminal_id,
                         const HandlerHost* host, MessageDeduplicator* filter, PaymentGrants* payments = nullptr);

}  // namespace tavolyn::sync
