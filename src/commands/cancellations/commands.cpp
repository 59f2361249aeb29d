#include "commands/cancellations/commands.hpp"

#include "commands/cancellations/cancellations.hpp"
#include "commands/cancellations/rows.hpp"
#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "common/time.hpp"

namespace tavolyn::cancellations {

using namespace commands;

namespace {
constexpr const char* kReasonRequired = "Cancellation reason is required";
}  // namespace

// Every station still working on the order gets one cancellation slip, laid out
// once the cancellation is committed and sent with no lock held; a slip that
// cannot be printed is logged and never undoes the cancellation.
Result<models::CancelOrderResult> cancel_order_command(CommandContext& ctx, CancelOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.id, [&]() -> Result<models::CancelOrderResult> {
    auto reason = TRY(trimmed_reason(args.input.reason, kReasonRequired));
    auto code = TRY(validate_credit_note_reason_code(args.input.reason_code));
    args.input.refund_method = TRY(chosen_refund_method(args.input.refund_method));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.id));
    std::vector<print_commands::KotCancellationPrintJob> slips;
    auto cancelled = run_staged(
        ctx, Permitted{args.token, row_code<&cancel_order_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_order_cancellation(conn, s, actor, args.id, reason, code, args.input);
        },
        verify_manager_pin<OrderCancellation>,
        [&](db::Connection& conn, const Services& s, const Actor& actor,
            OrderCancellation&& c) -> Result<models::CancelOrderResult> {
          auto tickets = print_commands::load_order_cancellation_slips(conn, c.order_id, c.reason, actor.username,
                                                                       format_local_rfc3339(s.now()));
          auto result = TRY(finish_order_cancellation(conn, s, actor, std::move(c)));
          for (const auto& ticket : tickets) {
            if (auto job = print_commands::build_kot_cancellation_slip(conn, ticket)) slips.push_back(std::move(*job));
          }
          return result;
        });
    for (const auto& job : slips) print_commands::print_kot_cancellation_slip(ctx.services.printer_driver(), job);
    auto result = TRY(std::move(cancelled));
    // The lock map is never taken under the database lock: the release follows it.
    const auto& order = result.order;
    if (order.order_type == "dine_in" && order.table_number) {
      result.table_released = release_table_lock(ctx.services, *order.table_number, false,
                                                 "Released table lock for table {} after order {} cancelled", order.id);
    }
    return result;
  });
}

Result<models::RefundOrderResult> refund_order_command(CommandContext& ctx, RefundOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.id, [&]() -> Result<models::RefundOrderResult> {
    auto reason = TRY(trimmed_reason(args.input.reason, kReasonRequired));
    auto code = TRY(validate_credit_note_reason_code(args.input.reason_code));
    args.input.refund_method = TRY(chosen_refund_method(args.input.refund_method));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.id));
    auto result = TRY(run_staged(
        ctx, Permitted{args.token, row_code<&refund_order_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_order_refund(conn, s, actor, args.id, reason, code, args.input);
        },
        verify_manager_pin<OrderRefund>,
        [](db::Connection& conn, const Services& s, const Actor& actor, OrderRefund&& r) {
          return finish_order_refund(conn, s, actor, std::move(r));
        }));
    if (result.table_released && result.order.table_number) {
      release_table_lock(ctx.services, *result.order.table_number, false,
                         "Released table lock for table {} after order {} refunded", result.order.id);
    }
    return result;
  });
}

Result<models::PartialRefundResult> partial_refund_order_command(CommandContext& ctx, PartialRefundOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.id, [&]() -> Result<models::PartialRefundResult> {
    auto reason = TRY(trimmed_reason(args.input.reason, "Refund reason is required"));
    TRY(check_partial_refund_input(args.input));
    auto code = TRY(validate_credit_note_reason_code(args.input.reason_code));
    args.input.refund_method = TRY(chosen_refund_method(args.input.refund_method));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&partial_refund_order_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_partial_refund(conn, s, actor, args.id, reason, code, args.input);
        },
        verify_manager_pin<PartialRefund>,
        [](db::Connection& conn, const Services& s, const Actor& actor, PartialRefund&& p) {
          return finish_partial_refund(conn, s, actor, std::move(p));
        });
  });
}

// What the refund would pay back, asked as the dialog is filled in, before
// the PIN: by the same rules as the refund, so its promise is what is paid.
Result<models::RefundPreview> preview_refund_command(CommandContext& ctx, PreviewRefundArgs args) {
  args.input.refund_method = TRY(chosen_refund_method(args.input.refund_method));
  return with_permission(ctx, args.token, row_code<&preview_refund_command>(kRows), preview_refund,
                         std::string_view(args.id), args.input);
}

// A line the kitchen has on a KOT leaves it by a cancellation slip on the
// station's printer: read as the line stood, laid out once the cancellation
// is committed, sent with no lock held. A slip that cannot be printed is
// logged and never changes the cancellation.
Result<models::CancelOrderItemResult> cancel_order_item_command(CommandContext& ctx, CancelOrderItemArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<models::CancelOrderItemResult> {
    auto reason = TRY(trimmed_reason(args.input.reason, kReasonRequired));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    std::vector<print_commands::KotCancellationPrintJob> slips;
    auto cancelled = run_staged(
        ctx, Permitted{args.token, row_code<&cancel_order_item_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_line_cancellation(conn, s, actor, args.order_id, args.order_item_id, reason, args.input);
        },
        verify_manager_pin<LineCancellation>,
        [&](db::Connection& conn, const Services& s, const Actor& actor,
            LineCancellation&& c) -> Result<models::CancelOrderItemResult> {
          auto tickets = print_commands::load_line_cancellation_slips(
              conn, c.order_item_id, c.cancel_qty, c.reason, actor.username, format_local_rfc3339(s.now()));
          auto result = TRY(finish_line_cancellation(conn, s, actor, std::move(c)));
          for (const auto& ticket : tickets) {
            if (auto job = print_commands::build_kot_cancellation_slip(conn, ticket)) slips.push_back(std::move(*job));
          }
          return result;
        });
    for (const auto& job : slips) print_commands::print_kot_cancellation_slip(ctx.services.printer_driver(), job);
    if (cancelled && cancelled->table_released && cancelled->order.table_number) {
      release_table_lock(ctx.services, *cancelled->order.table_number, false,
                         "Released table lock for table {} after item cancel on order");
    }
    return cancelled;
  });
}

Result<models::Order> override_order_charge_command(CommandContext& ctx, OverrideOrderChargeArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<models::Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&override_order_charge_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_charge_override(conn, s, actor, args.order_id, args.input);
        },
        verify_manager_pin<ChargeOverride>,
        [](db::Connection& conn, const Services& s, const Actor& actor, ChargeOverride&& o) {
          return finish_charge_override(conn, s, actor, std::move(o));
        });
  });
}

Result<models::Order> reset_order_charge_command(CommandContext& ctx, ResetOrderChargeArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<models::Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_permission(ctx, args.token, row_code<&reset_order_charge_command>(kRows), reset_order_charge,
                           args.order_id, args.charge_type);
  });
}

Result<models::CreditNote> get_credit_note_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_credit_note, args.id);
}

Result<std::vector<models::CreditNote>> get_credit_notes_command(CommandContext& ctx, GetCreditNotesArgs args) {
  return with_permission(ctx, args.token, row_code<&get_credit_notes_command>(kRows), get_credit_notes, args.start_date,
                         args.end_date);
}

Result<models::CreditNote> void_credit_note_command(CommandContext& ctx, VoidCreditNoteArgs args) {
  auto reason = TRY(trimmed_reason(args.reason, "Void reason is required"));
  return run_staged(
      ctx, Permitted{args.token, row_code<&void_credit_note_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return prepare_credit_note_void(conn, s, actor, args.id, reason, args.manager_pin);
      },
      verify_manager_pin<VoidCreditNote>,
      [](db::Connection& conn, const Services& s, const Actor& actor, VoidCreditNote&& v) {
        return finish_credit_note_void(conn, s, actor, std::move(v));
      });
}

// "report:view" is granted to owners and managers when the code is first added to the catalogue.
Result<std::vector<models::PaymentRefund>> get_refund_report_command(CommandContext& ctx, GetRefundReportArgs args) {
  return with_permission(ctx, args.token, row_code<&get_refund_report_command>(kRows), get_refund_report,
                         args.start_date, args.end_date);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::cancellations
