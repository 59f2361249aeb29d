#pragma once
// The coupon commands as the command table calls them.

#include <span>

#include "commands/coupons/coupons_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/offers/discount.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::coupons {

Result<models::CouponValidation> validate_coupon_command(commands::CommandContext& ctx,
                                                         commands::ValidateCouponArgs args);
Result<models::Order> apply_coupon_command(commands::CommandContext& ctx, commands::ApplyCouponArgs args);
Result<models::Order> remove_coupon_command(commands::CommandContext& ctx, commands::DiscountOrderArgs args);

// The rows of coupons (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::coupons
