/*
 * Declares what the validate and apply commands take, each struct pairing its members with the
 * parameter names callers send.
 */
#pragma once
// Parameters of the coupon commands; `remove_coupon` takes the order's
// parameters of the discount commands.

#include <optional>
#include <string>
#include <tuple>

#include "commands/discounts/discounts_args.hpp"

namespace tavolyn::commands {

struct ValidateCouponArgs {
  std::string token;
  std::string code;
  double order_amount = 0;
  std::string order_type;
  // May be absent; the coupon checks ask for it when the coupon has a per-customer limit.
  std::optional<std::string> customer_phone;
  // The names are the callers' camelCase ones, so renaming a member leaves the interface alone,
  // while changing a string here breaks callers.
  static constexpr auto kParams =
      std::tuple{param("token", &ValidateCouponArgs::token), param("code", &ValidateCouponArgs::code),
                 param("orderAmount", &ValidateCouponArgs::order_amount),
                 param("orderType", &ValidateCouponArgs::order_type),
                 param("customerPhone", &ValidateCouponArgs::customer_phone)};
};

struct ApplyCouponArgs {
  std::string token;
  std::string order_id;
  ApplyCouponInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &ApplyCouponArgs::token), param("orderId", &ApplyCouponArgs::order_id),
                 param("input", &ApplyCouponArgs::input)};
};

}  // namespace tavolyn::commands
