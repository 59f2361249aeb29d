#include "sync/handlers.hpp"

#include <chrono>
#include <optional>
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
#include "sync/order_relay.hpp"
#include "sync/payment_grants.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::handlers"); }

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

  void operator()(const OrderCreatedEvent& e) {
    logger()->info("Order {} created by {} - syncing to frontend", e.order_id, sender_);
    write([&](db::Connection& conn) {
      // The order belongs to the terminal that made it, whose day-end counts it.
      (void)orders::insert_announced_order(conn, {e.order_id, e.order_number, e.order_type, e.status, e.table_number,
                                                  e.customer_name, e.grand_total, e.created_at, sender_});
    });
    emit("sync:order-created", json::to_json(e));
  }
  void operator()(const OrderUpdatedEvent& e) {
    logger()->info("Order {} updated by {} (fields: {}) - syncing to frontend", e.order_id, sender_,
                   quoted_list(e.changed_fields));
    emit("sync:order-updated", json::to_json(e));
  }
  void operator()(const OrderRecordsEvent& e) {
    logger()->debug("Order {} rows from {}: {} lines, {} payments, {} KOTs", e.order_id, sender_,
                    e.order_items.size(), e.payments.size(), e.kots.size());
    std::optional<OrderUpdatedEvent> changed;
    // The primary takes a client's credit notes and refunds of its own only.
    std::optional<OrderRecordsEvent> screened;
    if (grants_locks()) {
      screened = e;
      if (const auto left_out = keep_senders_own_money(*screened, sender_); left_out > 0) {
        logger()->debug("Order {} rows from {}: left out {} credit notes and refunds of other terminals", e.order_id,
                        sender_, left_out);
      }
    }
    const OrderRecordsEvent& copy = screened ? *screened : e;
    write([&](db::Connection& conn) {
      auto applied = apply_order_records(conn, copy, std::chrono::system_clock::now());
      if (!applied) {
        logger()->warn("Failed to apply order {} rows from {}: {}", e.order_id, sender_, applied.error());
        return;
      }
      auto top = conn.query_row("SELECT status, grand_total, table_number FROM orders WHERE id = ?1",
                                models::RowReader<OrderTop>{}, e.order_id);
      if (top) {
        changed = OrderUpdatedEvent{e.order_id, {"records"}, std::move(top->status), top->grand_total,
                                    std::move(top->table_number)};
      }
    });
    // The screens re-read the order once its rows are here.
    if (changed) emit("sync:order-updated", json::to_json(*changed));
  }
  void operator()(const RecordsChangedEvent& e) {
    logger()->debug("Rows from {}: {}", sender_, quoted_list(e.changed));
    bool applied = false;
    write([&](db::Connection& conn) {
      auto done = apply_named_records(conn, e, sender_, grants_locks());
      if (!done) {
        logger()->warn("Failed to apply rows from {} ({}): {}", sender_, quoted_list(e.changed), done.error());
        return;
      }
      applied = true;
    });
    // The screens re-read what they show of those tables.
    if (applied) emit("sync:records-changed", json::to_json(e.changed));
  }
  void operator()(const OrderStatusChangedEvent& e) {
    logger()->info("Order {} status: {} -> {} - syncing to frontend", e.order_id, e.old_status, e.new_status);
    bool dropped = false;
    write([&](db::Connection& conn) {
      auto set = orders::set_status_from_peer(conn, e.order_id, e.new_status);
      if (!set) {
        logger()->warn("Failed to set order {} status from {}: {}", e.order_id, sender_, set.error().text());
        return;
      }
      dropped = *set != orders::PeerStatus::Applied;
      if (*set == orders::PeerStatus::NotAnOrderStatus) {
        logger()->warn("Ignored status of order {} from {}: '{}' is not an order status", e.order_id, sender_,
                       e.new_status);
      } else if (*set == orders::PeerStatus::NoSuchOrder) {
        logger()->warn("Ignored status of order {} from {}: no such order here", e.order_id, sender_);
      } else if (*set == orders::PeerStatus::MovesBack) {
        logger()->warn("Ignored status of order {} from {}: '{}' would move it back", e.order_id, sender_,
                       e.new_status);
      }
    });
    // The screens would show a status that this terminal does not hold.
    if (dropped) return;
    emit("sync:order-status-changed", json::to_json(e));
  }
  void operator()(const TableLockedEvent& e) {
    logger()->info("Table {} locked by {}", e.table_id, e.terminal_id);
    // The primary's own lease and order: a lock lapses where it is copied
    // when its holder stops renewing it.
    locks_.put_announced_lock(e);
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
    if (r.success && r.lock) host_->send(TableLockManager::announcement(*r.lock));
  }
  void operator()(const LockResponseEvent& e) {
    locks_.deliver_lock_answer(e, [&](const TableLockManager::LateGrant& late) {
      if (host_ != nullptr && host_->send) host_->send(LockReleaseEvent{late.lock_id, late.table_id, late.terminal_id});
    });
  }
  // Only the primary grants payments, from its own copy of the order and
  // what it granted and has not yet seen arrive. A copy it cannot read gets
  // no answer: the till refuses the payment and asks to try again.
  void operator()(const PaymentRequestEvent& e) {
    if (!grants_locks() || payments_ == nullptr) return;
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
    host_->send(PaymentResponseEvent{e.request_id, granted->granted, commands::from_paise(granted->remaining_paise)});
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
    }
  }
  void operator()(const TableUnlockedEvent& e) {
    logger()->info("Table {} unlocked by {}", e.table_id, e.terminal_id);
    locks_.remove_table_lock(e.table_id);
  }
  // A terminal that joins (or comes back, or restarted) learns every lock
  // of the restaurant, its own among them.
  void operator()(const ClientConnectedEvent& e) {
    if (!grants_locks()) return;
    logger()->debug("Telling {} the table locks", e.terminal_id);
    auto hold = locks_.hold_announcements();
    host_->send(FullSyncResponseEvent{{}, locks_.lock_snapshot(), 0});
  }
  void operator()(const TableStatusChangedEvent& e) {
    logger()->info("Table {} (#{}) status: {} -> {} - syncing to frontend", e.table_id, e.table_number, e.old_status,
                   e.new_status);
    write([&](db::Connection& conn) {
      if (auto stored = apply_table_status(conn, e, format_local(std::chrono::system_clock::now())); !stored) {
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
    logger()->info("KOT {} created for order {} at station {} - persisting and syncing", kot.id, e.order_id,
                   kot.station);
    write([&](db::Connection& conn) {
      (void)conn.execute_batch("PRAGMA foreign_keys = OFF");
      // The ticket's order type, table, customer, source and platform number
      // are its order's (read through the order), so kots has no columns for
      // them and only the ticket's own are written.
      (void)kots::upsert_announced_kot(conn, kot);
      (void)kots::fill_business_date_from_order(conn, kot.id, kot.order_id);
      for (const auto& item : kot.items) {
        std::optional<std::string> allergens;
        if (item.allergens) allergens = json::to_json(*item.allergens);
        (void)kots::insert_announced_kot_line(conn, item, allergens);
      }
      (void)conn.execute_batch("PRAGMA foreign_keys = ON");
    });
    emit_warned("kot:created", json::to_json(KotCreatedPayload{kot, e.order_id, e.table_number}));
  }
  void operator()(const KotStatusChangedEvent& e) {
    logger()->info("KOT {} status: {} -> {} at station {} - persisting and syncing", e.kot_id, e.old_status,
                   e.new_status, e.station);
    write([&](db::Connection& conn) {
      auto moved = kots::advance_status_from_peer(conn, e.kot_id, e.new_status);
      if (!moved || *moved == 0) {
        // A change that overtook its ticket: a skeleton holds the status until
        // the ticket arrives (its order must be stored here, foreign keys on).
        auto inserted =
            kots::insert_stand_in_kot(conn, {e.kot_id, e.order_id, e.kot_number, e.station, e.new_status});
        if (inserted && *inserted > 0) {
          logger()->info("M-2: Inserted skeleton KOT {} with status {} (out-of-order message)", e.kot_id,
                         e.new_status);
        }
      }
      if (e.stock_deducted_at) {
        (void)kots::claim_stock_deduction(conn, e.kot_id, *e.stock_deducted_at);
      }
    });
    emit_warned("kot:status_changed", json::to_json(KotStatusPayload{e.kot_id, e.order_id, e.kot_number, e.old_status,
                                                                      e.new_status, e.station}));
  }
  void operator()(const KotPriorityChangedEvent& e) {
    logger()->info("KOT {} priority: {} -> {} at station {} - persisting and syncing", e.kot_id, e.old_priority,
                   e.new_priority, e.station);
    write([&](db::Connection& conn) {
      (void)kots::set_kot_priority(conn, e.kot_id, e.new_priority);
    });
    emit_warned("kot:priority_changed", json::to_json(e));
  }
  void operator()(const KotPrintedEvent& e) {
    logger()->info("KOT {} printed by remote terminal - syncing locally", e.kot_id);
    write([&](db::Connection& conn) {
      auto marked = kots::mark_kot_printed(conn, e.kot_id, e.printed_at);
      if (!marked) {
        logger()->warn("Failed to update KOT {} print status from sync: {}", e.kot_id, marked.error().text());
      } else if (*marked == 0) {
        logger()->debug("KOT {} already marked as printed locally", e.kot_id);
      } else {
        logger()->debug("Updated local KOT {} print status from sync", e.kot_id);
      }
    });
    emit_warned("kot:printed", json::to_json(e));
  }
  void operator()(const KotItemStatusChangedEvent& e) {
    logger()->info("KOT item {} status: {} -> {} - persisting and syncing", e.kot_item_id, e.old_status, e.new_status);
    write([&](db::Connection& conn) {
      (void)kots::set_kot_line_status(conn, e.kot_id, e.kot_item_id, e.new_status);
    });
    emit("kot:item_status_changed",
         json::to_json(KotItemStatusPayload{e.kot_id, e.kot_item_id, e.old_status, e.new_status, false}));
  }

  void operator()(const DayClosedEvent& e) {
    logger()->info("Day {} closed on {}", e.report.report_date, sender_);
    write([&](db::Connection& conn) {
      full_sync::FullSyncBundle bundle;
      bundle.terminal_id = sender_;
      bundle.sync_date = e.report.report_date;
      bundle.z_reports.push_back(e.report);
      bundle.z_report_tax_breakdowns = e.tax_breakdowns;
      // In a transaction of its own: the report and its tax rows together.
      if (auto stored = full_sync::import_full_sync_bundle(conn, bundle); !stored) {
        logger()->warn("Failed to store the closed day {} of {}: {}", e.report.report_date, sender_, stored.error());
      }
    });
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

void MessageHandler::handle_in_turn(const SyncMessage& message) {
  handle_sync_message(message, *locks_, terminal_id_, host_, nullptr, payments_.get());
}

}  // namespace tavolyn::sync
