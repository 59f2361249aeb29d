#include "commands/payments/split_credit_note.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/payments/payment_store.hpp"
#include "commands/payments/payments.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "tax/tax.hpp"

namespace tavolyn::payments {
namespace {

using tax::round2;

struct BreakdownRow {
  std::string code;
  std::string name;
  double rate = 0;
  double taxable = 0;
  double tax = 0;
  std::int32_t display_order = 0;
};

// Rows that cannot be read are skipped; a failed query gives none.
std::vector<BreakdownRow> order_breakdown(db::Connection& conn, const std::string& order_id) {
  std::vector<BreakdownRow> rows;
  auto stmt = conn.prepare_cached(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, display_order "
      "FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order");
  if (!stmt || !stmt->bind_all(order_id)) return rows;
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) break;
    auto r = stmt->row();
    auto code = r.get<std::string>(0);
    auto name = r.get<std::string>(1);
    auto rate = r.get<double>(2);
    auto taxable = r.get<double>(3);
    auto tax = r.get<double>(4);
    auto order = r.get<std::int32_t>(5);
    if (!code || !name || !rate || !taxable || !tax || !order) continue;
    rows.push_back({*code, *name, *rate, *taxable, *tax, *order});
  }
  return rows;
}

std::string tax_regime(db::Connection& conn, const std::string& order_id) {
  auto regime = conn.query_one<std::string>(
      "SELECT COALESCE(o.billing_tax_regime, (SELECT tax_regime FROM settings WHERE id = 1), 'india_gst') "
      "FROM orders o WHERE o.id = ?1",
      order_id);
  return regime ? *regime : "india_gst";
}

}  // namespace

Result<std::string> issue_split_payment_credit_note(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor, const CancelledShare& payment,
                                                    const OrderForCancellation& order,
                                                    const std::optional<std::string>& reason,
                                                    const std::string& called_at) {
  double ratio = order.grand_total > 0 ? payment.amount / order.grand_total : 0.0;
  double cgst = round2(order.cgst * ratio);
  double sgst = round2(order.sgst * ratio);
  double vat = round2(order.vat * ratio);
  double tax_share = round2(order.tax * ratio);
  double components = cgst + sgst + vat;
  double cn_tax = std::isnan(tax_share) ? components : std::max(tax_share, components);
  double subtotal = payment.amount - cn_tax;
  if (std::isnan(subtotal) || subtotal < 0) subtotal = 0;
  subtotal = round2(subtotal);
  std::string reason_text = reason.value_or("Split payment cancelled");

  std::optional<std::string> terminal = db::read_terminal_id(conn);
  auto number = TRY(db::next_credit_note_number(conn));
  std::string invoice_date = order.business_date.empty() ? order.created_at.substr(0, 10) : order.business_date;
  std::string today = db::current_business_date(conn, services.now());
  const char* refund_type = order.business_date == today ? "void" : "refund";

  auto note = conn.execute(
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
      "tax_amount, cgst_amount, sgst_amount, vat_amount, total_amount, status, issued_by, issued_by_name, "
      "terminal_id, created_at, original_invoice_date, reason_code, recipient_gstin, business_date) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'issued', ?12, ?13, ?14, ?15, ?16, '01', ?17, ?18)",
      number.id, number.number, order.id, order.order_number, reason_text, subtotal, cn_tax, cgst, sgst, vat,
      payment.amount, actor.user_id, actor.username, terminal, called_at, invoice_date, order.customer_gstin, today);
  if (!note) return err("Failed to create split payment credit note: " + note.error().text());

  constexpr const char* kInsertNoteRow =
      "INSERT INTO credit_note_tax_breakdown (id, credit_note_id, component_code, component_name, rate, "
      "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
  auto rows = order_breakdown(conn, order.id);
  auto add_note_row = [&](const std::string& code, const std::string& name, double rate, double taxable,
                          double tax, std::int32_t display) -> Status {
    auto r = conn.execute(kInsertNoteRow, new_uuid_v4(), number.id, code, name, rate, taxable, tax, display);
    if (!r) return err("Failed to insert CN tax breakdown: " + r.error().text());
    return {};
  };
  if (!rows.empty()) {
    for (const auto& row : rows) {
      if (row.tax == 0) continue;
      TRY(add_note_row(row.code, row.name, row.rate, round2(row.taxable * ratio), round2(row.tax * ratio),
                       row.display_order));
    }
  } else if (tax_regime(conn, order.id) == "india_gst") {
    if (cgst != 0) TRY(add_note_row("CGST", "CGST", 0, 0, cgst, 1));
    if (sgst != 0) TRY(add_note_row("SGST", "SGST", 0, 0, sgst, 2));
    if (vat != 0) TRY(add_note_row("VAT_LIQUOR", "VAT (Liquor)", 0, 0, vat, 3));
  } else if (cn_tax != 0) {
    TRY(add_note_row("TAX", "Tax", 0, 0, cn_tax, 1));
  }

  std::string refund_id = new_uuid_v4();
  auto refund = conn.execute(
      "INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, refund_method, "
      "authorized_by, authorized_by_name, status, terminal_id, created_at, refund_type, cgst_refunded, "
      "sgst_refunded, vat_refunded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'completed', ?10, ?11, ?12, ?13, "
      "?14, ?15)",
      refund_id, payment.payment_id, order.id, number.id, payment.amount, reason_text, payment.method, actor.user_id,
      actor.username, terminal, called_at, refund_type, cgst, sgst, vat);
  if (!refund) return err("Failed to create payment refund: " + refund.error().text());
  for (const auto& row : rows) {
    if (row.tax == 0) continue;
    auto r = conn.execute(
        "INSERT INTO payment_refund_tax_breakdown (id, payment_refund_id, component_code, component_name, rate, "
        "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7)",
        new_uuid_v4(), refund_id, row.code, row.name, row.rate, round2(row.tax * ratio), row.display_order);
    if (!r) return err("Failed to insert payment refund tax breakdown: " + r.error().text());
  }
  log::get(kPaymentLogTarget)
      ->info("Split payment cancel: order {} → partially_paid, credit note {} for {}", order.id, number.number,
             amount_text(payment.amount));
  return number.number;
}

}  // namespace tavolyn::payments
