#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/status_hooks.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/cancellations/events.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/events.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::cancellations {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";
constexpr const char* kNothingLeftToRefund =
    "Nothing is left to refund on this order: partial refunds already gave back all that was paid.";

// The note a cancellation's row names: the whole refund's, when it issued one.
std::optional<std::string> note_id_of(const std::optional<models::CreditNote>& note) {
  return note ? std::optional<std::string>(note->id) : std::nullopt;
}

// What an order's cancellation decides on, read again after the PIN check.
struct CancelState {
  std::string status;
  std::string order_type;
  std::optional<std::string> table_number;
  std::int32_t kitchen_started = 0;
  bool has_payments = false;
  bool required_pin = false;
};

Result<CancelState> read_cancel_state(db::Connection& conn, std::string_view order_id) {
  auto head = read_order_place(conn, order_id);
  if (!head) return err("Order not found: " + head.error().text());
  CancelState s{head->status, head->order_type, head->table_number};
  if (s.status == "cancelled") return err("Order is already cancelled");
  if (s.status != "active" && s.status != "held" && s.status != "partially_paid" && s.status != "paid" &&
      s.status != "completed") {
    return err("Cannot cancel order with status '" + s.status + "'");
  }
  auto started = count_kitchen_started_kots(conn, order_id);
  if (!started) return err(started.error().text());
  auto completed = count_completed_payments(conn, order_id);
  if (!completed) return err(completed.error().text());
  auto owed = count_unrefunded_cancelled_payments(conn, order_id);
  if (!owed) return err(owed.error().text());
  s.kitchen_started = *started;
  s.has_payments = *completed > 0 || *owed > 0;
  s.required_pin = s.has_payments || s.kitchen_started > 0;
  return s;
}

std::string pin_missing_text(const CancelState& s) {
  return s.has_payments ? "Manager PIN required to cancel a paid/completed order"
                        : "Manager PIN required to cancel order with items in kitchen";
}

// The order's figures that its credit note reverses (the store's credit-note
// or refund read of the order).
OrderInvoice invoice_of(const models::OrderInvoiceFigures& h, std::string_view order_id, const std::string& reason,
                        std::string refund_type, const Actor& actor, const Services& services,
                        const std::string& now, const std::string& reason_code,
                        const std::optional<std::string>& refund_method) {
  OrderInvoice in;
  in.order_id = order_id;
  in.order_number = h.order_number;
  in.reason = reason;
  in.refund_type = std::move(refund_type);
  in.subtotal = h.subtotal;
  in.tax_amount = h.tax_amount;
  in.cgst_amount = h.cgst_amount;
  in.sgst_amount = h.sgst_amount;
  in.vat_amount = h.vat_amount;
  in.grand_total = h.grand_total;
  in.created_at = h.created_at;
  in.customer_gstin = h.customer_gstin;
  in.user_id = actor.user_id;
  in.user_name = actor.username;
  in.now = now;
  in.at = services.now();
  in.reason_code = reason_code;
  in.refund_method = refund_method;
  return in;
}

// Marks the order and its lines undone; `clear_payment_lock` only for a cancellation.
Status close_order_rows(db::Connection& conn, std::string_view order_id, const std::string& reason,
                        const std::string& now, bool clear_payment_lock) {
  auto closed = orders::cancel_order(conn, order_id, reason, now,
                                     clear_payment_lock ? orders::PaymentLock::Release : orders::PaymentLock::Keep);
  if (!closed) return err("Failed to cancel order: " + closed.error().text());
  auto lines = orders::mark_lines_refunded(conn, order_id);
  if (!lines) return err("Failed to update refunded_qty: " + lines.error().text());
  return {};
}

enum class Undo { Cancel, Refund };

// The open KOTs of the order become "cancelled" (completed ones stay).
Result<kots::Withdrawn> cancel_open_kots(db::Connection& conn, const Actor& actor, std::string_view order_id,
                                         const std::string& now, Undo undo) {
  auto withdrawn = TRY(kots::withdraw_order_kots(conn, order_id, kots::Withdrawal::Unfinished));
  if (withdrawn.changed > 0) {
    if (undo == Undo::Cancel) {
      log::get(kLogTarget)->info("Cancelled {} active KOTs for cancelled order {}", withdrawn.changed, order_id);
    } else {
      log::get(kLogTarget)->info("Cancelled {} active KOTs for refunded order {}", withdrawn.changed, order_id);
    }
  }
  kots::record_kot_status_changes(conn, order_id, withdrawn.kots, "cancelled", {actor.user_id, actor.username, now});
  return withdrawn;
}

// Tells the delivery platform, when the order came from one, and closes its platform row.
void cancel_on_platform(db::Connection& conn, const Services& services, std::string_view order_id,
                        const std::string& reason) {
  aggregator::queue_order_rejected_status_event(conn, order_id, reason, services.now());
  (void)aggregator::cancel_platform_orders_of(conn, order_id, aggregator::platform_order_stamp(services.now()));
}

// The other terminals hear of the order's new status and of each withdrawn KOT.
void broadcast_undone(const Services& services, std::string_view order_id, std::string_view old_status,
                      const std::string& reason, const std::vector<kots::KotRef>& withdrawn,
                      const std::optional<std::string>& table_number, bool tell_screens) {
  sync::broadcast_order_status_changed(services.sync(), order_id, old_status, "cancelled", reason);
  kots::announce_withdrawn_kots(services, order_id, withdrawn, table_number, tell_screens);
}

void release_offer(db::Connection& conn, std::string_view order_id, Undo undo) {
  auto released = offers::release_offer_usages(conn, order_id);
  if (released) return;
  if (undo == Undo::Cancel) {
    log::get(kLogTarget)->warn("Failed to decrement offer usage for order {}: {}", order_id, released.error());
  } else {
    log::get(kLogTarget)->warn("Failed to decrement offer usage for refund order {}: {}", order_id, released.error());
  }
}

}  // namespace

Result<std::string> trimmed_reason(std::string_view reason, const char* empty_text) {
  std::string trimmed(trim_white_space(reason));
  if (trimmed.empty()) return err(empty_text);
  return trimmed;
}

// ---- cancel_order ----

Result<OrderCancellation> prepare_order_cancellation(db::Connection& conn, const Services& services,
                                                     const Actor&, std::string_view order_id, std::string reason,
                                                     std::string reason_code,
                                                     const commands::CancelOrderInput& input) {
  OrderCancellation c;
  c.order_id = order_id;
  c.reason = std::move(reason);
  c.reason_code = std::move(reason_code);
  c.refund_method = input.refund_method;
  c.manager_pin = input.manager_pin;
  auto state = TRY(read_cancel_state(conn, order_id));
  if (state.required_pin) {
    if (!input.manager_pin) return err(pin_missing_text(state));
    c.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, auth::kManagerPinNotConfigured));
  }
  c.old_status = state.status;
  c.order_type = state.order_type;
  c.table_number = state.table_number;
  c.has_payments = state.has_payments;
  c.required_pin = state.required_pin;
  return c;
}

Result<models::CancelOrderResult> finish_order_cancellation(db::Connection& conn, const Services& services,
                                                            const Actor& actor, OrderCancellation&& c) {
  if (c.pin_check) TRY(c.pin_check->outcome());
  // The order may have moved on while the PIN was being checked.
  auto state = TRY(read_cancel_state(conn, c.order_id));
  if (state.required_pin && !c.pin_check) return err(pin_missing_text(state));
  // The credit note's and its refunds' own time; the order and its tickets
  // take the stamp every terminal weighs their copies by.
  const std::string now = services.now_text();
  const std::string stamp = services.now_stamp();
  models::CancelOrderResult result;
  result.required_pin = state.required_pin;

  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  TRY(close_order_rows(conn, c.order_id, c.reason, stamp, true));
  if (state.kitchen_started > 0) {
    result.wastage_recorded = TRY(kots::book_started_kot_wastage(conn, c.order_id, c.reason, services.now())) > 0;
  }
  auto withdrawn = TRY(cancel_open_kots(conn, actor, c.order_id, stamp, Undo::Cancel));
  result.kots_cancelled = withdrawn.changed;
  release_offer(conn, c.order_id, Undo::Cancel);
  TRY(orders::recalculate_order_totals_in_tx(conn, c.order_id, services.now()));
  double amount_impact = read_order_grand_total(conn, c.order_id).value_or(0.0);

  if (state.has_payments) {
    auto head = read_order_invoice_figures(conn, c.order_id);
    if (!head) return err("Failed to fetch order for credit note: " + head.error().text());
    std::string type = refund_type(head->business_date, db::current_business_date(conn, services.now()));
    auto issued = TRY(issue_order_credit_note_and_refunds(
        conn, services, actor, invoice_of(*head, c.order_id, c.reason, type, actor, services, now, c.reason_code, c.refund_method)));
    result.credit_note = std::move(issued.credit_note);
    result.payments_cancelled = issued.payments_cancelled;
    result.payment_refunds = std::move(issued.payment_refunds);
  }
  cancel_on_platform(conn, services, c.order_id, c.reason);

  auto audited = audit::record_audit_entry(
      conn, services,
      {.user_id = actor.user_id,
       .username = actor.username,
       .action = "order_cancel",
       .entity_type = "order",
       .entity_id = c.order_id,
       .details = audit::Details(audit::Details::Style::Compact)
                      .text("reason", c.reason)
                      .number("kots_cancelled", result.kots_cancelled)
                      .flag("required_pin", state.required_pin)
                      .number("payments_cancelled", result.payments_cancelled)
                      .str()});
  if (!audited) return err("Audit log failed for order cancellation: " + audited.error());
  std::string cancel_type = result.credit_note ? cancellation_kind(*result.credit_note) : "full_order";
  (void)insert_order_cancellation(conn, {.order_id = c.order_id,
                                         .cancel_type = cancel_type,
                                         .reason = c.reason,
                                         .cancelled_by = actor.user_id,
                                         .cancelled_by_name = actor.username,
                                         .auth_level = state.required_pin ? "manager_pin" : "none",
                                         .amount_impact = amount_impact,
                                         .credit_note_id = note_id_of(result.credit_note)});
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());

  (void)loyalty::reverse_order_loyalty(conn, c.order_id);
  result.order = TRY(orders::fetch_order(conn, c.order_id));
  // Decided by the release of this terminal's table lock, once the database is let go.
  result.table_released = false;
  if (result.order.order_type == "delivery" && result.order.source == "pos") {
    services.emit(kOrderDeliveryCancelledEvent,
                  orders::in_field_order(OrderDeliveryCancelledPayload{c.order_id, result.order.order_number,
                                                                       result.order.customer_name,
                                                                       result.order.customer_phone, c.reason}));
  }
  broadcast_undone(services, result.order.id, state.status, c.reason, withdrawn.kots, state.table_number, true);
  return result;
}

// ---- refund_order ----

Result<OrderRefund> prepare_order_refund(db::Connection& conn, const Services& services, const Actor&,
                                         std::string_view order_id, std::string reason, std::string reason_code,
                                         const commands::RefundOrderInput& input) {
  OrderRefund r;
  r.order_id = order_id;
  r.reason = std::move(reason);
  r.reason_code = std::move(reason_code);
  r.refund_method = input.refund_method;
  r.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, input.manager_pin, auth::kManagerPinNotConfigured));
  return r;
}

Result<models::RefundOrderResult> finish_order_refund(db::Connection& conn, const Services& services,
                                                      const Actor& actor, OrderRefund&& r) {
  auto log = log::get(kLogTarget);
  if (r.pin_check) TRY(r.pin_check->outcome());
  // The order is read inside the write transaction, so that no other writer
  // can refund it between the check and the refund.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  auto head = read_order_refund_figures(conn, r.order_id);
  if (!head) return err("Order not found: " + head.error().text());
  if (head->status == "active" || head->status == "held") {
    return err("Cannot refund an active order. Use the regular cancel flow instead.");
  }
  if (head->status == "cancelled") return err("Order is already cancelled");
  if (head->status != "paid" && head->status != "completed") {
    return err("Cannot refund order with status '" + head->status + "'");
  }
  // As in the cancellation: the note's own time, and the stamp of the order.
  const std::string now = services.now_text();
  const std::string stamp = services.now_stamp();
  std::string type = refund_type(head->invoice.business_date, db::current_business_date(conn, services.now()));
  models::RefundOrderResult result;

  auto issued = TRY(issue_order_credit_note_and_refunds(
      conn, services, actor, invoice_of(head->invoice, r.order_id, r.reason, type, actor, services, now, r.reason_code, r.refund_method)));
  if (issued.nothing_left) return err(kNothingLeftToRefund);
  // What this refund gives back: the whole bill, or what partial refunds left of it.
  result.refund_amount = issued.credit_note ? issued.credit_note->total_amount : head->invoice.grand_total;
  result.credit_note = std::move(issued.credit_note);
  result.payments_cancelled = issued.payments_cancelled;
  result.payment_refunds = std::move(issued.payment_refunds);
  TRY(close_order_rows(conn, r.order_id, r.reason, stamp, false));
  if (count_kitchen_started_kots(conn, r.order_id).value_or(0) > 0) {
    result.wastage_recorded = TRY(kots::book_started_kot_wastage(conn, r.order_id, r.reason, services.now())) > 0;
  }
  auto withdrawn = TRY(cancel_open_kots(conn, actor, r.order_id, stamp, Undo::Refund));
  auto freed = commands::table_state::free_order_tables(conn, r.order_id, format_local_rfc3339(services.now()));
  if (!freed) return err(freed.error().text());
  result.table_released = !freed->empty() && head->order_type == "dine_in" && head->table_number.has_value();
  cancel_on_platform(conn, services, r.order_id, r.reason);
  if (auto row = insert_order_cancellation(conn, {.order_id = r.order_id,
                                                  .cancel_type = type,
                                                  .reason = r.reason,
                                                  .cancelled_by = actor.user_id,
                                                  .cancelled_by_name = actor.username,
                                                  .auth_level = "manager_pin",
                                                  .amount_impact = result.refund_amount,
                                                  .credit_note_id = note_id_of(result.credit_note)});
      !row) {
    return err("Failed to write cancellation audit: " + row.error().text());
  }
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "order_refund",
                                            .entity_type = "order",
                                            .entity_id = r.order_id,
                                            .details = audit::Details(audit::Details::Style::Compact)
                                                           .text("reason", r.reason)
                                                           .number("payments_cancelled", result.payments_cancelled)
                                                           .number_text("refund_amount", two_decimals(result.refund_amount))
                                                           .str()});
  if (!audited) return err("Audit log failed for order refund: " + audited.error());
  release_offer(conn, r.order_id, Undo::Refund);
  TRY(orders::recalculate_order_totals_in_tx(conn, r.order_id, services.now()));
  // Loyalty is taken back in a savepoint of its own: its failure never stops the refund.
  if (auto savepoint = conn.savepoint("loyalty_reversal"); !savepoint) {
    log->warn("Failed to create SAVEPOINT for loyalty reversal: {}", savepoint.error().text());
  } else if (auto reversed = loyalty::reverse_order_loyalty(conn, r.order_id); !reversed) {
    (void)savepoint->rollback();
    log->warn("Loyalty reversal failed for refunded order {}: {} (SAVEPOINT rolled back)", r.order_id,
              reversed.error());
  } else if (auto released = savepoint->commit(); !released) {
    log->warn("Loyalty reversal SAVEPOINT commit failed for order {}: {}", r.order_id, released.error().text());
  }
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());

  commands::emit_day_figures_changed(services, "refund");
  result.order = TRY(orders::fetch_order(conn, r.order_id));
  broadcast_undone(services, r.order_id, head->status, "Full refund", withdrawn.kots, head->table_number, false);
  return result;
}

}  // namespace tavolyn::cancellations
