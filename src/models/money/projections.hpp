#pragma once
// Projections of the payment tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <string>

#include "json/record.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A payment as a refund gives it back: id, amount and method.
struct PaymentLine {
  std::string id;
  double amount = 0;
  std::string payment_method;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentLine>) {
  using P = PaymentLine;
  return json::record<P>("PaymentLine", column("id", &P::id), column("amount", &P::amount),
                         column("payment_method", &P::payment_method));
}

// A completed payment with what the refunds that name it already gave back
// (`refunded`, 0 where the query does not ask).
struct RefundablePayment {
  std::string id;
  double amount = 0;
  std::string payment_method;
  double refunded = 0;
  double paid_back = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<RefundablePayment>) {
  using P = RefundablePayment;
  return json::record<P>("RefundablePayment", column("id", &P::id), column("amount", &P::amount),
                         column("payment_method", &P::payment_method), column("refunded", &P::refunded),
                         column("paid_back", &P::paid_back));
}

// What the completed payments of one method came to.
struct PaymentMethodSum {
  std::string payment_method;
  double total = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentMethodSum>) {
  using P = PaymentMethodSum;
  return json::record<P>("PaymentMethodSum", column("payment_method", &P::payment_method), column("total", &P::total));
}

// A payment method and its gateway ("" when none).
struct PaymentMethodGateway {
  std::string payment_method;
  std::string gateway_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentMethodGateway>) {
  using P = PaymentMethodGateway;
  return json::record<P>("PaymentMethodGateway", column("payment_method", &P::payment_method), column("gateway_name", &P::gateway_name));
}

// The cash put into and taken out of the drawer over a period.
struct CashEntryTotals {
  double cash_in = 0;
  double cash_out = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CashEntryTotals>) {
  using P = CashEntryTotals;
  return json::record<P>("CashEntryTotals", column("cash_in", &P::cash_in), column("cash_out", &P::cash_out));
}

// When a shift began and the business day it opened in: where a day's
// drawer looks for a shift carried into it.
struct ShiftOpening {
  std::string business_date;
  std::string start_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<ShiftOpening>) {
  using P = ShiftOpening;
  return json::record<P>("ShiftOpening", column("business_date", &P::business_date),
                         column("start_at", &P::start_at));
}

// ---- What bills print ----

// A payment as a bill lists it: no card, gateway or shift details.
struct PaymentOnBill : Payment {};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentOnBill>) {
  using P = PaymentOnBill;
  return json::record<P>("PaymentOnBill", column("id", &P::id), column("order_id", &P::order_id),
                         column("amount", &P::amount), column("payment_method", &P::payment_method),
                         column("reference_number", &P::reference_number), column("status", &P::status),
                         column("received_amount", &P::received_amount), column("change_amount", &P::change_amount),
                         column("created_at", &P::created_at));
}

// A credit note as a bill prints it: every column but `business_date` (left
// absent). The figures that may be NULL are selected as COALESCE(x, 0) and
// named by that expression, as in OrderOnTicket.
struct CreditNoteOnBill : CreditNote {};

template <class = void>
constexpr auto json_record(std::type_identity<CreditNoteOnBill>) {
  using P = CreditNoteOnBill;
  using json::field;
  return json::record<P>(
      "CreditNoteOnBill", column("id", &P::id), column("credit_note_number", &P::credit_note_number),
      column("original_order_id", &P::original_order_id), column("original_order_number", &P::original_order_number),
      column("reason", &P::reason), column("subtotal", &P::subtotal), column("tax_amount", &P::tax_amount),
      column("cgst_amount", &P::cgst_amount), column("sgst_amount", &P::sgst_amount),
      field("vat_amount", &P::vat_amount).column("COALESCE(vat_amount, 0)"),
      column("total_amount", &P::total_amount), column("status", &P::status), column("issued_by", &P::issued_by),
      column("issued_by_name", &P::issued_by_name), column("terminal_id", &P::terminal_id),
      column("created_at", &P::created_at), column("original_invoice_date", &P::original_invoice_date),
      column("reason_code", &P::reason_code), column("recipient_gstin", &P::recipient_gstin),
      field("service_charge_refund", &P::service_charge_refund).column("COALESCE(service_charge_refund, 0)"),
      field("packaging_charge_refund", &P::packaging_charge_refund).column("COALESCE(packaging_charge_refund, 0)"),
      column("voided_at", &P::voided_at), column("voided_by", &P::voided_by),
      column("voided_by_name", &P::voided_by_name), column("void_reason", &P::void_reason),
      column("original_invoice_serial", &P::original_invoice_serial));
}

}  // namespace tavolyn::models
