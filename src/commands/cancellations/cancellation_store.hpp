#pragma once
// The SQL of cancellations, refunds and credit notes: the rows every
// undoing command writes into `order_cancellations`, the payments of an
// order as the refunds see them, and the reading of credit notes and
// payment refunds through their record declarations. Runs on the caller's
// connection, under its lock and inside its transaction where it has one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cancellations/rules.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "tax/tax.hpp"

namespace tavolyn::cancellations {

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
};
// The database's error as it is.
db::DbResult<int> insert_order_cancellation(db::Connection& conn, const CancellationRow& row);

// The order's payments with status "completed", oldest first; a row that
// cannot be read ends the list empty, a query that cannot start gives the
// database's error.
db::DbResult<std::vector<PaidPayment>> completed_payments(db::Connection& conn, std::string_view order_id);
// The same payments, each with the sum of the payment refunds that already
// name it (the partial refunds of the order), so that a whole refund gives
// back only what is left of each.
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
RefundedFigures earlier_refunded_figures(db::Connection& conn, std::string_view order_id);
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
// The columns of a credit note as its record reads them, for FROM credit_notes.
extern const char* const kCreditNoteColumns;
extern const char* const kPaymentRefundColumns;

// Inserts the note as given (all 26 columns).
db::DbResult<int> insert_credit_note(db::Connection& conn, const models::CreditNote& note);
db::DbResult<int> insert_credit_note_tax(db::Connection& conn, std::string_view credit_note_id,
                                         const tax::TaxComponent& component);

}  // namespace tavolyn::cancellations
