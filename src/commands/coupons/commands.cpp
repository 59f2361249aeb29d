/*
 * Runs the three coupon commands by wrapping the functions of coupons.hpp in session, permission
 * and table checks. Validation passes through a session check alone, while applying and removing
 * run as table acts on the order, and both also need a permission. Inside a table act, the refusal
 * for a held table comes first, then the permission, then the coupon work.
 */
#include "commands/coupons/commands.hpp"

#include "commands/coupons/coupons.hpp"
#include "commands/coupons/rows.hpp"
#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"

namespace tavolyn::coupons {

using namespace commands;

Result<CouponValidation> validate_coupon_command(CommandContext& ctx, ValidateCouponArgs args) {
  // A code too long to be a coupon is answered before the session is checked.
  if (auto too_long = code_too_long(args.code)) return *too_long;
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services& s, const Actor& actor) {
    return Result<CouponValidation>(
        validate_coupon(conn, s, actor, args.code, args.order_amount, args.order_type, args.customer_phone));
  });
}

Result<Order> apply_coupon_command(CommandContext& ctx, ApplyCouponArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    // The permission is found in `kRows` by this function's own address, so the body and its row
    // must stay paired.
    return with_permission(ctx, args.token, row_code<&apply_coupon_command>(kRows), apply_coupon, args.order_id,
                           args.input);
  });
}

Result<Order> remove_coupon_command(CommandContext& ctx, DiscountOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_permission(ctx, args.token, row_code<&remove_coupon_command>(kRows), remove_coupon, args.order_id);
  });
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::coupons
