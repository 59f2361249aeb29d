// Points redeemed on an order already stored: a dine-in order exists from
// its first ticket on, long before its guest says who she is at the bill.
#include "commands/loyalty/loyalty.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/payment_lock.hpp"
#include "common/time.hpp"
#include "records/loyalty/redemption.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::orders {

Result<Order> redeem_order_points(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view order_id, std::int32_t points) {
  if (points < 1 || points > kMaxLoyaltyPoints) {
    return err("Invalid loyalty points: must be between 1 and " + std::to_string(kMaxLoyaltyPoints));
  }
  // Judged in the transaction that redeems: a payment or another till's
  // redemption meanwhile is seen before anything is taken.
  auto tx = TRY(conn.immediate_transaction());
  const Order order = TRY(fetch_order(conn, order_id));
  if (order.status != "active" && order.status != "held") return err("Points can be redeemed only on an open order");
  TRY(ensure_order_not_payment_locked(conn, order_id));
  if (!order.customer_id) return err("Cannot redeem loyalty points without a customer");
  if (order.loyalty_points_redeemed > 0) return err("Points are already redeemed on this order");
  if (!TRY(loyalty::load_loyalty_settings(conn)).loyalty_enabled) return err("Loyalty program is not enabled");
  TRY(set_order_fields(conn, order_id,
                       {{"loyalty_points_redeemed", db::Value(std::int64_t{points})},
                        {"updated_at", db::Value(format_local_rfc3339(services.now()))}}));
  TRY(loyalty::redeem_loyalty_points(conn, *order.customer_id, order_id, points, actor.user_id));
  TRY(recalculate_order_totals_in_tx(conn, order_id, services.now()));
  TRY(tx.commit());
  Order redeemed = TRY(fetch_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order_id, {"loyalty", "totals"}, redeemed.status,
                                redeemed.grand_total, redeemed.table_number);
  return redeemed;
}

}  // namespace tavolyn::orders
