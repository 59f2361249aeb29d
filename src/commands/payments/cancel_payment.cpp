/*
 * Takes back one payment and brings its order in line with what is still paid. cancel_payment
 * works in one transaction: it marks the payment cancelled, counts the completed payments left,
 * and then leaves the order settled, reopens it or makes it partially paid; the credit charge,
 * sync queue row and audit entry follow before the commit. Loyalty reversal, broadcasts and events
 * come after the commit, so they concern a cancellation that is already stored.
 */
#include <string>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/credit/credit_ledger.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/payments/payments.hpp"
#include "commands/payments/split_credit_note.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "json/value.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/orders/order_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::payments {
namespace {

struct PaymentToCancel {
  std::string order_id;
  std::string status;
  double amount = 0;
  std::string method;
};

// Ties column names to members for models::RowReader. The query in read_payment aliases
// payment_method to `method`, the name used here, so the two have to change together.
constexpr auto json_record(std::type_identity<PaymentToCancel>) {
  using P = PaymentToCancel;
  return json::record<P>("PaymentToCancel", models::column("order_id", &P::order_id),
                         models::column("status", &P::status), models::column("amount", &P::amount),
                         models::column("method", &P::method));
}

// Any database error is reported under "Payment not found", with the database's own text after it
// to tell the cases apart.
Result<PaymentToCancel> read_payment(db::Connection& conn, const std::string& id) {
  auto p = conn.query_row(
      "SELECT order_id, status, amount, COALESCE(payment_method, 'cash') AS method FROM payments WHERE id = ?1",
      models::RowReader<PaymentToCancel>{}, id);
  if (!p) return err("Payment not found: " + p.error().text());
  return std::move(p).value();
}

// Amounts fall back to 0 and texts to '', while customer_gstin may stay NULL. A missing business
// or invoice date is taken from the first ten characters of created_at, its date part.
Result<OrderForCancellation> read_order(db::Connection& conn, const std::string& id) {
  auto order = conn.query_row(
      "SELECT status, order_type, COALESCE(cgst_amount, 0) AS cgst, COALESCE(sgst_amount, 0) AS sgst, "
      "COALESCE(vat_amount, 0) AS vat, COALESCE(grand_total, 0) AS grand_total, COALESCE(tax_amount, 0) AS tax, "
      "COALESCE(order_number, '') AS order_number, COALESCE(created_at, '') AS created_at, customer_gstin, "
      "COALESCE(business_date, SUBSTR(created_at, 1, 10), '') AS business_date, "
      TAVOLYN_INVOICE_SERIAL("") " AS invoice_serial, COALESCE(" TAVOLYN_INVOICE_DATE("") ", SUBSTR(created_at, 1, "
      "10), '') AS invoice_date FROM orders WHERE id = ?1",
      models::RowReader<OrderForCancellation>{}, id);
  if (!order) return err("Order not found: " + order.error().text());
  // The id is not among the selected columns, and the later steps address the order through it.
  order->id = id;
  return std::move(order).value();
}

// The statuses a cancellation has to undo. With any other status the payment is still cancelled,
// but the order keeps its status and gets no credit note.
bool settled_status(const std::string& s) { return s == "paid" || s == "partially_paid" || s == "completed"; }

// No completed payment is left: the order is open again, as before its first payment.
Status reopen_order(db::Connection& conn, const OrderForCancellation& order, const std::string& at) {
  auto log = log::get(kPaymentLogTarget);
  auto reopened = orders::reopen_order(conn, order.id, at);
  if (!reopened) return err(reopened.error().text());
  // Refund marks on lines and charges belong to the settlement being undone; left in place they
  // would carry over to the next one.
  auto lines = orders::clear_refunded_quantities(conn, order.id);
  if (!lines) return err("Failed to reset refunded_qty: " + lines.error().text());
  auto flags = orders::clear_charge_refunds(conn, order.id);
  if (!flags) return err("Failed to reset charge refund flags: " + flags.error().text());
  // order was read before the reopening, so status still holds the old value here. Reading it
  // again at this point would give the new one, and the table would not be taken back.
  if (order.status == "completed" && order.order_type == "dine_in") {
    auto table = conn.query_one<std::optional<std::string>>("SELECT table_number FROM orders WHERE id = ?1", order.id)
                     .value_or(std::nullopt);
    if (table) {
      // Another party may have been seated since: their order keeps the table.
      auto taken = commands::table_state::retake_table(conn, *table, order.id, at);
      if (!taken) return err(taken.error().text());
      if (*taken > 0) {
        log->info("Restored table {} to occupied for order {} after payment cancellation", *table, order.id);
      } else {
        log->info("Table {} is in use by another order; not restored for order {} after payment cancellation",
                  *table, order.id);
      }
    }
  }
  // A failure here is logged and does not stop the cancellation, unlike the steps above.
  auto released = offers::release_offer_usages(conn, order.id);
  if (!released) log->warn("Failed to decrement offer usage for order {}: {}", order.id, released.error());
  return {};
}

// Runs after the commit, on its own: the flag makes it happen at most once per payment.
void reverse_loyalty_once(db::Connection& conn, const std::string& payment_id, const std::string& order_id) {
  auto log = log::get(kPaymentLogTarget);
  // The flag comes before the reversal. If it cannot be set, nothing is reversed; if no row
  // changed, an earlier call already claimed the reversal. Swapping the two steps would let a
  // repeated call reverse the points twice.
  auto flagged = mark_loyalty_reversed(conn, payment_id);
  if (!flagged) return;
  if (*flagged == 0) {
    log->info("Loyalty already reversed for payment {}, skipping duplicate reversal", payment_id);
    return;
  }
  auto reversed = loyalty::reverse_order_loyalty(conn, order_id);
  if (!reversed) {
    log->warn("Warning: Loyalty reversal failed for order {}: {}", order_id, reversed.error());
    return;
  }
  if (reversed->points_reversed >= 1 || reversed->points_restored >= 1) {
    log->info("Loyalty reversal for order {}: reversed {} points, restored {} points ({})", order_id,
              reversed->points_reversed, reversed->points_restored, reversed->amount_restored);
  }
}

}  // namespace

Result<Payment> cancel_payment(db::Connection& conn, const Services& services, const Actor& actor,
                               const std::string& payment_id, const std::optional<std::string>& reason) {
  auto log = log::get(kPaymentLogTarget);
  // An immediate transaction takes SQLite's write lock at the start, so no other connection can
  // write between the checks and the updates. A second cancellation of the same payment gets its
  // turn later and then finds the status "cancelled".
  auto started = conn.immediate_transaction();
  if (!started) return err(started.error().text());
  db::Transaction tx = std::move(started).value();
  std::string at = format_local_rfc3339(services.now());

  auto payment = TRY(read_payment(conn, payment_id));
  if (payment.status == "cancelled") return err("Payment is already cancelled");
  // Taking back a payment gives all of it back; after a partial refund that
  // would give the refunded part back twice.
  if (conn.query_one<std::int64_t>(
              "SELECT COUNT(*) FROM payment_refunds WHERE original_payment_id = ?1 AND status = 'completed'",
              payment_id)
          .value_or(0) > 0) {
    return err("Cannot cancel a payment that has been refunded in part. Refund the rest of the order instead.");
  }
  // Must come before the count and the completed_total call below: both have to leave this payment
  // out, or the order would look better paid than it is.
  auto marked = mark_payment_cancelled(conn, payment_id);
  if (!marked) return err(marked.error().text());
  auto order = TRY(read_order(conn, payment.order_id));
  std::int64_t remaining_payments =
      conn.query_one<std::int64_t>("SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND status = 'completed'",
                                   order.id)
          .value_or(0);

  // Money taken beyond the bill (two tills took it while they were apart)
  // given back: the bill is still paid in full by what is left, so it stays
  // settled as it was, and no credit note is issued, since nothing of the
  // sale is undone.
  const bool gives_back_excess =
      settled_status(order.status) && remaining_payments > 0 &&
      commands::to_paise(TRY(completed_total(conn, order.id))) >= commands::to_paise(order.grand_total);
  // Example: a bill of 500 was paid with 500 at each of two tills. One payment is cancelled, 50000
  // paise remain against 50000 due, and the order stays settled. The comparison uses whole paise
  // so that floating-point noise cannot tip it.
  if (gives_back_excess) {
    log->info("Payment {} of {} given back: paid beyond the bill of order {}", payment_id, amount_text(payment.amount),
              order.id);
  }

  // Stays empty when the order's status does not change, and then no status change is broadcast.
  std::optional<std::string> new_status;
  bool loyalty_due = false;
  // Example: a bill of 500 paid as 300 and 200. Cancelling the 200 leaves one completed payment,
  // so the order becomes partially paid and a credit note covers the 200. Cancelling the 300
  // afterwards leaves none, and the order is reopened as "active".
  if (settled_status(order.status) && !gives_back_excess) {
    if (remaining_payments <= 0) {
      TRY(reopen_order(conn, order, at));
      new_status = "active";
      loyalty_due = true;
    } else {
      auto locked = orders::mark_partially_paid(conn, order.id, at);
      if (!locked) return err(locked.error().text());
      new_status = "partially_paid";
      TRY(issue_split_payment_credit_note(conn, services, actor, {payment_id, payment.amount, payment.method}, order,
                                          reason, at));
    }
  }

  // Independent of the branches above: the credit charge is taken back for excess payments and
  // unsettled orders too, for this payment's amount. A failure ends the cancellation before the
  // commit.
  if (payment.method == "credit") {
    auto reversed = credit::reverse_credit_charge(conn, services, actor, order.id, payment.amount, std::nullopt,
                                                  payment_id);
    if (!reversed) return err("Failed to reverse credit charge for order " + order.id + ": " + reversed.error());
    log->info("Credit charge reversed for order {} (payment {})", order.id, payment_id);
  }

  if (reason) {
    auto queued = conn.execute(
        "INSERT INTO sync_queue (table_name, record_id, operation, data, created_at) "
        "VALUES ('payments', ?1, 'CANCEL', ?2, ?3)",
        payment_id, *reason, at);
    if (!queued) return err(queued.error().text());
  }
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = "refund_process";
  entry.entity_type = "payment";
  entry.entity_id = payment_id;
  if (reason) {
    entry.details =
        audit::Details(audit::Details::Style::Compact).text("order_id", order.id).text("reason", *reason).str();
  }
  // Part of the transaction: without its audit entry the cancellation is not committed.
  auto audited = audit::record_audit_entry(conn, services, entry);
  if (!audited) return err("Audit log failed for payment cancellation: " + audited.error());
  // What is left settled is still covered by what is left paid.
  TRY(orders::check_settled(conn, order.id));
  auto committed = tx.commit();
  if (!committed) return err(committed.error().text());

  if (loyalty_due) reverse_loyalty_once(conn, payment_id, order.id);
  auto cancelled = TRY(fetch_payment(conn, payment_id));

  sync::broadcast_payment_cancelled(services.sync(), payment_id, order.id, reason);
  if (new_status) {
    // order.status is the status from before the cancellation, so the message carries both the old
    // and the new one.
    sync::broadcast_order_status_changed(services.sync(), order.id, order.status, *new_status, "payment_cancelled");
  }
  if (new_status == "partially_paid") {
    // What the order still owes after this cancellation, whatever earlier
    // cancellations left: the completed payments are counted afresh.
    double paid = completed_total(conn, order.id).value_or(0.0);
    // Example: with a grand total of 500 and 300 still paid, remainingAmount is 200 and totalPaid
    // 300. cancelledPaymentAmount is this payment alone.
    json::Object payload;
    payload.push_back({"orderId", json::Value(order.id)});
    payload.push_back({"orderNumber", json::Value(order.order_number)});
    payload.push_back({"remainingAmount", json::Value(order.grand_total - paid)});
    payload.push_back({"cancelledPaymentMethod", json::Value(payment.method)});
    payload.push_back({"cancelledPaymentAmount", json::Value(payment.amount)});
    payload.push_back({"totalPaid", json::Value(paid)});
    services.emit("order:partially_paid", json::Value(std::move(payload)));
  }
  commands::emit_day_figures_changed(services, "payment_cancelled");
  return cancelled;
}

}  // namespace tavolyn::payments
