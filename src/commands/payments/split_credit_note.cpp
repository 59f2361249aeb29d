#include "commands/payments/split_credit_note.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/cancellations/cancellation_store.hpp"
#include "commands/payments/payments.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/payments/payment_store.hpp"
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
constexpr auto json_record(std::type_identity<BreakdownRow>) {
  using models::column;
  using R = BreakdownRow;
  return json::record<R>("BreakdownRow", column("component_code", &R::code), column("component_name", &R::name),
                         column("rate", &R::rate), column("taxable_amount", &R::taxable),
                         column("tax_amount", &R::tax), column("display_order", &R::display_order));
}

// Rows that cannot be read are skipped; a failed query gives none.
std::vector<BreakdownRow> order_breakdown(db::Connection& conn, const std::string& order_id) {
  std::vector<BreakdownRow> rows;
  auto stmt = conn.prepare_cached(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, display_order "
      "FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order");
  if (!stmt || !stmt->bind_all(order_id)) return rows;
  models::RowReader<BreakdownRow> read_row;
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) break;
    auto row = read_row(stmt->row());
    if (!row) continue;
    rows.push_back(std::move(row).value());
  }
  return rows;
}

std::string tax_regime(db::Connection& conn, const std::string& order_id) {
  auto kept = conn.query_one<std::optional<std::string>>("SELECT billing_tax_regime FROM orders WHERE id = ?1",
                                                         order_id);
  if (!kept) return "india_gst";
  // An order from before the regime was kept on it is billed under today's.
  if (!*kept) return tax::tax_regime_from_settings(conn);
  return std::move(**kept);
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

  // A note with no terminal would be counted in no Z report.
  std::optional<std::string> terminal = db::get_terminal_id_or_default(conn);
  auto number = TRY(db::next_credit_note_number(conn));
  std::string invoice_date = order.invoice_date.empty() ? order.created_at.substr(0, 10) : order.invoice_date;
  std::string today = db::current_business_date(conn, services.now());
  const char* refund_type = order.business_date == today ? "void" : "refund";

  models::CreditNote cn;
  cn.id = number.id;
  cn.credit_note_number = number.number;
  cn.original_order_id = order.id;
  cn.original_order_number = order.order_number;
  cn.reason = reason_text;
  cn.subtotal = subtotal;
  cn.tax_amount = cn_tax;
  cn.cgst_amount = cgst;
  cn.sgst_amount = sgst;
  cn.vat_amount = vat;
  cn.total_amount = payment.amount;
  cn.status = "issued";
  cn.issued_by = actor.user_id;
  cn.issued_by_name = actor.username;
  cn.terminal_id = terminal;
  cn.created_at = called_at;
  cn.business_date = today;
  cn.original_invoice_date = invoice_date;
  if (!order.invoice_serial.empty()) cn.original_invoice_serial = order.invoice_serial;
  cn.reason_code = "01";
  cn.recipient_gstin = order.customer_gstin;
  if (auto note = cancellations::insert_credit_note(conn, cn); !note)
    return err("Failed to create split payment credit note: " + note.error().text());

  auto rows = order_breakdown(conn, order.id);
  auto add_note_row = [&](const std::string& code, const std::string& name, double rate, double taxable,
                          double tax, std::int32_t display) -> Status {
    auto r = cancellations::insert_credit_note_tax(conn, number.id,
                                                   tax::TaxComponent{code, name, rate, taxable, tax, display});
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

  models::PaymentRefund refund{.id = new_uuid_v4(),
                               .original_payment_id = payment.payment_id,
                               .order_id = order.id,
                               .credit_note_id = number.id,
                               .amount = payment.amount,
                               .reason = reason_text,
                               .refund_method = payment.method,
                               .authorized_by = actor.user_id,
                               .authorized_by_name = actor.username,
                               .status = "completed",
                               .terminal_id = terminal,
                               .created_at = called_at,
                               .refund_type = refund_type,
                               .cgst_refunded = cgst,
                               .sgst_refunded = sgst,
                               .vat_refunded = vat};
  if (auto written = insert_payment_refund(conn, refund); !written)
    return err("Failed to create payment refund: " + written.error().text());
  for (const auto& row : rows) {
    if (row.tax == 0) continue;
    auto r = insert_payment_refund_tax(
        conn, refund.id, tax::TaxComponent{row.code, row.name, row.rate, 0, 0, row.display_order},
        round2(row.tax * ratio));
    if (!r) return err("Failed to insert payment refund tax breakdown: " + r.error().text());
  }
  log::get(kPaymentLogTarget)
      ->info("Split payment cancel: order {} → partially_paid, credit note {} for {}", order.id, number.number,
             amount_text(payment.amount));
  return number.number;
}

}  // namespace tavolyn::payments
