/*
 * COALESCE turns a NULL flag into 0, so an order whose lock was never set passes like an unlocked
 * one.
 */
#include "commands/orders/payment_lock.hpp"

#include <cstdint>

namespace tavolyn::orders {

Status ensure_order_not_payment_locked(db::Connection& conn, std::string_view order_id) {
  auto locked = conn.query_one<std::int64_t>("SELECT COALESCE(payment_locked, 0) FROM orders WHERE id = ?1", order_id);
  if (locked.ok() && *locked != 0) return err(kPaymentLockedText);
  return {};
}

}  // namespace tavolyn::orders
