#pragma once
// Coupons: a code typed at the bill, checked against the order and, once
// applied, holding the order's one manual-discount place.
//
// A coupon's use is counted while an order carries it: `apply_coupon`
// raises `usage_count` and adds a `coupon_usages` row; applying another
// coupon to the same order, or `remove_coupon`, gives that use back. Both
// commands hand one `order_updated` message per change to the sync manager
// ("coupon"; the removal's clear adds its own "discount").
//
// All run on the caller's locked connection.

#include <optional>
#include <string>
#include <string_view>

#include "commands/discounts/bill_discount.hpp"
#include "models/offers/discount.hpp"

namespace tavolyn::coupons {

using commands::Actor;
using commands::Services;
using models::CouponValidation;
using models::Order;

inline constexpr std::size_t kMaxCodeLength = 50;

// The invalid answer for a code longer than 50 characters, given before any
// session check; none for a code that may be looked up.
std::optional<CouponValidation> code_too_long(std::string_view code);

// The checks of a coupon against an order amount, type and phone. Refusals
// are answers, not errors: "Coupon code not found", "Coupon is not active",
// "Coupon is not yet valid", "Coupon has expired", "Coupon usage limit
// exceeded", "Minimum order amount is N", "Coupon not valid for T orders",
// "Phone number required to use this coupon", "You have already used this
// coupon". `today` is the local date "%Y-%m-%d".
CouponValidation check_coupon(db::Connection& conn, std::string_view code, double order_amount,
                              std::string_view order_type, const std::optional<std::string>& phone,
                              std::string_view today);

// The coupon's discount on `amount`: percentage or fixed, capped by the
// coupon's maximum and by the amount, rounded to 2 decimals. Pure.
double coupon_discount(const models::Coupon& coupon, double amount);

CouponValidation validate_coupon(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view code, double order_amount, std::string_view order_type,
                                 const std::optional<std::string>& phone);

// Refusals: the payment guards, "Order not found: ", the offer text, the
// validation's message (or "Invalid coupon"), "Failed to start transaction: ",
// the database's texts, "Failed to commit transaction: ", the read-back's.
Result<Order> apply_coupon(db::Connection& conn, const Services& services, const Actor& actor,
                           std::string_view order_id, const commands::ApplyCouponInput& input);

// The payment guards, then in one transaction the order's coupon use given
// back and its discount and coupon cleared. Refusals: the guards, "Order not
// found: ", "Failed to start transaction for coupon usage decrement: ",
// "Failed to decrement coupon usage_count: ", "Failed to delete coupon usage
// record: ", "Failed to commit coupon usage decrement: " + the database's
// text, and the clear's texts.
Result<Order> remove_coupon(db::Connection& conn, const Services& services, const Actor& actor,
                            std::string_view order_id);

}  // namespace tavolyn::coupons
