#pragma once
// Undoing sales: cancelling an order or one of its lines, refunding a paid
// order whole, the GST credit note with one payment refund per payment that
// a paid order's reversal issues, and a manager's override of an order's
// service or packaging charge.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor (commands/kit/run.hpp). A command that may need the manager PIN runs
// in three steps: `prepare_*` reads and checks under the lock and, when the
// PIN is needed, reads the stored hash; the bcrypt check runs without the
// lock; `finish_*` applies the outcome and makes the change under the lock
// again, re-checking what may have changed in between. Changes are made in
// one transaction; events and sync messages are handed to `services` and go
// out after the lock is released. Refusal texts reach the user unchanged.
// Log lines go to `tavolyn_lib::commands::billing`; the times written are
// local "%Y-%m-%d %H:%M:%S".
//
// Loyalty, credit accounts and table locks between terminals: the order's
// loyalty is reversed through the customers family; no credit account
// reversal or terminal table lock is kept yet, so none is released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/manager_pin.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations_args.hpp"
#include "commands/cancellations/rules.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"
#include "models/orders/results.hpp"

namespace tavolyn::cancellations {

using commands::Actor;
using commands::Services;

// The reason without white space around it; `empty_text` when nothing is left.
Result<std::string> trimmed_reason(std::string_view reason, const char* empty_text);

// ---- the credit note of a paid order's reversal ----

struct OrderInvoice {
  std::string order_id;
  std::string order_number;
  std::string reason;
  std::string refund_type;  // "void" or "refund"
  double subtotal = 0, tax_amount = 0, cgst_amount = 0, sgst_amount = 0, vat_amount = 0, grand_total = 0;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string user_id, user_name;
  std::string now;
  SystemTime at{};  // the same instant, for the business date of issue
  std::string reason_code;
  std::optional<std::string> refund_method;
};
struct IssuedCreditNote {
  std::optional<models::CreditNote> credit_note;  // none when nothing was paid, or nothing is left to give back
  std::int32_t payments_cancelled = 0;
  std::vector<models::PaymentRefund> payment_refunds;
  bool nothing_left = false;  // the order was paid, and partial refunds gave all of it back already
};
// Inside the caller's transaction: cancels the completed payments, issues
// one credit note for the invoice with its lines and taxes, and one payment
// refund per payment (also for one cancelled earlier without its refund),
// each with its share of the taxes. A payment gives back only what its
// earlier (partial) refunds left of it, so that no payment is ever refunded
// beyond its amount; after such refunds the note covers only what they left
// of the invoice (its figures and tax components less those of their notes,
// the lines' quantities not yet refunded, its total what is given back now).
// Writes nothing but the cancelled payments when no payment has anything
// left. Errors: "Failed to cancel payments: ", "Failed to
// create credit note: ", "Failed to insert CN tax breakdown: ", "Failed to
// insert credit note item: ", "Failed to create payment refund: ", "Failed to
// insert payment refund tax breakdown: " + the database's text, the
// counter's error.
// A "credit" payment goes back to the customer's account (its refund names
// "credit" whatever method was chosen, refund_method_of) and its charge is
// taken back off the account, or the note is not issued (see
// reverse_credit_apart); the cash refunds pay back their sum rounded once
// (payments::round_cash_once).
Result<IssuedCreditNote> issue_order_credit_note_and_refunds(db::Connection& conn, const Services& services,
                                                             const Actor& actor, const OrderInvoice& invoice);

// What a credit note credits, each figure to the paisa: the taxable value
// (`subtotal`: its lines' value after the bill's discounts, with the
// charges it gives back), its taxes, and the part of them the customer's
// points paid (`points`), which go back as points, not money. So a note
// gives back in money subtotal + tax + VAT - points; the note that leaves
// nothing of its bill gives back what is left of the payments, which holds
// the bill's round-off beside those figures.
struct NoteFigures {
  double subtotal = 0, tax_amount = 0, cgst_amount = 0, sgst_amount = 0, vat_amount = 0, points = 0;
  std::vector<tax::TaxComponent> components;  // those with tax
};
// The rest of the bill, for the note that leaves nothing of it: what the
// bill credits in all less what the notes before it credited (`earlier`),
// its components the bill's own (`stored`) less theirs, so that a bill's
// notes add up to it to the paisa whatever each rounded.
NoteFigures rest_of_bill(const BillCredit& bill, const RefundedFigures& earlier, std::vector<tax::TaxComponent> stored);

// Takes back (part of) an order's credit charge inside a savepoint of its
// own, so that a reversal failing half-way leaves none of its rows. Answers
// the reversal's own outcome (credit::reverse_credit_charge), which the
// refund or cancellation around it fails with: a credit payment given back
// with its charge left standing would keep the customer owing it.
Status reverse_credit_apart(db::Connection& conn, const Services& services, const Actor& actor,
                            std::string_view order_id, double amount, const std::optional<std::string>& reference,
                            const std::optional<std::string>& payment_id);

// ---- cancelling an order ----

struct OrderCancellation {
  std::string order_id;
  std::string reason;
  std::string reason_code;
  std::optional<std::string> refund_method;
  std::optional<std::string> manager_pin;
  std::string old_status;
  std::string order_type;
  std::optional<std::string> table_number;
  bool has_payments = false;
  bool required_pin = false;
  std::optional<auth::ManagerPinCheck> pin_check;
};
// `reason` and `reason_code` already checked (trimmed, validated).
Result<OrderCancellation> prepare_order_cancellation(db::Connection& conn, const Services& services,
                                                     const Actor& actor, std::string_view order_id,
                                                     std::string reason, std::string reason_code,
                                                     const commands::CancelOrderInput& input);
Result<models::CancelOrderResult> finish_order_cancellation(db::Connection& conn, const Services& services,
                                                            const Actor& actor, OrderCancellation&& c);

// ---- refunding a whole order ----

struct OrderRefund {
  std::string order_id;
  std::string reason;
  std::string reason_code;
  std::optional<std::string> refund_method;
  std::optional<auth::ManagerPinCheck> pin_check;
};
// The PIN is always read, before the order is looked at.
Result<OrderRefund> prepare_order_refund(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view order_id, std::string reason, std::string reason_code,
                                         const commands::RefundOrderInput& input);
Result<models::RefundOrderResult> finish_order_refund(db::Connection& conn, const Services& services,
                                                      const Actor& actor, OrderRefund&& r);

// ---- partial refund ----

// Before the session: "At least one item or charge must be selected for partial refund".
Status check_partial_refund_input(const models::PartialRefundInput& input);
struct PartialRefund {
  std::string order_id;
  std::string reason;
  std::string reason_code;
  models::PartialRefundInput input;
  std::optional<auth::ManagerPinCheck> pin_check;
};
Result<PartialRefund> prepare_partial_refund(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view order_id, std::string reason, std::string reason_code,
                                             const models::PartialRefundInput& input);
// Gives back the chosen quantities and charges with their tax, as one credit
// note with one share per completed payment; the order keeps its status and
// totals. Each line gives back what was paid for its units: their part of
// the line's stored amount, less their part of the bill discount and the
// offer (their tax with them), and of the whole the points' share
// (paid_shares); the note files their taxable worth and tax as the bill
// charged them and gives back that total as paid. The refund that leaves
// nothing of the bill's worth to refund gives back what is left of each
// payment, as a whole refund of the rest would, so that a bill refunded
// line by line gives back what it took, payment by payment. The credit
// payment's share goes back to the customer's account and only the rest by
// the method chosen (refund_method_of); the cash shares pay back their sum
// rounded once, on one of them where one can carry it
// (payments::round_cash_once). Refused when it would give back more than
// was paid less what earlier notes gave back.
Result<models::PartialRefundResult> finish_partial_refund(db::Connection& conn, const Services& services,
                                                          const Actor& actor, PartialRefund&& p);

// ---- what a refund would pay back ----

// The refund asked for (a partial refund of the input's lines and charges,
// or, with none, the whole of what is left), run to its end and rolled
// back (db::Connection::rehearse): its credit note's total and its payment
// refunds as the refund would write them, before any PIN is asked for.
// Nothing is kept, told or printed. Refusals: the refund's own, as it would
// refuse; "A rehearsal begins outside any transaction" inside one.
Result<models::RefundPreview> preview_refund(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view order_id, const commands::RefundPreviewInput& input);

// ---- cancelling a line ----

struct LineCancellation {
  std::string order_id;
  std::string order_item_id;
  std::string reason;
  std::optional<std::int32_t> cancel_qty;
  bool kitchen_started = false;
  std::optional<auth::ManagerPinCheck> pin_check;
};
Result<LineCancellation> prepare_line_cancellation(db::Connection& conn, const Services& services,
                                                   const Actor& actor, std::string_view order_id,
                                                   std::string_view order_item_id, std::string reason,
                                                   const commands::CancelOrderItemInput& input);
Result<models::CancelOrderItemResult> finish_line_cancellation(db::Connection& conn, const Services& services,
                                                               const Actor& actor, LineCancellation&& c);

// ---- charges ----

// "service" or "packaging", exactly; else "charge_type must be 'service' or 'packaging'".
Status check_charge_type(std::string_view charge_type);
// The charge the order would carry without an override.
Result<double> compute_default_order_charges(db::Connection& conn, std::string_view order_id,
                                             std::string_view charge_type);

struct ChargeOverride {
  std::string order_id;
  commands::OverrideChargeInput input;
  double default_amount = 0;
  std::optional<auth::ManagerPinCheck> pin_check;  // only below the default
};
Result<ChargeOverride> prepare_charge_override(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view order_id, const commands::OverrideChargeInput& input);
Result<models::Order> finish_charge_override(db::Connection& conn, const Services& services, const Actor& actor,
                                             ChargeOverride&& o);
Result<models::Order> reset_order_charge(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view order_id, std::string_view charge_type);

// ---- credit notes ----

// "Credit note not found: " + the database's text.
Result<models::CreditNote> get_credit_note(db::Connection& conn, const Services& services, const Actor& actor,
                                           std::string_view id);
// Notes issued on business dates from `start_date` to `end_date` when both
// are given, else the latest 100; voided ones included, newest first.
Result<std::vector<models::CreditNote>> get_credit_notes(db::Connection& conn, const Services& services,
                                                         const Actor& actor,
                                                         const std::optional<std::string>& start_date,
                                                         const std::optional<std::string>& end_date);
struct VoidCreditNote {
  std::string id;
  std::string reason;  // trimmed, not empty
  std::optional<auth::ManagerPinCheck> pin_check;
};
Result<VoidCreditNote> prepare_credit_note_void(db::Connection& conn, const Services& services, const Actor& actor,
                                                std::string_view id, std::string reason, std::string_view pin);
// Once only, in one transaction: the note becomes "voided" and everything it
// entered comes off again: its payment refunds stop counting (status
// "voided"), the lines and charges it refunded count as sold again, the
// credit reversal it booked is voided, and the wastage it booked is reversed.
// So the day's refunds, tax reversed, expected cash and the returns' document
// counts read as if the note had never been issued. Refusals, in order: the
// PIN's, "Credit note not found", "Credit note is already voided", a note of
// another terminal, a note whose order is no longer a standing sale (a whole
// refund cancelled it), one whose refunded payment has been cancelled since,
// one of a day whose Z is closed; then "Failed to void credit note: " + the
// database's text, or the credit ledger's and the audit's own.
Result<models::CreditNote> finish_credit_note_void(db::Connection& conn, const Services& services,
                                                   const Actor& actor, VoidCreditNote&& v);
// Payment refunds of orders whose business date lies in the range, newest first.
Result<std::vector<models::PaymentRefund>> get_refund_report(db::Connection& conn, const Services& services,
                                                             const Actor& actor, std::string_view start_date,
                                                             std::string_view end_date);

// The bcrypt step of any of the above.
template <class Staged>
void verify_manager_pin(Staged& staged) {
  if (staged.pin_check) staged.pin_check->verify();
}

}  // namespace tavolyn::cancellations
