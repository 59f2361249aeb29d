/*
 * Applies a partial edit to one order: status, discount, notes and customer details, with absent
 * fields left untouched. update_order first checks status and discount while gathering columns in
 * `set`, then opens one transaction for those columns, the customer details, the cancel or hold
 * work and the new totals. The customer event, the order broadcast and the kitchen's notice go out
 * only after the commit, from the order as read back. KOT reprints are built but not printed on
 * the way: they travel in the returned EditedOrder until send_reprints gets it.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/kit/order_hooks.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/payment_lock.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::orders {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

// The statuses an order can have, in the order refusals list them.
const std::vector<std::string_view> kOrderStatuses = {"active", "held", "completed", "cancelled", "paid",
                                                      "partially_paid"};

// Where each status may go; anything not listed goes nowhere.
std::vector<std::string_view> allowed_after(std::string_view current) {
  if (current == "active") return {"held", "completed", "cancelled", "paid"};
  if (current == "held") return {"active", "cancelled"};
  if (current == "partially_paid") return {"paid", "cancelled"};
  if (current == "completed") return {"paid"};
  // Paid, cancelled and unknown statuses end here. No list holds its own status either, so active
  // -> active is refused like any other missing step.
  return {};
}

bool contains(const std::vector<std::string_view>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string two_decimals(double x) {
  // Holds 44 digits before the point; snprintf cuts a longer number short and still terminates the
  // string.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

constexpr const char* kCancelPaidText =
    "Cannot cancel a paid/completed order via update_order. Use cancel_order instead, which handles credit notes "
    "and payment refunds.";

// Takes back the loyalty points of a cancelled order in a savepoint of its
// own: a failing reversal leaves nothing behind and never stops the cancellation.
void reverse_loyalty(db::Connection& conn, std::string_view order_id) {
  auto log = log::get(kLogTarget);
  // Nested in the caller's open transaction, so a reversal released here still lasts only if that
  // transaction commits.
  auto savepoint = conn.savepoint("loyalty_reversal");
  if (!savepoint) {
    log->warn("Failed to create SAVEPOINT for loyalty reversal: {}", savepoint.error().text());
    return;
  }
  if (auto reversed = loyalty::reverse_order_loyalty(conn, order_id); !reversed) {
    (void)savepoint->rollback();
    log->warn("Loyalty reversal failed for cancelled order {}: {} (SAVEPOINT rolled back)", order_id,
              reversed.error());
    return;
  }
  if (auto released = savepoint->commit(); !released) {
    log->warn("Loyalty reversal SAVEPOINT commit failed for order {}: {}", order_id, released.error().text());
  }
}

// Runs inside update_order's transaction and only fills `kitchen`; the caller announces it after
// the commit, so the kitchen never hears of a cancellation that was not stored.
Status cancel_in_transaction(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view order_id, std::string_view reason, const std::string& now,
                             commands::order_hooks::KitchenNotice& kitchen) {
  aggregator::queue_order_rejected_status_event(conn, order_id, reason, services.now());
  kitchen = TRY(commands::order_hooks::order_cancelled(conn, services, actor, order_id, reason, now));
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "order_cancel",
                                            .entity_type = "order",
                                            .entity_id = std::string(order_id),
                                            .details = audit::Details().text("reason", reason).str(),
                                            .terminal_id = db::read_terminal_id(conn)});
  // Unlike loyalty and offer usage, the audit entry is a condition of cancelling: this error makes
  // update_order return before its commit.
  if (!audited) return err("Audit log failed for order cancellation: " + audited.error());
  return {};
}

// After a customer change on an order the kitchen hands over at the
// counter: "CUSTOMER UPDATED" reprints of the printed unfinished KOTs, and
// the screens told how many there were.
Status announce_customer_change(db::Connection& conn, const Services& services, const UpdateOrderInput& in,
                                const Order& order, std::vector<print_commands::KotReprintJob>& reprints) {
  auto ids = TRY(print_commands::query_reprintable_kot_ids(conn, order.id));
  for (const auto& id : ids) {
    // A ticket whose job cannot be built is passed over without failing the edit.
    auto job = print_commands::build_kot_reprint(conn, id, std::nullopt, true, "CUSTOMER UPDATED");
    if (job) reprints.push_back(std::move(*job));
  }
  // Name and phone come from the request, not the stored order: when only the phone was sent, the
  // name goes out empty. The count is of the tickets found, so three ids give 3 even if one
  // yielded no job.
  services.emit(kKotCustomerChangedEvent,
                in_field_order(KotCustomerChangedPayload{order.id, order.order_number, in.customer_name,
                                                         in.customer_phone, static_cast<std::int32_t>(ids.size())}));
  return {};
}

}  // namespace

Result<EditedOrder> update_order(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view order_id, const UpdateOrderInput& in) {
  std::string now = format_local_rfc3339(services.now());
  // Starting with updated_at means `set` is never empty, so an edit of customer details alone
  // still stamps the order.
  std::vector<OrderField> set{{"updated_at", db::Value(now)}};

  if (in.status) {
    const std::string& next = *in.status;
    if (!contains(kOrderStatuses, next)) {
      return err("Invalid status: " + next + ". Must be one of: " + quoted_list(kOrderStatuses));
    }
    auto current = order_status(conn, order_id);
    if (!current) return err("Order not found: " + current.error().text());
    // Has to come before the transition check: paid and completed orders would otherwise get the
    // plain transition refusal instead of the pointer to cancel_order, and a partially paid one
    // would pass, as allowed_after lists "cancelled" for it.
    if (next == "cancelled" && (*current == "paid" || *current == "completed" || *current == "partially_paid")) {
      return err(kCancelPaidText);
    }
    auto allowed = allowed_after(*current);
    if (!contains(allowed, next)) {
      return err("Invalid status transition: " + *current + " -> " + next + ". Allowed transitions from '" +
                 *current + "': " + quoted_list(allowed));
    }
    set.push_back({"status", db::Value(next)});
  }

  if (in.discount_amount) {
    // A partially paid order's bill stays as it is until it is settled or cancelled.
    TRY(ensure_order_not_payment_locked(conn, order_id));
    double discount = *in.discount_amount;
    if (discount < 0) return err("Discount amount cannot be negative");
    // The ceiling is the stored bill before any discount. With subtotal 100, tax 5, service 10 and
    // no packaging, a discount of 115 passes and 115.01 is refused.
    auto total = conn.query_one<double>(
        "SELECT subtotal + tax_amount + service_charge + packaging_charge FROM orders WHERE id = ?1", order_id);
    if (!total) return err("Order not found: " + total.error().text());
    // Compares the unrounded values while the message rounds them: 100.004 against 100 is refused,
    // and both print as 100.00.
    if (discount > *total) {
      return err("Discount (" + two_decimals(discount) + ") cannot exceed order total (" + two_decimals(*total) + ")");
    }
    set.push_back({"discount_amount", db::Value(discount)});
  }
  if (in.discount_reason) set.push_back({"discount_reason", db::Value(*in.discount_reason)});
  if (in.notes) set.push_back({"notes", db::Value(*in.notes)});

  // The checks above return before anything is written; from here to the commit, each TRY that
  // fails abandons the edit as a whole.
  auto tx = TRY(conn.transaction());
  TRY(set_order_fields(conn, order_id, set));

  bool customer_change = false;
  auto set_customer_field = [&](CustomerDetail detail, const std::optional<std::string>& value) -> Status {
    if (!value) return {};
    // Being sent is enough: the value is not compared with the stored one, so resending the same
    // name also leads to reprints.
    customer_change = true;
    TRY(set_customer_detail(conn, order_id, detail, value, now));
    return {};
  };
  TRY(set_customer_field(CustomerDetail::Id, in.customer_id));
  TRY(set_customer_field(CustomerDetail::Name, in.customer_name));
  TRY(set_customer_field(CustomerDetail::Phone, in.customer_phone));
  // Kept out of set_customer_field, so a GSTIN alone leaves customer_change false and reprints
  // nothing.
  if (in.customer_gstin) {
    auto gstin = TRY(stored_gstin(*in.customer_gstin));
    TRY(set_customer_detail(conn, order_id, CustomerDetail::Gstin, gstin, now));
  }

  commands::order_hooks::KitchenNotice kitchen;
  // An absent status compares unequal to any text, so an edit without one takes neither branch
  // below.
  bool cancelling = in.status == "cancelled";
  if (cancelling) {
    // The request's notes double as the reason; the default applies only when none were sent, not
    // when they are empty.
    std::string reason = in.notes.value_or("Order cancelled");
    TRY(cancel_in_transaction(conn, services, actor, order_id, reason, now, kitchen));
    // Offer usage that cannot be given back is logged and the cancellation goes on.
    if (auto released = commands::order_hooks::release_offer_usage(conn, order_id); !released) {
      log::get(kLogTarget)->warn("Failed to decrement offer usage for order {}: {}", order_id, released.error());
    }
  } else if (in.status == "held") {
    kitchen = TRY(commands::order_hooks::order_held(conn, actor, order_id, now));
  }
  // Must follow set_order_fields, so that the totals are worked out with the new discount in
  // place, and precede the commit, so that both are stored together.
  TRY(recalculate_order_totals_in_tx(conn, order_id, services.now()));
  // Needs the transaction still open, since its savepoint lives inside it.
  if (cancelling) reverse_loyalty(conn, order_id);
  TRY(tx.commit());

  // Read back after the commit so that the announcements and the caller get the recalculated grand
  // total.
  auto fetched = TRY(fetch_order(conn, order_id));
  EditedOrder edited{std::move(fetched), {}};
  const Order& order = edited.order;
  if (customer_change && order.order_type != "dine_in") {
    TRY(announce_customer_change(conn, services, in, order, edited.reprints));
  }
  // Names what changed for the receivers: a discount with a status gives "updated", "status",
  // "discount", while notes or customer details give "updated" alone.
  std::vector<std::string> changed{"updated"};
  if (in.status) changed.push_back("status");
  if (in.discount_amount) changed.push_back("discount");
  sync::broadcast_order_updated(services.sync(), order_id, std::move(changed), order.status, order.grand_total,
                                order.table_number);
  // Called for every edit; without a cancel or hold the notice is still as it was constructed.
  kitchen.announce(services, order.table_number);
  return edited;
}

// Leaves the jobs in `edited`, so a second call sends them again.
void send_reprints(const printing::Printers& printers, EditedOrder& edited) {
  for (const auto& job : edited.reprints) print_commands::send_kot_reprint(printers, job);
}

}  // namespace tavolyn::orders
