#pragma once
// Manual discounts on one order line and complimentary lines.
//
// Each change rewrites the line's discount columns and total, re-checks the
// order's offer and recalculates the order's totals, all in one transaction,
// and returns the line as stored afterwards. None of them announces anything
// to the other terminals: lines travel with the order in full sync.
//
// The payment guards run on the line's order before any write, so a line of
// an order that is being paid, or has a completed payment, keeps its price.
//
// A manager PIN is checked in three steps so that bcrypt never runs under
// the database lock: `plan_*` reads and checks under the lock and prepares
// the PIN check; the caller verifies it unlocked; `finish_*` runs under the
// lock again, reads the line afresh and writes.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/manager_pin.hpp"
#include "commands/discounts/discount_rules.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::discounts {

using models::OrderItem;

// The line as `load_order_item` reads it. "Order item not found: " + the
// database's text ("Query returned no rows" for an unknown id).
Result<OrderItem> load_order_item(db::Connection& conn, std::string_view order_item_id);

// The amounts of a discount on a line whose subtotal is `subtotal`: a
// percentage capped at 100, a fixed amount capped at the subtotal; all
// rounded to 2 decimals. Pure.
struct ItemAmounts {
  double percent = 0;
  double amount = 0;
  double total = 0;
};
ItemAmounts item_discount_amounts(std::string_view type, double value, double subtotal);

// A change waiting for its manager PIN (absent when none is needed).
struct PendingItemChange {
  std::string order_item_id;
  bool approval = false;
  std::optional<auth::ManagerPinCheck> pin;
};
void verify_pending_pin(PendingItemChange& change);

// apply_item_discount. Refusals in order: the type and value texts, "Order
// item not found: ", the payment guards, "Order not found: ", the offer text,
// kApprovalRequired, the PIN check's texts; then the database's texts,
// "Failed to log discount: ", the offer re-check's and the recalculation's.
Result<PendingItemChange> plan_item_discount(db::Connection& conn, const Services& services,
                                             std::string_view order_item_id,
                                             const commands::ApplyItemDiscountInput& input);
Result<OrderItem> finish_item_discount(db::Connection& conn, const Services& services, PendingItemChange&& change,
                                       const commands::ApplyItemDiscountInput& input);

// remove_item_discount: the discount cleared, the total back to the subtotal.
Result<OrderItem> remove_item_discount(db::Connection& conn, const Services& services, const Actor& actor,
                                       std::string_view order_item_id);

// comp_item. The PIN is asked for before the line is read (the setting
// `require_pin_for_comp`, NULL or unreadable meaning required). Writes the
// line, a log row and the "comp_item" audit entry in one transaction.
Result<PendingItemChange> plan_comp_item(db::Connection& conn, const Services& services,
                                         std::string_view order_item_id, const commands::CompItemInput& input);
Result<OrderItem> finish_comp_item(db::Connection& conn, const Services& services, const Actor& actor,
                                   PendingItemChange&& change, const commands::CompItemInput& input);

// uncomp_item: on any line, the discount and comp cleared; audit "uncomp_item".
Result<OrderItem> uncomp_item(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view order_item_id);

}  // namespace tavolyn::discounts
