#pragma once
// This terminal's sync manager: its identity, connection state and status
// record, the sync token, the slots of the primary's sync server and of a
// client's link to the primary, the server-ready notification, and the
// offline queue. It does no networking itself; the start of the sync
// services fills the slots, and send_sync_message chooses among them.
//
// Thread safety: every operation may be called from any thread. Each field
// has its own reader-writer lock, held only for the operation's own step.
// Lock order: config before state; the server slot before the client slot;
// the offline queue's lock last. No operation fails.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "db/terminal.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/messages/sync_state.hpp"
#include "sync/offline_queue.hpp"
#include "sync/own_sends.hpp"
#include "sync/payment_grants.hpp"
#include "sync/sync_log.hpp"
#include "sync/table_locks.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

class CredentialCheck;  // terminal_credentials.hpp


// Short: a till opening a table waits this long at most for the primary.
inline constexpr std::chrono::milliseconds kLockAnswerTimeout{1000};
inline constexpr std::string_view kNoLockAnswer = "The primary terminal did not answer the lock request";

class SyncManager {
 public:
  // new_sync_manager: status disconnected, no server, no client, no token.
  // The lock map is a fresh one on the system clock unless one is given.
  SyncManager(db::TerminalConfig config, std::shared_ptr<OfflineQueue> queue,
              std::shared_ptr<TableLockManager> table_locks = nullptr);
  SyncManager(const SyncManager&) = delete;
  SyncManager& operator=(const SyncManager&) = delete;

  db::TerminalConfig get_sync_config() const;
  std::string current_terminal_id() const;
  // The new identity, in memory only (the commands write the table).
  void update_sync_config(db::TerminalConfig config);

  // A client's state is its link's (get_client_connection_state reads the
  // same), so a cut shows at once; a primary's is the stored one.
  ConnectionState get_connection_state() const;
  void set_connection_state(ConnectionState state);

  std::optional<std::string> get_sync_auth_token() const;
  void set_sync_auth_token(std::optional<std::string> token);

  // The slots; an empty pointer empties a slot.
  void set_sync_server(std::shared_ptr<SyncServerTransport> server);
  bool has_sync_server() const;
  std::shared_ptr<SyncServerTransport> get_sync_server() const;
  void set_sync_client(std::shared_ptr<SyncClientTransport> client);
  std::shared_ptr<SyncClientTransport> get_sync_client() const;
  // Entries in the sync server's client list; 0 without a server.
  std::uint64_t connected_client_count() const;

  // Wakes every thread waiting at this moment; keeps nothing for later ones.
  void notify_sync_server_ready();
  // True when notified within `timeout`.
  bool wait_sync_server_ready(std::chrono::milliseconds timeout);

  OfflineQueue& offline_queue() const { return *queue_; }

  // The change log (none in a manager made without one: its changes then
  // travel through the full sync alone). Set before the manager is in use.
  void set_sync_log(std::shared_ptr<SyncLog> log) { log_ = std::move(log); }
  const std::shared_ptr<SyncLog>& sync_log() const { return log_; }
  // On the primary: where the terminals' own credentials are checked
  // (terminal_credentials.hpp), handed to the sync server it starts. None:
  // the installation's shared token alone, for any terminal id. Set before
  // the manager is in use.
  void set_credential_check(std::shared_ptr<const CredentialCheck> check) { credentials_ = std::move(check); }
  const std::shared_ptr<const CredentialCheck>& credential_check() const { return credentials_; }
  // True once after a logged change found no room on a live link: its
  // handler then asks the primary where it stands, and sends it again.
  bool take_resend_due() { return resend_due_.exchange(false); }

  // Where a client's own entries are counted on its link (own_sends.hpp):
  // set by its message handler, whose follower sends what the live path
  // does not. None: every entry goes to the connected client as it comes.
  void set_own_sends(std::shared_ptr<OwnSends> own);

  // This terminal's own change log entries, committed and numbered already
  // (change_capture.hpp), handed on in their order: to the sync server's
  // fan-out when one runs; else to the client while it is connected (with
  // own sends set, only the link's next in its order). Never
  // queued: one that finds no link waits in the log, which the primary asks
  // for when the link is back. Those waiting so count in the status's
  // queued messages beside the queue's rows, until one goes out again.
  void send_logged(const std::vector<SyncMessage>& entries);
  // Entries that found no link: this terminal's own count among the status's
  // queued messages until one goes out again.
  void count_waiting(std::span<const SyncMessage> entries);

  // How far this terminal's application of the others' changes is behind
  // (changes known to exist and not applied yet), as its message handler
  // tells it; shown in the status.
  void set_changes_behind(std::uint64_t count) { changes_behind_.store(count, std::memory_order_relaxed); }
  std::uint64_t changes_behind() const { return changes_behind_.load(std::memory_order_relaxed); }

  // The table-lock map, shared so that a background task (the clean-up, the
  // message handler) can keep it without holding the manager slot.
  const std::shared_ptr<TableLockManager>& table_locks() const { return table_locks_; }
  std::optional<TableLock> lookup_table_lock(std::string_view table_id) const;
  // lock_table / unlock_table of the map with this terminal's id (the
  // configuration is read first, then the map is taken). The primary grants
  // every lock of the restaurant: a client with a live link asks it
  // ("lock_request", waiting up to kLockAnswerTimeout for its
  // "lock_response") and keeps only a granted lock; a release goes to it as
  // "lock_release". The primary announces each lock it takes or lets go
  // ("table_locked", "table_unlocked"). A client without a link locks in
  // its own map. When no answer comes in time the request is refused with
  // kNoLockAnswer, or with HoldHere (a sale, which never waits on the link)
  // decided on this terminal's own map as without a link. A grant that
  // comes after the wait is let go at the primary unless the table was held
  // here meanwhile (table_locks.hpp).
  //
  // Only the primary judges a lock by its lease: a client or backup away
  // from it never takes another terminal's table over, however old its copy
  // of that lock (the holder may well be serving it; the primary, once back,
  // tells what lapsed), nor lets it go by its age: only forced (the order
  // of that table was settled here). judges_lock_leases() says which this
  // terminal is: it runs the sync server, or is configured primary.
  enum class NoLockAnswer { Refuse, HoldHere };
  bool judges_lock_leases() const;
  TableLockResult lock_table_for_this_terminal(std::string_view table_id,
                                               const std::optional<std::string>& captain_user_id,
                                               NoLockAnswer no_answer = NoLockAnswer::Refuse);
  bool unlock_table_for_this_terminal(std::string_view table_id, const std::optional<std::string>& captain_user_id,
                                      bool force);
  // transfer_table_lock of the map; the primary announces the lock with its
  // new waiter, so that every till names who holds the table now.
  Result<TableLock, TableLockManager::HandoverRefusal> hand_table_over(std::string_view table_id,
                                                                       std::string_view from_user_id,
                                                                       std::string to_user_id);
  // How long a lock request waits for the primary's answer (kLockAnswerTimeout
  // unless a test shortens it). Set before the manager is in use.
  void set_lock_answer_timeout(std::chrono::milliseconds timeout) { lock_answer_timeout_ = timeout; }

  // The payments on an order granted by the primary (payment_grants.hpp):
  // the primary's book, and a client's answers awaited. Shared, as the lock
  // map is, with the message handler.
  const std::shared_ptr<PaymentGrants>& payment_grants() const { return payment_grants_; }
  // A client's ask before it takes a payment: "payment_request" to the
  // primary over its live link, waiting up to the payment answer timeout
  // for the "payment_response". Apart when this terminal has no live link
  // to a primary, or is the primary (which grants its own from the book
  // under its database lock). Never waits for room on the link: a link too
  // full to take the request does not answer in time.
  PaymentAnswer ask_primary_for_payment(const PaymentRequestEvent& request);
  // kPaymentAnswerTimeout unless a test sets another; before use.
  void set_payment_answer_timeout(std::chrono::milliseconds timeout) { payment_answer_timeout_ = timeout; }

  // The status record: status, identity, connected terminals, the changes
  // waiting for the primary (the queue's rows and this terminal's own
  // entries that found no link since one last went out).
  SyncState sync_state() const;
  // The linked terminals that run an older release of the sync messages: on
  // the primary, its clients of one; on a client, its primary when it is one.
  std::vector<std::string> older_releases() const;

  // True while a message sent now reaches another terminal: a primary with a
  // connected client, or a client whose link is up.
  bool has_live_link() const;

  // Wraps `payload` in a new message of this terminal and hands it on: to the
  // sync server's fan-out when one runs (whatever the outcome);
  // else to the client while it is connected; else, and when the client
  // refuses it, into the offline queue when the queue keeps its type
  // (kept_in_queue: what no change log entry carries; the others are
  // dropped, their rows travelling in the entries). Log target
  // "tavolyn_lib::sync". A queued message is handed to the queue's writer;
  // the send does not wait for the file.
  void send_sync_message(SyncPayload payload);
  // The same for the payloads of one change, in order; those that must wait
  // go into the queue together, in one transaction.
  void send_sync_messages(std::vector<SyncPayload> payloads);

 private:
  // The client's link while it is up, on a terminal that is not the primary.
  std::shared_ptr<SyncClientTransport> link_to_primary() const;
  // lock_table on this terminal's own map, by the rule of judges_lock_leases().
  TableLockResult lock_on_own_view(std::string_view table_id, const std::optional<std::string>& captain_user_id);
  // The state to report: a client's is its link's own, the stored one
  // telling only a catch-up in progress apart.
  ConnectionState link_state(ConnectionState stored) const;
  // Sends `message` where a link takes it; true when it must wait in the queue.
  bool send_or_keep(const SyncMessage& message, bool queueable);

  mutable std::shared_mutex config_mutex_;
  db::TerminalConfig config_;  // guarded by config_mutex_

  struct State {
    ConnectionState status = ConnectionState::Disconnected;
    db::TerminalConfig config;
  };
  mutable std::shared_mutex state_mutex_;
  State state_;  // guarded by state_mutex_

  mutable std::shared_mutex token_mutex_;
  std::optional<std::string> sync_token_;  // guarded by token_mutex_

  mutable std::shared_mutex server_mutex_;
  std::shared_ptr<SyncServerTransport> server_;  // guarded by server_mutex_

  mutable std::shared_mutex client_mutex_;
  std::shared_ptr<SyncClientTransport> client_;  // guarded by client_mutex_
  std::shared_ptr<OwnSends> own_sends_;          // guarded by client_mutex_

  std::mutex ready_mutex_;
  std::condition_variable ready_cv_;
  std::uint64_t ready_generation_ = 0;  // guarded by ready_mutex_

  std::shared_ptr<OfflineQueue> queue_;
  std::shared_ptr<SyncLog> log_;
  std::shared_ptr<const CredentialCheck> credentials_;
  std::atomic<bool> resend_due_{false};
  std::atomic<std::uint64_t> changes_behind_{0};
  bool is_own_waiting(const SyncMessage& entry) const;
  bool is_primary() const;  // by the configured role
  std::atomic<std::uint64_t> own_waiting_{0};  // own entries that found no link since one went out
  std::mutex send_mutex_;  // held while a change is numbered and handed on
  std::shared_ptr<TableLockManager> table_locks_;  // never null; guards itself
  std::chrono::milliseconds lock_answer_timeout_ = kLockAnswerTimeout;
  std::shared_ptr<PaymentGrants> payment_grants_ = std::make_shared<PaymentGrants>();  // guards itself
  std::chrono::milliseconds payment_answer_timeout_ = kPaymentAnswerTimeout;
};

}  // namespace tavolyn::sync
