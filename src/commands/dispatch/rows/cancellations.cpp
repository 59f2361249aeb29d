// The command table's rows of cancellations, refunds, credit notes and order charges.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/cancellations/cancellations_args.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

// Maps ten names to handlers in the cancellations namespace and exposes them through
// cancellations(). The mode is chosen row by row and can't be told from the verb: the cancel,
// refund and order charge commands are Mode::task, while void_credit_note is Mode::sync like the
// three get_ commands.
constexpr CommandRow kRows[] = {
    // 10 Cancellations, refunds, credit notes and order charges
    command<CancelOrderArgs, &cancellations::cancel_order_command>("cancel_order", 10, Mode::task),
    command<CancelOrderItemArgs, &cancellations::cancel_order_item_command>("cancel_order_item", 10, Mode::task),
    command<TokenIdArgs, &cancellations::get_credit_note_command>("get_credit_note", 10, Mode::sync),
    command<GetCreditNotesArgs, &cancellations::get_credit_notes_command>("get_credit_notes", 10, Mode::sync),
    command<GetRefundReportArgs, &cancellations::get_refund_report_command>("get_refund_report", 10, Mode::sync),
    command<OverrideOrderChargeArgs, &cancellations::override_order_charge_command>("override_order_charge", 10, Mode::task),
    command<PartialRefundOrderArgs, &cancellations::partial_refund_order_command>("partial_refund_order", 10, Mode::task),
    command<RefundOrderArgs, &cancellations::refund_order_command>("refund_order", 10, Mode::task),
    command<ResetOrderChargeArgs, &cancellations::reset_order_charge_command>("reset_order_charge", 10, Mode::task),
    command<VoidCreditNoteArgs, &cancellations::void_credit_note_command>("void_credit_note", 10, Mode::sync),
};

}  // namespace

// Hands out the only access to the array from outside, since the unnamed namespace gives kRows
// internal linkage. That is also why the sibling files can each define a kRows of their own
// without a clash at link time.
std::span<const CommandRow> cancellations() { return kRows; }

}  // namespace tavolyn::commands::rows
