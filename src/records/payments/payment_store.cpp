/*
 * Reads and writes the payments and payment_refunds tables through SQL on the caller's connection,
 * and works out what an order has paid, still owes and has overpaid. Payments and refunds made
 * here have their money rounded to whole paise as they are bound; payments received from another
 * terminal go through a column binder instead, and a copy of one stored already can bring nothing
 * but its cancellation. A refund has to pass two rule checks before its INSERT, and the second
 * reads the payment and its other refunds. No transaction is opened here, so a caller that needs
 * several of these steps to agree must hold one around them.
 */
#include "records/payments/payment_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/random.hpp"
#include "models/money/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/payments/drawer_shift.hpp"
#include "records/payments/payment_rules.hpp"

namespace tavolyn::payments {
namespace {

// Every money column of a payment and its refund is written in whole paise.
double money(double amount) { return commands::whole_paise(amount); }
// An absent amount stays absent instead of becoming 0, so a payment that recorded no received
// amount can be told from one that received nothing.
std::optional<double> money(const std::optional<double>& amount) {
  return amount ? std::optional<double>(money(*amount)) : std::nullopt;
}

// Shared by both SELECTs below, so a payment reads the same whether it is found by id or by order.
// loyalty_reversed is not in the list, so a Payment read here does not tell whether its loyalty
// was taken back.
constexpr const char* kColumns =
    "id, order_id, amount, payment_method, reference_number, status, received_amount, change_amount, "
    "idempotency_key, gateway_name, card_last_four, card_type, card_network, bank_reference, authorization_code, "
    "shift_id, created_at, terminal_id, drawer_shift_id";

// What a received payment carries, in the order of its statement's values.
constexpr std::string_view kReceivedPaymentColumns[] = {
    "id",           "order_id",       "amount",        "payment_method", "reference_number", "status",
    "received_amount", "change_amount", "idempotency_key", "gateway_name", "card_last_four", "card_type",
    "card_network", "bank_reference", "authorization_code", "shift_id",  "created_at", "terminal_id",
    "drawer_shift_id"};

const std::string kFetchPayment = std::string("SELECT ") + kColumns + " FROM payments WHERE id = ?1";
// created_at is the sole sort key, so payments of one order with the same stamp come in no
// promised order.
const std::string kOrderPayments =
    std::string("SELECT ") + kColumns + " FROM payments WHERE order_id = ?1 ORDER BY created_at ASC";

}  // namespace

// snprintf cuts a text too long for the buffer instead of writing past it. 1234.5 gives "1234.50".
std::string amount_text(double amount) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  return buf;
}

Result<Payment> fetch_payment(db::Connection& conn, std::string_view payment_id) {
  auto payment = conn.query_row(kFetchPayment, models::RowReader<Payment>{}, payment_id);
  if (!payment) return err("Payment not found: " + payment.error().text());
  return std::move(payment).value();
}

Result<std::vector<Payment>> list_order_payments(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(kOrderPayments, models::RowReader<Payment>{}, order_id);
  if (!rows) return err("Failed to parse payments: " + rows.error().text());
  return std::move(rows).value();
}

// SUM over no rows is NULL in SQL, and COALESCE makes it 0, so an unknown order also reads as 0
// paid. Refunds are not subtracted here.
Result<double> completed_total(db::Connection& conn, std::string_view order_id) {
  auto paid = conn.query_one<double>(
      "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = ?1 AND status = 'completed'", order_id);
  if (!paid) return err(paid.error().text());
  return *paid;
}

// Runs four queries in turn; outside a transaction, a payment written between them could leave
// total_paid and by_method telling different stories.
Result<PaymentSummary> payment_summary(db::Connection& conn, std::string_view order_id) {
  // Read first because this is where an unknown order shows: the sum of payments below would
  // answer 0 for it without an error.
  auto total = conn.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", order_id);
  if (!total) return err("Order not found: " + total.error().text());
  PaymentSummary summary;
  summary.order_id = std::string(order_id);
  summary.grand_total = *total;
  summary.total_paid = TRY(completed_total(conn, order_id));
  // A bill paid beyond its total owes nothing: what was taken beyond it is
  // the amount to refund, not a balance below zero.
  summary.overpaid = TRY(overpaid_amount(conn, order_id));
  // With a bill of 500 and 300 paid, 200 remains; with 650 paid and overpaid at 150, the plain
  // difference would be -150 and 0 is given instead.
  summary.remaining = summary.overpaid > 0 ? 0.0 : summary.grand_total - summary.total_paid;
  // Sums of doubles can miss the total by a tiny fraction, so a remainder of 0.004 counts as paid
  // while 0.02 does not. An overpaid bill has a remainder of 0 and so counts as fully paid.
  summary.is_fully_paid = std::abs(summary.remaining) < kMoneyTolerance;
  auto sums = conn.query_map(
      "SELECT payment_method, SUM(amount) AS total FROM payments WHERE order_id = ?1 AND status = 'completed' "
      "GROUP BY payment_method",
      models::RowReader<models::PaymentMethodSum>{}, order_id);
  if (!sums) return err("Failed to parse payment methods: " + sums.error().text());
  // GROUP BY gives one row per method, so no sum overwrites another. A method without completed
  // payments gets no entry.
  for (auto& sum : *sums) summary.by_method[sum.payment_method] = sum.total;
  return summary;
}

// query_optional keeps an unknown order (no row) apart from a failed query; the first becomes 0,
// the second is returned as an error.
Result<double> overpaid_amount(db::Connection& conn, std::string_view order_id) {
  auto over = conn.query_optional<double>("SELECT " TAVOLYN_OVERPAID_BY("o.") " FROM orders o WHERE o.id = ?1", order_id);
  if (!over) return err(over.error().text());
  return over->value_or(0.0);
}

// From the few orders the database keeps as overpaid (db migrations:
// orders_overpaid), each order by its key: among the orders of the file
// this summed the payments of every one of them. The set stays below the
// rows that earn planner statistics, so the planner takes it for a million
// rows, and against a year of orders with statistics it would build a Bloom
// filter over every order for a join whose order rows it can cull. So the
// join culls nothing: it is a subquery of its own (its LIMIT keeps it one),
// and the rule is checked again on what it gives, so that a row could only
// ever be left out, never shown wrongly.
Result<std::vector<models::OverpaidOrder>> overpaid_orders(db::Connection& conn) {
  // total_paid is the bill plus its excess, not a fresh sum: 500 overpaid by 150 shows 650. In
  // SQLite, CROSS JOIN keeps orders_overpaid as the outer loop, and LIMIT -1 sets no limit, so no
  // row is cut off. order_id settles the order of bills with the same created_at.
  auto rows = conn.query_map(
      "SELECT order_id, order_number, grand_total, grand_total + overpaid AS total_paid, overpaid FROM ("
      "SELECT o.id AS order_id, COALESCE(o.order_number, '') AS order_number, o.grand_total AS grand_total, "
      "o.status AS status, o.created_at AS created_at, " TAVOLYN_OVERPAID_BY("o.") " AS overpaid "
      "FROM orders_overpaid w CROSS JOIN orders o ON o.id = w.order_id LIMIT -1) "
      "WHERE status <> 'cancelled' AND overpaid > 0 ORDER BY created_at, order_id",
      models::RowReader<models::OverpaidOrder>{});
  if (!rows) return err("Failed to read overpaid orders: " + rows.error().text());
  return std::move(rows).value();
}

// The status is written as a literal, so from received_amount on the parameter numbers run one
// behind the columns. drawer_shift_id has no field in NewPayment: the SQL that
// TAVOLYN_OPEN_DRAWER_SHIFT builds from ?17, the terminal, fills it within the same statement.
db::DbResult<int> insert_payment(db::Connection& conn, const NewPayment& p) {
  return conn.execute(
      "INSERT INTO payments (id, order_id, amount, payment_method, reference_number, status, received_amount, "
      "change_amount, idempotency_key, gateway_name, card_last_four, card_type, card_network, bank_reference, "
      "authorization_code, shift_id, created_at, terminal_id, drawer_shift_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, 'completed', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
      TAVOLYN_OPEN_DRAWER_SHIFT("?17") ")",
      p.id, p.order_id, money(p.amount), p.payment_method, p.reference_number, money(p.received_amount),
      money(p.change_amount),
      p.idempotency_key, p.gateway_name, p.card_last_four, p.card_type, p.card_network, p.bank_reference,
      p.authorization_code, p.shift_id, p.created_at, p.terminal_id);
}

// The status is not tested, so a payment cancelled before still matches and counts as a row: 1
// means that the payment exists, not that it changed.
db::DbResult<int> mark_payment_cancelled(db::Connection& conn, std::string_view payment_id) {
  return conn.execute("UPDATE payments SET status = 'cancelled' WHERE id = ?1", payment_id);
}

// Test and mark are one statement, so of two calls for the same payment just one gets 1. A NULL
// mark counts as not yet reversed.
db::DbResult<int> mark_loyalty_reversed(db::Connection& conn, std::string_view payment_id) {
  return conn.execute(
      "UPDATE payments SET loyalty_reversed = 1 WHERE id = ?1 AND COALESCE(loyalty_reversed, 0) = 0", payment_id);
}

// Payments in another status are left alone, so a second call for the same order finds nothing and
// returns 0.
db::DbResult<int> cancel_completed_payments(db::Connection& conn, std::string_view order_id) {
  return conn.execute("UPDATE payments SET status = 'cancelled' WHERE order_id = ?1 AND status = 'completed'",
                      order_id);
}

namespace {

// What the refund rule reads of a payment held here.
struct HeldRefundRoom {
  // The payment's amount less what its other completed refunds paid back, their round-offs
  // included.
  double left = 0;
  // As above, but with the voided refunds taken off as well: a payment of 500 with 200 refunded
  // and another 100 voided has 300 left and 200 left before voids.
  double left_before_voids = 0;
  // Leaves the round-offs out: after a refund of 99.60 paid as 100, a payment of 500 has 400 left
  // but a value left of 400.40.
  double value_left = 0;
  // -1 says that the refund has no credit note; 0 is a note without other completed cash refunds.
  double note_cash_others = -1;
  std::string regime;
};
// These names are the aliases kRoom gives its columns, so a change to one side has to be made on
// the other too.
constexpr auto json_record(std::type_identity<HeldRefundRoom>) {
  using R = HeldRefundRoom;
  return json::record<R>("HeldRefundRoom", models::column("left", &R::left),
                         models::column("left_before_voids", &R::left_before_voids),
                         models::column("value_left", &R::value_left),
                         models::column("note_cash_others", &R::note_cash_others),
                         models::column("regime", &R::regime));
}

}  // namespace

db::DbResult<std::optional<std::string>> check_refund_paid_back(db::Connection& conn,
                                                                const models::PaymentRefund& refund) {
  // What the payment's other refunds paid back: the completed ones, and
  // with them those a voided note voided since.
#define TAVOLYN_OTHERS_PAID_BACK(statuses)                                                                      \
  "COALESCE((SELECT SUM(" TAVOLYN_REFUND_PAID_BACK("r.") ") FROM payment_refunds r WHERE r.original_payment_id = " \
  "p.id AND r.id IS NOT ?2 AND r.status IN " statuses "), 0)"
  // ?1 is the payment, ?2 the refund's own id, ?3 the settings' regime and ?4 the credit note. "IS
  // NOT ?2" keeps a refund already stored from being counted against itself, and unlike "<>" it
  // still holds when ?2 is NULL.
  static constexpr const char* kRoom =
      "SELECT p.amount - " TAVOLYN_OTHERS_PAID_BACK("('completed')") " AS left, p.amount - " TAVOLYN_OTHERS_PAID_BACK(
          "('completed', 'voided')") " AS left_before_voids, p.amount - COALESCE((SELECT SUM(r.amount) FROM "
                                     "payment_refunds r WHERE r.original_payment_id = p.id AND r.id IS NOT ?2 AND "
                                     "r.status = 'completed'), 0) AS value_left, (SELECT CASE WHEN n.id IS NULL "
                                     "THEN -1 ELSE COALESCE((SELECT SUM(" TAVOLYN_REFUND_PAID_BACK("s.") ") FROM "
                                     "payment_refunds s WHERE s.credit_note_id = n.id AND s.id IS NOT ?2 AND "
                                     "s.refund_method = 'cash' AND s.status = 'completed'), 0) END FROM (SELECT "
                                     "COALESCE(?4, (SELECT credit_note_id FROM payment_refunds WHERE id = ?2)) AS id) "
                                     "n) AS note_cash_others, COALESCE((SELECT "
                                     "o.billing_tax_regime FROM orders o WHERE o.id = p.order_id), ?3, 'india_gst') "
                                     "AS regime FROM payments p WHERE p.id = ?1";
#undef TAVOLYN_OTHERS_PAID_BACK
  // Missing settings and settings without a regime are treated alike: if the order has no regime
  // of its own either, kRoom falls through to 'india_gst'.
  const auto settings = TRY(models::find_settings<models::OrderBillingSettings>(conn));
  const std::optional<std::string> regime = settings ? settings->tax_regime : std::nullopt;
  auto rooms = TRY(conn.query_map(kRoom, models::RowReader<HeldRefundRoom>{}, refund.original_payment_id, refund.id,
                                  regime, refund.credit_note_id));
  // Without the payment there is nothing to weigh the refund against, so no fault is given and
  // insert_payment_refund goes on to its INSERT.
  if (rooms.empty()) return std::optional<std::string>{};
  const HeldRefundRoom& held = rooms.front();
  // Only value_left is raised to 0 when refunds exceed the payment; the two paid-back figures are
  // handed over as read, below zero or not.
  return refund_paid_back_fault(held.regime, refund.refund_method, refund.amount, refund.round_off,
                                {held.left, held.left_before_voids, std::max(held.value_left, 0.0),
                                 held.note_cash_others});
}

// The round-off check needs no database and comes first. The second check reads what is stored, so
// it and the INSERT belong in one transaction; otherwise two refunds could both pass against the
// same remaining room.
db::DbResult<int> insert_payment_refund(db::Connection& conn, const models::PaymentRefund& r) {
  if (auto fault = refund_round_off_fault(r.amount, r.round_off)) return err(db::DbError::other(*fault));
  if (auto fault = TRY(check_refund_paid_back(conn, r))) return err(db::DbError::other(*fault));
  // Unlike in insert_payment, the status is the one the refund carries. The drawer shift again
  // comes from SQL built on the terminal, here ?11.
  return conn.execute(
      "INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, "
      "refund_method, authorized_by, authorized_by_name, status, terminal_id, created_at, refund_type, "
      "cgst_refunded, sgst_refunded, vat_refunded, round_off, drawer_shift_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, " TAVOLYN_OPEN_DRAWER_SHIFT("?11") ")",
      r.id, r.original_payment_id, r.order_id, r.credit_note_id, money(r.amount), r.reason, r.refund_method,
      r.authorized_by, r.authorized_by_name, r.status, r.terminal_id, r.created_at, r.refund_type,
      money(r.cgst_refunded), money(r.sgst_refunded), money(r.vat_refunded), money(r.round_off));
}

// A new id is made on every call, so the id does not stop a component from being written twice for
// one refund.
db::DbResult<int> insert_payment_refund_tax(db::Connection& conn, std::string_view refund_id,
                                            const tax::TaxComponent& c, double tax_amount) {
  return conn.execute(
      "INSERT INTO payment_refund_tax_breakdown (id, payment_refund_id, component_code, component_name, rate, "
      "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7)",
      new_uuid_v4(), refund_id, c.component_code, c.component_name, c.rate, money(tax_amount), c.display_order);
}

// Rows marked here leave the left figure of check_refund_paid_back but stay in its
// left_before_voids.
db::DbResult<int> void_refunds_of_note(db::Connection& conn, std::string_view credit_note_id) {
  return conn.execute("UPDATE payment_refunds SET status = 'voided' WHERE credit_note_id = ?1 AND status = 'completed'",
                      credit_note_id);
}

// Once a round-off other than 0 is stored, a repeated copy matches no row and returns 0. A copy
// that carries 0 still matches and counts 1, though the refund is no further on.
db::DbResult<int> take_received_refund_round_off(db::Connection& conn, std::string_view refund_id, double round_off) {
  return conn.execute("UPDATE payment_refunds SET round_off = ?2 WHERE id = ?1 AND COALESCE(round_off, 0) = 0",
                      refund_id, round_off);
}

// A payment's one change, its cancellation, moves it on, never back: a
// payment taken back on one terminal (the excess of a bill paid twice among
// them) is taken back on every terminal.
constexpr std::string_view kReceivedPaymentRule =
    " ON CONFLICT(id) DO UPDATE SET status = excluded.status "
    "WHERE payments.status = 'completed' AND excluded.status = 'cancelled'";

// ON CONFLICT(id) decides about a payment stored already, while OR IGNORE drops a row that meets
// another unique key, such as its idempotency key. The same copy delivered twice writes nothing
// the second time.
db::DbResult<int> insert_received_payment(db::Connection& conn, const Payment& payment) {
  // Binder and SQL are built on the first call and kept. Both take their columns from
  // kReceivedPaymentColumns, which keeps placeholders and bound values in one order.
  static const auto binder = models::ColumnBinder<Payment>::for_columns(kReceivedPaymentColumns);
  static const std::string sql =
      models::insert_head("INSERT OR IGNORE", "payments", kReceivedPaymentColumns) + std::string(kReceivedPaymentRule);
  return models::write_record(conn, sql, binder, payment);
}

// The statement has placeholders for exactly kRowsPerWrite payments and the span's fixed size
// enforces that count, so a shorter remainder has to go through insert_received_payment.
db::DbResult<int> insert_received_payments(db::Connection& conn,
                                           std::span<const Payment, models::kRowsPerWrite> payments) {
  static const auto binder = models::ColumnBinder<Payment>::for_columns(kReceivedPaymentColumns);
  static const std::string sql =
      models::insert_head("INSERT OR IGNORE", "payments", kReceivedPaymentColumns, models::kRowsPerWrite) +
      std::string(kReceivedPaymentRule);
  return models::write_records(conn, sql, binder, std::span<const Payment>(payments));
}

}  // namespace tavolyn::payments
