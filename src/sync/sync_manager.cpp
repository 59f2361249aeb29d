#include "sync/sync_manager.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/log.hpp"
#include "common/random.hpp"
#include "sync/sync_client.hpp"
#include "sync/sync_server.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync"); }

}  // namespace

SyncManager::SyncManager(db::TerminalConfig config, std::shared_ptr<OfflineQueue> queue,
                         std::shared_ptr<TableLockManager> table_locks)
    : config_(config),
      state_{ConnectionState::Disconnected, std::move(config)},
      queue_(std::move(queue)),
      table_locks_(table_locks ? std::move(table_locks) : std::make_shared<TableLockManager>()) {}

std::optional<TableLock> SyncManager::lookup_table_lock(std::string_view table_id) const {
  return table_locks_->lookup_table_lock(table_id);
}

std::shared_ptr<SyncClientTransport> SyncManager::link_to_primary() const {
  if (has_sync_server()) return nullptr;
  auto client = get_sync_client();
  return client && client->is_connected() ? client : nullptr;
}

TableLockResult SyncManager::lock_table_for_this_terminal(std::string_view table_id,
                                                          const std::optional<std::string>& captain_user_id,
                                                          NoLockAnswer no_answer) {
  const std::string me = current_terminal_id();
  if (has_sync_server()) {
    // The primary grants its own locks, and tells the others in turn.
    auto hold = table_locks_->hold_announcements();
    TableLockResult taken = table_locks_->lock_table(table_id, me, captain_user_id);
    if (taken.success && taken.lock) send_sync_message(TableLockManager::announcement(*taken.lock));
    return taken;
  }
  auto primary = link_to_primary();
  // A client away from the primary: its tables stay usable through an
  // outage on its own view of the floor, and what it holds is asked for
  // again when the link is back (the primary's snapshot on connecting).
  if (!primary) return lock_on_own_view(table_id, captain_user_id);
  // Two waiters of this terminal are told apart here; the primary knows terminals only.
  if (auto held = table_locks_->lookup_table_lock(table_id);
      held && held->terminal_id == me && held->captain_user_id && held->captain_user_id != captain_user_id) {
    return TableLockResult{false, std::nullopt, me, "Table is locked by another captain"};
  }
  LockRequestEvent request{new_uuid_v4(), std::string(table_id), me};
  // Never waits for room on the link: a link too full to take it is a link
  // that does not answer in time.
  bool sent =
      table_locks_->send_lock_request(request, [&] { return primary->try_send(new_sync_message(me, request)).ok(); });
  std::optional<LockResponseEvent> answer;
  if (sent) answer = table_locks_->wait_lock_answer(request.request_id, lock_answer_timeout_);
  if (!answer) {
    if (no_answer == NoLockAnswer::HoldHere) {
      logger()->warn("No answer from the primary for table {} — holding it on this terminal's view", table_id);
      return lock_on_own_view(table_id, captain_user_id);
    }
    return TableLockResult{false, std::nullopt, std::nullopt, std::string(kNoLockAnswer)};
  }
  if (!answer->success) return TableLockResult{false, std::nullopt, answer->held_by, answer->reason};
  TableLock granted = table_locks_->new_table_lock(table_id, me);
  if (answer->lock_id) granted.id = *answer->lock_id;
  if (answer->expires_at) granted.expires_at = *answer->expires_at;
  granted.captain_user_id = captain_user_id;
  table_locks_->put_table_lock(granted);
  return TableLockResult{true, granted, std::nullopt, answer->reason};
}

PaymentAnswer SyncManager::ask_primary_for_payment(const PaymentRequestEvent& request) {
  auto primary = link_to_primary();
  if (!primary) return PaymentAnswer{PaymentAnswer::Kind::apart, 0};
  if (auto client = std::dynamic_pointer_cast<SyncClient>(primary)) {
    // One that would not know the request (an older release) grants nothing:
    // asked, it would only leave the cashier waiting for the answer time.
    if (auto release = client->primary_release(); release && *release < kGrantingRelease) {
      logger()->warn("The primary {} runs an older release, which grants no payments: the payment of {:.2f} on "
                     "order {} is decided on this terminal's copy of the bill",
                     client->primary_terminal().value_or("?"), request.amount, request.order_id);
      return PaymentAnswer{PaymentAnswer::Kind::apart, 0};
    }
  }
  const std::string me = current_terminal_id();
  bool sent = payment_grants_->send_request(request, [&] { return primary->try_send(new_sync_message(me, request)).ok(); });
  std::optional<PaymentResponseEvent> answer;
  if (sent) answer = payment_grants_->wait_answer(request.request_id, payment_answer_timeout_);
  if (!answer) {
    logger()->warn("No answer from the primary for a payment of {} on order {}", request.amount, request.order_id);
    return PaymentAnswer{PaymentAnswer::Kind::no_answer, 0};
  }
  return answer_of(*answer);
}

bool SyncManager::judges_lock_leases() const {
  return has_sync_server() || get_sync_config().role == db::TerminalRole::Primary;
}

TableLockResult SyncManager::lock_on_own_view(std::string_view table_id,
                                              const std::optional<std::string>& captain_user_id) {
  const std::string me = current_terminal_id();
  if (!judges_lock_leases()) {
    if (auto held = table_locks_->lookup_table_lock(table_id); held && held->terminal_id != me) {
      return TableLockResult{false, std::nullopt, held->terminal_id, "Table is locked by terminal " + held->terminal_id};
    }
  }
  return table_locks_->lock_table(table_id, me, captain_user_id);
}

bool SyncManager::unlock_table_for_this_terminal(std::string_view table_id,
                                                 const std::optional<std::string>& captain_user_id, bool force) {
  const std::string me = current_terminal_id();
  if (has_sync_server()) {
    auto hold = table_locks_->hold_announcements();
    auto held = table_locks_->lookup_table_lock(table_id);
    if (!table_locks_->unlock_table(table_id, me, captain_user_id, force)) return false;
    if (held) send_sync_message(TableUnlockedEvent{held->id, held->table_id, held->terminal_id, "released"});
    return true;
  }
  auto held = table_locks_->lookup_table_lock(table_id);
  // Its copy's age says nothing here (the holder may be renewing it at the
  // primary): another terminal's lock goes only when this terminal is told
  // to let it go, as when it settled that table's order.
  if (held && held->terminal_id != me && !force && !judges_lock_leases()) return false;
  if (!table_locks_->unlock_table(table_id, me, captain_user_id, force)) return false;
  if (!held) return true;
  if (auto primary = link_to_primary()) {
    if (auto sent =
            primary->try_send(new_sync_message(me, LockReleaseEvent{held->id, held->table_id, held->terminal_id}));
        !sent) {
      logger()->warn("Failed to release table {} at the primary: {}", held->table_id, sent.error());
    }
  }
  return true;
}

Result<TableLock, TableLockManager::HandoverRefusal> SyncManager::hand_table_over(std::string_view table_id,
                                                                                 std::string_view from_user_id,
                                                                                 std::string to_user_id) {
  const bool primary = has_sync_server();
  auto hold = table_locks_->hold_announcements();
  auto handed = table_locks_->transfer_table_lock(table_id, from_user_id, std::move(to_user_id));
  if (handed && primary) send_sync_message(TableLockManager::announcement(*handed));
  return handed;
}

db::TerminalConfig SyncManager::get_sync_config() const {
  std::shared_lock lock(config_mutex_);
  return config_;
}

std::string SyncManager::current_terminal_id() const {
  std::shared_lock lock(config_mutex_);
  return config_.terminal_id;
}

void SyncManager::update_sync_config(db::TerminalConfig config) {
  std::unique_lock config_lock(config_mutex_);
  config_ = config;
  std::unique_lock state_lock(state_mutex_);
  state_.config = std::move(config);
}

ConnectionState SyncManager::get_connection_state() const {
  ConnectionState stored;
  {
    std::shared_lock lock(state_mutex_);
    stored = state_.status;
  }
  return link_state(stored);
}

ConnectionState SyncManager::link_state(ConnectionState stored) const {
  if (has_sync_server()) return stored;
  // A client's link is what its socket says at this moment: the stored value
  // is written at the steps of a catch-up and would still read "connected"
  // through a cut.
  auto client = std::dynamic_pointer_cast<SyncClient>(get_sync_client());
  if (!client) return stored;
  const ClientConnectionState link = client->state();
  // Refused again at every attempt: not a link on its way back.
  if (link != ClientConnectionState::Connected && client->refusal()) return ConnectionState::Refused;
  switch (link) {
    case ClientConnectionState::Disconnected: return ConnectionState::Disconnected;
    case ClientConnectionState::Connecting: return ConnectionState::Connecting;
    case ClientConnectionState::Reconnecting: return ConnectionState::Reconnecting;
    case ClientConnectionState::Connected:
      return stored == ConnectionState::Syncing ? ConnectionState::Syncing : ConnectionState::Connected;
  }
  return stored;
}

void SyncManager::set_connection_state(ConnectionState state) {
  std::unique_lock lock(state_mutex_);
  state_.status = state;
}

std::optional<std::string> SyncManager::get_sync_auth_token() const {
  std::shared_lock lock(token_mutex_);
  return sync_token_;
}

void SyncManager::set_sync_auth_token(std::optional<std::string> token) {
  std::unique_lock lock(token_mutex_);
  sync_token_ = std::move(token);
}

void SyncManager::set_sync_server(std::shared_ptr<SyncServerTransport> server) {
  std::unique_lock lock(server_mutex_);
  server_ = std::move(server);
}

bool SyncManager::has_sync_server() const {
  std::shared_lock lock(server_mutex_);
  return server_ != nullptr;
}

std::shared_ptr<SyncServerTransport> SyncManager::get_sync_server() const {
  std::shared_lock lock(server_mutex_);
  return server_;
}

void SyncManager::set_sync_client(std::shared_ptr<SyncClientTransport> client) {
  std::unique_lock lock(client_mutex_);
  client_ = std::move(client);
}

std::shared_ptr<SyncClientTransport> SyncManager::get_sync_client() const {
  std::shared_lock lock(client_mutex_);
  return client_;
}

std::uint64_t SyncManager::connected_client_count() const {
  std::shared_lock lock(server_mutex_);
  return server_ ? server_->connected_client_count() : 0;
}

void SyncManager::notify_sync_server_ready() {
  {
    std::lock_guard lock(ready_mutex_);
    ++ready_generation_;
  }
  ready_cv_.notify_all();
}

bool SyncManager::wait_sync_server_ready(std::chrono::milliseconds timeout) {
  std::unique_lock lock(ready_mutex_);
  const std::uint64_t waiting_for = ready_generation_ + 1;
  return ready_cv_.wait_for(lock, timeout, [&] { return ready_generation_ >= waiting_for; });
}

SyncState SyncManager::sync_state() const {
  SyncState s;
  ConnectionState stored;
  {
    std::shared_lock lock(state_mutex_);
    stored = state_.status;
    s.config = TerminalConfigRecord::from(state_.config);
  }
  s.status = link_state(stored);
  if (s.status == ConnectionState::Refused) {
    if (auto client = std::dynamic_pointer_cast<SyncClient>(get_sync_client())) s.error = client->refusal();
  }
  // What a primary once queued is never replayed: it waits for no one.
  s.queued_messages = is_primary() ? 0 : queue_->count() + own_waiting_.load(std::memory_order_relaxed);
  s.connected_clients = connected_client_count();
  s.changes_behind = changes_behind();
  if (log_) s.refused_changes = log_->refusals();
  s.older_releases = older_releases();
  return s;
}

void SyncManager::send_sync_message(SyncPayload payload) {
  std::vector<SyncPayload> one;
  one.push_back(std::move(payload));
  send_sync_messages(std::move(one));
}

void SyncManager::send_sync_messages(std::vector<SyncPayload> payloads) {
  // Handed on under one hold, beside the log's entries, so that what one
  // thread sends leaves in the order it was sent; nothing below waits.
  std::lock_guard in_turn(send_mutex_);
  std::vector<SyncMessage> kept;
  for (auto& payload : payloads) {
    const bool queueable = kept_in_queue(payload);
    SyncMessage message = new_sync_message(current_terminal_id(), std::move(payload));
    if (send_or_keep(message, queueable)) kept.push_back(std::move(message));
  }
  queue_->enqueue_sync_messages(std::move(kept));
}

void SyncManager::set_own_sends(std::shared_ptr<OwnSends> own) {
  std::unique_lock lock(client_mutex_);
  own_sends_ = std::move(own);
}

void SyncManager::send_logged(const std::vector<SyncMessage>& entries) {
  std::lock_guard in_turn(send_mutex_);
  for (const auto& entry : entries) {
    (void)send_or_keep(entry, false);
    if (has_live_link()) {
      if (is_own_waiting(entry)) own_waiting_.store(0, std::memory_order_relaxed);
    } else {
      count_waiting(std::span(&entry, 1));
    }
  }
}

bool SyncManager::is_own_waiting(const SyncMessage& entry) const {
  // A sale made while apart waits in the log, not in the queue, for the
  // primary to ask for it; a primary's own wait for no one, its server
  // running or not: the others ask its log for them when they link up.
  return entry.seq && entry.terminal_id == current_terminal_id() && !has_sync_server() && !is_primary();
}

bool SyncManager::is_primary() const { return get_sync_config().role == db::TerminalRole::Primary; }

void SyncManager::count_waiting(std::span<const SyncMessage> entries) {
  for (const auto& entry : entries) {
    if (is_own_waiting(entry)) own_waiting_.fetch_add(1, std::memory_order_relaxed);
  }
}

std::vector<std::string> SyncManager::older_releases() const {
  std::vector<std::string> older;
  if (auto server = std::dynamic_pointer_cast<SyncServer>(get_sync_server())) {
    for (const auto& c : server->clients()) {
      if (c.release < kSyncRelease) older.push_back(c.terminal_id);
    }
    std::sort(older.begin(), older.end());
  } else if (auto client = std::dynamic_pointer_cast<SyncClient>(get_sync_client()); client && client->is_connected()) {
    if (auto release = client->primary_release(); release && *release < kSyncRelease) {
      older.push_back(client->primary_terminal().value_or(""));
    }
  }
  return older;
}

bool SyncManager::has_live_link() const {
  {
    std::shared_lock server_lock(server_mutex_);
    if (server_) return server_->connected_client_count() > 0;
  }
  std::shared_lock client_lock(client_mutex_);
  return client_ && client_->is_connected();
}

bool SyncManager::send_or_keep(const SyncMessage& message, bool queueable) {
  const bool own_entry = message.seq && message.terminal_id == current_terminal_id();
  {
    std::shared_lock server_lock(server_mutex_);
    if (server_) {
      server_->broadcast_sync_message(message);
      return false;
    }
  }
  std::shared_lock client_lock(client_mutex_);
  if (!client_) {
    // A primary without its server keeps nothing for later: a terminal that
    // links up asks its log for what it lacks.
    if (!queueable || is_primary()) return false;
    logger()->debug("No sync transport available, queueing {} message", message_type_name(message));
  } else if (client_->is_connected()) {
    if (own_sends_ && own_entry) {
      // Once per link and in its order: what does not go now, the handler
      // sends from the log.
      (void)own_sends_->send_live(client_->connections(), message, [&](const SyncMessage& entry) {
        auto sent = client_->try_send(entry);
        if (!sent) logger()->warn("Client send failed: {}", sent.error());
        return sent.ok();
      });
      return false;
    }
    auto sent = client_->try_send(message);
    if (sent) return false;
    logger()->warn("Client send failed: {}", sent.error());
    if (message.seq) resend_due_ = true;
    if (!queueable) return false;
  } else {
    if (!queueable) return false;
    logger()->debug("Client disconnected, queueing {} message", message_type_name(message));
  }
  return true;
}

}  // namespace tavolyn::sync
