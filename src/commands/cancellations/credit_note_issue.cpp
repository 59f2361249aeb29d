#include <algorithm>

#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/credit/credit_ledger.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/payments/payment_rules.hpp"
#include "records/payments/payment_store.hpp"
#include "tax/tax.hpp"

namespace tavolyn::cancellations {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

using InvoiceLine = models::CreditNoteLine;

// The order's components less what earlier notes reversed of each; the
// ones that nothing is left of drop out.
std::vector<tax::TaxComponent> less_earlier(std::vector<tax::TaxComponent> stored,
                                            const std::vector<tax::TaxComponent>& earlier) {
  std::vector<tax::TaxComponent> out;
  for (auto& c : stored) {
    for (const auto& e : earlier) {
      if (e.component_code != c.component_code) continue;
      c.tax_amount = round2(c.tax_amount - e.tax_amount);
      c.taxable_amount = round2(c.taxable_amount - e.taxable_amount);
    }
    if (c.tax_amount > 0) out.push_back(std::move(c));
  }
  return out;
}

// The credit note's breakdown: the order's own non-zero components, or,
// when it has none stored, components built from its totals.
std::vector<tax::TaxComponent> credit_note_components(db::Connection& conn, const OrderInvoice& in,
                                                      const std::vector<tax::TaxComponent>& stored) {
  std::vector<tax::TaxComponent> out;
  if (!stored.empty()) {
    for (const auto& c : stored) {
      if (c.tax_amount != 0) out.push_back(c);
    }
    return out;
  }
  std::string regime_text =
      read_order_tax_regime(conn, in.order_id).value_or("india_gst");
  if (regime_text == "india_gst") {
    if (in.cgst_amount != 0) out.push_back({"CGST", "CGST", 0, 0, in.cgst_amount, 1});
    if (in.sgst_amount != 0) out.push_back({"SGST", "SGST", 0, 0, in.sgst_amount, 2});
    if (in.vat_amount != 0) out.push_back({"VAT_LIQUOR", "VAT (Liquor)", 0, 0, in.vat_amount, 3});
  } else if (in.tax_amount + in.vat_amount != 0) {
    out.push_back({"TAX", "Tax", 0, 0, in.tax_amount + in.vat_amount, 1});
  }
  return out;
}

}  // namespace

NoteFigures rest_of_bill(const BillCredit& bill, const RefundedFigures& earlier, std::vector<tax::TaxComponent> stored) {
  NoteFigures f;
  f.subtotal = round2(bill.taxable - earlier.subtotal);
  f.tax_amount = round2(bill.tax_amount - earlier.tax_amount);
  f.cgst_amount = round2(bill.cgst_amount - earlier.cgst_amount);
  f.sgst_amount = round2(bill.sgst_amount - earlier.sgst_amount);
  f.vat_amount = round2(bill.vat_amount - earlier.vat_amount);
  // What the points paid of the notes before: their figures beyond the money they gave back.
  const double points_before = earlier.subtotal + earlier.tax_amount + earlier.vat_amount - earlier.total_amount;
  f.points = std::max(0.0, round2(bill.points - (earlier.any ? points_before : 0.0)));
  f.components = earlier.any ? less_earlier(std::move(stored), earlier.components) : std::move(stored);
  std::erase_if(f.components, [](const tax::TaxComponent& c) { return c.tax_amount == 0; });
  return f;
}

Status reverse_credit_apart(db::Connection& conn, const Services& services, const Actor& actor,
                            std::string_view order_id, double amount, const std::optional<std::string>& reference,
                            const std::optional<std::string>& payment_id) {
  auto savepoint = conn.savepoint("credit_reversal");
  if (!savepoint) return err(savepoint.error().text());
  TRY(credit::reverse_credit_charge(conn, services, actor, order_id, amount, reference, payment_id));
  if (auto kept = savepoint->commit(); !kept) return err(kept.error().text());
  return {};
}

Result<IssuedCreditNote> issue_order_credit_note_and_refunds(db::Connection& conn, const Services& services,
                                                             const Actor& actor, const OrderInvoice& given) {
  auto log = log::get(kLogTarget);
  auto completed = completed_payments_with_refunds(conn, given.order_id);
  if (!completed) return err(completed.error().text());
  auto owed = unrefunded_cancelled_payments(conn, given.order_id);
  if (!owed) return err(owed.error().text());
  // Read before the payments are cancelled: the refunds that already gave
  // back part of them, and what their credit notes took off the invoice.
  const RefundedFigures earlier = earlier_refunded_figures(conn, given.order_id);

  IssuedCreditNote out;
  auto cancelled = payments::cancel_completed_payments(conn, given.order_id);
  if (!cancelled) return err("Failed to cancel payments: " + cancelled.error().text());
  out.payments_cancelled = *cancelled;

  // Each payment gives back only what earlier refunds left of it, in whole
  // paise: its amount becomes what is left of the note's value to refund,
  // beside the money still in it (`money_left`), which differs by what
  // earlier cash refunds rounded.
  std::vector<PaidPayment> payments;
  std::vector<double> money_left;
  for (auto& p : *completed) {
    const double left = left_of(p);
    if (!(left > 0)) continue;
    money_left.push_back(commands::from_paise(commands::to_paise(p.amount) - commands::to_paise(p.paid_back)));
    p.amount = left;
    p.refunded = 0;  // the amount is what is left already
    payments.push_back(std::move(p));
  }
  for (auto& p : *owed) {
    money_left.push_back(p.amount);
    payments.push_back(std::move(p));
  }
  if (payments.empty()) {
    out.nothing_left = !completed->empty();
    return out;
  }

  // The note reverses what is left of the invoice: all of it, or, after
  // partial refunds, the invoice less what their notes already reversed;
  // its value is the bill's taxable value (after the discounts, with the
  // charges), as its partial notes' is.
  OrderInvoice in = given;
  double left_total = 0;
  for (const auto& p : payments) left_total += p.amount;
  const BillCredit bill = read_bill_credit(conn, given.order_id)
                              .value_or(BillCredit{given.subtotal, given.tax_amount, given.cgst_amount,
                                                   given.sgst_amount, given.vat_amount, 0});
  const NoteFigures rest = rest_of_bill(bill, earlier, order_tax_components(conn, given.order_id));
  in.subtotal = rest.subtotal;
  in.tax_amount = rest.tax_amount;
  in.cgst_amount = rest.cgst_amount;
  in.sgst_amount = rest.sgst_amount;
  in.vat_amount = rest.vat_amount;
  in.grand_total = round2(earlier.any ? left_total : given.grand_total);

  // A note with no terminal would be counted in no Z report.
  std::optional<std::string> terminal = db::get_terminal_id_or_default(conn);
  auto number = db::next_credit_note_number(conn);
  if (!number) return err(number.error());
  auto invoice = read_order_invoice(conn, in.order_id);
  std::string original_invoice_date =
      invoice ? invoice->invoice_date : in.created_at.substr(0, std::min<std::size_t>(10, in.created_at.size()));

  models::CreditNote note;
  note.id = number->id;
  note.credit_note_number = number->number;
  note.original_order_id = in.order_id;
  note.original_order_number = in.order_number;
  note.reason = in.reason;
  note.subtotal = in.subtotal;
  note.tax_amount = in.tax_amount;
  note.cgst_amount = in.cgst_amount;
  note.sgst_amount = in.sgst_amount;
  note.vat_amount = in.vat_amount;
  note.total_amount = in.grand_total;
  note.status = "issued";
  note.issued_by = in.user_id;
  note.issued_by_name = in.user_name;
  note.terminal_id = terminal;
  note.created_at = in.now;
  note.business_date = db::current_business_date(conn, in.at);
  note.original_invoice_date = original_invoice_date;
  if (invoice) note.original_invoice_serial = invoice->invoice_serial;
  note.reason_code = in.reason_code;
  note.recipient_gstin = in.customer_gstin;
  if (auto r = insert_credit_note(conn, note); !r) return err("Failed to create credit note: " + r.error().text());

  const auto& stored = rest.components;
  for (const auto& c : credit_note_components(conn, in, stored)) {
    if (auto r = insert_credit_note_tax(conn, note.id, c); !r) {
      return err("Failed to insert CN tax breakdown: " + r.error().text());
    }
  }

  auto stmt = conn.prepare_cached(
      "SELECT id, item_name, variant_name, quantity, unit_price, tax_rate, total_price, "
      "COALESCE(hsn_code, '') AS hsn_code, COALESCE(is_liquor, 0) AS is_liquor, "
      "COALESCE(refunded_qty, 0) AS refunded_qty FROM order_items WHERE order_id = ?1");
  if (!stmt) return err(stmt.error().text());
  if (auto b = stmt->bind_all(in.order_id); !b) return err(b.error().text());
  std::vector<InvoiceLine> lines;
  models::RowReader<InvoiceLine> read;
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) break;
    auto line = read(stmt->row());
    if (!line) {
      lines.clear();
      break;
    }
    lines.push_back(std::move(line).value());
  }
  if (earlier.any) {
    // Only the quantities that no partial refund gave back yet.
    std::vector<InvoiceLine> left;
    for (auto& l : lines) {
      const std::int32_t quantity = l.quantity - l.refunded_qty;
      if (quantity <= 0) continue;
      l.total_price = round2(l.total_price * quantity / l.quantity);
      l.quantity = quantity;
      left.push_back(std::move(l));
    }
    lines = std::move(left);
  }
  for (const auto& l : lines) {
    std::optional<std::string> hsn = l.hsn_code.empty() ? std::nullopt : std::optional<std::string>(l.hsn_code);
    auto r = conn.execute(
        "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, variant_name, quantity, "
        "unit_price, tax_rate, total_price, hsn_code, is_liquor, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, ?10, ?11, ?12)",
        new_uuid_v4(), note.id, l.id, l.item_name, l.variant_name, l.quantity, l.unit_price, l.tax_rate,
        l.total_price, hsn, l.is_liquor, in.now);
    if (!r) return err("Failed to insert credit note item: " + r.error().text());
  }

  const std::string regime = read_order_tax_regime(conn, in.order_id).value_or("india_gst");
  // The shares of the taxes follow each payment's part of the whole paid.
  double paid = 0;
  for (const auto& p : payments) paid += p.amount;
  std::vector<tax::TaxComponent> spread;
  std::vector<double> spread_taxes;
  for (const auto& c : stored) {
    if (c.tax_amount != 0) {
      spread.push_back(c);
      spread_taxes.push_back(c.tax_amount);
    }
  }
  auto shares = spread_refund_over_payments(payments, paid, paid, in.cgst_amount, in.sgst_amount, in.vat_amount,
                                            spread_taxes);
  std::vector<models::PaymentRefund> refunds;
  std::vector<payments::CashLine> cash;
  std::vector<std::size_t> cash_of;
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const auto& p = payments[i];
    models::PaymentRefund refund;
    refund.id = new_uuid_v4();
    refund.original_payment_id = p.id;
    refund.order_id = in.order_id;
    refund.credit_note_id = note.id;
    refund.amount = p.amount;
    refund.reason = in.reason;
    refund.refund_method = refund_method_of(p.method, in.refund_method);
    refund.authorized_by = in.user_id;
    refund.authorized_by_name = in.user_name;
    refund.status = "completed";
    refund.terminal_id = terminal;
    refund.created_at = in.now;
    refund.refund_type = in.refund_type;
    if (i < shares.size()) {
      refund.cgst_refunded = shares[i].cgst;
      refund.sgst_refunded = shares[i].sgst;
      refund.vat_refunded = shares[i].vat;
    }
    if (refund.refund_method == "cash") {
      cash.push_back({refund.amount, refund.amount, money_left[i], 0});
      cash_of.push_back(i);
    } else {
      // The rest of the payment's value gives back the rest of its money,
      // whatever an earlier refund's rounding took of it or left in it.
      refund.round_off = payments::closing_round_off(regime, refund.refund_method, refund.amount, money_left[i]);
    }
    refunds.push_back(std::move(refund));
  }
  // Each share is what is left of its payment: the cash of them all is
  // rounded once, its round-off on as few lines as carry it.
  payments::round_cash_once(regime, cash, payments::CashShares::Fixed);
  for (std::size_t k = 0; k < cash.size(); ++k) refunds[cash_of[k]].round_off = cash[k].round_off;
  for (const std::size_t i : writing_order(refunds.size(), cash, cash_of)) {
    const auto& refund = refunds[i];
    if (auto r = payments::insert_payment_refund(conn, refund); !r) {
      return err("Failed to create payment refund: " + r.error().text());
    }
    if (i < shares.size()) {
      for (std::size_t k = 0; k < spread.size(); ++k) {
        if (auto r = payments::insert_payment_refund_tax(conn, refund.id, spread[k], shares[i].component_taxes[k]); !r) {
          return err("Failed to insert payment refund tax breakdown: " + r.error().text());
        }
      }
    }
  }
  out.payment_refunds = std::move(refunds);
  for (const auto& p : payments) {
    if (p.method != "credit") continue;
    // As a partial refund: the note stands only with its credit taken back.
    auto reversed = reverse_credit_apart(conn, services, actor, in.order_id, p.amount, std::nullopt, p.id);
    if (!reversed) return err(reversed.error());
    log->info("Credit charge reversed for order {} (payment {})", in.order_id, p.id);
  }
  out.credit_note = std::move(note);
  return out;
}

}  // namespace tavolyn::cancellations
