/*
 * Turns a requested discount type and value into an amount the bill can bear, and stores or clears
 * it on the order. Applying runs plan_bill_discount, verify_bill_pin and finish_bill_discount in
 * that order, with PendingBillDiscount carrying only the order id and the optional PIN check
 * between them. The amount is not carried over: check_bill works it out in the plan and again in
 * the finish, so what is written fits the order as it then stands. Removal needs no PIN and is a
 * single call.
 */
#include "commands/discounts/bill_discount.hpp"

#include <cmath>

#include "commands/audit/audit_chain.hpp"
#include "commands/offers/offers.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "db/terminal.hpp"
#include "json/write.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::discounts {
namespace {

// The order columns a discount depends on: the four money parts add up to the most that can be
// taken off, and a set offer_id bars a manual discount.
struct BillState {
  double subtotal = 0;
  double tax = 0;
  double service = 0;
  double packaging = 0;
  std::optional<std::string> offer_id;
};
// The column names are those of the SELECT in check_bill, so change the two together.
constexpr auto json_record(std::type_identity<BillState>) {
  using models::column;
  using R = BillState;
  return json::record<R>("BillState", column("subtotal", &R::subtotal), column("tax_amount", &R::tax),
                         column("service_charge", &R::service), column("packaging_charge", &R::packaging),
                         column("offer_id", &R::offer_id));
}

// The outcome of check_bill: the amount, already rounded and capped, and whether a manager PIN is
// needed for it.
struct BillPlan {
  double amount = 0;
  bool approval = false;
};

// Every check before the PIN, read from the order as it stands now.
Result<BillPlan> check_bill(db::Connection& conn, const Actor& actor, std::string_view order_id,
                            const commands::ApplyBillDiscountInput& input) {
  // The payment guards come first, so an order with a completed payment or a payment lock is
  // refused before the input is looked at.
  TRY(offers::ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  bool percentage = input.discount_type == "percentage";
  if (!percentage && input.discount_type != "fixed") return err(kInvalidType);
  if (input.discount_value < 0) return err(kNegativeValue);
  if (percentage && input.discount_value > 100) return err("percentage discount cannot exceed 100%");
  auto state = conn.query_row(
      "SELECT subtotal, tax_amount, service_charge, packaging_charge, offer_id FROM orders WHERE id = ?1",
      models::RowReader<BillState>{}, order_id);
  if (!state) return err("Order not found: " + state.error().text());
  if (state->offer_id) {
    return err("Order has a promotional offer applied. Remove the offer before applying a manual discount.");
  }
  // A percentage is taken from the subtotal alone, while the ceiling is the gross with tax,
  // service and packaging. With a subtotal of 80, tax 8, service 4 and packaging 1, 15% gives 12,
  // and a fixed 200 is cut to 93.
  double base = percentage ? input.discount_value / 100.0 * state->subtotal : input.discount_value;
  double gross = state->tax + state->subtotal + state->service + state->packaging;
  BillPlan plan{round2(at_most(round2(base), gross)), false};
  const auto settings = read_discount_settings(conn);
  plan.approval = discount_requires_approval(conn, settings, plan.amount, input.reason_id);
  // A cashier has a limit of their own on top of the general approval rule. The comparison is
  // strict: at the default of 10, a 10% discount passes without a PIN and 10.5% needs one.
  if (!plan.approval && actor.role == "cashier") {
    double limit = settings.cashier_discount_limit_percent.value_or(10.0);
    if (percentage) {
      plan.approval = input.discount_value > limit;
    } else {
      // A fixed amount is turned into its share of the subtotal to compare it with the same limit:
      // 12 off 80 is 15%, above 10. The test for a positive subtotal comes first to keep the
      // division from running on zero.
      plan.approval = state->subtotal > 0 && plan.amount / state->subtotal * 100.0 > limit;
    }
  }
  return plan;
}

// Call this only after the commit: it reads the order back, so the result carries the recalculated
// totals, and the message then speaks of stored data.
Result<Order> announce(db::Connection& conn, const Services& services, std::string_view order_id,
                       const char* field) {
  auto order = TRY(offers::read_back_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order.id, {field}, std::nullopt, std::nullopt, std::nullopt);
  return order;
}

}  // namespace

// Takes no connection, which is what lets it run with no lock held. The result stays inside the
// check until finish_bill_discount takes it; without a PIN there is nothing to do.
void verify_bill_pin(PendingBillDiscount& pending) {
  if (pending.pin) pending.pin->verify();
}

// Writes nothing. A PIN is read only when the plan needs approval, so one sent without need is
// ignored and pending.pin stays empty.
Result<PendingBillDiscount> plan_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view order_id,
                                               const commands::ApplyBillDiscountInput& input) {
  auto plan = TRY(check_bill(conn, actor, order_id, input));
  PendingBillDiscount pending{std::string(order_id), std::nullopt};
  if (plan.approval) {
    if (!input.manager_pin) return err(kApprovalRequired);
    pending.pin = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, auth::kManagerPinNotConfigured));
  }
  return pending;
}

Result<Order> finish_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                   PendingBillDiscount&& pending, const commands::ApplyBillDiscountInput& input) {
  // A failed PIN check ends the call here, before the order is read again.
  if (pending.pin) TRY(pending.pin->outcome());
  // The order may have changed while the PIN was checked: check it again.
  auto plan = TRY(check_bill(conn, actor, pending.order_id, input));
  // Covers an order that came to need approval after the plan. With the default threshold of 500,
  // 20% of a subtotal of 2000 is 400 and passes without a PIN; if the subtotal has grown to 3000,
  // the amount is 600 and the call is refused.
  if (plan.approval && !pending.pin) return err(kApprovalRequired);

  const auto settings = read_discount_settings(conn);
  double max_percent = settings.max_discount_percent.value_or(50.0);
  double max_amount = settings.max_discount_amount.value_or(5000.0);
  // The restaurant's maxima bind even with a manager's PIN, and a percentage discount has to pass
  // both. At the default of 50, a request for 60% gets through the plan and is refused here.
  if (input.discount_type == "percentage" && input.discount_value > max_percent) {
    return err("Discount percentage " + plain_number(input.discount_value) + " exceeds maximum allowed " +
               plain_number(max_percent) + "%");
  }
  // Compares the capped amount, not the requested value: a fixed 6000 on a bill of 93 counts as
  // 93.
  if (plan.amount > max_amount) {
    return err("Discount amount " + plain_number(plan.amount) + " exceeds maximum allowed " +
               plain_number(max_amount));
  }
  auto reason = resolve_reason_text(conn, input.reason_id, input.reason_text);
  auto terminal = db::read_terminal_id(conn);

  // From here on, an early return leaves before the commit, so the discount columns, totals, log
  // row and audit entry take effect together or not at all.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto updated = orders::set_bill_discount(conn, pending.order_id, plan.amount, input.discount_type, reason);
  if (!updated) return err(updated.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, pending.order_id, services.now()));
  // The type is stored as "bill_percentage" or "bill_fixed". The approval flag comes from the
  // second check, so a PIN that is no longer needed by then is logged as no approval.
  DiscountLog log{pending.order_id, std::nullopt, "bill_" + input.discount_type, input.discount_value, plan.amount,
                  input.reason_id,  reason,       std::nullopt,                  plan.approval};
  if (auto logged = write_discount_log(conn, log); !logged) return err("Failed to log discount: " + logged.error());
  // Builds the audit details by hand, for example
  // {"type":"percentage","value":15,"amount":12,"reason":"..."}. The reason can be free text, so
  // it goes through write_string rather than being appended as it is.
  std::string details = "{\"type\":";
  json::write_string(details, input.discount_type);
  details += ",\"value\":" + plain_number(input.discount_value) + ",\"amount\":" + plain_number(plan.amount) +
             ",\"reason\":";
  json::write_string(details, reason);
  details += "}";
  audit::AuditEntry entry{actor.user_id, actor.username, "discount_apply", "order", pending.order_id, details,
                          terminal};
  if (auto audited = audit::record_audit_entry(conn, services, entry); !audited) {
    return err("Audit log failed for discount application: " + audited.error());
  }
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return announce(conn, services, pending.order_id, "discount");
}

// Writes no discount log row, and its audit entry has neither details nor a terminal id, unlike
// the one for applying.
Status clear_discount_columns(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view order_id) {
  auto cleared = orders::clear_bill_discount(conn, order_id);
  if (!cleared) return err(cleared.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, services.now()));
  audit::AuditEntry entry{actor.user_id, actor.username, "discount_remove", "order", std::string(order_id),
                          std::nullopt, std::nullopt};
  if (auto audited = audit::record_audit_entry(conn, services, entry); !audited) {
    return err("Audit log failed for discount removal: " + audited.error());
  }
  return {};
}

Result<Order> remove_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view order_id) {
  TRY(offers::ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  // Looks the order up only to refuse an unknown id with a clear text before a transaction is
  // opened.
  auto exists = conn.query_one<std::string>("SELECT id FROM orders WHERE id = ?1", order_id);
  if (!exists) return err("Order not found: " + exists.error().text());
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  TRY(clear_discount_columns(conn, services, actor, order_id));
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return announce(conn, services, order_id, "discount");
}

}  // namespace tavolyn::discounts
