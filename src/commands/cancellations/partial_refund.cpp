#include <algorithm>
#include <cmath>
#include <map>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/credit/credit_ledger.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_rules.hpp"
#include "records/payments/payment_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::cancellations {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

// The value-weighted tax rate of the order's food lines, else the default GST rate.
Result<double> effective_food_tax_rate(db::Connection& conn, std::string_view order_id) {
  auto stmt = conn.prepare_cached(
      "SELECT total_price, tax_rate FROM order_items WHERE order_id = ?1 AND COALESCE(is_liquor, 0) = 0");
  if (!stmt) return err("Failed to prepare food items query: " + stmt.error().text());
  if (auto b = stmt->bind_all(order_id); !b) return err("Failed to query food items: " + b.error().text());
  double value = 0, weighted = 0;
  models::RowReader<models::OrderLineTax> read;
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to query food items: " + more.error().text());
    if (!*more) break;
    auto line = read(stmt->row());
    if (!line) return err("Failed to collect food items: " + line.error().text());
    value += line->total_price;
    weighted += line->total_price * line->tax_rate;
  }
  if (value > 0) return weighted / value;
  auto tax = models::read_settings<models::TaxSettings>(conn);
  return tax && tax->default_gst_rate ? *tax->default_gst_rate : 5.0;
}

struct RefundLine {
  models::RefundedItem item;
  std::optional<std::string> hsn_code;
  double gross = 0;
  double paid = 0;  // what the customer paid of it in money, the points' share off
};

// Whether, once `units` of its lines and the charges wanted are refunded,
// nothing of the order's worth is left to refund: every line the bill
// counted at more than nothing refunded to its last unit, every charge it
// carries refunded. A line or charge that cannot be read counts as left.
bool leaves_nothing(db::Connection& conn, std::string_view order_id, const std::map<std::string, std::int32_t>& units,
                    const db::DbResult<models::OrderChargeRefunds>& charges, bool want_sc, bool want_pkg) {
  if (!charges) return false;
  if (charges->service_charge > 0 && !charges->sc_refunded && !want_sc) return false;
  if (charges->packaging_charge > 0 && !charges->pkg_refunded && !want_pkg) return false;
  auto order_lines = read_credit_note_lines(conn, order_id);
  if (!order_lines) return false;
  return std::all_of(order_lines->begin(), order_lines->end(), [&](const models::CreditNoteLine& line) {
    const auto now = units.find(line.id);
    const std::int32_t refunded = line.refunded_qty + (now == units.end() ? 0 : now->second);
    return !(line.total_price > 0) || refunded >= line.quantity;
  });
}


}  // namespace

Status check_partial_refund_input(const models::PartialRefundInput& input) {
  if (input.items.empty() && !input.refund_service_charge.value_or(false) &&
      !input.refund_packaging_charge.value_or(false)) {
    return err("At least one item or charge must be selected for partial refund");
  }
  return {};
}

Result<PartialRefund> prepare_partial_refund(db::Connection& conn, const Services& services, const Actor&,
                                             std::string_view order_id, std::string reason, std::string reason_code,
                                             const models::PartialRefundInput& input) {
  PartialRefund p;
  p.order_id = order_id;
  p.reason = std::move(reason);
  p.reason_code = std::move(reason_code);
  p.input = input;
  p.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, input.manager_pin, auth::kManagerPinNotConfigured));
  return p;
}

Result<models::PartialRefundResult> finish_partial_refund(db::Connection& conn, const Services& services,
                                                          const Actor& actor, PartialRefund&& p) {
  auto log = log::get(kLogTarget);
  if (p.pin_check) TRY(p.pin_check->outcome());
  const auto& in = p.input;
  // The order and what was paid and refunded are read inside the write
  // transaction, so that no other writer refunds between the checks and the refund.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  auto head = read_order_refund_header(conn, p.order_id);
  if (!head) return err("Order not found: " + head.error().text());
  if (head->status != "completed" && head->status != "paid") {
    return err("Cannot partially refund order with status '" + head->status +
               "'. Only paid/completed orders are eligible.");
  }
  const std::string now = services.now_text();
  const std::string type = refund_type(head->business_date, db::current_business_date(conn, services.now()));

  // Settings that cannot be read count as their defaults.
  const auto settings = read_order_tax_flags(conn, p.order_id)
                            .value_or(models::OrderTaxFlags{false, true, "india_gst", {}});
  const bool reduced = settings.tax_regime == "simple_vat" && settings.rates.vat_reduced_rate > 0 &&
                       (head->order_type == "takeaway" || head->order_type == "delivery");

  // Each line gives back what was paid for it: its units' part of the
  // bill once the discounts and the points came off, as the bill was paid.
  auto reductions = read_order_bill_reductions(conn, p.order_id);
  if (!reductions) return err("Order not found: " + reductions.error().text());
  const PaidShares bill_shares = paid_shares(*reductions);

  std::vector<RefundLine> lines;
  std::vector<tax::TaxLine> calculator_lines;
  std::map<std::string, std::int32_t> units_refunded;
  double subtotal = 0;
  for (const auto& item : in.items) {
    const std::int32_t q = item.quantity;
    if (q < 1) return err("Refund quantity must be positive for item " + item.order_item_id);
    auto stored = read_line_to_refund(conn, item.order_item_id);
    if (!stored) return err("Order item not found: " + stored.error().text());
    if (stored->order_id != p.order_id) {
      return err("Item " + item.order_item_id + " does not belong to order " + p.order_id);
    }
    std::int32_t available = stored->quantity - stored->refunded_qty;
    if (q > available) {
      return err("Cannot refund " + std::to_string(q) + " of '" + stored->item_name + "' — only " +
                 std::to_string(available) + " available (qty=" + std::to_string(stored->quantity) +
                 ", already refunded=" + std::to_string(stored->refunded_qty) + ")");
    }
    const double sold_for = units_worth(stored->total_price, stored->quantity, q) * bill_shares.lines;
    auto amounts = refund_line_amounts(sold_for, stored->tax_rate, settings.tax_inclusive);
    RefundLine line;
    // The line credits its value and its tax, as the bill charged them; the
    // points' share of it comes off the note's money, below.
    line.item = {item.order_item_id, stored->item_name,       stored->variant_name, q,
                 stored->unit_price, stored->tax_rate,   round2(amounts.subtotal), round2(amounts.tax),
                 round2(amounts.total), stored->is_liquor};
    line.paid = round2(amounts.total * bill_shares.paid);
    units_refunded[item.order_item_id] += q;
    line.hsn_code = stored->hsn_code;
    line.gross = amounts.gross;
    subtotal += amounts.subtotal;
    double rate = reduced && !stored->is_liquor ? settings.rates.vat_reduced_rate : stored->tax_rate;
    calculator_lines.push_back({amounts.gross, rate, stored->is_liquor});
    lines.push_back(std::move(line));
  }

  double sc = 0, pkg = 0, charges_tax = 0;
  const bool want_sc = in.refund_service_charge.value_or(false);
  const bool want_pkg = in.refund_packaging_charge.value_or(false);
  auto charges = read_order_charge_refunds(conn, p.order_id);
  if (want_sc || want_pkg) {
    if (!charges) return err("Failed to fetch order charges: " + charges.error().text());
    if (want_sc) {
      if (charges->sc_refunded) return err("Service charge has already been refunded for this order");
      if (!(charges->service_charge > 0)) return err("No service charge to refund on this order");
      sc = charges->service_charge;
    }
    if (want_pkg) {
      if (charges->pkg_refunded) return err("Packaging charge has already been refunded for this order");
      if (!(charges->packaging_charge > 0)) return err("No packaging charge to refund on this order");
      pkg = charges->packaging_charge;
    }
    double rate = reduced ? settings.rates.vat_reduced_rate : TRY(effective_food_tax_rate(conn, p.order_id));
    double w = pkg + sc;
    charges_tax = rate * w / 100.0;
    subtotal += w;
  }

  const auto* calculator = TRY(tax::parse_tax_regime(settings.tax_regime));
  tax::LineTaxInput tax_input;
  tax_input.lines = calculator_lines;
  tax_input.order_type = head->order_type;
  tax_input.source = head->source;
  tax_input.charges_tax = charges_tax;
  tax_input.state_tax_rate = settings.rates.state_tax_rate;
  tax_input.city_tax_rate = settings.rates.city_tax_rate;
  tax_input.county_tax_rate = settings.rates.county_tax_rate;
  tax_input.alcohol_additional_tax_rate = settings.rates.alcohol_additional_tax_rate;
  tax_input.skip_tax_for_aggregators = settings.skip_tax_for_aggregators;
  tax_input.tax_inclusive = settings.tax_inclusive;
  auto taxes = calculator->compute_line_taxes(tax_input);

  auto payments = completed_payments_with_refunds(conn, p.order_id);
  if (!payments) return err(payments.error().text());
  double paid = 0, left = 0;
  for (const auto& pay : *payments) {
    paid += pay.amount;
    left += left_of(pay);
  }
  // The refund that leaves nothing of the bill's worth standing gives back
  // what is left of each payment, as a whole refund of the rest would: the
  // shares of its lines, worked out on their own, would leave unpaid the
  // paise of the earlier shares' roundings and of the bill's round-off, or
  // ask for a paisa beyond what was paid.
  const bool closes = paid > 0 && leaves_nothing(conn, p.order_id, units_refunded, charges, want_sc, want_pkg);
  // The note files the lines' taxable worth and their tax as the bill
  // charged them, each to the paisa; what it gives back is what was paid of
  // that, the points' share staying off it as it stayed off the bill. The
  // last note files the rest of the bill, so that its notes add up to it
  // whatever each rounded, and gives back the rest of the payments.
  NoteFigures figures;
  if (closes) {
    const BillCredit bill = read_bill_credit(conn, p.order_id).value_or(BillCredit{});
    figures = rest_of_bill(bill, earlier_refunded_figures(conn, p.order_id), order_tax_components(conn, p.order_id));
    taxes.tax_amount = figures.tax_amount;
    taxes.cgst_amount = figures.cgst_amount;
    taxes.sgst_amount = figures.sgst_amount;
    taxes.vat_amount = figures.vat_amount;
    taxes.components.clear();
    for (const auto& c : figures.components) taxes.components.push_back({c.component_code, c.component_name, 0, 0,
                                                                         c.tax_amount, c.display_order});
  } else {
    figures.subtotal = round2(subtotal);
    const double value = figures.subtotal + taxes.tax_amount + taxes.vat_amount;
    figures.points = round2(value * (1 - bill_shares.paid));
  }
  subtotal = figures.subtotal;
  double total = closes ? round2(left)
                        : round2(subtotal + taxes.tax_amount + taxes.vat_amount - figures.points);
  double credited = read_issued_credit_total(conn, p.order_id).value_or(0.0);
  // What remains refundable is what remains of the bill. A bill rounded
  // down was paid a little less than its lines are worth, and a first
  // refund paid in whole rupees took a little more: what each pays back
  // stops at what is left of its payment (payments::refund_round_off).
  const double bill = read_bill_before_round_off(conn, p.order_id).value_or(paid);
  const double worth = std::max(paid, bill);
  double remaining = worth - credited;
  if (!closes && round2(total) > round2(remaining)) {
    return err("Refund amount " + two_decimals(total) + " exceeds remaining refundable amount " +
               two_decimals(remaining) + (worth > paid ? " (bill " + two_decimals(worth) : " (total paid " +
               two_decimals(paid)) + " minus existing refunds " + two_decimals(credited) + ")");
  }

  // A note with no terminal would be counted in no Z report.
  std::optional<std::string> terminal = db::get_terminal_id_or_default(conn);
  auto number = db::next_credit_note_number(conn);
  if (!number) return err(number.error());
  auto invoice = read_order_invoice(conn, p.order_id);
  models::CreditNote note;
  note.id = number->id;
  note.credit_note_number = number->number;
  note.original_order_id = p.order_id;
  note.original_order_number = head->order_number;
  note.reason = p.reason;
  note.subtotal = subtotal;
  note.tax_amount = taxes.tax_amount;
  note.cgst_amount = taxes.cgst_amount;
  note.sgst_amount = taxes.sgst_amount;
  note.vat_amount = taxes.vat_amount;
  note.total_amount = total;
  note.status = "issued";
  note.issued_by = actor.user_id;
  note.issued_by_name = actor.username;
  note.terminal_id = terminal;
  note.created_at = now;
  note.original_invoice_date = invoice ? invoice->invoice_date
                                       : head->created_at.substr(0, std::min<std::size_t>(10, head->created_at.size()));
  if (invoice) note.original_invoice_serial = invoice->invoice_serial;
  note.reason_code = p.reason_code;
  note.recipient_gstin = head->customer_gstin;
  note.service_charge_refund = sc;
  note.packaging_charge_refund = pkg;
  note.business_date = db::current_business_date(conn, services.now());
  if (auto r = insert_credit_note(conn, note); !r) return err("Failed to create credit note: " + r.error().text());
  std::vector<tax::TaxComponent> components;
  std::vector<double> component_taxes;
  for (const auto& c : taxes.components) {
    if (c.tax_amount == 0) continue;
    components.push_back(c);
    component_taxes.push_back(c.tax_amount);
    if (auto r = insert_credit_note_tax(conn, note.id, c); !r) {
      return err("Failed to insert credit note tax breakdown: " + r.error().text());
    }
  }

  for (const auto& line : lines) {
    const auto& it = line.item;
    auto r = conn.execute(
        "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, variant_name, quantity, "
        "unit_price, tax_rate, total_price, hsn_code, is_liquor, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, ?10, ?11, ?12)",
        new_uuid_v4(), note.id, it.order_item_id, it.item_name, it.variant_name, it.quantity, it.unit_price,
        it.tax_rate, it.total, line.hsn_code, it.is_liquor ? 1 : 0, now);
    if (!r) return err("Failed to insert credit note item: " + r.error().text());
    auto raised = orders::add_refunded_quantity(conn, it.order_item_id, it.quantity);
    if (!raised) return err("Failed to update refunded_qty: " + raised.error().text());
    if (*raised == 0) {
      return err("Cannot refund " + std::to_string(it.quantity) + " of '" + it.item_name +
                 "' — would exceed ordered quantity");
    }
  }

  models::PartialRefundResult result;
  double credit_share = 0;
  if (paid > 0) {
    // The money given back is whole paise; the note keeps the exact figure.
    auto shares = spread_refund_over_payments(*payments, paid, round2(total), taxes.cgst_amount, taxes.sgst_amount,
                                              taxes.vat_amount, component_taxes);
    std::vector<models::PaymentRefund> refunds;
    std::vector<payments::CashLine> cash;
    std::vector<std::size_t> cash_of;
    for (std::size_t i = 0; i < payments->size(); ++i) {
      const auto& pay = (*payments)[i];
      models::PaymentRefund refund;
      refund.id = new_uuid_v4();
      refund.original_payment_id = pay.id;
      refund.order_id = p.order_id;
      refund.credit_note_id = note.id;
      // Its share of the note, which spread_refund_over_payments keeps within
      // what earlier refunds left of the payment (the note of a bill's last
      // line, rounded down, files a little more than was paid).
      refund.amount = shares[i].amount;
      refund.reason = p.reason;
      refund.refund_method = refund_method_of(pay.method, in.refund_method);
      refund.authorized_by = actor.user_id;
      refund.authorized_by_name = actor.username;
      refund.status = "completed";
      refund.terminal_id = terminal;
      refund.created_at = now;
      refund.refund_type = type;
      refund.cgst_refunded = shares[i].cgst;
      refund.sgst_refunded = shares[i].sgst;
      refund.vat_refunded = shares[i].vat;
      if (refund.refund_method == "cash") {
        cash.push_back({refund.amount, left_of(pay), round2(pay.amount - pay.paid_back), 0});
        cash_of.push_back(i);
      } else if (closes) {
        // The rest of the payment's value gives back the rest of its money,
        // whatever an earlier refund's rounding took of it or left in it.
        refund.round_off =
            payments::closing_round_off(settings.tax_regime, refund.refund_method, refund.amount,
                                        round2(pay.amount - pay.paid_back));
      }
      refunds.push_back(std::move(refund));
    }
    // What leaves the drawer is the refund's cash, rounded once however many
    // payments it comes back from; the last refund's shares are each what is
    // left of its payment, as a whole refund's are.
    payments::round_cash_once(settings.tax_regime, cash,
                              closes ? payments::CashShares::Fixed : payments::CashShares::Movable);
    for (std::size_t k = 0; k < cash.size(); ++k) {
      refunds[cash_of[k]].amount = cash[k].amount;
      refunds[cash_of[k]].round_off = cash[k].round_off;
    }
    for (const std::size_t i : writing_order(refunds.size(), cash, cash_of)) {
      const auto& refund = refunds[i];
      if (auto r = payments::insert_payment_refund(conn, refund); !r) {
        return err("Failed to create payment refund: " + r.error().text());
      }
      for (std::size_t k = 0; k < components.size(); ++k) {
        if (auto r = payments::insert_payment_refund_tax(conn, refund.id, components[k], shares[i].component_taxes[k]); !r) {
          return err("Failed to insert payment refund tax breakdown: " + r.error().text());
        }
      }
      if ((*payments)[i].method == "credit") credit_share += refund.amount;
    }
    result.payment_refunds = std::move(refunds);
  }
  if (credit_share > 0) {
    // The refund stands only with the credit it gives back taken off the
    // customer's balance: a refund booked without it would leave her owing
    // what was refunded, on every till.
    auto reversed = reverse_credit_apart(conn, services, actor, p.order_id, credit_share, note.id, std::nullopt);
    if (!reversed) return err(reversed.error());
    log->info("Credit charge partially reversed for order {} (cn {}), amount={}", p.order_id, note.id, credit_share);
  }

  for (const auto& line : lines) {
    if (auto r = insert_order_cancellation(conn, {.order_id = p.order_id,
                                                  .order_item_id = line.item.order_item_id,
                                                  .item_name = line.item.item_name,
                                                  .original_qty = line.item.quantity,
                                                  .cancelled_qty = line.item.quantity,
                                                  .cancel_type = "partial_refund",
                                                  .reason = p.reason,
                                                  .cancelled_by = actor.user_id,
                                                  .cancelled_by_name = actor.username,
                                                  .auth_level = "manager_pin",
                                                  .amount_impact = line.paid,
                                                  .credit_note_id = note.id});
        !r) {
      return err("Failed to write cancellation audit: " + r.error().text());
    }
  }
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "partial_refund",
                                            .entity_type = "order",
                                            .entity_id = p.order_id,
                                            .details = audit::Details(audit::Details::Style::Compact)
                                                           .text("reason", p.reason)
                                                           .number("items_refunded", static_cast<std::int64_t>(lines.size()))
                                                           .number_text("refund_amount", shortest_decimal(total))
                                                           .text("credit_note", note.credit_note_number)
                                                           .str()});
  if (!audited) return err("Audit log failed for partial refund: " + audited.error());

  // Wastage of what the kitchen had started on: the same statuses that ask
  // for the PIN when an order is cancelled.
  for (const auto& line : lines) {
    auto kot = read_started_line(conn, line.item.order_item_id);
    if (!kot) continue;
    const auto& [menu_item, kot_id] = *kot;
    recipes::CancelledPortion portion{menu_item, line.item.quantity, kot_id, p.reason, services.now(),
                                      note.credit_note_number};
    if (auto w = recipes::record_kot_cancel_wastage(conn, portion); w && *w > 0) result.wastage_recorded = true;
    auto addons = read_line_addon_ids(conn, line.item.order_item_id);
    if (!addons && addons.error().code != 0) return err(addons.error().text());
    for (const auto& addon : addons ? *addons : std::vector<std::string>{}) {
      recipes::CancelledPortion addon_portion{addon, line.item.quantity, kot_id, p.reason, services.now(),
                                            note.credit_note_number};
      if (auto w = recipes::record_kot_cancel_addon_wastage(conn, addon_portion); w && *w > 0) {
        result.wastage_recorded = true;
      }
    }
  }

  if (sc > 0) {
    if (auto r = orders::mark_charge_refunded(conn, p.order_id, orders::Charge::Service); !r) {
      return err("Failed to set sc_refunded flag: " + r.error().text());
    }
    if (auto r = insert_order_cancellation(conn, {.order_id = p.order_id, .item_name = "Service Charge",
                                                  .original_qty = 1, .cancelled_qty = 1,
                                                  .cancel_type = "partial_refund", .reason = p.reason,
                                                  .cancelled_by = actor.user_id,
                                                  .cancelled_by_name = actor.username, .auth_level = "manager_pin",
                                                  .amount_impact = sc, .credit_note_id = note.id});
        !r) {
      return err("Failed to write SC cancellation audit: " + r.error().text());
    }
  }
  if (pkg > 0) {
    if (auto r = orders::mark_charge_refunded(conn, p.order_id, orders::Charge::Packaging); !r) {
      return err("Failed to set pkg_refunded flag: " + r.error().text());
    }
    if (auto r = insert_order_cancellation(conn, {.order_id = p.order_id, .item_name = "Packaging Charge",
                                                  .original_qty = 1, .cancelled_qty = 1,
                                                  .cancel_type = "partial_refund", .reason = p.reason,
                                                  .cancelled_by = actor.user_id,
                                                  .cancelled_by_name = actor.username, .auth_level = "manager_pin",
                                                  .amount_impact = pkg, .credit_note_id = note.id});
        !r) {
      return err("Failed to write packaging cancellation audit: " + r.error().text());
    }
  }
  // The points go back with the refund, in its transaction: they travel
  // with the note they follow, and no refund stands without them, one of
  // the charges alone among them.
  std::vector<loyalty::RefundedUnits> units;
  for (const auto& line : lines) units.push_back({line.item.order_item_id, line.item.quantity});
  if (auto loyalty = loyalty::reverse_refunded_loyalty(conn, p.order_id, note.id, units); !loyalty) {
    return err("Failed to take back the refund's loyalty points: " + loyalty.error());
  }
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  commands::emit_day_figures_changed(services, "refund");

  result.order = TRY(orders::fetch_order(conn, p.order_id));
  result.refund_amount = total;
  result.refund_type = type;
  result.credit_note = std::move(note);
  for (auto& line : lines) result.refunded_items.push_back(std::move(line.item));
  result.refunded_service_charge = sc;
  result.refunded_packaging_charge = pkg;
  sync::broadcast_order_updated(services.sync(), p.order_id, {"partial_refund", "totals"}, std::nullopt,
                                std::nullopt, std::nullopt);
  return result;
}

}  // namespace tavolyn::cancellations
