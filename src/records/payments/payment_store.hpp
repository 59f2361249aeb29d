#pragma once
// The payment tables' one home: one payment, an order's payments, how much of
// an order is paid, the named writes through which the refunds and
// cancellations change `payments`, `payment_refunds` and their tax rows, and
// the payments received from other terminals.
// Every function runs on the caller's connection, inside whatever lock and
// transaction the caller holds.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/overpaid_orders.hpp"
#include "db/sqlite.hpp"
#include "models/money/payment.hpp"
#include "models/record_binding.hpp"
#include "tax/tax.hpp"

namespace tavolyn::payments {

using models::Payment;
using models::PaymentSummary;

// Two payments' amounts are the same when they differ by less than this.
inline constexpr double kMoneyTolerance = 0.01;

// An amount as messages and log lines write it: exactly two decimals.
std::string amount_text(double amount);

// One payment by id: "Payment not found: " + the database's text ("Query
// returned no rows" for an unknown id). No default replaces a NULL in a
// required column.
Result<Payment> fetch_payment(db::Connection& conn, std::string_view payment_id);

// Every payment of the order, cancelled ones too, oldest first; empty for an
// unknown order. A row that cannot be read: "Failed to parse payments: " + text.
Result<std::vector<Payment>> list_order_payments(db::Connection& conn, std::string_view order_id);

// The sum of the order's completed payments (0 when none); the database's text on failure.
Result<double> completed_total(db::Connection& conn, std::string_view order_id);

// Grand total, paid, remaining (0 once paid in full, never below), what was
// paid beyond the bill (overpaid_amount) and the completed sums per method.
// "Order not found: " + text for an unknown order or a NULL grand total.
Result<PaymentSummary> payment_summary(db::Connection& conn, std::string_view order_id);

// The money a refund row `r` (a column prefix as a string literal, "r.")
// paid back: its share of its credit note and the round-off that paid a
// cash refund in whole rupees (payment_refunds.round_off; 0 when NULL).
// Every figure of money leaving a drawer or a method reads it.
#define TAVOLYN_REFUND_PAID_BACK(r) "(" r "amount + COALESCE(" r "round_off, 0))"

// What the completed payments of one order come to beyond its bill
// (TAVOLYN_OVERPAID_BY, db/overpaid_orders.hpp); 0 for an unknown one. The
// database's text on failure.
Result<double> overpaid_amount(db::Connection& conn, std::string_view order_id);

// Every order paid beyond its bill, oldest first, with the amount to refund:
// read from the set the database keeps of them (orders_overpaid), never
// from the orders of the year.
Result<std::vector<models::OverpaidOrder>> overpaid_orders(db::Connection& conn);

// ---- The family's own writes ----

// A new "completed" payment; its UNIQUE idempotency key refuses a second
// payment of the same request with the database's "UNIQUE constraint failed" text.
struct NewPayment {
  std::string id;
  std::string order_id;
  double amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::optional<double> received_amount;
  std::optional<double> change_amount;
  std::string idempotency_key;
  std::optional<std::string> gateway_name;
  std::optional<std::string> card_last_four;
  std::optional<std::string> card_type;
  std::optional<std::string> card_network;
  std::optional<std::string> bank_reference;
  std::optional<std::string> authorization_code;
  std::optional<std::string> shift_id;
  std::string created_at;
  std::string terminal_id;  // the terminal that takes it (D11)
};
db::DbResult<int> insert_payment(db::Connection& conn, const NewPayment& payment);
// The payment becomes "cancelled".
db::DbResult<int> mark_payment_cancelled(db::Connection& conn, std::string_view payment_id);
// The payment's loyalty has been taken back; 0 when it already had been, so
// that a reversal happens at most once per payment.
db::DbResult<int> mark_loyalty_reversed(db::Connection& conn, std::string_view payment_id);

// ---- Writes for other families ----
// One statement each; the number of rows written, or the database's error unchanged.

// Every completed payment of the order becomes "cancelled" (a refund of the
// whole order gives them back).
db::DbResult<int> cancel_completed_payments(db::Connection& conn, std::string_view order_id);
// The refund as given (17 columns); one whose round-off breaks
// refund_round_off_fault or refund_paid_back_fault (payment_rules.hpp) as
// its payment stands here is not written, that fault its error, so that no
// command stores a refund another terminal would refuse.
db::DbResult<int> insert_payment_refund(db::Connection& conn, const models::PaymentRefund& refund);

// refund_paid_back_fault of `refund` beside the other refunds of its payment
// as stored here (any stored row of the refund's own id left out), and the
// other cash refunds of its note (its `credit_note_id`, else the stored
// row's), under
// the tax regime of the payment's order (its billing snapshot, else the
// settings'); nothing when the payment is not held here. The database's
// error when they cannot be read.
db::DbResult<std::optional<std::string>> check_refund_paid_back(db::Connection& conn,
                                                                const models::PaymentRefund& refund);
// One tax component of a refund: the component's code, name, rate and place,
// `tax_amount` given back, no taxable amount.
db::DbResult<int> insert_payment_refund_tax(db::Connection& conn, std::string_view refund_id,
                                            const tax::TaxComponent& component, double tax_amount);
// The refunds paid out under a credit note that has been voided no longer
// count: their status becomes "voided", which no figure of money given back
// sums. Returns how many were marked.
db::DbResult<int> void_refunds_of_note(db::Connection& conn, std::string_view credit_note_id);

// ---- Copies received from another terminal ----
// A payment is stored once, as received; of one stored already only its
// cancellation is taken (completed to cancelled, never back). 1 when
// written, else 0.
db::DbResult<int> insert_received_payment(db::Connection& conn, const Payment& payment);
// kRowsPerWrite payments in one statement, each under the rule above; the
// rows written. A refused payment undoes the whole statement.
db::DbResult<int> insert_received_payments(db::Connection& conn,
                                           std::span<const Payment, models::kRowsPerWrite> payments);
// A refund stored here without a round-off (0 or none: an earlier release
// stored every refund so) takes the one its copy carries; a refund that
// has one keeps it. 1 when written, else 0.
db::DbResult<int> take_received_refund_round_off(db::Connection& conn, std::string_view refund_id, double round_off);

}  // namespace tavolyn::payments
