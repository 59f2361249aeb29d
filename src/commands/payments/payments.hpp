#pragma once
// Payments against orders: recording one (cash, card, UPI, wallet, customer
// credit, platform or complimentary), settling the order it completes, and
// the read side the payment dialog asks.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor (commands/kit/run.hpp). What a payment announces to the other
// terminals (payment created, table freed, credit charged) goes through
// `services.sync()` and is delivered once the lock is released. Texts of
// refusals are the payment dialog's own and reach the cashier unchanged. Log
// lines go to `tavolyn_lib::commands::payments`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/payment.hpp"
#include "sync/payment_grants.hpp"

namespace tavolyn::payments {

using commands::Actor;
using commands::Services;
using models::CreatePaymentInput;
using models::CreatePaymentResult;
using models::Payment;
using models::PaymentSummary;

inline constexpr const char* kPaymentLogTarget = "tavolyn_lib::commands::payments";

// The checks that need neither the database nor a session, in this order:
// "Payment amount cannot be negative", the bounds of commands::money_input
// for the amount, "Complimentary payment must have zero amount", "Payment
// amount must be positive for non-complimentary methods" (also for an amount
// that rounds to 0.00), the bounds for "Received amount", "Idempotency key is
// required to prevent duplicate payments". Returns the request with its
// amount and tendered amount rounded to whole paise.
Result<CreatePaymentInput> check_payment_request(CreatePaymentInput input);

// Records one payment in one immediate transaction, and settles the order
// when its completed payments now cover the grand total. A key already used
// returns the payment stored under it and writes nothing. Refusals, in this
// order: the credit permission, "Invalid payment method: ...", "Order not
// found: ", "Cannot add payment to order with status: ", "A prepaid platform
// order is paid on its platform: settle it as Aggregator" (any other method
// for a platform's prepaid order), "KOT_NOT_READY:N
// KOT(s) still being prepared. Proceed with payment?", the GSTIN text, the
// balance and tendered-amount texts, "Payment already processed (duplicate
// idempotency key)", the credit texts and the settlement's. Any refusal
// leaves the database as it was. `actor` must hold "payment:process";
// `input` is the request as check_payment_request returned it.
Result<CreatePaymentResult> create_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                           const CreatePaymentInput& input);

// The same payment in the three steps of run_staged (commands/kit/run.hpp),
// so that the primary's grant (payments/payment_grant.hpp) is asked for
// between two holds of the database lock, never under it:
// plan_payment checks the request against the order as this terminal holds
// it (the refusals above up to the tendered amount's, in their order) and
// writes nothing; a key already used plans its stored payment instead.
// take_planned_payment then returns that stored payment, or refuses what
// the primary refused ("Payment amount (X) exceeds remaining balance (Y)"
// with the primary's balance Y), or records the payment by create_payment,
// every check made again: also when the primary did not answer in time,
// which is decided on this terminal's copy as when apart (a clash with
// another till then shows as the bill overpaid).
struct PlannedPayment {
  std::optional<CreatePaymentResult> replayed;
  double grand_total = 0;  // the bill as this terminal holds it
  // The grant asked for; none: not asked (a replay, or nothing to grant).
  std::optional<Result<sync::PaymentAnswer>> answer;
};
Result<PlannedPayment> plan_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                    const CreatePaymentInput& input);
Result<CreatePaymentResult> take_planned_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                                 const CreatePaymentInput& input, PlannedPayment&& plan);

// Takes one payment back ("payment:refund"). When the payments left still
// cover the bill, the payment was money taken beyond it (an overpaid bill):
// it is given back and the order stays as it is. With other completed
// payments left short of the bill the order becomes "partially_paid" and
// locked, and the share gets a credit note and a payment refund; with none left it is "active" again, its
// refund marks cleared, a completed dine-in order's table taken back when
// free, its offer use released and, after the commit, its loyalty reversed
// once. A credit payment's charge is reversed. Refusals: "Payment not found:
// ", "Payment is already cancelled", "Cannot cancel a payment that has been
// refunded in part. Refund the rest of the order instead.", "Order not
// found: ", the credit note's
// and the credit reversal's texts, "Audit log failed for payment
// cancellation: ". Announces the cancellation, the order's new status and,
// to this terminal's screens, "order:partially_paid".
Result<Payment> cancel_payment(db::Connection& conn, const Services& services, const Actor& actor,
                               const std::string& payment_id, const std::optional<std::string>& reason);

// The order's payments, every status, oldest first.
Result<std::vector<Payment>> get_payments(db::Connection& conn, const Services& services, const Actor& actor,
                                          const std::string& order_id);

// How much of the order is paid and by which methods, and what was paid
// beyond its bill.
Result<PaymentSummary> get_payment_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& order_id);

// Every order paid beyond its bill (two tills took it while apart), with
// the amount to refund: what every terminal's screens raise until a refund
// (cancel_payment of the payment taken twice) gives the excess back.
Result<std::vector<models::OverpaidOrder>> get_overpaid_orders(db::Connection& conn, const Services& services,
                                                               const Actor& actor);

}  // namespace tavolyn::payments
