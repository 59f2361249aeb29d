#include <chrono>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/kit/order_hooks.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/orders.hpp"
#include "common/time.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::orders {
namespace {

constexpr std::int32_t kDefaultAgingMinutes = 60;

// Oldest first, or latest change first, by instant: the time columns hold
// the text forms of several writers.
const std::string kPendingCod = "SELECT " + kOrderColumns +
                                " FROM orders WHERE order_type = 'delivery' AND payment_mode = 'cod' AND "
                                "status = 'active' ORDER BY julianday(created_at), created_at LIMIT 50";
// ?1: the latest creation instant that counts as aged, in milliseconds since
// the epoch (so an order created exactly the threshold ago is included).
const std::string kAgingCod =
    "SELECT " + kOrderColumns +
    " FROM orders WHERE order_type = 'delivery' AND payment_mode = 'cod' AND status = 'active' AND "
    "CAST(round((julianday(created_at) - 2440587.5) * 86400000.0) AS INTEGER) <= ?1 "
    "ORDER BY julianday(created_at), created_at LIMIT 50";
const std::string kNeedsRepayment =
    "SELECT " + kOrderColumns +
    " FROM orders WHERE (status = 'active' AND EXISTS (SELECT 1 FROM payments p WHERE p.order_id = orders.id AND "
    "p.status = 'cancelled')) OR status = 'partially_paid' ORDER BY julianday(updated_at) DESC, updated_at DESC "
    "LIMIT 50";
// What waits to be collected: a takeaway or delivery order, paid or
// completed, that went to the kitchen (a ticket it did not take back) and
// has nothing still being made, until someone marks it collected, whichever
// came first, the payment or "ready". A bill its refunds gave back whole
// (every line refunded) waits for nobody: its guest has the money back. A ticket the payment completed is as
// ready as one still at the pass: the guest has not taken the food yet. A
// pickup confirmed at the kitchen's pass marks the order collected
// (collect_at_pass), so only `picked_up_at` ends the wait. The rows come,
// oldest first, from the orders the database keeps as awaiting collection
// (db migrations: orders_awaiting_collection), each order by its key: the
// uncollected orders alone would include every takeaway paid at the counter
// that never went to the kitchen, which nobody marks collected.
//
// The first 50 of those with nothing in the works are taken first, in a
// subquery of their own, and only then joined to their orders: the waiting
// table stays below the rows that earn statistics, so the planner takes it
// for a million rows, and against a year of orders with statistics it then
// builds a Bloom filter over every order before the first lookup (16 ms on
// a year for 40 waiting). A subquery that ends at its LIMIT is planned as
// at most that many rows, whatever the statistics say. What the waiting
// table holds already answers for the order's own columns (its triggers
// keep it in the write that changes them); they are checked again on the
// order, so a row could only ever be left out, never shown wrongly.
const std::string kReadyForPickup =
    "SELECT " + kOrderColumns +
    " FROM (SELECT a.order_id, a.order_created_instant, a.order_created_at FROM orders_awaiting_collection a "
    "WHERE NOT EXISTS (SELECT 1 FROM kots k WHERE k.order_id = a.order_id AND "
    "k.status IN ('pending', 'acknowledged', 'preparing')) AND "
    "NOT (EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = a.order_id AND i.refunded_qty > 0) AND "
    "NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = a.order_id AND i.quantity > i.refunded_qty)) "
    "ORDER BY a.order_created_instant, a.order_created_at LIMIT 50) w "
    "CROSS JOIN orders ON orders.id = w.order_id WHERE "
    "picked_up_at IS NULL AND order_type IN ('takeaway', 'delivery') AND status IN ('completed', 'paid') AND "
    "EXISTS (SELECT 1 FROM kots k WHERE k.order_id = orders.id AND k.status != 'cancelled') "
    "ORDER BY w.order_created_instant, w.order_created_at";

// The order is collected at `at`: stamped once, its platform told once.
// True the first time.
Result<bool> collect(db::Connection& conn, const Services& services, std::string_view order_id,
                     const std::string& at) {
  bool first = TRY(mark_picked_up(conn, order_id, at)) > 0;
  // The rider has the food: a platform's order tells its platform, once
  // (the hook skips a notice already pending or sent).
  aggregator::queue_order_picked_status_event(conn, order_id, services.now());
  return first;
}

}  // namespace

Result<Order> mark_order_picked_up(db::Connection& conn, const Services& services, const Actor&,
                                   std::string_view order_id) {
  std::string now = format_local_rfc3339(services.now());
  if (TRY(collect(conn, services, order_id, now))) {
    services.emit(kOrderPickedUpEvent, in_field_order(OrderPickedUpPayload{std::string(order_id), now}));
  }
  auto kitchen = TRY(commands::order_hooks::order_picked_up(conn, services, order_id, now));
  auto order = TRY(fetch_order(conn, order_id));
  kitchen.announce(services, order.table_number);
  sync::broadcast_order_updated(services.sync(), order_id, {"picked_up"}, order.status, std::nullopt, std::nullopt);
  return order;
}

Result<std::optional<PassPickup>> collect_at_pass(db::Connection& conn, const Services& services,
                                                  std::string_view order_id, const std::string& at) {
  // Collected once nothing of it waits at the pass or in the works: one
  // station's ticket handed over leaves the order waiting for the others.
  auto waiting = TRY(conn.query_one<std::int64_t>(
      "SELECT EXISTS(SELECT 1 FROM orders WHERE id = ?1 AND order_type IN ('takeaway', 'delivery') AND "
      "picked_up_at IS NULL) AND NOT EXISTS(SELECT 1 FROM kots WHERE order_id = ?1 AND "
      "status IN ('pending', 'acknowledged', 'preparing', 'ready'))",
      order_id));
  if (waiting == 0) return std::optional<PassPickup>{};
  PassPickup out{std::string(order_id), at, TRY(collect(conn, services, order_id, at))};
  return std::optional<PassPickup>(std::move(out));
}

void PassPickup::announce(const Services& services, std::optional<std::string> status) const {
  if (first) services.emit(kOrderPickedUpEvent, in_field_order(OrderPickedUpPayload{order_id, at}));
  sync::broadcast_order_updated(services.sync(), order_id, {"picked_up"}, std::move(status), std::nullopt,
                                std::nullopt);
}

Result<std::vector<Order>> list_pending_cod_orders(db::Connection& conn, const Services&, const Actor&) {
  return query_orders(conn, kPendingCod);
}

Result<std::vector<Order>> list_aging_cod_orders(db::Connection& conn, const Services& services, const Actor&,
                                                 std::optional<std::int32_t> threshold_minutes) {
  std::int64_t minutes = threshold_minutes.value_or(kDefaultAgingMinutes);
  if (minutes < 0) return std::vector<Order>{};
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(services.now().time_since_epoch()).count();
  return query_orders(conn, kAgingCod, now_ms - minutes * 60'000);
}

Result<std::vector<Order>> list_needs_repayment_orders(db::Connection& conn, const Services&, const Actor&) {
  return query_orders(conn, kNeedsRepayment);
}

Result<std::vector<Order>> list_ready_for_pickup_orders(db::Connection& conn, const Services&, const Actor&) {
  auto orders = TRY(query_orders(conn, kReadyForPickup));
  attach_platform_links(conn, orders);
  return orders;
}

}  // namespace tavolyn::orders
