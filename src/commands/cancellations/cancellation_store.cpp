#include "commands/cancellations/cancellation_store.hpp"

#include "commands/kit/money.hpp"
#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::cancellations {
namespace {

// id, amount, method and what refunds gave back of it (0 where the query does not ask).
db::DbResult<PaidPayment> read_payment(const db::Row& row) {
  return PaidPayment{TRY(row.get<std::string>(0)), TRY(row.get<double>(1)), TRY(row.get<std::string>(2)),
                     TRY(row.get<double>(3))};
}

// code, name, rate, taxable amount, tax amount, display order.
db::DbResult<tax::TaxComponent> read_tax_component(const db::Row& r) {
  return tax::TaxComponent{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<double>(2)),
                           TRY(r.get<double>(3)),      TRY(r.get<double>(4)),      TRY(r.get<std::int32_t>(5))};
}

db::DbResult<std::vector<PaidPayment>> payments_of(db::Connection& conn, std::string_view sql,
                                                   std::string_view order_id) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(order_id));
  std::vector<PaidPayment> out;
  while (true) {
    auto more = stmt.step();
    if (!more) return std::vector<PaidPayment>{};
    if (!*more) break;
    auto p = read_payment(stmt.row());
    if (!p) return std::vector<PaidPayment>{};
    out.push_back(std::move(p).value());
  }
  return out;
}

}  // namespace

const char* const kCreditNoteColumns =
    "id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, cgst_amount, "
    "sgst_amount, COALESCE(vat_amount, 0) AS vat_amount, total_amount, status, issued_by, issued_by_name, "
    "terminal_id, created_at, business_date, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0) AS service_charge_refund, "
    "COALESCE(packaging_charge_refund, 0) AS packaging_charge_refund, voided_at, voided_by, voided_by_name, "
    "void_reason";

const char* const kPaymentRefundColumns =
    "r.id AS id, r.original_payment_id AS original_payment_id, r.order_id AS order_id, "
    "r.credit_note_id AS credit_note_id, r.amount AS amount, r.reason AS reason, r.refund_method AS refund_method, "
    "r.authorized_by AS authorized_by, r.authorized_by_name AS authorized_by_name, r.status AS status, "
    "r.terminal_id AS terminal_id, r.created_at AS created_at, COALESCE(r.refund_type, 'refund') AS refund_type, "
    "COALESCE(r.cgst_refunded, 0) AS cgst_refunded, COALESCE(r.sgst_refunded, 0) AS sgst_refunded, "
    "COALESCE(r.vat_refunded, 0) AS vat_refunded";

db::DbResult<int> insert_order_cancellation(db::Connection& conn, const CancellationRow& row) {
  return conn.execute(
      "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
      "cancel_type, reason, cancelled_by, cancelled_by_name, auth_level, amount_impact) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      new_uuid_v4(), row.order_id, row.order_item_id, row.item_name, row.original_qty, row.cancelled_qty,
      row.cancel_type, row.reason, row.cancelled_by, row.cancelled_by_name, row.auth_level, row.amount_impact);
}

db::DbResult<std::vector<PaidPayment>> completed_payments(db::Connection& conn, std::string_view order_id) {
  return payments_of(conn,
                     "SELECT id, amount, payment_method, 0.0 FROM payments WHERE order_id = ?1 AND status = 'completed' "
                     "ORDER BY created_at ASC",
                     order_id);
}

db::DbResult<std::vector<PaidPayment>> completed_payments_with_refunds(db::Connection& conn,
                                                                       std::string_view order_id) {
  return payments_of(conn,
                     "SELECT p.id, p.amount, p.payment_method, COALESCE((SELECT SUM(r.amount) FROM payment_refunds r "
                     "WHERE r.original_payment_id = p.id AND r.status = 'completed'), 0) FROM payments p "
                     "WHERE p.order_id = ?1 AND p.status = 'completed' ORDER BY p.created_at ASC",
                     order_id);
}

RefundedFigures earlier_refunded_figures(db::Connection& conn, std::string_view order_id) {
  constexpr const char* kEarlierNotes =
      "SELECT DISTINCT r.credit_note_id FROM payment_refunds r JOIN payments p ON p.id = r.original_payment_id "
      "WHERE p.order_id = ?1 AND p.status = 'completed' AND r.status = 'completed' AND r.credit_note_id IS NOT NULL";
  RefundedFigures out;
  auto sums = conn.query_row(
      std::string("SELECT COUNT(*), COALESCE(SUM(subtotal), 0), COALESCE(SUM(tax_amount), 0), "
                  "COALESCE(SUM(cgst_amount), 0), COALESCE(SUM(sgst_amount), 0), COALESCE(SUM(vat_amount), 0), "
                  "COALESCE(SUM(total_amount), 0) FROM credit_notes WHERE id IN (") +
          kEarlierNotes + ")",
      [](const db::Row& r) -> db::DbResult<RefundedFigures> {
        RefundedFigures f;
        f.any = TRY(r.get<std::int64_t>(0)) > 0;
        f.subtotal = TRY(r.get<double>(1));
        f.tax_amount = TRY(r.get<double>(2));
        f.cgst_amount = TRY(r.get<double>(3));
        f.sgst_amount = TRY(r.get<double>(4));
        f.vat_amount = TRY(r.get<double>(5));
        f.total_amount = TRY(r.get<double>(6));
        return f;
      },
      order_id);
  if (!sums || !sums->any) return out;
  out = std::move(sums).value();
  auto components = conn.query_map(
      std::string("SELECT component_code, MIN(component_name), MIN(rate), SUM(taxable_amount), SUM(tax_amount), "
                  "MIN(display_order) FROM credit_note_tax_breakdown WHERE credit_note_id IN (") +
          kEarlierNotes + ") GROUP BY component_code ORDER BY MIN(rowid)",
      read_tax_component,
      order_id);
  if (components) out.components = std::move(components).value();
  return out;
}

db::DbResult<std::vector<PaidPayment>> unrefunded_cancelled_payments(db::Connection& conn, std::string_view order_id) {
  return payments_of(conn,
                     "SELECT p.id, p.amount, p.payment_method, 0.0 FROM payments p WHERE p.order_id = ?1 "
                     "AND p.status = 'cancelled' AND NOT EXISTS (SELECT 1 FROM payment_refunds r "
                     "WHERE r.original_payment_id = p.id) ORDER BY p.created_at ASC",
                     order_id);
}

Status ensure_bill_covers_payments(db::Connection& conn, std::string_view order_id, std::string_view change) {
  auto figures = conn.query_row(
      "SELECT o.grand_total, COALESCE((SELECT SUM(p.amount) FROM payments p WHERE p.order_id = o.id "
      "AND p.status = 'completed'), 0) FROM orders o WHERE o.id = ?1",
      [](const db::Row& r) -> db::DbResult<std::pair<double, double>> {
        return std::pair{TRY(r.get<double>(0)), TRY(r.get<double>(1))};
      },
      order_id);
  if (!figures) return err(figures.error().text());
  const auto [bill, paid] = *figures;
  if (commands::to_paise(paid) <= commands::to_paise(bill)) return {};
  return err(std::string(change) + ": the bill would fall to " + commands::money_text(bill) + ", below the " +
             commands::money_text(paid) + " already paid. Refund or cancel existing payments first.");
}

std::vector<tax::TaxComponent> order_tax_components(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, COALESCE(display_order, 0) "
      "FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order",
      read_tax_component,
      order_id);
  return rows ? std::move(rows).value() : std::vector<tax::TaxComponent>{};
}

db::DbResult<models::CreditNote> read_credit_note(db::Connection& conn, std::string_view id) {
  std::string sql = std::string("SELECT ") + kCreditNoteColumns + " FROM credit_notes WHERE id = ?1";
  return conn.query_row(sql, models::RowReader<models::CreditNote>{}, id);
}

db::DbResult<int> insert_credit_note(db::Connection& conn, const models::CreditNote& n) {
  return conn.execute(
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
      "tax_amount, cgst_amount, sgst_amount, vat_amount, total_amount, status, issued_by, issued_by_name, "
      "terminal_id, created_at, original_invoice_date, reason_code, recipient_gstin, service_charge_refund, "
      "packaging_charge_refund, business_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)",
      n.id, n.credit_note_number, n.original_order_id, n.original_order_number, n.reason, n.subtotal, n.tax_amount,
      n.cgst_amount, n.sgst_amount, n.vat_amount, n.total_amount, n.status, n.issued_by, n.issued_by_name,
      n.terminal_id, n.created_at, n.original_invoice_date, n.reason_code, n.recipient_gstin,
      n.service_charge_refund, n.packaging_charge_refund, n.business_date);
}

db::DbResult<int> insert_credit_note_tax(db::Connection& conn, std::string_view credit_note_id,
                                         const tax::TaxComponent& c) {
  return conn.execute(
      "INSERT INTO credit_note_tax_breakdown (id, credit_note_id, component_code, component_name, rate, "
      "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      new_uuid_v4(), credit_note_id, c.component_code, c.component_name, c.rate, c.taxable_amount, c.tax_amount,
      c.display_order);
}

}  // namespace tavolyn::cancellations
