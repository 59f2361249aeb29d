/*
 * Declares the entry points for discounts on lines and whole orders, comps, the discount limits
 * and the reasons, each taking the shared context and its own argument struct and returning a
 * value or an error.
 */
#pragma once
// The manual-discount commands as the command table calls them: each is one
// call of a helper of commands/kit/run.hpp.

#include <span>
#include <vector>

#include "commands/discounts/discounts_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/offers/discount.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::discounts {

using commands::CommandContext;

// Arguments are taken by value on purpose: the bodies capture them by reference in the steps they
// run, so each call needs its own copy.
Result<models::OrderItem> apply_item_discount_command(CommandContext& ctx, commands::ApplyItemDiscountArgs args);
Result<models::OrderItem> remove_item_discount_command(CommandContext& ctx, commands::OrderItemArgs args);
Result<models::OrderItem> comp_item_command(CommandContext& ctx, commands::CompItemArgs args);
Result<models::OrderItem> uncomp_item_command(CommandContext& ctx, commands::OrderItemArgs args);
// Bill commands return the whole order, read back after the change, while the line commands above
// return an order item.
Result<models::Order> apply_bill_discount_command(CommandContext& ctx, commands::ApplyBillDiscountArgs args);
Result<models::Order> remove_bill_discount_command(CommandContext& ctx, commands::DiscountOrderArgs args);
Result<models::DiscountLimits> get_discount_limits_command(CommandContext& ctx, commands::DiscountTokenArgs args);
// Returns the limits in force after the update, including those the input left out.
Result<models::DiscountLimits> update_discount_limits_command(CommandContext& ctx,
                                                              commands::UpdateDiscountLimitsArgs args);
Result<std::vector<models::DiscountReason>> get_discount_reasons_command(CommandContext& ctx,
                                                                         commands::DiscountTokenArgs args);
Result<bool> check_discount_approval_required_command(CommandContext& ctx, commands::CheckDiscountApprovalArgs args);

// The rows of discounts (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::discounts
