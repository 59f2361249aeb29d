#include <algorithm>
#include <array>
#include <cstdio>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/order_store.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/totals.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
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
  return {};
}

bool contains(const std::vector<std::string_view>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

constexpr const char* kCancelPaidText =
    "Cannot cancel a paid/completed order via update_order. Use cancel_order instead, which handles credit notes "
    "and payment refunds.";

// Books the wastage of what the kitchen already started on a cancelled order.
Status book_started_wastage(db::Connection& conn, std::string_view order_id, std::string_view reason,
                            SystemTime now) {
  auto started = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN ('preparing', 'ready', 'completed', 'served')",
      order_id);
  if (!started || *started == 0) return {};
  TRY(kots::book_started_kot_wastage(conn, order_id, reason, now));
  return {};
}

// Takes back the loyalty points of a cancelled order in a savepoint of its
// own: a failing reversal leaves nothing behind and never stops the cancellation.
void reverse_loyalty(db::Connection& conn, std::string_view order_id) {
  auto log = log::get(kLogTarget);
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

Status cancel_in_transaction(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view order_id, std::string_view reason, const std::string& now,
                             std::vector<kots::KotRef>& withdrawn) {
  aggregator::queue_order_rejected_status_event(conn, order_id, reason, services.now());
  TRY(book_started_wastage(conn, order_id, reason, services.now()));
  auto kots = TRY(kots::withdraw_order_kots(conn, order_id, kots::Withdrawal::Unfinished));
  if (kots.changed > 0) {
    log::get(kLogTarget)->info("Cancelled {} active KOTs for cancelled order {}", kots.changed, order_id);
  }
  kots::record_kot_status_changes(conn, order_id, kots.kots, "cancelled", {actor.user_id, actor.username, now});
  withdrawn = std::move(kots.kots);
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "order_cancel",
                                            .entity_type = "order",
                                            .entity_id = std::string(order_id),
                                            .details = audit::Details().text("reason", reason).str(),
                                            .terminal_id = db::read_terminal_id(conn)});
  if (!audited) return err("Audit log failed for order cancellation: " + audited.error());
  return {};
}

Status park_in_transaction(db::Connection& conn, const Actor& actor, std::string_view order_id,
                           const std::string& now, std::vector<kots::KotRef>& withdrawn) {
  auto log = log::get(kLogTarget);
  auto kots = TRY(kots::withdraw_order_kots(conn, order_id, kots::Withdrawal::PreKitchen));
  if (kots.changed > 0) {
    log->info("Cancelled {} pre-kitchen KOTs for held order {}", kots.changed, order_id);
    kots::record_kot_status_changes(conn, order_id, kots.kots, "cancelled", {actor.user_id, actor.username, now});
  }
  withdrawn = std::move(kots.kots);
  auto cooking = conn.query_one<std::int64_t>(
                         "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN ('preparing', 'ready', 'served')",
                         order_id)
                     .value_or(0);
  if (cooking > 0) {
    log->warn("[HOLD] Order {} held with {} in-progress KOTs still active — kitchen is already cooking", order_id,
              cooking);
  }
  return {};
}

// After a customer change on an order the kitchen hands over at the
// counter: "CUSTOMER UPDATED" reprints of the printed unfinished KOTs, and
// the screens told how many there were.
Status announce_customer_change(db::Connection& conn, const Services& services, const UpdateOrderInput& in,
                                const Order& order, std::vector<print_commands::KotReprintJob>& reprints) {
  auto ids = TRY(print_commands::query_reprintable_kot_ids(conn, order.id));
  for (const auto& id : ids) {
    auto job = print_commands::build_kot_reprint(conn, id, std::nullopt, true, "CUSTOMER UPDATED");
    if (job) reprints.push_back(std::move(*job));
  }
  services.emit(kKotCustomerChangedEvent,
                in_field_order(KotCustomerChangedPayload{order.id, order.order_number, in.customer_name,
                                                         in.customer_phone, static_cast<std::int32_t>(ids.size())}));
  return {};
}

}  // namespace

Result<EditedOrder> update_order(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view order_id, const UpdateOrderInput& in) {
  std::string now = format_local_rfc3339(services.now());
  std::vector<OrderField> set{{"updated_at", db::Value(now)}};

  if (in.status) {
    const std::string& next = *in.status;
    if (!contains(kOrderStatuses, next)) {
      return err("Invalid status: " + next + ". Must be one of: " + quoted_list(kOrderStatuses));
    }
    auto current = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
    if (!current) return err("Order not found: " + current.error().text());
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
    TRY(offers::ensure_order_not_payment_locked(conn, order_id));
    double discount = *in.discount_amount;
    if (discount < 0) return err("Discount amount cannot be negative");
    auto total = conn.query_one<double>(
        "SELECT subtotal + tax_amount + service_charge + packaging_charge FROM orders WHERE id = ?1", order_id);
    if (!total) return err("Order not found: " + total.error().text());
    if (discount > *total) {
      return err("Discount (" + two_decimals(discount) + ") cannot exceed order total (" + two_decimals(*total) + ")");
    }
    set.push_back({"discount_amount", db::Value(discount)});
  }
  if (in.discount_reason) set.push_back({"discount_reason", db::Value(*in.discount_reason)});
  if (in.notes) set.push_back({"notes", db::Value(*in.notes)});

  auto tx = TRY(conn.transaction());
  TRY(set_order_fields(conn, order_id, set));

  bool customer_change = false;
  auto set_customer_field = [&](CustomerDetail detail, const std::optional<std::string>& value) -> Status {
    if (!value) return {};
    customer_change = true;
    TRY(set_customer_detail(conn, order_id, detail, value, now));
    return {};
  };
  TRY(set_customer_field(CustomerDetail::Id, in.customer_id));
  TRY(set_customer_field(CustomerDetail::Name, in.customer_name));
  TRY(set_customer_field(CustomerDetail::Phone, in.customer_phone));
  if (in.customer_gstin) {
    auto gstin = TRY(stored_gstin(*in.customer_gstin));
    TRY(set_customer_detail(conn, order_id, CustomerDetail::Gstin, gstin, now));
  }

  std::vector<kots::KotRef> withdrawn;
  bool cancelling = in.status == "cancelled";
  if (cancelling) {
    std::string reason = in.notes.value_or("Order cancelled");
    TRY(cancel_in_transaction(conn, services, actor, order_id, reason, now, withdrawn));
    if (auto released = offers::release_offer_usages(conn, order_id); !released) {
      log::get(kLogTarget)->warn("Failed to decrement offer usage for order {}: {}", order_id, released.error());
    }
  } else if (in.status == "held") {
    TRY(park_in_transaction(conn, actor, order_id, now, withdrawn));
  }
  TRY(recalculate_order_totals_in_tx(conn, order_id, services.now()));
  if (cancelling) reverse_loyalty(conn, order_id);
  TRY(tx.commit());

  EditedOrder edited{TRY(fetch_order(conn, order_id)), {}};
  const Order& order = edited.order;
  if (customer_change && order.order_type != "dine_in") {
    TRY(announce_customer_change(conn, services, in, order, edited.reprints));
  }
  std::vector<std::string> changed{"updated"};
  if (in.status) changed.push_back("status");
  if (in.discount_amount) changed.push_back("discount");
  sync::broadcast_order_updated(services.sync(), order_id, std::move(changed), order.status, order.grand_total,
                                order.table_number);
  for (const auto& kot : withdrawn) {
    sync::broadcast_kot_status_changed(services.sync(), kot.id, order_id, kot.kot_number, kot.status, "cancelled",
                                       kot.station, kot.captain_id, std::nullopt, order.table_number);
    services.emit(kots::kKotStatusChangedEvent,
                  in_field_order(kots::KotStatusChangedPayload{kot.id, std::string(order_id), kot.kot_number,
                                                               kot.status, "cancelled", kot.station}));
  }
  return edited;
}

void send_reprints(const printing::Printers& printers, EditedOrder& edited) {
  for (const auto& job : edited.reprints) print_commands::send_kot_reprint(printers, job);
}

}  // namespace tavolyn::orders
