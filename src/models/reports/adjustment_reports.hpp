#pragma once
// The reports of what was taken back over a range of business dates:
// cancellations, GST credit notes with their register, and the credit notes
// of one date that correct another date's invoice. The list elements are
// read from their queries' rows by the columns named here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/note_rate_item.hpp"

namespace tavolyn::models {

// A text fixed when the program is built, to name a record or a key.
template <std::size_t N>
struct FixedText {
  char text[N]{};
  constexpr FixedText(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// One group of a breakdown: its label under the key `Label`, how many rows
// it holds and their summed amount. Queries name the columns "label",
// "count" and "total_amount".
template <FixedText Name, FixedText Label>
struct LabelledTotal {
  std::string label;
  std::int32_t count = 0;
  double total_amount = 0;
};
template <FixedText Name, FixedText Label>
constexpr auto json_record(std::type_identity<LabelledTotal<Name, Label>>) {
  using namespace tavolyn::json;
  using T = LabelledTotal<Name, Label>;
  return record<T>(Name.view(), field(Label.view(), &T::label).column("label"),
                   field("count", &T::count).column("count"),
                   field("totalAmount", &T::total_amount).column("total_amount"));
}

using CancellationTypeTotal = LabelledTotal<"CancellationTypeTotal", "cancelType">;
using CancellationUserTotal = LabelledTotal<"CancellationUserTotal", "userName">;
using ReasonTotal = LabelledTotal<"ReasonTotal", "reason">;
using DailyCountTotal = LabelledTotal<"DailyCountTotal", "date">;
using RefundMethodTotal = LabelledTotal<"RefundMethodTotal", "refundMethod">;
using AuthorizerTotal = LabelledTotal<"AuthorizerTotal", "authorizerName">;

struct CancellationReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_cancellations = 0;
  double total_amount_impact = 0;
  std::vector<CancellationTypeTotal> by_type;
  std::vector<CancellationUserTotal> by_user;
  std::vector<ReasonTotal> by_reason;
  std::vector<DailyCountTotal> daily_breakdown;
};
template <class = void>
constexpr auto json_record(std::type_identity<CancellationReport>) {
  using namespace tavolyn::json;
  using R = CancellationReport;
  return record<R>("CancellationReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalCancellations", &R::total_cancellations),
                   field("totalAmountImpact", &R::total_amount_impact), field("byType", &R::by_type),
                   field("byUser", &R::by_user), field("byReason", &R::by_reason),
                   field("dailyBreakdown", &R::daily_breakdown));
}

struct CreditNoteRegisterEntry {
  std::string credit_note_number;
  std::string created_at;
  std::string original_order_number;
  std::string reason;
  double subtotal = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;
  double total_amount = 0;
  std::string note_type;      // "Refund" when a payment refund points to the note, else "Void"
  std::string authorized_by;  // the issuer's name, "Unknown" when none
  std::string status;         // "issued", or "voided" for a note annulled since, which no total counts
  // The invoice it reduces, by its serial and date, and its GST by rate.
  std::string original_invoice_serial;
  std::string original_invoice_date;
  std::vector<NoteRateItem> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreditNoteRegisterEntry>) {
  using namespace tavolyn::json;
  using E = CreditNoteRegisterEntry;
  return record<E>("CreditNoteRegisterEntry",
                   field("creditNoteNumber", &E::credit_note_number).column("credit_note_number"),
                   field("createdAt", &E::created_at).column("created_at"),
                   field("originalOrderNumber", &E::original_order_number).column("original_order_number"),
                   field("reason", &E::reason).column("reason"), field("subtotal", &E::subtotal).column("subtotal"),
                   field("cgstAmount", &E::cgst_amount).column("cgst_amount"),
                   field("sgstAmount", &E::sgst_amount).column("sgst_amount"),
                   field("vatAmount", &E::vat_amount).column("vat_amount"),
                   field("totalAmount", &E::total_amount).column("total_amount"),
                   field("noteType", &E::note_type).column("note_type"),
                   field("authorizedBy", &E::authorized_by).column("authorized_by"),
                   field("status", &E::status).column("status"),
                   field("originalInvoiceSerial", &E::original_invoice_serial).column("invoice_serial"),
                   field("originalInvoiceDate", &E::original_invoice_date).column("invoice_date"),
                   field("items", &E::items));
}

struct CreditNoteReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_credit_notes = 0;
  double total_amount = 0;
  std::int32_t total_voids = 0;
  double void_amount = 0;
  std::int32_t total_refunds = 0;
  double refund_amount = 0;
  double total_tax_reversed = 0;
  double cgst_reversed = 0;
  double sgst_reversed = 0;
  double vat_reversed = 0;
  std::vector<ReasonTotal> by_reason;
  std::vector<RefundMethodTotal> by_method;
  std::vector<AuthorizerTotal> by_authorizer;
  std::vector<CreditNoteRegisterEntry> register_;
  std::vector<DailyCountTotal> daily_breakdown;
  std::string tax_regime;
  std::vector<TaxComponentTotal> tax_components;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreditNoteReport>) {
  using namespace tavolyn::json;
  using R = CreditNoteReport;
  return record<R>("CreditNoteReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalCreditNotes", &R::total_credit_notes), field("totalAmount", &R::total_amount),
                   field("totalVoids", &R::total_voids), field("voidAmount", &R::void_amount),
                   field("totalRefunds", &R::total_refunds), field("refundAmount", &R::refund_amount),
                   field("totalTaxReversed", &R::total_tax_reversed), field("cgstReversed", &R::cgst_reversed),
                   field("sgstReversed", &R::sgst_reversed), field("vatReversed", &R::vat_reversed),
                   field("byReason", &R::by_reason), field("byMethod", &R::by_method),
                   field("byAuthorizer", &R::by_authorizer), field("register", &R::register_),
                   field("dailyBreakdown", &R::daily_breakdown), field("taxRegime", &R::tax_regime),
                   field("taxComponents", &R::tax_components));
}

struct PriorPeriodAdjustment {
  std::string credit_note_number;
  std::string original_order_number;
  std::string original_invoice_date;
  double total_amount = 0;
  std::string reason;
  std::string created_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<PriorPeriodAdjustment>) {
  using namespace tavolyn::json;
  using A = PriorPeriodAdjustment;
  return record<A>("PriorPeriodAdjustment",
                   field("creditNoteNumber", &A::credit_note_number).column("credit_note_number"),
                   field("originalOrderNumber", &A::original_order_number).column("original_order_number"),
                   field("originalInvoiceDate", &A::original_invoice_date).column("original_invoice_date"),
                   field("totalAmount", &A::total_amount).column("total_amount"),
                   field("reason", &A::reason).column("reason"), field("createdAt", &A::created_at).column("created_at"));
}

struct PriorPeriodAdjustments {
  std::vector<PriorPeriodAdjustment> adjustments;
  std::int32_t total_count = 0;
  double total_amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PriorPeriodAdjustments>) {
  using namespace tavolyn::json;
  using P = PriorPeriodAdjustments;
  return record<P>("PriorPeriodAdjustments", field("adjustments", &P::adjustments),
                   field("totalCount", &P::total_count), field("totalAmount", &P::total_amount));
}

}  // namespace tavolyn::models
