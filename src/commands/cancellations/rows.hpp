#pragma once
// The rows of cancellations, refunds, credit notes and order charges in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/cancellations/cancellations_args.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::cancellations {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 10 Cancellations, refunds, credit notes and order charges
      command<CancelOrderArgs, &cancel_order_command>("cancel_order", 10, Mode::task, needs("order:cancel")),
      command<CancelOrderItemArgs, &cancel_order_item_command>("cancel_order_item", 10, Mode::task, needs("order:cancel")),
      command<TokenIdArgs, &get_credit_note_command>("get_credit_note", 10, Mode::sync),
      command<GetCreditNotesArgs, &get_credit_notes_command>("get_credit_notes", 10, Mode::sync, needs("report:tax")),
      command<GetRefundReportArgs, &get_refund_report_command>("get_refund_report", 10, Mode::sync, needs("report:view")),
      command<OverrideOrderChargeArgs, &override_order_charge_command>("override_order_charge", 10, Mode::task, needs("manage:billing")),
      command<PartialRefundOrderArgs, &partial_refund_order_command>("partial_refund_order", 10, Mode::task, needs("payment:refund")),
      command<PreviewRefundArgs, &preview_refund_command>("preview_refund", 10, Mode::task, needs("payment:refund")),
      command<RefundOrderArgs, &refund_order_command>("refund_order", 10, Mode::task, needs("payment:refund")),
      command<ResetOrderChargeArgs, &reset_order_charge_command>("reset_order_charge", 10, Mode::task, needs("manage:billing")),
      command<VoidCreditNoteArgs, &void_credit_note_command>("void_credit_note", 10, Mode::sync, needs("payment:refund")),
  };
}();

}  // namespace tavolyn::cancellations
