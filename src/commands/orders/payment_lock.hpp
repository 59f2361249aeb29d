#pragma once
// The payment lock: while an order is part paid its bill stays as it is, so
// that its lines, discounts and charges cannot move under a payment. Every
// family that changes a bill asks here first.

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::orders {

inline constexpr const char* kPaymentLockedText =
    "Cannot modify a partially paid order. Collect remaining balance or cancel the order.";

// Refuses an order whose `payment_locked` is set (any value but 0) with
// kPaymentLockedText. An order that cannot be read passes: the caller's own
// lookup reports it. On the caller's connection, inside its transaction.
Status ensure_order_not_payment_locked(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::orders
