#pragma once
// The discount on a whole order: applied with a type, value and reason,
// bounded by the restaurant's maxima and, for cashiers, their own limit;
// cleared again (also by the coupon's removal).
//
// Both write the order's discount columns, recalculate its totals, and
// append a log row (apply) and an audit entry in one transaction; then the
// order is read back and one `order_updated` message ("discount") is handed
// to the sync manager, which delivers it once the lock is released.
//
// As with the line discounts, a needed manager PIN is read in `plan`,
// verified with no lock held and its outcome taken in `finish`.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/manager_pin.hpp"
#include "commands/discounts/discount_rules.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::discounts {

using models::Order;

struct PendingBillDiscount {
  std::string order_id;
  std::optional<auth::ManagerPinCheck> pin;
};

// Refusals in order: the payment guards, the type and value texts,
// "percentage discount cannot exceed 100%", "Order not found: ", the offer
// text, kApprovalRequired (the approval rule, or a cashier above
// `cashier_discount_limit_percent`), the PIN check's texts.
Result<PendingBillDiscount> plan_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view order_id,
                                               const commands::ApplyBillDiscountInput& input);
// Then, after the PIN: "Discount percentage V exceeds maximum allowed M%",
// "Discount amount A exceeds maximum allowed M"; the database's texts,
// "Failed to log discount: ", "Audit log failed for discount application: ".
Result<Order> finish_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                   PendingBillDiscount&& pending, const commands::ApplyBillDiscountInput& input);
void verify_bill_pin(PendingBillDiscount& pending);

// Clears the order's manual discount and coupon columns inside the caller's
// transaction: recalculation and the "discount_remove" audit entry included.
// "Order not found: " for an unknown order.
Status clear_discount_columns(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view order_id);

// remove_bill_discount: the payment guards, then the clear in its own
// transaction, the read-back and the message.
Result<Order> remove_bill_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view order_id);

}  // namespace tavolyn::discounts
