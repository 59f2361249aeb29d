#pragma once
// The rows of coupons in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/coupons/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::coupons {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 20 Offers and discounts
      command<ApplyCouponArgs, &apply_coupon_command>("apply_coupon", 20, Mode::task, needs("discount:apply")),
      command<DiscountOrderArgs, &remove_coupon_command>("remove_coupon", 20, Mode::task, needs("discount:remove")),
      command<ValidateCouponArgs, &validate_coupon_command>("validate_coupon", 20, Mode::sync),
  };
}();

}  // namespace tavolyn::coupons
