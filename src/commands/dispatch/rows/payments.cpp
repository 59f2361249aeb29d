// The command table's rows of payments, settlements, cash and shifts.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/payments/payments_args.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 13 Payments, settlements, cash and shifts
    not_built<AddCashEntryArgs>("add_cash_entry", 13, Mode::sync),
    not_built<NoArgs>("auto_seed_gateway_rates", 13, Mode::sync),
    not_built<NoArgs>("cancel_payment", 13, Mode::task),
    not_built<CloseShiftArgs>("close_shift", 13, Mode::sync),
    not_built<CreateGatewayRateArgs>("create_gateway_rate", 13, Mode::sync),
    not_built<CreatePaymentArgs>("create_payment", 13, Mode::task),
    not_built<NoArgs>("delete_cash_entry", 13, Mode::sync),
    not_built<NoArgs>("delete_gateway_rate", 13, Mode::sync),
    not_built<NoArgs>("delete_settlement_record", 13, Mode::sync),
    not_built<NoArgs>("get_cash_entries", 13, Mode::sync),
    not_built<NoArgs>("get_current_shift", 13, Mode::sync),
    not_built<NoArgs>("get_gateway_rates", 13, Mode::sync),
    not_built<NoArgs>("get_payment_summary", 13, Mode::sync),
    not_built<NoArgs>("get_payments", 13, Mode::sync),
    not_built<NoArgs>("get_settlement_report", 13, Mode::sync),
    not_built<NoArgs>("get_shift_history", 13, Mode::sync),
    not_built<NoArgs>("get_shift_summary", 13, Mode::sync),
    not_built<OpenShiftArgs>("open_shift", 13, Mode::sync),
    not_built<RecordSettlementArgs>("record_settlement", 13, Mode::sync),
    not_built<UpdateGatewayRateArgs>("update_gateway_rate", 13, Mode::sync),
    not_built<NoArgs>("update_settlement_status", 13, Mode::sync),
    not_built<ValidateSettlementArgs>("validate_settlement", 13, Mode::sync),
};

}  // namespace

std::span<const CommandRow> payments() { return kRows; }

}  // namespace tavolyn::commands::rows
