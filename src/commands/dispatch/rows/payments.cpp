// The command table's rows of payments, settlements, cash and shifts.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"
#include "commands/payments/commands.hpp"
#include "commands/payments/payments_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// Ties twenty-two names to handlers that all come from the payments namespace. Only create_payment
// and cancel_payment are Mode::task; the cash, shift, gateway rate and settlement commands are
// Mode::sync whether they fetch or change something. The name is a plain string while the handler
// is a template argument, so renaming a handler without its row breaks the build, but a mistyped
// command name still compiles. OrderPaymentsArgs is shared by get_payments and
// get_payment_summary.
constexpr CommandRow kRows[] = {
    // 13 Payments, settlements, cash and shifts
    command<AddCashEntryArgs, &payments::add_cash_entry_command>("add_cash_entry", 13, Mode::sync),
    command<TokenArgs, &payments::auto_seed_gateway_rates_command>("auto_seed_gateway_rates", 13, Mode::sync),
    command<CancelPaymentArgs, &payments::cancel_payment_command>("cancel_payment", 13, Mode::task),
    command<CloseShiftArgs, &payments::close_shift_command>("close_shift", 13, Mode::sync),
    command<CreateGatewayRateArgs, &payments::create_gateway_rate_command>("create_gateway_rate", 13, Mode::sync),
    command<CreatePaymentArgs, &payments::create_payment_command>("create_payment", 13, Mode::task),
    command<DeleteCashEntryArgs, &payments::delete_cash_entry_command>("delete_cash_entry", 13, Mode::sync),
    command<TokenIdArgs, &payments::delete_gateway_rate_command>("delete_gateway_rate", 13, Mode::sync),
    command<SettlementRecordIdArgs, &payments::delete_settlement_record_command>("delete_settlement_record", 13, Mode::sync),
    command<GetCashEntriesArgs, &payments::get_cash_entries_command>("get_cash_entries", 13, Mode::sync),
    command<TokenArgs, &payments::get_current_shift_command>("get_current_shift", 13, Mode::sync),
    command<TokenArgs, &payments::get_gateway_rates_command>("get_gateway_rates", 13, Mode::sync),
    command<OrderPaymentsArgs, &payments::get_payment_summary_command>("get_payment_summary", 13, Mode::sync),
    command<OrderPaymentsArgs, &payments::get_payments_command>("get_payments", 13, Mode::sync),
    command<SettlementReportArgs, &payments::get_settlement_report_command>("get_settlement_report", 13, Mode::sync),
    command<ShiftHistoryArgs, &payments::get_shift_history_command>("get_shift_history", 13, Mode::sync),
    command<ShiftIdArgs, &payments::get_shift_summary_command>("get_shift_summary", 13, Mode::sync),
    command<OpenShiftArgs, &payments::open_shift_command>("open_shift", 13, Mode::sync),
    command<RecordSettlementArgs, &payments::record_settlement_command>("record_settlement", 13, Mode::sync),
    command<UpdateGatewayRateArgs, &payments::update_gateway_rate_command>("update_gateway_rate", 13, Mode::sync),
    command<UpdateSettlementStatusArgs, &payments::update_settlement_status_command>("update_settlement_status", 13, Mode::sync),
    command<ValidateSettlementArgs, &payments::validate_settlement_command>("validate_settlement", 13, Mode::sync),
};

}  // namespace

// A caller gets the same storage on each call, so the addresses of rows taken from the span stay
// stable and can be kept. There is no state to set up first and nothing that changes later, which
// also allows calls from several threads at once.
std::span<const CommandRow> payments() { return kRows; }

}  // namespace tavolyn::commands::rows
