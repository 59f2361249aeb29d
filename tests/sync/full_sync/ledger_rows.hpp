#pragma once
// A customer's ledger rows (credit, points, coupon uses) as a terminal's
// change carries them, each stamped as its own ledger stamps it: the credit
// ledger in the till's local time, the loyalty ledger and the coupon uses in
// UTC.

#include <cstdint>
#include <optional>
#include <string>

#include "models/customers/credit.hpp"
#include "models/customers/loyalty.hpp"
#include "models/orders/order_logs.hpp"

namespace tavolyn::sync::full_sync::testing {

struct LedgerRows {
  std::string sender;     // the terminal a credit row names
  std::string credit_at;  // a credit row's created_at
  std::string points_at;  // a loyalty row's and a coupon use's created_at

  models::CreditTransaction credit(const std::string& id, const std::string& customer, const std::string& type,
                                   double amount, double balance_after,
                                   std::optional<std::string> order = std::nullopt) const {
    models::CreditTransaction t;
    t.id = id;
    t.customer_id = customer;
    t.transaction_type = type;
    t.amount = amount;
    t.balance_after = balance_after;
    t.order_id = std::move(order);
    t.terminal_id = sender;
    t.created_at = credit_at;
    return t;
  }

  // Its reference is its own id, as a row no expiry or reversal names.
  models::SyncLoyaltyTransaction points(const std::string& id, const std::string& customer, const std::string& type,
                                        std::int32_t points, std::optional<std::string> order,
                                        std::int32_t balance_after = 0) const {
    models::SyncLoyaltyTransaction t;
    t.id = id;
    t.customer_id = customer;
    t.transaction_type = type;
    t.points = points;
    t.balance_after = balance_after;
    t.order_id = std::move(order);
    t.reference_id = id;
    t.created_at = points_at;
    return t;
  }

  // A use worth 10.00 off.
  models::SyncCouponUsage coupon_use(const std::string& id, const std::string& coupon, const std::string& order) const {
    models::SyncCouponUsage u;
    u.id = id;
    u.coupon_id = coupon;
    u.order_id = order;
    u.discount_applied = 10;
    u.created_at = points_at;
    return u;
  }
};

}  // namespace tavolyn::sync::full_sync::testing
