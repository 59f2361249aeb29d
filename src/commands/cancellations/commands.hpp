#pragma once
// Command bodies of cancellations, refunds, credit notes and order charges:
// each checks what needs no database, then runs its operation through the
// locking helper (commands/kit/run.hpp), the manager PIN's bcrypt check
// outside the lock.

#include <span>
#include <vector>

#include "commands/cancellations/cancellations_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"
#include "models/orders/results.hpp"

namespace tavolyn::cancellations {

using commands::CommandContext;

Result<models::CancelOrderResult> cancel_order_command(CommandContext& ctx, commands::CancelOrderArgs args);
Result<models::RefundOrderResult> refund_order_command(CommandContext& ctx, commands::RefundOrderArgs args);
Result<models::PartialRefundResult> partial_refund_order_command(CommandContext& ctx,
                                                                commands::PartialRefundOrderArgs args);
Result<models::RefundPreview> preview_refund_command(CommandContext& ctx, commands::PreviewRefundArgs args);
Result<models::CancelOrderItemResult> cancel_order_item_command(CommandContext& ctx,
                                                                commands::CancelOrderItemArgs args);
Result<models::Order> override_order_charge_command(CommandContext& ctx, commands::OverrideOrderChargeArgs args);
Result<models::Order> reset_order_charge_command(CommandContext& ctx, commands::ResetOrderChargeArgs args);

Result<models::CreditNote> get_credit_note_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<std::vector<models::CreditNote>> get_credit_notes_command(CommandContext& ctx,
                                                                 commands::GetCreditNotesArgs args);
Result<models::CreditNote> void_credit_note_command(CommandContext& ctx, commands::VoidCreditNoteArgs args);
Result<std::vector<models::PaymentRefund>> get_refund_report_command(CommandContext& ctx,
                                                                     commands::GetRefundReportArgs args);

// The rows of cancellations, refunds, credit notes and order charges (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::cancellations
