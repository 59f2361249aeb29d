#pragma once
// The rows of discounts in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/discounts/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::discounts {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 20 Offers and discounts
      command<ApplyBillDiscountArgs, &apply_bill_discount_command>("apply_bill_discount", 20, Mode::task, needs("discount:apply")),
      command<ApplyItemDiscountArgs, &apply_item_discount_command>("apply_item_discount", 20, Mode::sync, needs("discount:apply")),
      command<CheckDiscountApprovalArgs, &check_discount_approval_required_command>("check_discount_approval_required", 20, Mode::sync),
      command<CompItemArgs, &comp_item_command>("comp_item", 20, Mode::sync, needs("discount:comp_item")),
      command<DiscountTokenArgs, &get_discount_limits_command>("get_discount_limits", 20, Mode::sync),
      command<DiscountTokenArgs, &get_discount_reasons_command>("get_discount_reasons", 20, Mode::sync),
      command<DiscountOrderArgs, &remove_bill_discount_command>("remove_bill_discount", 20, Mode::task, needs("discount:remove")),
      command<OrderItemArgs, &remove_item_discount_command>("remove_item_discount", 20, Mode::sync, needs("discount:remove")),
      command<OrderItemArgs, &uncomp_item_command>("uncomp_item", 20, Mode::sync, needs("discount:comp_item")),
      command<UpdateDiscountLimitsArgs, &update_discount_limits_command>("update_discount_limits", 20, Mode::sync, needs("settings:edit_billing")),
  };
}();

}  // namespace tavolyn::discounts
