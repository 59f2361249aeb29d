#pragma once
// The SQL of cancellations, refunds, credit notes and charge overrides: the
// questions the undoing commands ask before they act (of the order, its
// lines, its KOTs and payments, read through the projections of
// models/orders and models/money), the rows every undoing command writes
// into `order_cancellations`, the payments of an order as the refunds see
// them, and the reading and writing of credit notes. One statement each
// unless said otherwise, on the caller's connection, under its lock and
// inside its transaction where it has one.
//
// Single-row questions return the database layer's error unchanged:
// "Query returned no rows" for an id that matches nothing, "Invalid column
// type <kind> at index: N, name: C" for a column of the wrong kind (a NULL
// among them), the range error for an integer beyond 32 bits. Counts, sums
// and yes/no questions always find their row. The callers decide what a
// failure means (several count it as 0, false or a default). An order's
// business date is its `business_date`, else the date part of `created_at`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/cancellations/rules.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/money/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"
#include "tax/tax.hpp"

namespace tavolyn::cancellations {

// ---- The order ----

db::DbResult<models::OrderPlace> read_order_place(db::Connection& conn, std::string_view order_id);
db::DbResult<std::string> read_order_status(db::Connection& conn, std::string_view order_id);
// NULL `source` reads as "pos".
db::DbResult<models::OrderStatusAndSource> read_order_status_and_source(db::Connection& conn,
                                                                        std::string_view order_id);
db::DbResult<double> read_order_grand_total(db::Connection& conn, std::string_view order_id);
// NULL VAT reads as 0.
db::DbResult<models::OrderInvoiceFigures> read_order_invoice_figures(db::Connection& conn, std::string_view order_id);
db::DbResult<models::OrderRefundFigures> read_order_refund_figures(db::Connection& conn, std::string_view order_id);
// NULL `source` reads as "pos".
db::DbResult<models::OrderRefundHeader> read_order_refund_header(db::Connection& conn, std::string_view order_id);
// The serial and date of the order's tax invoice, which its notes cite; an
// order without a business date is dated by its creation.
db::DbResult<models::OrderInvoiceRef> read_order_invoice(db::Connection& conn, std::string_view order_id);
// NULL `source` reads as "pos".
db::DbResult<models::OrderChargeBase> read_order_charge_base(db::Connection& conn, std::string_view order_id);
// NULL charges read as 0, NULL refund flags as false.
db::DbResult<models::OrderChargeRefunds> read_order_charge_refunds(db::Connection& conn, std::string_view order_id);
// The order's snapshot value, else the settings row's, else the default; the
// flags are true only for 1.
db::DbResult<std::string> read_order_tax_regime(db::Connection& conn, std::string_view order_id);
db::DbResult<models::OrderTaxFlags> read_order_tax_flags(db::Connection& conn, std::string_view order_id);
// No default for the service charge percent and the packaging charge: NULL on
// the order and in the settings fails the question.
db::DbResult<models::OrderChargeSettings> read_order_charge_settings(db::Connection& conn,
                                                                     std::string_view order_id);
// Whether sold stock is deducted automatically (true only for 1).
db::DbResult<bool> read_auto_deduction_enabled(db::Connection& conn);

// ---- Its lines ----

// The line only when it belongs to the order.
db::DbResult<models::OrderLineToCancel> read_line_to_cancel(db::Connection& conn, std::string_view order_item_id,
                                                            std::string_view order_id);
// The line whatever order it belongs to (the caller compares `order_id`);
// NULL refunded quantity and liquor flag read as 0.
db::DbResult<models::OrderLineToRefund> read_line_to_refund(db::Connection& conn, std::string_view order_item_id);
db::DbResult<std::int32_t> count_order_lines(db::Connection& conn, std::string_view order_id);
// The order's lines as its credit note copies them; a NULL HSN code reads as
// "", a NULL liquor flag or refunded quantity as 0. A row that cannot be read
// fails the list.
db::DbResult<std::vector<models::CreditNoteLine>> read_credit_note_lines(db::Connection& conn,
                                                                         std::string_view order_id);
// The order's food lines (`is_liquor` 0 or NULL): total price and tax rate.
db::DbResult<std::vector<std::pair<double, double>>> read_food_line_taxes(db::Connection& conn,
                                                                         std::string_view order_id);
// The add-ons chosen on a line, by id.
db::DbResult<std::vector<std::string>> read_line_addon_ids(db::Connection& conn, std::string_view order_item_id);

// ---- Its KOTs ----

// KOTs of the order that the kitchen started: "preparing", "ready", "served", "completed".
db::DbResult<std::int32_t> count_kitchen_started_kots(db::Connection& conn, std::string_view order_id);
// KOT lines of the order line on such KOTs, and the id of one such KOT.
db::DbResult<std::int32_t> count_line_kitchen_started_kots(db::Connection& conn, std::string_view order_item_id);
db::DbResult<std::string> read_kitchen_started_kot_of_line(db::Connection& conn, std::string_view order_item_id);
// The menu item of a line on such a KOT, and that KOT's id (the first one).
struct StartedLine {
  std::string item_id;
  std::string kot_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<StartedLine>) {
  using P = StartedLine;
  return json::record<P>("StartedLine", models::column("item_id", &P::item_id), models::column("kot_id", &P::kot_id));
}
db::DbResult<StartedLine> read_started_line(db::Connection& conn, std::string_view order_item_id);
// For refunds a cancelled KOT counts as having reached the kitchen and a
// served one does not: "preparing", "ready", "completed", "cancelled".
db::DbResult<bool> line_reached_kitchen(db::Connection& conn, std::string_view order_item_id);
db::DbResult<std::string> read_kitchen_kot_of_refunded_line(db::Connection& conn, std::string_view order_item_id);

// ---- Its payments and credit ----

db::DbResult<std::int32_t> count_completed_payments(db::Connection& conn, std::string_view order_id);
// Cancelled payments that no payment refund repays yet.
db::DbResult<std::int32_t> count_unrefunded_cancelled_payments(db::Connection& conn, std::string_view order_id);
// The order's completed payments, and its cancelled payments without a
// refund, oldest first; a row that cannot be read fails the list.
db::DbResult<std::vector<models::PaymentLine>> read_completed_payment_lines(db::Connection& conn,
                                                                           std::string_view order_id);
db::DbResult<std::vector<models::PaymentLine>> read_unrefunded_cancelled_payment_lines(db::Connection& conn,
                                                                                      std::string_view order_id);
// Credit still in force against the order ("issued" notes); 0 without any.
db::DbResult<double> read_issued_credit_total(db::Connection& conn, std::string_view order_id);
// The bill before its round-off: the worth of its lines and charges with
// their tax, what its credit notes can file in all.
db::DbResult<double> read_bill_before_round_off(db::Connection& conn, std::string_view order_id);
// What the bill's totals took off its lines' worth that the customer did not pay.
db::DbResult<models::OrderBillReductions> read_order_bill_reductions(db::Connection& conn, std::string_view order_id);
db::DbResult<std::string> read_credit_note_status(db::Connection& conn, std::string_view credit_note_id);

// Credit notes as the credit-note list reads them, `businessDate` absent and
// NULL VAT and charge refunds as 0: by id, or between two business dates
// (inclusive, newest first), or without dates the 100 newest.
db::DbResult<models::CreditNote> read_listed_credit_note(db::Connection& conn, std::string_view credit_note_id);
db::DbResult<std::vector<models::CreditNote>> read_credit_notes_between(db::Connection& conn,
                                                                       const std::optional<std::string>& start_date,
                                                                       const std::optional<std::string>& end_date);
// Payment refunds of orders whose business date lies between the two dates
// (inclusive), newest first; a refund type that cannot be read is "refund".
db::DbResult<std::vector<models::PaymentRefund>> read_refunds_between(db::Connection& conn, std::string_view start_date,
                                                                      std::string_view end_date);
// An order's tax rows by display order: code, name, rate, taxable amount,
// tax amount, display order; a row that cannot be read fails the list.
using TaxRow = std::tuple<std::string, std::string, double, double, double, std::int32_t>;
db::DbResult<std::vector<TaxRow>> read_order_tax_rows(db::Connection& conn, std::string_view order_id);

// One row of `order_cancellations`; `created_at` is left to the table's default.
struct CancellationRow {
  std::string order_id = {};
  std::optional<std::string> order_item_id = std::nullopt;
  std::optional<std::string> item_name = std::nullopt;
  std::optional<std::int32_t> original_qty = std::nullopt;
  std::int32_t cancelled_qty = 0;
  std::string cancel_type = {};
  std::string reason = {};
  std::string cancelled_by = {};
  std::string cancelled_by_name = {};
  std::string auth_level = {};  // "manager_pin" or "none"
  double amount_impact = 0;
  // The credit note the row's refund issued; none for what took back no money.
  std::optional<std::string> credit_note_id = std::nullopt;
};
// The database's error as it is.
db::DbResult<int> insert_order_cancellation(db::Connection& conn, const CancellationRow& row);

// The order's payments with status "completed", oldest first, each with the
// sum of the payment refunds that already name it (the partial refunds of
// the order), so that a refund gives back only what is left of each; a row
// that cannot be read ends the list empty, a query that cannot start gives
// the database's error.
db::DbResult<std::vector<PaidPayment>> completed_payments_with_refunds(db::Connection& conn,
                                                                       std::string_view order_id);
// What the earlier refunds of the order's completed payments took off its
// invoice: the figures of the credit notes that those refunds belong to,
// summed, and their tax components summed by code (in the order first met).
// `any` is false when no such refund exists. Unreadable figures count as 0.
struct RefundedFigures {
  bool any = false;
  double subtotal = 0, tax_amount = 0, cgst_amount = 0, sgst_amount = 0, vat_amount = 0, total_amount = 0;
  std::vector<tax::TaxComponent> components;
};
template <class = void>
constexpr auto json_record(std::type_identity<RefundedFigures>) {
  using F = RefundedFigures;
  using models::column;
  return json::record<F>("RefundedFigures", json::field("any", &F::any).column("any_note"),
                         column("subtotal", &F::subtotal), column("tax_amount", &F::tax_amount),
                         column("cgst_amount", &F::cgst_amount), column("sgst_amount", &F::sgst_amount),
                         column("vat_amount", &F::vat_amount), column("total_amount", &F::total_amount));
}
RefundedFigures earlier_refunded_figures(db::Connection& conn, std::string_view order_id);
// What a bill credits in all, were it refunded to its end: its taxable
// value (its lines' value before tax less the bill's and the offers'
// discounts, with its service and packaging charges), its
// taxes as billed, and the points that paid part of it. NULLs read as 0.
struct BillCredit {
  double taxable = 0, tax_amount = 0, cgst_amount = 0, sgst_amount = 0, vat_amount = 0, points = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<BillCredit>) {
  using B = BillCredit;
  using models::column;
  return json::record<B>("BillCredit", column("taxable", &B::taxable), column("tax_amount", &B::tax_amount),
                         column("cgst_amount", &B::cgst_amount), column("sgst_amount", &B::sgst_amount),
                         column("vat_amount", &B::vat_amount), column("points", &B::points));
}
db::DbResult<BillCredit> read_bill_credit(db::Connection& conn, std::string_view order_id);
// Its cancelled payments that no payment refund names yet, oldest first.
db::DbResult<std::vector<PaidPayment>> unrefunded_cancelled_payments(db::Connection& conn, std::string_view order_id);

// After a change that lowers the order's bill, with its totals recalculated
// inside the caller's transaction: refuses when the order's completed
// payments now come to more than its grand total (in whole paise), with
// `change` + ": the bill would fall to G, below the P already paid. Refund or
// cancel existing payments first."; the database's text when either cannot be read.
Status ensure_bill_covers_payments(db::Connection& conn, std::string_view order_id, std::string_view change);

// The order's own tax breakdown by display order; empty when it cannot be read.
std::vector<tax::TaxComponent> order_tax_components(db::Connection& conn, std::string_view order_id);

db::DbResult<models::CreditNote> read_credit_note(db::Connection& conn, std::string_view id);

// What the void of a credit note depends on. `order_status` is "" when the
// note's order is gone, `terminal_id` and `business_date` "" when the note
// names none.
struct CreditNoteVoidState {
  std::string status;
  std::string credit_note_number;
  std::string original_order_id;
  std::string original_order_number;
  std::string terminal_id;
  std::string business_date;
  std::string order_status;
  std::int32_t refunds_taken_back = 0;  // its refunds whose payment has been cancelled since
  bool day_closed = false;              // its business date is closed: by its terminal's Z, or by the primary's
};
template <class = void>
constexpr auto json_record(std::type_identity<CreditNoteVoidState>) {
  using S = CreditNoteVoidState;
  using models::column;
  return json::record<S>("CreditNoteVoidState", column("status", &S::status),
                         column("credit_note_number", &S::credit_note_number),
                         column("original_order_id", &S::original_order_id),
                         column("original_order_number", &S::original_order_number),
                         column("terminal_id", &S::terminal_id), column("business_date", &S::business_date),
                         column("order_status", &S::order_status),
                         column("refunds_taken_back", &S::refunds_taken_back),
                         json::field("day_closed", &S::day_closed).column("day_closed"));
}
db::DbResult<CreditNoteVoidState> read_credit_note_void_state(db::Connection& conn, std::string_view credit_note_id);
// The note becomes "voided", by whom, when and why.
db::DbResult<int> mark_credit_note_voided(db::Connection& conn, std::string_view credit_note_id, std::string_view at,
                                          std::string_view voided_by, std::string_view voided_by_name,
                                          std::string_view reason);

// The columns of a credit note as its record reads them, for FROM credit_notes.
extern const char* const kCreditNoteColumns;
extern const char* const kPaymentRefundColumns;

// Inserts the note as given (all 26 columns).
db::DbResult<int> insert_credit_note(db::Connection& conn, const models::CreditNote& note);
db::DbResult<int> insert_credit_note_tax(db::Connection& conn, std::string_view credit_note_id,
                                         const tax::TaxComponent& component);

}  // namespace tavolyn::cancellations
