#include "sync/handlers.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <utility>

#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/kots/kot_store.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/result_checks.hpp"
#include "sync/order_relay.hpp"
#include "sync/payment_grants.hpp"
#include "sync/sync_log.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::handlers"); }

// A table's state as it weighs here: its stamp no later than this terminal's
// clock at `now`, as every received copy's (full_sync::bound_received_stamp).
TableStatusChangedEvent bounded_table_stamp(const TableStatusChangedEvent& e, SystemTime now) {
  TableStatusChangedEvent bounded = e;
  if (full_sync::bound_received_stamp(bounded.updated_at, now)) {
    logger()->info("Table {} (#{}): its state's stamp names no time or one ahead of this terminal's clock; it weighs "
                   "as {}",
                   e.table_id, e.table_number, *bounded.updated_at);
  }
  return bounded;
}

// What the screens are told of an order whose rows arrived.
struct OrderTop {
  std::string status;
  double grand_total = 0;
  std::optional<std::string> table_number;
};
constexpr auto json_record(std::type_identity<OrderTop>) {
  using R = OrderTop;
  return json::record<R>("OrderTop", models::column("status", &R::status),
                         models::column("grand_total", &R::grand_total),
                         models::column("table_number", &R::table_number));
}

// The event payloads that are not a received record as it stands.
struct EnvelopeVersionMismatch {
  std::uint32_t received_version = 0;
  std::uint32_t expected_version = kSyncProtocolVersion;
  std::string terminal_id;
};
constexpr auto json_record(std::type_identity<EnvelopeVersionMismatch>) {
  using namespace tavolyn::json;
  using E = EnvelopeVersionMismatch;
  return record<E>("EnvelopeVersionMismatch", field("receivedVersion", &E::received_version),
                   field("expectedVersion", &E::expected_version), field("terminalId", &E::terminal_id));
}

struct KotCreatedPayload {
  models::Kot kot;
  std::string order_id;
  std::optional<std::string> table_number;
};
constexpr auto json_record(std::type_identity<KotCreatedPayload>) {
  using namespace tavolyn::json;
  using P = KotCreatedPayload;
  return record<P>("KotCreatedPayload", field("kot", &P::kot), field("orderId", &P::order_id),
                   field("tableNumber", &P::table_number));
}

struct KotStatusPayload {
  std::string kot_id, order_id, kot_number, old_status, new_status, station;
};
constexpr auto json_record(std::type_identity<KotStatusPayload>) {
  using namespace tavolyn::json;
  using P = KotStatusPayload;
  return record<P>("KotStatusPayload", field("kotId", &P::kot_id), field("orderId", &P::order_id),
                   field("kotNumber", &P::kot_number), field("oldStatus", &P::old_status),
                   field("newStatus", &P::new_status), field("station", &P::station));
}

struct KotItemStatusPayload {
  std::string kot_id, item_id, old_status, new_status;
  bool all_items_complete = false;
};
constexpr auto json_record(std::type_identity<KotItemStatusPayload>) {
  using namespace tavolyn::json;
  using P = KotItemStatusPayload;
  return record<P>("KotItemStatusPayload", field("kotId", &P::kot_id), field("itemId", &P::item_id),
                   field("oldStatus", &P::old_status), field("newStatus", &P::new_status),
                   field("allItemsComplete", &P::all_items_complete));
}

void emit_event(const HandlerHost* host, std::string_view event, std::string payload) {
  if (host == nullptr || !host->emit) return;
  (void)host->emit(event, std::move(payload));
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

// One message's application: the database work under one hold of the lock,
// then its events.
class Apply {
 public:
  Apply(const SyncMessage& message, TableLockManager& locks, const HandlerHost* host, std::string_view me,
        PaymentGrants* payments)
      : sender_(message.terminal_id), locks_(locks), host_(host), me_(me), payments_(payments) {}

  // The announcements of a change: its rows travel as the sender's change
  // log entries (change_capture.hpp), applied in their turn with their
  // cursor, so an announcement only tells the screens.
  void operator()(const OrderCreatedEvent& e) {
    logger()->info("Order {} created by {} - syncing to frontend", e.order_id, sender_);
    emit("sync:order-created", json::to_json(e));
  }
  void operator()(const OrderUpdatedEvent& e) {
    logger()->info("Order {} updated by {} (fields: {}) - syncing to frontend", e.order_id, sender_,
                   quoted_list(e.changed_fields));
    emit("sync:order-updated", json::to_json(e));
  }
  // A change log entry reaches a handler only through apply_entry; one
  // without its number (an older sender's) is not applied out of turn.
  void operator()(const OrderRecordsEvent& e) {
    logger()->debug("Order {} rows from {} without their number: left to the change log", e.order_id, sender_);
  }
  void operator()(const RecordsChangedEvent& e) {
    logger()->debug("Rows from {} without their number: left to the change log ({})", sender_, quoted_list(e.changed));
  }
  void operator()(const OrderStatusChangedEvent& e) {
    logger()->info("Order {} status: {} -> {} - syncing to frontend", e.order_id, e.old_status, e.new_status);
    emit("sync:order-status-changed", json::to_json(e));
  }
  void operator()(const TableLockedEvent& e) {
    logger()->info("Table {} locked by {}", e.table_id, e.terminal_id);
    // The primary's own lease and order: a lock lapses where it is copied
    // when its holder stops renewing it.
    locks_.put_announced_lock(e, me_);
    lock_changed(e.table_id);
  }
  // Only while this terminal runs the sync server: a client hears every
  // other client's request relayed, and must never answer one.
  bool grants_locks() const {
    return host_ != nullptr && host_->grants_locks && host_->grants_locks() && host_->send;
  }
  void operator()(const LockRequestEvent& e) {
    // Only the primary answers: it holds every lock of the restaurant.
    if (!grants_locks()) return;
    auto hold = locks_.hold_announcements();
    TableLockResult r = locks_.lock_table(e.table_id, e.terminal_id, std::nullopt);
    logger()->info("Lock of table {} for {}: {}", e.table_id, e.terminal_id,
                   r.success ? "granted" : r.reason.value_or("refused"));
    LockResponseEvent answer{e.request_id, r.success, std::nullopt, std::nullopt, r.held_by, r.reason};
    if (r.lock) {
      answer.lock_id = r.lock->id;
      answer.expires_at = r.lock->expires_at;
    }
    host_->send(answer);
    if (r.success && r.lock) {
      host_->send(TableLockManager::announcement(*r.lock));
      lock_changed(e.table_id);
    }
  }
  void operator()(const LockResponseEvent& e) {
    locks_.deliver_lock_answer(e, [&](const TableLockManager::LateGrant& late) {
      if (host_ != nullptr && host_->send) host_->send(LockReleaseEvent{late.lock_id, late.table_id, late.terminal_id});
    });
  }
  // Only the primary grants payments, from its own copy of the order and
  // what it granted and has not yet seen arrive. A copy it cannot read gets
  // no answer: the till decides on its own copy, as when apart.
  void operator()(const PaymentRequestEvent& e) {
    if (!grants_locks() || payments_ == nullptr) return;
    // A request speaks for the terminal whose link it came on (the sync
    // server has checked the envelope's against the link's credential),
    // never for one it names.
    if (e.terminal_id != sender_) {
      logger()->warn("Payment on order {} asked by {} in the name of {}: refused", log::clip(e.order_id), sender_,
                     log::clip(e.terminal_id));
      host_->send(PaymentResponseEvent{e.request_id, false, 0});
      return;
    }
    std::optional<PaymentGrant> granted;
    write([&](db::Connection& conn) {
      auto grant = grant_from_own_copy(conn, *payments_, e);
      if (!grant) {
        logger()->warn("Payment on order {} for {} not answered: {}", e.order_id, e.terminal_id, grant.error());
        return;
      }
      granted = *grant;
    });
    if (!granted) return;
    logger()->info("Payment of {:.2f} on order {} for {}: {} (balance {:.2f})", e.amount, e.order_id, e.terminal_id,
                   granted->granted ? "granted" : "refused", commands::from_paise(granted->remaining_paise));
    host_->send(response_to(e, *granted));
  }
  void operator()(const PaymentResponseEvent& e) {
    if (payments_ != nullptr) payments_->deliver_answer(e);
  }
  void operator()(const LockReleaseEvent& e) {
    if (!grants_locks()) return;
    auto hold = locks_.hold_announcements();
    // A release that names the lock itself lets it go whoever holds it: the
    // terminal that settled the table's order releases it for its holder.
    auto held = locks_.lookup_table_lock(e.table_id);
    const bool named = held && held->id == e.lock_id;
    if (locks_.unlock_table(e.table_id, e.terminal_id, std::nullopt, named)) {
      logger()->info("Table {} released by {}", e.table_id, e.terminal_id);
      host_->send(TableUnlockedEvent{e.lock_id, e.table_id, e.terminal_id, "released"});
      lock_changed(e.table_id);
    }
  }
  void operator()(const TableUnlockedEvent& e) {
    logger()->info("Table {} unlocked by {}", e.table_id, e.terminal_id);
    locks_.remove_table_lock(e.table_id);
    lock_changed(e.table_id);
  }
  // A terminal that joins (or comes back, or restarted) learns every lock
  // of the restaurant, its own among them.
  void operator()(const ClientConnectedEvent& e) {
    if (!grants_locks()) return;
    logger()->debug("Telling {} the table locks", e.terminal_id);
    auto hold = locks_.hold_announcements();
    host_->send(FullSyncResponseEvent{{}, locks_.lock_snapshot(), 0});
  }
  // A status that travels live is an earlier release's (this release's
  // travel as change log entries, applied in their turn). The primary takes
  // it as a change of its own, so that its log carries it to every terminal,
  // one cut off meanwhile too; a client takes it as its sender's.
  void operator()(const TableStatusChangedEvent& e) {
    logger()->info("Table {} (#{}) status: {} -> {} - syncing to frontend", e.table_id, e.table_number, e.old_status,
                   e.new_status);
    const bool primary = host_ != nullptr && host_->grants_locks && host_->grants_locks();
    write([&](db::Connection& conn) {
      std::optional<db::ReceivedWrites> received;
      if (!primary) received.emplace(conn);
      if (auto stored = apply_table_status(conn, bounded_table_stamp(e, std::chrono::system_clock::now()),
                                           format_local_rfc3339(std::chrono::system_clock::now()));
          !stored) {
        logger()->warn("Failed to store table {} status from sync: {}", e.table_id, stored.error().text());
      }
    });
    emit("sync:table-changed", json::to_json(e));
  }
  void operator()(const PaymentCreatedEvent& e) {
    logger()->info("Payment {} ({}) for order {} - {} - syncing to frontend", e.payment_id, e.payment_method,
                   e.order_id, e.order_completed ? "order completed" : "partial payment");
    emit("sync:payment-created", json::to_json(e));
  }
  void operator()(const PaymentCancelledEvent& e) {
    logger()->info("Payment {} cancelled for order {} - syncing to frontend", e.payment_id, e.order_id);
    emit("sync:payment-cancelled", json::to_json(e));
  }
  void operator()(const UserChangedEvent& e) {
    logger()->info("User {} ({}) {} by remote terminal - syncing to frontend", e.user_id, e.username, e.change_type);
    emit("sync:user-changed", json::to_json(e));
  }
  void operator()(const HeartbeatEvent& e) { logger()->debug("Heartbeat received from primary (seq={})", e.sequence); }
  void operator()(const PrimaryAnnouncementEvent&) { logger()->debug("Ignoring deprecated PrimaryAnnouncement"); }
  void operator()(const FullSyncResponseEvent& e) {
    logger()->info("Received full sync response: {} orders, {} table locks - applying to local state", e.orders.size(),
                   e.table_locks.size());
    // The primary's map as it stands: what it lacks of this terminal's own
    // (taken while away, or let lapse) is asked for again.
    for (const auto& table : locks_.apply_lock_snapshot(e.table_locks, me_)) {
      logger()->info("Asking the primary again for table {}", table);
      if (host_ != nullptr && host_->send) host_->send(LockRequestEvent{new_uuid_v4(), table, std::string(me_)});
    }
    logger()->info("Applied {} table locks from full sync", e.table_locks.size());
  }
  void operator()(const VersionMismatchEvent& e) {
    logger()->warn("Server reports version mismatch: expected v{}, we sent v{} \u2014 {}", e.expected_version,
                   e.received_version, e.message);
    emit("sync:version-mismatch", json::to_json(e));
  }
  void operator()(const ClientConnectEvent&) {}
  void operator()(const ClientDisconnectedEvent&) {}

  void operator()(const KotCreatedEvent& e) {
    const models::Kot& kot = e.kot;
    logger()->info("KOT {} created for order {} at station {} - syncing", kot.id, e.order_id, kot.station);
    emit_warned("kot:created", json::to_json(KotCreatedPayload{kot, e.order_id, e.table_number}));
  }
  void operator()(const KotStatusChangedEvent& e) {
    logger()->info("KOT {} status: {} -> {} at station {} - syncing", e.kot_id, e.old_status, e.new_status,
                   e.station);
    emit_warned("kot:status_changed", json::to_json(KotStatusPayload{e.kot_id, e.order_id, e.kot_number, e.old_status,
                                                                      e.new_status, e.station}));
  }
  void operator()(const KotPriorityChangedEvent& e) {
    logger()->info("KOT {} priority: {} -> {} at station {} - syncing", e.kot_id, e.old_priority, e.new_priority,
                   e.station);
    emit_warned("kot:priority_changed", json::to_json(e));
  }
  void operator()(const KotPrintedEvent& e) {
    logger()->info("KOT {} printed by remote terminal - syncing locally", e.kot_id);
    emit_warned("kot:printed", json::to_json(e));
  }
  void operator()(const KotItemStatusChangedEvent& e) {
    logger()->info("KOT item {} status: {} -> {} - syncing", e.kot_item_id, e.old_status, e.new_status);
    emit("kot:item_status_changed",
         json::to_json(KotItemStatusPayload{e.kot_id, e.kot_item_id, e.old_status, e.new_status, false}));
  }

  void operator()(const DayClosedEvent& e) {
    logger()->debug("Day {} closed on {} without its number: left to the change log", e.report.report_date, sender_);
  }

  template <class Other>
  void operator()(const Other&) {
    logger()->debug("Unhandled sync event: {}", Other::kType);
  }

 private:
  template <class F>
  void write(F&& statements) {
    if (host_ == nullptr || !host_->db) return;
    // A poisoned lock skips the writes; the event still goes out.
    (void)host_->db->run([&](db::LockedConnection& locked) -> Status {
      statements(*locked);
      return {};
    });
  }
  void emit(std::string_view event, std::string payload) {
    if (host_ == nullptr || !host_->emit) return;
    (void)host_->emit(event, std::move(payload));
  }
  // Another terminal took or let go of a table (or the primary granted or
  // let go of one for it): the floor on this terminal's screens reads the
  // locks again at once instead of at its next poll.
  void lock_changed(const std::string& table_key) {
    emit("sync:table-lock-changed", json::to_string(json::Value(json::Object{{"tableNumber", json::Value(table_key)}})));
  }
  // The kitchen events whose loss the kitchen screens would not show.
  void emit_warned(std::string_view event, std::string payload) {
    if (host_ == nullptr || !host_->emit) return;
    if (auto sent = host_->emit(event, std::move(payload)); !sent) {
      logger()->warn("Failed to emit {} event from sync: {}", event, sent.error());
    }
  }

  const std::string& sender_;
  TableLockManager& locks_;
  const HandlerHost* host_;
  std::string_view me_;
  PaymentGrants* payments_;
};

}  // namespace

void handle_sync_message(const SyncMessage& message, TableLockManager& locks, std::string_view terminal_id,
                         const HandlerHost* host, MessageDeduplicator* filter, PaymentGrants* payments) {
  if (message.terminal_id == terminal_id) return;
  if (message.message_id.size() > kMaxMessageIdLength) {
    logger()->warn("Dropping message from {} \u2014 message id of {} characters (at most {})", message.terminal_id,
                   message.message_id.size(), kMaxMessageIdLength);
    return;
  }
  if (filter != nullptr && !filter->seen_message_check(message.message_id)) {
    logger()->debug("Dropping duplicate message {} ({}) from {}", message.message_id, message_type_name(message),
                    message.terminal_id);
    return;
  }
  if (message.version != kSyncProtocolVersion) {
    logger()->warn("Protocol version mismatch from {} (v{}, we expect v{})", message.terminal_id, message.version,
                   kSyncProtocolVersion);
    if (host != nullptr && host->emit) {
      (void)host->emit("sync:version-mismatch",
                       json::to_json(EnvelopeVersionMismatch{message.version, kSyncProtocolVersion, message.terminal_id}));
    }
    return;
  }
  logger()->debug("Handling message from {}: {}", message.terminal_id, message_type_name(message));
  std::visit(Apply(message, locks, host, terminal_id, payments), message.payload);
  if (host != nullptr && host->applied) host->applied(message);
}

MessageHandler::MessageHandler(std::shared_ptr<TableLockManager> locks, std::string terminal_id,
                               const HandlerHost* host, std::shared_ptr<PaymentGrants> payments)
    : locks_(std::move(locks)), terminal_id_(std::move(terminal_id)), host_(host), payments_(std::move(payments)) {}

void MessageHandler::handle(const SyncMessage& message) {
  handle_sync_message(message, *locks_, terminal_id_, host_, &filter_, payments_.get());
}

bool may_pass(std::string_view failure) {
  static constexpr std::string_view kPassing[] = {
      "database is locked", "database table is locked", "FOREIGN KEY constraint failed", "disk I/O error",
      "out of memory",      "unable to open database",  "database is full",             "Failed to start",
      "Failed to commit",   "poisoned lock",            full_sync::kOrderBeingImported};
  for (std::string_view passing : kPassing) {
    if (failure.find(passing) != std::string_view::npos) return true;
  }
  return false;
}

bool waits_for_import(std::string_view failure) {
  return failure.find(full_sync::kOrderBeingImported) != std::string_view::npos;
}

namespace {

// What an applied entry tells the screens, once it is committed.
struct EntryEvents {
  std::vector<OrderUpdatedEvent> orders;
  std::optional<std::vector<std::string>> records;
  bool table = false;  // a table's state, stored with the entry
};

// The orders an order's entry writes: its own, then those it moved lines or
// KOTs out of.
std::vector<std::string> orders_written(const OrderRecordsEvent& rows) {
  std::vector<std::string> ids{rows.order_id};
  for (const auto& left : rows.moved_from) {
    for (auto& id : orders_written(left)) ids.push_back(std::move(id));
  }
  return ids;
}

// Whose change an entry is, as the terminal applying it sees it.
enum class Entry {
  primarys,           // a client applies its primary's: the primary screened it
  another_terminals,  // the primary applies a client's
  own_handed_back,    // the primary takes back one of its own that a client kept
};

Result<EntryEvents> apply_entry_rows(db::Connection& conn, const SyncMessage& message, Entry entry) {
  EntryEvents events;
  const std::string& sender = message.terminal_id;
  // An order that a catch-up writes in slices holds part of its rows between
  // two of them: its change is screened and merged once they are all in.
  if (const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload)) {
    for (const auto& id : orders_written(*rows)) {
      if (TRY(full_sync::order_being_imported(conn, id))) {
        return err("Order " + id + " waits: " + std::string(full_sync::kOrderBeingImported));
      }
    }
  }
  // The primary screens every change it is handed, its own handed back
  // included, before a row of it is written: the screen lets the primary's
  // own write its set-up and its own records, and no one else's. Then it
  // judges what the change leaves of every order its rows touch, before the
  // commit, whichever kind of entry brought them.
  const bool screened = entry != Entry::primarys;
  const auto now = std::chrono::system_clock::now();
  std::optional<full_sync::NotedOrders> noted;
  full_sync::NotedLedgers ledgers;
  // The copy laid over the rows held, once: the screen weighs what the merge
  // then writes, and nothing is written between the two.
  std::optional<WholeRows> laid;
  if (screened) {
    const full_sync::FullSyncBundle carried = TRY(screen_change(conn, message, &laid));
    std::set<std::string> touched = TRY(full_sync::orders_of_rows(conn, carried));
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload)) {
      for (auto& id : orders_written(*rows)) touched.insert(std::move(id));
    }
    noted = TRY(full_sync::note_orders(conn, touched));
    ledgers = TRY(full_sync::note_ledgers(conn, carried));
  }
  const std::int64_t written_before = conn.total_changes();
  if (const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload)) {
    // After a long cut most of what the others did comes twice: whole in the
    // pull, then change by change. A change of an order the pull brought new
    // here, which its copy held already, would only be read back and
    // compared row by row to write nothing. Only in its turn: one taken
    // beside the log is another change under a number already used.
    const bool in_from_pull = entry == Entry::primarys && message.seq &&
                              TRY(full_sync::pulled_whole(conn, sender, *message.seq, orders_written(*rows))) &&
                              TRY(SyncLog::applied_in(conn, sender)) + 1 == *message.seq;
    if (in_from_pull) {
      logger()->debug("Change {} of {} came whole with the pull", *message.seq, sender);
    } else if (laid) {
      TRY(apply_whole_rows_in_transaction(conn, *laid, sender, now));
    } else {
      TRY(apply_order_records_in_transaction(conn, *rows, sender, now));
    }
    for (const auto& id : orders_written(*rows)) {
      if (auto pointed = point_tables_at_arrived_order(conn, id); !pointed) return err(pointed.error().text());
      TRY(full_sync::follow_order_to_its_table(conn, id));
      auto top = conn.query_row("SELECT status, grand_total, table_number FROM orders WHERE id = ?1",
                                models::RowReader<OrderTop>{}, id);
      if (top) {
        events.orders.push_back(
            OrderUpdatedEvent{id, {"records"}, std::move(top->status), top->grand_total, std::move(top->table_number)});
      }
    }
  } else if (const auto* named = std::get_if<RecordsChangedEvent>(&message.payload)) {
    // The set-up only the primary changes: a client takes it from its
    // primary, and the primary from its own change handed back.
    TRY(apply_named_records_in_transaction(conn, *named, sender, entry == Entry::another_terminals));
    events.records = named->changed;
  } else if (const auto* table = std::get_if<TableStatusChangedEvent>(&message.payload)) {
    const db::ReceivedWrites received(conn);
    TRY(apply_table_status(conn, bounded_table_stamp(*table, now), format_local_rfc3339(now)));
    events.table = true;
  } else if (const auto* closed = std::get_if<DayClosedEvent>(&message.payload)) {
    logger()->info("Day {} closed on {}", closed->report.report_date, sender);
    const full_sync::FullSyncBundle day = TRY(rows_of_change(message));
    TRY(full_sync::import_bundle_in_transaction(conn, day, full_sync::Carried::one_change));
  }
  // A change that wrote nothing (every row it carries is held here as new or
  // newer: a catch-up's push brought them first) leaves the orders as they
  // stood, and there is nothing of it to judge.
  if (noted && conn.total_changes() != written_before) {
    TRY(full_sync::judge_orders(conn, *noted));
    TRY(full_sync::judge_ledgers(conn, ledgers));
    // The primary's own word on what the change brought late: logged with
    // it, passed on after it.
    TRY(full_sync::take_back_what_came_late(conn, ledgers.points));
  }
  return events;
}

std::optional<std::string> order_of(const SyncMessage& message) {
  if (const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload)) return rows->order_id;
  return std::nullopt;
}

}  // namespace

EntryOutcome MessageHandler::apply_entry(const SyncMessage& message, const AlsoInTransaction& also) {
  AlsoForEntry each;
  if (also) each = [&also](db::Connection& conn, std::size_t) { return also(conn); };
  return apply_entries(std::span(&message, 1), each).front();
}

std::vector<EntryOutcome> MessageHandler::apply_entries(std::span<const SyncMessage> messages,
                                                        const AlsoForEntry& also) {
  std::vector<EntryOutcome> out;
  if (messages.empty()) return out;
  auto outcome = [](const SyncMessage& message, EntryOutcome::Kind kind, std::string reason = {}) {
    EntryOutcome o;
    o.kind = kind;
    o.reason = std::move(reason);
    o.order_id = order_of(message);
    return o;
  };
  auto other_version = [](const SyncMessage& message) {
    return "protocol version " + std::to_string(message.version) + ", this terminal speaks " +
           std::to_string(kSyncProtocolVersion);
  };
  if (host_ == nullptr || !host_->db) {
    for (const auto& message : messages) {
      if (message.version != kSyncProtocolVersion) {
        out.push_back(outcome(message, EntryOutcome::Kind::Refused, other_version(message)));
        return out;
      }
      out.push_back(outcome(message, EntryOutcome::Kind::Applied));
    }
    return out;
  }
  // A change of the primary's own that a client hands back (a restored file
  // takes it back, its seal checked) is screened as every change the primary
  // is handed, and applied as every client applied it.
  const bool on_primary = host_->grants_locks && host_->grants_locks();
  auto entry_of = [&](const SyncMessage& message) {
    return !on_primary                           ? Entry::primarys
           : message.terminal_id == terminal_id_ ? Entry::own_handed_back
                                                 : Entry::another_terminals;
  };
  std::vector<EntryEvents> events;
  std::optional<EntryOutcome> stopped;  // the first entry not applied
  auto applied = host_->db->run([&](db::LockedConnection& locked) -> Status {
    db::Connection& conn = *locked;
    events.clear();
    stopped.reset();
    const auto began = std::chrono::steady_clock::now();
    auto tx = conn.immediate_transaction();
    if (!tx) return err("Failed to start applying the change: " + tx.error().text());
    // On the database's own thread, where the import runs.
    const full_sync::OwnersRequired owners;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const SyncMessage& message = messages[i];
      if (i > 0 && std::chrono::steady_clock::now() - began >= kApplyHold) break;
      if (message.version != kSyncProtocolVersion) {
        stopped = outcome(message, EntryOutcome::Kind::Refused, other_version(message));
        break;
      }
      if (auto r = conn.execute_batch("SAVEPOINT applying_entry"); !r) {
        return err("Failed to start applying the change: " + r.error().text());
      }
      auto one = [&]() -> Result<EntryEvents> {
        EntryEvents rows = TRY(apply_entry_rows(conn, message, entry_of(message)));
        if (also) {
          if (auto moved = also(conn, i); !moved) return err(moved.error().text());
        }
        return rows;
      }();
      if (!one) {
        // What it wrote goes; the entries before it stand.
        if (auto r = conn.execute_batch("ROLLBACK TO SAVEPOINT applying_entry; RELEASE SAVEPOINT applying_entry");
            !r) {
          return err("Failed to start applying the change: " + r.error().text());
        }
        stopped = outcome(message, may_pass(one.error()) ? EntryOutcome::Kind::Retry : EntryOutcome::Kind::Refused,
                          one.error());
        break;
      }
      if (auto r = conn.execute_batch("RELEASE SAVEPOINT applying_entry"); !r) {
        return err("Failed to commit the applied change: " + r.error().text());
      }
      events.push_back(std::move(one).value());
    }
    if (events.empty()) return {};  // nothing to keep: the transaction ends unwritten
    if (auto committed = tx->commit(); !committed) {
      return err("Failed to commit the applied change: " + committed.error().text());
    }
    return {};
  });
  if (!applied) {
    const auto kind = may_pass(applied.error()) ? EntryOutcome::Kind::Retry : EntryOutcome::Kind::Refused;
    out.push_back(outcome(messages.front(), kind, applied.error()));
    return out;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SyncMessage& message = messages[i];
    out.push_back(outcome(message, EntryOutcome::Kind::Applied));
    // A payment a grant was given for has arrived: the grant holds the bill
    // no longer (payment_grants.hpp).
    if (on_primary && payments_) {
      if (const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload)) {
        for (const auto& p : rows->payments) {
          if (!p.idempotency_key) continue;
          const std::int64_t paid = p.status == "completed" ? commands::to_paise(p.amount) : 0;
          payments_->end_grant_under(message.terminal_id, *p.idempotency_key, paid);
        }
      }
    }
    // The screens re-read what the rows changed.
    for (const auto& order : events[i].orders) emit_event(host_, "sync:order-updated", json::to_json(order));
    if (events[i].records) emit_event(host_, "sync:records-changed", json::to_json(*events[i].records));
    if (events[i].table) {
      emit_event(host_, "sync:table-changed", json::to_json(std::get<TableStatusChangedEvent>(message.payload)));
      if (host_->applied) host_->applied(message);
      continue;
    }
    if (is_data_change(message.payload)) {
      // An older release's numbered announcement: its place in the log is
      // taken, and it tells the screens what it always told them.
      handle_sync_message(message, *locks_, terminal_id_, host_, nullptr, payments_.get());
      continue;
    }
    if (host_->applied) host_->applied(message);
  }
  if (stopped) out.push_back(std::move(*stopped));
  return out;
}

}  // namespace tavolyn::sync
