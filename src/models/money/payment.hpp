#pragma once
// Payments, refunds of payments and the tax part of each refund: one table
// row each. `loyalty_reversed` of `payments` stays in the database.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "models/tax_breakdown.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::models {

struct Payment {
  std::string id;
  std::string order_id;
  double amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::string status;
  std::optional<double> received_amount;
  std::optional<double> change_amount;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> gateway_name;
  std::optional<std::string> card_last_four;
  std::optional<std::string> card_type;
  std::optional<std::string> card_network;
  std::optional<std::string> bank_reference;
  std::optional<std::string> authorization_code;
  std::optional<std::string> shift_id;
  std::string created_at;
  // The till that took it, whichever terminal's order it paid: its drawer
  // holds the money. None on a payment stored before payments named it.
  std::optional<std::string> terminal_id;
  // The shift open on that till's drawer when it was taken, '' when none
  // was (records/payments/drawer_shift.hpp); absent on one kept before.
  std::optional<std::string> drawer_shift_id{};
};

template <class = void>
constexpr auto json_record(std::type_identity<Payment>) {
  using namespace tavolyn::json;
  using P = Payment;
  return record<P>("Payment", field("id", &P::id).column("id"), field("orderId", &P::order_id).column("order_id"),
                   field("amount", &P::amount).column("amount"),
                   field("paymentMethod", &P::payment_method).column("payment_method"),
                   field("referenceNumber", &P::reference_number).column("reference_number"),
                   field("status", &P::status).column("status"),
                   field("receivedAmount", &P::received_amount).column("received_amount"),
                   field("changeAmount", &P::change_amount).column("change_amount"),
                   field("idempotencyKey", &P::idempotency_key).column("idempotency_key"),
                   field("gatewayName", &P::gateway_name).column("gateway_name"),
                   field("cardLastFour", &P::card_last_four).column("card_last_four"),
                   field("cardType", &P::card_type).column("card_type"),
                   field("cardNetwork", &P::card_network).column("card_network"),
                   field("bankReference", &P::bank_reference).column("bank_reference"),
                   field("authorizationCode", &P::authorization_code).column("authorization_code"),
                   field("shiftId", &P::shift_id).column("shift_id"),
                   field("createdAt", &P::created_at).column("created_at"),
                   field("terminalId", &P::terminal_id).column("terminal_id"),
                   field("drawerShiftId", &P::drawer_shift_id).column("drawer_shift_id").skip_if_absent().defaults_to_empty());
}

// The input of `create_payment`. A missing idempotency key is refused by the
// command, not by the reader.
struct CreatePaymentInput {
  std::string order_id;
  double amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::optional<double> received_amount;
  std::optional<std::string> cashier_id;
  std::optional<std::string> idempotency_key;
  std::optional<bool> skip_kot_check;
  std::optional<std::string> gateway_name;
  std::optional<std::string> card_last_four;
  std::optional<std::string> card_type;
  std::optional<std::string> card_network;
  std::optional<std::string> bank_reference;
  std::optional<std::string> authorization_code;
  std::optional<std::string> credit_notes;  // notes of the customer's credit charge
};

template <class = void>
constexpr auto json_record(std::type_identity<CreatePaymentInput>) {
  using namespace tavolyn::json;
  using I = CreatePaymentInput;
  return record<I>("CreatePaymentInput", field("orderId", &I::order_id), field("amount", &I::amount),
                   field("paymentMethod", &I::payment_method), field("referenceNumber", &I::reference_number),
                   field("receivedAmount", &I::received_amount), field("cashierId", &I::cashier_id),
                   field("idempotencyKey", &I::idempotency_key), field("skipKotCheck", &I::skip_kot_check),
                   field("gatewayName", &I::gateway_name), field("cardLastFour", &I::card_last_four),
                   field("cardType", &I::card_type), field("cardNetwork", &I::card_network),
                   field("bankReference", &I::bank_reference), field("authorizationCode", &I::authorization_code),
                   field("creditNotes", &I::credit_notes));
}

// What `create_payment` answers: the stored payment's first nine values and
// what settling the order produced (null where it was not settled by it).
struct CreatePaymentResult {
  std::string id;
  std::string order_id;
  double amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::string status;
  std::optional<double> received_amount;
  std::optional<double> change_amount;
  std::string created_at;
  std::optional<std::int32_t> loyalty_points_earned;
  std::optional<LoyaltyTierUpgrade> tier_upgrade;
  std::optional<std::int32_t> token_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreatePaymentResult>) {
  using namespace tavolyn::json;
  using R = CreatePaymentResult;
  return record<R>("CreatePaymentResult", field("id", &R::id), field("orderId", &R::order_id),
                   field("amount", &R::amount), field("paymentMethod", &R::payment_method),
                   field("referenceNumber", &R::reference_number), field("status", &R::status),
                   field("receivedAmount", &R::received_amount), field("changeAmount", &R::change_amount),
                   field("createdAt", &R::created_at), field("loyaltyPointsEarned", &R::loyalty_points_earned),
                   field("tierUpgrade", &R::tier_upgrade), field("tokenNumber", &R::token_number));
}

// How much of an order is paid, from its completed payments only.
struct PaymentSummary {
  std::string order_id;
  double grand_total = 0;
  double total_paid = 0;
  double remaining = 0;  // grand total - paid; 0 when overpaid
  bool is_fully_paid = false;
  std::map<std::string, double> by_method;
  double overpaid = 0;  // paid beyond the grand total: the amount to refund
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentSummary>) {
  using namespace tavolyn::json;
  using S = PaymentSummary;
  return record<S>("PaymentSummary", field("orderId", &S::order_id), field("grandTotal", &S::grand_total),
                   field("totalPaid", &S::total_paid), field("remaining", &S::remaining),
                   field("isFullyPaid", &S::is_fully_paid), field("byMethod", &S::by_method),
                   field("overpaid", &S::overpaid));
}

// An order whose completed payments come to more than its bill, as every
// terminal's screens raise it until the excess is refunded.
struct OverpaidOrder {
  std::string order_id;
  std::string order_number;
  double grand_total = 0;
  double total_paid = 0;
  double overpaid = 0;  // the amount to refund
};

template <class = void>
constexpr auto json_record(std::type_identity<OverpaidOrder>) {
  using namespace tavolyn::json;
  using O = OverpaidOrder;
  return record<O>("OverpaidOrder", field("orderId", &O::order_id).column("order_id"),
                   field("orderNumber", &O::order_number).column("order_number"),
                   field("grandTotal", &O::grand_total).column("grand_total"),
                   field("totalPaid", &O::total_paid).column("total_paid"),
                   field("overpaid", &O::overpaid).column("overpaid"));
}

struct PaymentRefund {
  std::string id;
  std::string original_payment_id;
  std::string order_id;
  std::optional<std::string> credit_note_id;
  double amount = 0;
  std::string reason;
  std::string refund_method;
  std::optional<std::string> authorized_by;
  std::optional<std::string> authorized_by_name;
  std::string status;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string refund_type;  // "void" or "refund"
  double cgst_refunded = 0;
  double sgst_refunded = 0;
  double vat_refunded = 0;
  // What the money paid back differs from `amount`, the refund's share of
  // its credit note: a cash refund is paid in whole rupees as a cash bill is.
  // Paid back = amount + round_off. 0 from a terminal of an earlier release.
  double round_off = 0;
  // The shift open on the drawer that paid it back, as for a payment.
  std::optional<std::string> drawer_shift_id{};
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentRefund>) {
  using namespace tavolyn::json;
  using R = PaymentRefund;
  return record<R>("PaymentRefund", field("id", &R::id).column("id"),
                   field("originalPaymentId", &R::original_payment_id).column("original_payment_id"),
                   field("orderId", &R::order_id).column("order_id"),
                   field("creditNoteId", &R::credit_note_id).column("credit_note_id"),
                   field("amount", &R::amount).column("amount"), field("reason", &R::reason).column("reason"),
                   field("refundMethod", &R::refund_method).column("refund_method"),
                   field("authorizedBy", &R::authorized_by).column("authorized_by"),
                   field("authorizedByName", &R::authorized_by_name).column("authorized_by_name"),
                   field("status", &R::status).column("status"),
                   field("terminalId", &R::terminal_id).column("terminal_id"),
                   field("createdAt", &R::created_at).column("created_at"),
                   field("refundType", &R::refund_type).column("refund_type"),
                   field("cgstRefunded", &R::cgst_refunded).column("cgst_refunded"),
                   field("sgstRefunded", &R::sgst_refunded).column("sgst_refunded"),
                   field("vatRefunded", &R::vat_refunded).column("vat_refunded"),
                   field("roundOff", &R::round_off).column("round_off").defaults_to(0.0),
                   field("drawerShiftId", &R::drawer_shift_id).column("drawer_shift_id").skip_if_absent().defaults_to_empty());
}

struct PaymentRefundTaxOwner {
  std::string id;
  std::string payment_refund_id;
  static constexpr std::string_view record_name = "PaymentRefundTaxBreakdown";
  static constexpr std::string_view owner_key = "paymentRefundId";
  static constexpr std::string_view owner_column = "payment_refund_id";
  static constexpr auto owner = &PaymentRefundTaxOwner::payment_refund_id;
};
using PaymentRefundTaxBreakdown = TaxBreakdown<PaymentRefundTaxOwner>;

}  // namespace tavolyn::models
