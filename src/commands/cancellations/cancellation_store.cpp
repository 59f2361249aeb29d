/*
 * Reads and writes the rows behind cancelling order lines, refunding payments and issuing or
 * voiding credit notes. Each function works on the caller's connection and opens no transaction,
 * so writes that must stand or fall together need one around the calls. Questions about one order
 * (its header, lines, KOTs, payments and billing settings) come first, and the SQL fragments they
 * share are macros undefined once those reads end. The later part gathers what earlier refunds
 * took from a bill, checks the bill against its payments, and inserts or voids the records. Most
 * reads pass a database error on, while the payment lists, the earlier refund figures and the tax
 * components can answer empty instead.
 */
#include "commands/cancellations/cancellation_store.hpp"

#include "commands/kit/person_name.hpp"
#include "db/business_date.hpp"
#include "common/random.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/money/tax_component.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/money.hpp"
#include "records/payments/payment_store.hpp"

namespace tavolyn::cancellations {
namespace {

// An order without a business date of its own takes the first ten characters of created_at, the
// date part of a timestamp that starts with year, month and day. The column names carry no alias,
// so the fragment suits statements that read from orders alone.
#define BUSINESS_DATE "COALESCE(business_date, substr(created_at, 1, 10))"

// The order's snapshot value, else the settings row's (a parameter bound from
// billing_settings()), else the default.
#define SNAPSHOT(order_column, settings_value, fallback) \
  "COALESCE(o." order_column ", " settings_value ", " fallback ")"
// With neither a snapshot nor a settings value the result stays NULL, so the reader can tell "not
// configured" from a configured 0. It is used for the service charge percent and the packaging
// charge.
#define SNAPSHOT_NO_DEFAULT(order_column, settings_value) "COALESCE(o." order_column ", " settings_value ")"
// Supplies the alias `o` that the SNAPSHOT macros refer to and takes ?1 for the order id, which is
// why the settings values in those statements are numbered from ?2.
#define OF_ORDER " FROM orders o WHERE o.id = ?1"

// Statuses of KOTs that the kitchen started, for the cancellation questions
// and, with "cancelled" in place of "served", for the refund questions.
#define STARTED_FOR_CANCEL "('preparing', 'ready', 'served', 'completed')"
#define STARTED_FOR_REFUND "('preparing', 'ready', 'completed', 'cancelled')"

// Runs a payment query with the order id as its one parameter and gathers the rows. `sql` must
// select id, amount, payment_method, refunded and paid_back, because both callers share this one
// row reader.
db::DbResult<std::vector<PaidPayment>> payments_of(db::Connection& conn, std::string_view sql,
                                                   std::string_view order_id) {
  // A statement that cannot be prepared or bound returns its error to the caller, unlike a failure
  // while the rows are being read.
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(order_id));
  std::vector<PaidPayment> out;
  models::RowReader<models::RefundablePayment> read;
  while (true) {
    // A step answers an error, a row or the end. An error, like an unreadable row below, drops
    // everything gathered and answers an empty list, so a caller does not receive part of the
    // payments; the end leaves the loop with the full list.
    auto more = stmt.step();
    if (!more) return std::vector<PaidPayment>{};
    if (!*more) break;
    auto p = read(stmt.row());
    if (!p) return std::vector<PaidPayment>{};
    out.push_back(PaidPayment{std::move(p->id), p->amount, std::move(p->payment_method), p->refunded, p->paid_back});
  }
  return out;
}

// Credit notes as the credit-note list reads them: `businessDate` is not
// selected, and NULL VAT and charge refunds read as 0.
const std::string kListedCreditNoteColumns =
    "id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, cgst_amount, "
    "sgst_amount, COALESCE(vat_amount, 0) AS vat_amount, total_amount, status, issued_by, issued_by_name, "
    "terminal_id, created_at, NULL AS business_date, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0) AS service_charge_refund, "
    "COALESCE(packaging_charge_refund, 0) AS packaging_charge_refund, voided_at, voided_by, voided_by_name, "
    "void_reason, original_invoice_serial";

// The columns are tied to the alias `pr`, which the query must give payment_refunds. The typeof
// test makes a refund_type that is NULL or not stored as text read as 'refund', where a plain
// COALESCE would replace NULL alone.
const std::string kReportedRefundColumns =
    "pr.id AS id, pr.original_payment_id AS original_payment_id, pr.order_id AS order_id, "
    "pr.credit_note_id AS credit_note_id, pr.amount AS amount, pr.reason AS reason, "
    "pr.refund_method AS refund_method, pr.authorized_by AS authorized_by, "
    "pr.authorized_by_name AS authorized_by_name, pr.status AS status, pr.terminal_id AS terminal_id, "
    "pr.created_at AS created_at, "
    "CASE WHEN typeof(pr.refund_type) = 'text' THEN pr.refund_type ELSE 'refund' END AS refund_type, "
    "COALESCE(pr.cgst_refunded, 0) AS cgst_refunded, COALESCE(pr.sgst_refunded, 0) AS sgst_refunded, "
    "COALESCE(pr.vat_refunded, 0) AS vat_refunded, COALESCE(pr.round_off, 0) AS round_off, "
    "pr.drawer_shift_id AS drawer_shift_id";

// The settings' billing values an order without a snapshot of its own
// falls back to; all absent without a settings row.
db::DbResult<models::OrderBillingSettings> billing_settings(db::Connection& conn) {
  // Without a settings row every value is left unset. Bound as a parameter, an unset value is
  // NULL, which COALESCE passes over on its way to the default written in the SQL.
  return TRY(models::find_settings<models::OrderBillingSettings>(conn)).value_or(models::OrderBillingSettings{});
}

}  // namespace

// ---- The order ----

db::DbResult<models::OrderPlace> read_order_place(db::Connection& conn, std::string_view order_id) {
  return conn.query_row("SELECT status, order_type, table_number FROM orders WHERE id = ?1",
                        models::RowReader<models::OrderPlace>{}, order_id);
}

db::DbResult<std::string> read_order_status(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
}

db::DbResult<models::OrderStatusAndSource> read_order_status_and_source(db::Connection& conn,
                                                                        std::string_view order_id) {
  // An order with no source recorded counts as one taken at the point of sale.
  return conn.query_row("SELECT status, COALESCE(source, 'pos') AS source FROM orders WHERE id = ?1",
                        models::RowReader<models::OrderStatusAndSource>{}, order_id);
}

db::DbResult<double> read_order_grand_total(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", order_id);
}

// Reads the bill as stored, for quoting the original invoice. A NULL VAT reads as 0 and a missing
// business date falls back to the creation date; the other columns are passed through without a
// substitute.
db::DbResult<models::OrderInvoiceFigures> read_order_invoice_figures(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT order_number, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(vat_amount, 0) AS vat_amount, "
      "grand_total, created_at, customer_gstin, " BUSINESS_DATE " AS business_date FROM orders WHERE id = ?1",
      models::RowReader<models::OrderInvoiceFigures>{}, order_id);
}

// The invoice figures together with the order's status, type and table in a single row, so a
// refund sees all of them as they stood at one moment.
db::DbResult<models::OrderRefundFigures> read_order_refund_figures(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT status, order_type, table_number, order_number, subtotal, tax_amount, cgst_amount, sgst_amount, "
      "COALESCE(vat_amount, 0) AS vat_amount, grand_total, created_at, customer_gstin, " BUSINESS_DATE
      " AS business_date FROM orders WHERE id = ?1",
      models::RowReader<models::OrderRefundFigures>{}, order_id);
}

// The light form of the refund read, without amounts: it adds the order's source, with 'pos' for
// NULL, and dates the order by the same fallback as the other reads.
db::DbResult<models::OrderRefundHeader> read_order_refund_header(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT status, order_number, created_at, customer_gstin, COALESCE(source, 'pos') AS source, order_type, "
      BUSINESS_DATE " AS business_date FROM orders WHERE id = ?1",
      models::RowReader<models::OrderRefundHeader>{}, order_id);
}

// The invoice date falls back twice: to the business date when no invoice date is stored, then to
// the date part of created_at when that is missing too.
db::DbResult<models::OrderInvoiceRef> read_order_invoice(db::Connection& conn, std::string_view order_id) {
  return conn.query_row("SELECT " TAVOLYN_INVOICE_SERIAL("") " AS invoice_serial, COALESCE(invoice_date, " BUSINESS_DATE
                        ") AS invoice_date FROM orders WHERE id = ?1",
                        models::RowReader<models::OrderInvoiceRef>{}, order_id);
}

// Type, source and subtotal are what the charge rules are applied to; read_order_charge_settings
// gives the rules themselves.
db::DbResult<models::OrderChargeBase> read_order_charge_base(db::Connection& conn, std::string_view order_id) {
  return conn.query_row("SELECT order_type, COALESCE(source, 'pos') AS source, subtotal FROM orders WHERE id = ?1",
                        models::RowReader<models::OrderChargeBase>{}, order_id);
}

// Pairs each charge on the bill with the part already refunded, NULL counting as 0. With a service
// charge of 80 and sc_refunded at 30, for example, 50 is left that can still go back.
db::DbResult<models::OrderChargeRefunds> read_order_charge_refunds(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT COALESCE(service_charge, 0) AS service_charge, COALESCE(packaging_charge, 0) AS packaging_charge, "
      "COALESCE(sc_refunded, 0) AS sc_refunded, COALESCE(pkg_refunded, 0) AS pkg_refunded FROM orders WHERE id = ?1",
      models::RowReader<models::OrderChargeRefunds>{}, order_id);
}

// The regime recorded on the order wins over today's settings, so a later change of settings does
// not alter how an old bill is refunded. With neither value the answer is 'india_gst'.
db::DbResult<std::string> read_order_tax_regime(db::Connection& conn, std::string_view order_id) {
  const auto s = TRY(billing_settings(conn));
  return conn.query_one<std::string>("SELECT " SNAPSHOT("billing_tax_regime", "?2", "'india_gst'") OF_ORDER,
                                     order_id, s.tax_regime);
}

// Each value is resolved on its own, so one answer can mix order snapshots with settings values.
// COALESCE passes over NULL alone: a stored 0 counts as a value. With a tax_inclusive snapshot of
// 0 and a setting of 1, the expression gives 0, and 0 = 1 reads as false.
db::DbResult<models::OrderTaxFlags> read_order_tax_flags(db::Connection& conn, std::string_view order_id) {
  const auto s = TRY(billing_settings(conn));
  // The settings arguments are bound by position after the order id, so their order must follow ?2
  // to ?10. Swapping two rates would still run and would quietly tax at the wrong rate. Skipping
  // tax for aggregators is on when neither the order nor the settings say otherwise.
  return conn.query_row(
      "SELECT (" SNAPSHOT("billing_tax_inclusive", "?2", "0") " = 1) AS tax_inclusive, "
      "(" SNAPSHOT("billing_skip_tax_for_aggregators", "?3", "1") " = 1) AS skip_tax_for_aggregators, "
      SNAPSHOT("billing_tax_regime", "?4", "'india_gst'") " AS tax_regime, "
      SNAPSHOT("billing_vat_rate", "?5", "0") " AS vat_rate, "
      SNAPSHOT("billing_vat_reduced_rate", "?6", "0") " AS vat_reduced_rate, "
      SNAPSHOT("billing_state_tax_rate", "?7", "0") " AS state_tax_rate, "
      SNAPSHOT("billing_city_tax_rate", "?8", "0") " AS city_tax_rate, "
      SNAPSHOT("billing_county_tax_rate", "?9", "0") " AS county_tax_rate, "
      SNAPSHOT("billing_alcohol_additional_tax_rate", "?10", "0") " AS alcohol_additional_tax_rate" OF_ORDER,
      models::RowReader<models::OrderTaxFlags>{}, order_id, s.tax_inclusive, s.skip_tax_for_aggregators,
      s.tax_regime, s.vat_rate, s.vat_reduced_rate, s.state_tax_rate, s.city_tax_rate, s.county_tax_rate,
      s.alcohol_additional_tax_rate);
}

// Resolves the charge rules in the way read_order_tax_flags resolves the tax rules. The defaults
// differ by order type: the service charge applies to dine-in and not to takeaway or delivery,
// while the packaging charge applies to takeaway and delivery and not to dine-in.
db::DbResult<models::OrderChargeSettings> read_order_charge_settings(db::Connection& conn,
                                                                     std::string_view order_id) {
  const auto s = TRY(billing_settings(conn));
  // Ten settings follow the order id and must keep the order of ?2 to ?11. The percent and the
  // packaging charge have no default and may come back NULL, so their readers must allow for an
  // absent value.
  return conn.query_row(
      "SELECT " SNAPSHOT("billing_service_charge_type", "?2", "'percent'") " AS service_charge_type, "
      SNAPSHOT_NO_DEFAULT("billing_service_charge_percent", "?3") " AS service_charge_percent, "
      SNAPSHOT("billing_service_charge_amount", "?4", "0") " AS service_charge_amount, "
      "(" SNAPSHOT("billing_apply_sc_dine_in", "?5", "1") " = 1) AS apply_sc_dine_in, "
      "(" SNAPSHOT("billing_apply_sc_takeaway", "?6", "0") " = 1) AS apply_sc_takeaway, "
      "(" SNAPSHOT("billing_apply_sc_delivery", "?7", "0") " = 1) AS apply_sc_delivery, "
      SNAPSHOT_NO_DEFAULT("billing_packaging_charge", "?8") " AS packaging_charge, "
      "(" SNAPSHOT("billing_apply_pkg_dine_in", "?9", "0") " = 1) AS apply_pkg_dine_in, "
      "(" SNAPSHOT("billing_apply_pkg_takeaway", "?10", "1") " = 1) AS apply_pkg_takeaway, "
      "(" SNAPSHOT("billing_apply_pkg_delivery", "?11", "1") " = 1) AS apply_pkg_delivery" OF_ORDER,
      models::RowReader<models::OrderChargeSettings>{}, order_id, s.service_charge_type, s.service_charge_percent,
      s.service_charge_amount, s.apply_service_charge_dine_in, s.apply_service_charge_takeaway,
      s.apply_service_charge_delivery, s.packaging_charge, s.apply_packaging_charge_dine_in,
      s.apply_packaging_charge_takeaway, s.apply_packaging_charge_delivery);
}

// A missing value counts as off, and so does any stored number other than 1.
db::DbResult<bool> read_auto_deduction_enabled(db::Connection& conn) {
  return TRY(models::read_settings<models::StockSettings>(conn)).auto_deduction_enabled.value_or(0) == 1;
}

// ---- Its lines ----

db::DbResult<models::OrderLineToCancel> read_line_to_cancel(db::Connection& conn, std::string_view order_item_id,
                                                            std::string_view order_id) {
  // Matching the order id as well as the line id keeps a line of another order from being
  // cancelled through this one.
  return conn.query_row(
      "SELECT item_name, item_id, quantity, unit_price, tax_rate FROM order_items WHERE id = ?1 AND order_id = ?2",
      models::RowReader<models::OrderLineToCancel>{}, order_item_id, order_id);
}

// Looks the line up by its own id alone and returns its order_id, so a caller that works on one
// order has to compare the two. refunded_qty is the quantity already given back: 3 sold with 1
// refunded leaves 2.
db::DbResult<models::OrderLineToRefund> read_line_to_refund(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_row(
      "SELECT item_name, variant_name, quantity, unit_price, COALESCE(total_price, 0) AS total_price, tax_rate, "
      "COALESCE(refunded_qty, 0) AS refunded_qty, "
      "order_id, COALESCE(is_liquor, 0) AS is_liquor, hsn_code FROM order_items WHERE id = ?1",
      models::RowReader<models::OrderLineToRefund>{}, order_item_id);
}

db::DbResult<std::int32_t> count_order_lines(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", order_id);
}

// Every line of the order is returned, including those already refunded in full, with refunded_qty
// telling how much of each is gone. The query sets no order for the lines.
db::DbResult<std::vector<models::CreditNoteLine>> read_credit_note_lines(db::Connection& conn,
                                                                         std::string_view order_id) {
  return conn.query_map(
      "SELECT id, item_name, variant_name, quantity, unit_price, tax_rate, total_price, "
      "COALESCE(hsn_code, '') AS hsn_code, COALESCE(is_liquor, 0) AS is_liquor, "
      "COALESCE(refunded_qty, 0) AS refunded_qty FROM order_items WHERE order_id = ?1",
      models::RowReader<models::CreditNoteLine>{}, order_id);
}

db::DbResult<std::vector<std::pair<double, double>>> read_food_line_taxes(db::Connection& conn,
                                                                         std::string_view order_id) {
  // A line whose is_liquor is NULL counts as food, so older or incomplete rows stay in the result
  // and are not dropped by the comparison.
  auto lines = TRY(conn.query_map(
      "SELECT total_price, tax_rate FROM order_items WHERE order_id = ?1 AND COALESCE(is_liquor, 0) = 0",
      models::RowReader<models::OrderLineTax>{}, order_id));
  std::vector<std::pair<double, double>> out;
  out.reserve(lines.size());
  // The pair holds two doubles with no names to tell them apart: the line total comes first, the
  // tax rate second.
  for (const auto& line : lines) out.emplace_back(line.total_price, line.tax_rate);
  return out;
}

db::DbResult<std::vector<std::string>> read_line_addon_ids(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_column<std::string>("SELECT addon_id FROM order_item_addons WHERE order_item_id = ?1",
                                        order_item_id);
}

// ---- Its KOTs ----

db::DbResult<std::int32_t> count_kitchen_started_kots(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN " STARTED_FOR_CANCEL, order_id);
}

// Counts the pairings of the line with started KOTs, so a KOT that lists the line in two kot_items
// rows adds 2. The result is best read as none or some.
db::DbResult<std::int32_t> count_line_kitchen_started_kots(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM kots k JOIN kot_items ki ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_CANCEL,
      order_item_id);
}

// DISTINCT folds repeated kot_items rows of one KOT into a single id. When the line is on several
// started KOTs, the query does not say which of them comes first.
db::DbResult<std::string> read_kitchen_started_kot_of_line(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<std::string>(
      "SELECT DISTINCT k.id FROM kots k JOIN kot_items ki ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_CANCEL,
      order_item_id);
}

// Finds the line's menu item and one started KOT in a single read. LIMIT 1 stands without an ORDER
// BY, so with several matching KOTs any of them may be the one returned.
db::DbResult<StartedLine> read_started_line(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_row(
      "SELECT oi.item_id AS item_id, k.id AS kot_id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
      "JOIN order_items oi ON oi.id = ki.order_item_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_CANCEL " LIMIT 1",
      models::RowReader<StartedLine>{}, order_item_id);
}

// Uses the refund list of statuses, so a KOT that has been cancelled still counts as having
// reached the kitchen. EXISTS stops at the first match and answers false, not NULL, when there is
// none.
db::DbResult<bool> line_reached_kitchen(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_REFUND ")",
      order_item_id);
}

// Applies the same statuses as line_reached_kitchen, so the two agree on which lines have a KOT;
// the lists must stay the same for that to hold.
db::DbResult<std::string> read_kitchen_kot_of_refunded_line(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<std::string>(
      "SELECT k.id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_REFUND,
      order_item_id);
}

// ---- Its payments and credit ----

db::DbResult<std::int32_t> count_completed_payments(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>("SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND status = 'completed'",
                                      order_id);
}

// A refund row in any status takes the payment out of the count, since the subquery does not look
// at the refund's status. The line and payment lists for the same case use the same test.
db::DbResult<std::int32_t> count_unrefunded_cancelled_payments(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM payments p WHERE p.order_id = ?1 AND p.status = 'cancelled' "
      "AND NOT EXISTS (SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id)",
      order_id);
}

db::DbResult<std::vector<models::PaymentLine>> read_completed_payment_lines(db::Connection& conn,
                                                                           std::string_view order_id) {
  return conn.query_map(
      "SELECT id, amount, payment_method FROM payments WHERE order_id = ?1 AND status = 'completed' "
      "ORDER BY created_at",
      models::RowReader<models::PaymentLine>{}, order_id);
}

// The rows counted by count_unrefunded_cancelled_payments, oldest first. The two conditions must
// change together, or the count and the list would disagree.
db::DbResult<std::vector<models::PaymentLine>> read_unrefunded_cancelled_payment_lines(db::Connection& conn,
                                                                                      std::string_view order_id) {
  return conn.query_map(
      "SELECT p.id AS id, p.amount AS amount, p.payment_method AS payment_method FROM payments p "
      "WHERE p.order_id = ?1 AND p.status = 'cancelled' "
      "AND NOT EXISTS (SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id) ORDER BY p.created_at",
      models::RowReader<models::PaymentLine>{}, order_id);
}

// Voided notes are left out, so voiding a note frees its amount to be credited again. SUM over no
// rows is NULL, and COALESCE turns that into 0 for an order without notes.
db::DbResult<double> read_issued_credit_total(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<double>(
      "SELECT COALESCE(SUM(total_amount), 0) FROM credit_notes WHERE original_order_id = ?1 AND status = 'issued'",
      order_id);
}

db::DbResult<double> read_bill_before_round_off(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<double>(
      "SELECT COALESCE(grand_total, 0) - COALESCE(round_off, 0) FROM orders WHERE id = ?1", order_id);
}

// The figures needed to work out how far discounts, offers and redeemed points reduced the
// subtotal. NULL amounts read as 0, so they can be subtracted directly.
db::DbResult<models::OrderBillReductions> read_order_bill_reductions(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT COALESCE(subtotal, 0) AS subtotal, COALESCE(discount_amount, 0) AS discount_amount, "
      "COALESCE(offer_discount_amount, 0) AS offer_discount_amount, COALESCE(loyalty_redemption_amount, 0) AS "
      "loyalty_redemption_amount, COALESCE(grand_total, 0) AS grand_total, COALESCE(round_off, 0) AS round_off "
      "FROM orders WHERE id = ?1",
      models::RowReader<models::OrderBillReductions>{}, order_id);
}

db::DbResult<std::string> read_credit_note_status(db::Connection& conn, std::string_view credit_note_id) {
  return conn.query_one<std::string>("SELECT status FROM credit_notes WHERE id = ?1", credit_note_id);
}

db::DbResult<models::CreditNote> read_listed_credit_note(db::Connection& conn, std::string_view credit_note_id) {
  return conn.query_row("SELECT " + kListedCreditNoteColumns + " FROM credit_notes WHERE id = ?1",
                        models::RowReader<models::CreditNote>{}, credit_note_id);
}

// The range applies when both dates are given, includes both ends and has no row limit. With one
// date or none, the answer is the newest 100 notes of any date. Dates are compared as text, so
// they must have the same form as the stored ones.
db::DbResult<std::vector<models::CreditNote>> read_credit_notes_between(db::Connection& conn,
                                                                       const std::optional<std::string>& start_date,
                                                                       const std::optional<std::string>& end_date) {
  if (start_date && end_date) {
    return conn.query_map("SELECT " + kListedCreditNoteColumns +
                              " FROM credit_notes WHERE business_date BETWEEN ?1 AND ?2 ORDER BY created_at DESC",
                          models::RowReader<models::CreditNote>{}, *start_date, *end_date);
  }
  return conn.query_map("SELECT " + kListedCreditNoteColumns + " FROM credit_notes ORDER BY created_at DESC LIMIT 100",
                        models::RowReader<models::CreditNote>{});
}

// A refund is placed by the business date of its order, not by the day it was paid out: one made
// today for yesterday's order appears under yesterday. Refunds of every status are returned, both
// end dates included.
db::DbResult<std::vector<models::PaymentRefund>> read_refunds_between(db::Connection& conn, std::string_view start_date,
                                                                      std::string_view end_date) {
  return conn.query_map("SELECT " + kReportedRefundColumns +
                            " FROM payment_refunds pr JOIN orders o ON o.id = pr.order_id "
                            "WHERE o.business_date BETWEEN ?1 AND ?2 ORDER BY pr.created_at DESC",
                        models::RowReader<models::PaymentRefund>{}, start_date, end_date);
}

// Reads the order's stored tax breakdown and turns it into TaxRow values in display order. A
// failed read is returned as an error here, whereas order_tax_components answers an empty list.
db::DbResult<std::vector<TaxRow>> read_order_tax_rows(db::Connection& conn, std::string_view order_id) {
  auto rows = TRY(conn.query_map(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, display_order "
      "FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order",
      models::RowReader<tax::TaxComponent>{}, order_id));
  std::vector<TaxRow> out;
  out.reserve(rows.size());
  for (auto& c : rows) {
    // The values are passed by position, so their sequence must match TaxRow: code, name, rate,
    // taxable amount, tax amount, display order.
    out.emplace_back(std::move(c.component_code), std::move(c.component_name), c.rate, c.taxable_amount, c.tax_amount,
                     c.display_order);
  }
  return out;
}

#undef BUSINESS_DATE
#undef SNAPSHOT
#undef SNAPSHOT_NO_DEFAULT
#undef OF_ORDER
#undef STARTED_FOR_CANCEL
#undef STARTED_FOR_REFUND

// ---- Cancellations, payments and credit notes ----

// The people are named as the screens name them (kit/person_name.hpp).
const char* const kCreditNoteColumns =
    "id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, cgst_amount, "
    "sgst_amount, COALESCE(vat_amount, 0) AS vat_amount, total_amount, status, issued_by, "
    TAVOLYN_PERSON_NAME("issued_by", "issued_by_name") " AS issued_by_name, "
    "terminal_id, created_at, business_date, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0) AS service_charge_refund, "
    "COALESCE(packaging_charge_refund, 0) AS packaging_charge_refund, voided_at, voided_by, "
    TAVOLYN_PERSON_NAME("voided_by", "voided_by_name") " AS voided_by_name, void_reason, original_invoice_serial";

// These columns need payment_refunds under the alias `r`, while kReportedRefundColumns needs `pr`.
// Only a NULL refund_type is replaced by 'refund' here.
const char* const kPaymentRefundColumns =
    "r.id AS id, r.original_payment_id AS original_payment_id, r.order_id AS order_id, "
    "r.credit_note_id AS credit_note_id, r.amount AS amount, r.reason AS reason, r.refund_method AS refund_method, "
    "r.authorized_by AS authorized_by, r.authorized_by_name AS authorized_by_name, r.status AS status, "
    "r.terminal_id AS terminal_id, r.created_at AS created_at, COALESCE(r.refund_type, 'refund') AS refund_type, "
    "COALESCE(r.cgst_refunded, 0) AS cgst_refunded, COALESCE(r.sgst_refunded, 0) AS sgst_refunded, "
    "COALESCE(r.vat_refunded, 0) AS vat_refunded, COALESCE(r.round_off, 0) AS round_off, "
    "r.drawer_shift_id AS drawer_shift_id";

// The id is made here and not handed back, so repeating the call with the same row records a
// second cancellation under a new id. The arguments are bound by position and must follow the
// column list.
db::DbResult<int> insert_order_cancellation(db::Connection& conn, const CancellationRow& row) {
  return conn.execute(
      "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
      "cancel_type, reason, cancelled_by, cancelled_by_name, auth_level, amount_impact, credit_note_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      new_uuid_v4(), row.order_id, row.order_item_id, row.item_name, row.original_qty, row.cancelled_qty,
      row.cancel_type, row.reason, row.cancelled_by, row.cancelled_by_name, row.auth_level, row.amount_impact,
      row.credit_note_id);
}

// The money completed refunds paid back of the payment aliased `p`.
#define PAID_BACK(p)                                                                                      \
  "COALESCE((SELECT SUM(" TAVOLYN_REFUND_PAID_BACK("r.") ") FROM payment_refunds r WHERE r.original_payment_id = " \
  p ".id AND r.status = 'completed'), 0)"

// `refunded` sums the refund amounts and `paid_back` the money that went out for the same
// completed refunds. Subqueries keep one row per payment where a join would repeat it: a payment
// of 500 with completed refunds of 100 and 50, and one of 25 in another status, reads once with
// 150 refunded.
db::DbResult<std::vector<PaidPayment>> completed_payments_with_refunds(db::Connection& conn,
                                                                       std::string_view order_id) {
  return payments_of(conn,
                     "SELECT p.id AS id, p.amount AS amount, p.payment_method AS payment_method, "
                     "COALESCE((SELECT SUM(r.amount) FROM payment_refunds r WHERE r.original_payment_id = p.id "
                     "AND r.status = 'completed'), 0) AS refunded, " PAID_BACK("p") " AS paid_back FROM payments p "
                     "WHERE p.order_id = ?1 AND p.status = 'completed' ORDER BY p.created_at ASC",
                     order_id);
}

// Adds up the credit notes behind the order's completed refunds, so that a further refund can take
// those amounts into account. It reports no error: if the totals cannot be read the figures stay
// empty, and if the components cannot be read the totals are returned without them.
RefundedFigures earlier_refunded_figures(db::Connection& conn, std::string_view order_id) {
  // One note may be refunded over several payments, and must still count once. A note of 300 paid
  // back as 200 in cash and 100 by card has two refund rows; selecting its id through DISTINCT and
  // IN makes the sum 300, not 600.
  constexpr const char* kEarlierNotes =
      "SELECT DISTINCT r.credit_note_id FROM payment_refunds r JOIN payments p ON p.id = r.original_payment_id "
      "WHERE p.order_id = ?1 AND p.status = 'completed' AND r.status = 'completed' AND r.credit_note_id IS NOT NULL";
  RefundedFigures out;
  // An aggregate without GROUP BY gives one row even when no note matches, with NULL sums that
  // read as 0. any_note tells that case apart from notes whose amounts are really zero.
  auto sums = conn.query_row(
      std::string("SELECT COUNT(*) > 0 AS any_note, COALESCE(SUM(subtotal), 0) AS subtotal, "
                  "COALESCE(SUM(tax_amount), 0) AS tax_amount, COALESCE(SUM(cgst_amount), 0) AS cgst_amount, "
                  "COALESCE(SUM(sgst_amount), 0) AS sgst_amount, COALESCE(SUM(vat_amount), 0) AS vat_amount, "
                  "COALESCE(SUM(total_amount), 0) AS total_amount FROM credit_notes WHERE id IN (") +
          kEarlierNotes + ")",
      models::RowReader<RefundedFigures>{}, order_id);
  if (!sums || !sums->any) return out;
  // Replaces the whole struct, so the components have to be filled in after this step.
  out = std::move(sums).value();
  // Groups the notes' tax rows by component code: two notes with 9 and 4.50 of the same component
  // give one entry of 13.50. MIN picks a single name, rate and display order per group, and
  // MIN(rowid) puts the components in the order in which they were first written.
  auto components = conn.query_map(
      std::string("SELECT component_code, MIN(component_name) AS component_name, MIN(rate) AS rate, "
                  "SUM(taxable_amount) AS taxable_amount, SUM(tax_amount) AS tax_amount, "
                  "MIN(display_order) AS display_order FROM credit_note_tax_breakdown WHERE credit_note_id IN (") +
          kEarlierNotes + ") GROUP BY component_code ORDER BY MIN(rowid)",
      models::RowReader<tax::TaxComponent>{}, order_id);
  if (components) out.components = std::move(components).value();
  return out;
}

// The taxable base is the subtotal less both discounts plus both charges: 1000 - 100 - 50 + 80 +
// 20 gives 950. Redeemed points are not taken off that base and come back separately as `points`.
db::DbResult<BillCredit> read_bill_credit(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT COALESCE(subtotal, 0) - COALESCE(discount_amount, 0) - COALESCE(offer_discount_amount, 0) + "
      "COALESCE(service_charge, 0) + COALESCE(packaging_charge, 0) AS taxable, COALESCE(tax_amount, 0) AS "
      "tax_amount, COALESCE(cgst_amount, 0) AS cgst_amount, COALESCE(sgst_amount, 0) AS sgst_amount, "
      "COALESCE(vat_amount, 0) AS vat_amount, COALESCE(loyalty_redemption_amount, 0) AS points FROM orders "
      "WHERE id = ?1",
      models::RowReader<BillCredit>{}, order_id);
}

// Has the shape of completed_payments_with_refunds, so both lists can be handled alike. The two
// zeros are constants because the NOT EXISTS test admits payments without any refund row; written
// as 0.0 they are real numbers like the sums they stand in for.
db::DbResult<std::vector<PaidPayment>> unrefunded_cancelled_payments(db::Connection& conn, std::string_view order_id) {
  return payments_of(conn,
                     "SELECT p.id AS id, p.amount AS amount, p.payment_method AS payment_method, 0.0 AS refunded, "
                     "0.0 AS paid_back FROM payments p WHERE p.order_id = ?1 "
                     "AND p.status = 'cancelled' AND NOT EXISTS (SELECT 1 FROM payment_refunds r "
                     "WHERE r.original_payment_id = p.id) ORDER BY p.created_at ASC",
                     order_id);
}

// Checks the grand total as it stands in the database, so a caller must write the changed bill
// first and call this before committing. On an error nothing is undone here; the caller has to
// roll its change back. `change` opens the message and names what was attempted.
Status ensure_bill_covers_payments(db::Connection& conn, std::string_view order_id, std::string_view change) {
  auto figures = conn.query_row(
      "SELECT o.grand_total AS grand_total, COALESCE((SELECT SUM(p.amount) FROM payments p WHERE p.order_id = o.id "
      "AND p.status = 'completed'), 0) AS paid FROM orders o WHERE o.id = ?1",
      models::RowReader<models::OrderBillAndPaid>{}, order_id);
  if (!figures) return err(figures.error().text());
  const double bill = figures->grand_total;
  const double paid = figures->paid;
  // Compared in paise rather than as doubles, where sums of decimal amounts can differ in the last
  // digits. A bill equal to the payments passes; with 500 paid, a bill of 450 is refused.
  if (commands::to_paise(paid) <= commands::to_paise(bill)) return {};
  return err(std::string(change) + ": the bill would fall to " + commands::money_text(bill) + ", below the " +
             commands::money_text(paid) + " already paid. Refund or cancel existing payments first.");
}

// For callers that can go on without a breakdown: a failed read and an order with no tax rows both
// answer an empty list. A NULL display_order reads as 0 and so does not make a row unreadable.
std::vector<tax::TaxComponent> order_tax_components(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, "
      "COALESCE(display_order, 0) AS display_order FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order",
      models::RowReader<tax::TaxComponent>{}, order_id);
  return rows ? std::move(rows).value() : std::vector<tax::TaxComponent>{};
}

// Reads the full note with its business date and with people named as on the screens, while
// read_listed_credit_note leaves the business date NULL and gives the stored names.
db::DbResult<models::CreditNote> read_credit_note(db::Connection& conn, std::string_view id) {
  std::string sql = std::string("SELECT ") + kCreditNoteColumns + " FROM credit_notes WHERE id = ?1";
  return conn.query_row(sql, models::RowReader<models::CreditNote>{}, id);
}

// Gathers in one read what decides whether a note may be voided. The LEFT JOIN keeps a note whose
// order is gone, with an empty order_status. refunds_taken_back counts the note's refunds whose
// payment is no longer completed.
db::DbResult<CreditNoteVoidState> read_credit_note_void_state(db::Connection& conn, std::string_view credit_note_id) {
  // day_closed is true when a closed Z report exists for the note's business date, either on its
  // own terminal or on the one that day_closing_primary names (?2). A note without a business date
  // matches no report, because a comparison with NULL is not true, and so reads as not closed.
  return conn.query_row(
      "SELECT n.status AS status, n.credit_note_number AS credit_note_number, "
      "n.original_order_id AS original_order_id, n.original_order_number AS original_order_number, "
      "COALESCE(n.terminal_id, '') AS terminal_id, COALESCE(n.business_date, '') AS business_date, "
      "COALESCE(o.status, '') AS order_status, (SELECT COUNT(*) FROM payment_refunds r JOIN payments p "
      "ON p.id = r.original_payment_id WHERE r.credit_note_id = n.id AND p.status <> 'completed') AS refunds_taken_back, "
      "EXISTS (SELECT 1 FROM z_reports z WHERE z.report_date = n.business_date AND z.terminal_id IN (n.terminal_id, ?2) "
      "AND z.status = 'closed') AS day_closed FROM credit_notes n LEFT JOIN orders o ON o.id = n.original_order_id "
      "WHERE n.id = ?1",
      models::RowReader<CreditNoteVoidState>{}, credit_note_id, db::day_closing_primary(conn));
}

// The status test in the WHERE clause lets a note be voided once: a second call matches no row and
// leaves the first time, person and reason in place. The amounts stay on the note, and
// read_issued_credit_total stops counting it through its status.
db::DbResult<int> mark_credit_note_voided(db::Connection& conn, std::string_view credit_note_id, std::string_view at,
                                          std::string_view voided_by, std::string_view voided_by_name,
                                          std::string_view reason) {
  return conn.execute(
      "UPDATE credit_notes SET status = 'voided', voided_at = ?2, voided_by = ?3, voided_by_name = ?4, "
      "void_reason = ?5 WHERE id = ?1 AND status <> 'voided'",
      credit_note_id, at, voided_by, voided_by_name, reason);
}

// Stores the note as the caller built it, including its id, number, status and creation time;
// nothing is generated here. The void columns are not written, as mark_credit_note_voided fills
// them later.
db::DbResult<int> insert_credit_note(db::Connection& conn, const models::CreditNote& n) {
  // business_date and original_invoice_serial stand last in both the column list and the
  // arguments. A new column needs its name, its placeholder and its argument at the same position,
  // since the values are matched by number alone.
  return conn.execute(
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
      "tax_amount, cgst_amount, sgst_amount, vat_amount, total_amount, status, issued_by, issued_by_name, "
      "terminal_id, created_at, original_invoice_date, reason_code, recipient_gstin, service_charge_refund, "
      "packaging_charge_refund, business_date, original_invoice_serial) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)",
      n.id, n.credit_note_number, n.original_order_id, n.original_order_number, n.reason, n.subtotal, n.tax_amount,
      n.cgst_amount, n.sgst_amount, n.vat_amount, n.total_amount, n.status, n.issued_by, n.issued_by_name,
      n.terminal_id, n.created_at, n.original_invoice_date, n.reason_code, n.recipient_gstin,
      n.service_charge_refund, n.packaging_charge_refund, n.business_date, n.original_invoice_serial);
}

// Writes one component of a note's tax and is called once for each. The order of the calls matters
// later, because earlier_refunded_figures lists components by the rowid of their first row.
db::DbResult<int> insert_credit_note_tax(db::Connection& conn, std::string_view credit_note_id,
                                         const tax::TaxComponent& c) {
  return conn.execute(
      "INSERT INTO credit_note_tax_breakdown (id, credit_note_id, component_code, component_name, rate, "
      "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      new_uuid_v4(), credit_note_id, c.component_code, c.component_name, c.rate, c.taxable_amount, c.tax_amount,
      c.display_order);
}

}  // namespace tavolyn::cancellations
