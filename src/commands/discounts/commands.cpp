/*
 * Binds each discount command to the function that does the work, adding the checks that belong to
 * the call rather than to the discount. Commands that change a line or an order run inside
 * run_table_act and call refuse_edit_on_held_table before touching any discount data. Those that
 * may need a manager PIN then go through run_staged with a plan, a verify and a finish step; the
 * others make one call under a permission or a session. The limits and reasons commands concern no
 * table, so they skip the table steps.
 */
#include "commands/discounts/commands.hpp"

#include "commands/discounts/bill_discount.hpp"
#include "commands/discounts/discount_rules.hpp"
#include "commands/discounts/item_discounts.hpp"
#include "commands/discounts/rows.hpp"
#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"

namespace tavolyn::discounts {

using namespace commands;

// The lambdas hold args by reference, which works because args is this function's own copy and
// outlives the nested calls.
Result<OrderItem> apply_item_discount_command(CommandContext& ctx, ApplyItemDiscountArgs args) {
  return run_table_act(ctx, EditOf::line, args.order_item_id, [&]() -> Result<OrderItem> {
    // Needs only the input, so an overlong reason is refused before the held table check or any
    // discount work.
    TRY(check_reason_length(args.input.reason_text, "Reason text"));
    TRY(refuse_edit_on_held_table(ctx, EditOf::line, args.order_item_id));
    // The plan and finish steps get a connection, the verify step only the pending change. What
    // finish needs from the plan must therefore travel in PendingItemChange, which is moved into
    // it.
    return run_staged(
        ctx, Permitted{args.token, row_code<&apply_item_discount_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor&) {
          return plan_item_discount(conn, s, args.order_item_id, args.input);
        },
        verify_pending_pin,
        [&](db::Connection& conn, const Services& s, const Actor&, PendingItemChange&& change) {
          return finish_item_discount(conn, s, std::move(change), args.input);
        });
  });
}

// No PIN is involved, so one call under the permission replaces the three stages.
Result<OrderItem> remove_item_discount_command(CommandContext& ctx, OrderItemArgs args) {
  return run_table_act(ctx, EditOf::line, args.order_item_id, [&]() -> Result<OrderItem> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::line, args.order_item_id));
    return with_permission(ctx, args.token, row_code<&remove_item_discount_command>(kRows), remove_item_discount,
                           args.order_item_id);
  });
}

// Has the same stages as the item discount, but the finish step also passes the actor on. "Reason"
// is the start of the error text for an overlong reason.
Result<OrderItem> comp_item_command(CommandContext& ctx, CompItemArgs args) {
  return run_table_act(ctx, EditOf::line, args.order_item_id, [&]() -> Result<OrderItem> {
    TRY(check_reason_length(args.input.reason, "Reason"));
    TRY(refuse_edit_on_held_table(ctx, EditOf::line, args.order_item_id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&comp_item_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor&) {
          return plan_comp_item(conn, s, args.order_item_id, args.input);
        },
        verify_pending_pin,
        [&](db::Connection& conn, const Services& s, const Actor& actor, PendingItemChange&& change) {
          return finish_comp_item(conn, s, actor, std::move(change), args.input);
        });
  });
}

Result<OrderItem> uncomp_item_command(CommandContext& ctx, OrderItemArgs args) {
  return run_table_act(ctx, EditOf::line, args.order_item_id, [&]() -> Result<OrderItem> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::line, args.order_item_id));
    // The permission code is looked up by the command's own address. A body copied for a new
    // command must name the new function here, or it would run under this one's code.
    return with_permission(ctx, args.token, row_code<&uncomp_item_command>(kRows), uncomp_item, args.order_item_id);
  });
}

// EditOf::order goes with an order id and EditOf::line with an order item id; both table calls
// must get the same pair. Unlike the item plans, this one takes the actor, because a cashier's
// limit depends on the role.
Result<Order> apply_bill_discount_command(CommandContext& ctx, ApplyBillDiscountArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(check_reason_length(args.input.reason_text, "Reason text"));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&apply_bill_discount_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return plan_bill_discount(conn, s, actor, args.order_id, args.input);
        },
        verify_bill_pin,
        [&](db::Connection& conn, const Services& s, const Actor& actor, PendingBillDiscount&& pending) {
          return finish_bill_discount(conn, s, actor, std::move(pending), args.input);
        });
  });
}

Result<Order> remove_bill_discount_command(CommandContext& ctx, DiscountOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_permission(ctx, args.token, row_code<&remove_bill_discount_command>(kRows), remove_bill_discount,
                           args.order_id);
  });
}

// Reading the limits asks for a session but no permission code; changing them below asks for the
// code of its row.
Result<DiscountLimits> get_discount_limits_command(CommandContext& ctx, DiscountTokenArgs args) {
  return with_session(ctx, args.token, get_discount_limits);
}

Result<DiscountLimits> update_discount_limits_command(CommandContext& ctx, UpdateDiscountLimitsArgs args) {
  return with_permission(ctx, args.token, row_code<&update_discount_limits_command>(kRows), update_discount_limits,
                         args.input);
}

Result<std::vector<DiscountReason>> get_discount_reasons_command(CommandContext& ctx, DiscountTokenArgs args) {
  return with_session(ctx, args.token, get_discount_reasons);
}

Result<bool> check_discount_approval_required_command(CommandContext& ctx, CheckDiscountApprovalArgs args) {
  return with_session(ctx, args.token, check_discount_approval_required, args.discount_amount, args.reason_id);
}

// Hands out a view of kRows, not a copy.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::discounts
