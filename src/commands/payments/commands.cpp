#include "commands/payments/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/payments/drawer.hpp"
#include "commands/payments/payments.hpp"
#include "commands/payments/rate_limiter.hpp"

namespace tavolyn::payments {

using namespace commands;

Result<CreatePaymentResult> create_payment_command(CommandContext& ctx, CreatePaymentArgs args) {
  TRY(check_payment_rate_limit(args.input.order_id));
  TRY(check_payment_request(args.input));
  return with_permission(ctx, args.token, "payment:process", create_payment, args.input);
}

Result<Payment> cancel_payment_command(CommandContext& ctx, CancelPaymentArgs args) {
  return with_permission(ctx, args.token, "payment:refund", cancel_payment, args.id, args.reason);
}

Result<std::vector<Payment>> get_payments_command(CommandContext& ctx, OrderPaymentsArgs args) {
  return with_session(ctx, args.token, get_payments, args.order_id);
}

Result<PaymentSummary> get_payment_summary_command(CommandContext& ctx, OrderPaymentsArgs args) {
  return with_session(ctx, args.token, get_payment_summary, args.order_id);
}

Result<CashEntry> add_cash_entry_command(CommandContext& ctx, AddCashEntryArgs args) {
  return with_session(ctx, args.token, add_cash_entry, args.input);
}

Result<std::vector<CashEntry>> get_cash_entries_command(CommandContext& ctx, GetCashEntriesArgs args) {
  return with_session(ctx, args.token, get_cash_entries, args.date);
}

Result<std::string> delete_cash_entry_command(CommandContext& ctx, DeleteCashEntryArgs args) {
  return with_permission(ctx, args.token, "manage:billing", delete_cash_entry, args.entry_id);
}

Result<Shift> open_shift_command(CommandContext& ctx, OpenShiftArgs args) {
  return with_session(ctx, args.token, open_shift, args.input);
}

Result<Shift> close_shift_command(CommandContext& ctx, CloseShiftArgs args) {
  return with_session(ctx, args.token, close_shift, args.shift_id, args.input);
}

Result<std::optional<Shift>> get_current_shift_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_current_shift);
}

Result<std::vector<Shift>> get_shift_history_command(CommandContext& ctx, ShiftHistoryArgs args) {
  return with_session(ctx, args.token, get_shift_history, args.limit);
}

Result<ShiftSummary> get_shift_summary_command(CommandContext& ctx, ShiftIdArgs args) {
  return with_session(ctx, args.token, get_shift_summary, args.shift_id);
}

}  // namespace tavolyn::payments
