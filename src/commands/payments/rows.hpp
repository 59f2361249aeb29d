/*
 * Ties each command name of this group to its argument type, handler, run mode and permission at
 * compile time. The argument type says which parameters are read, and the handler is a template
 * argument, so a row holds no separately registered callback. Rows without needs(...) state no
 * permission in the table. Creating a payment is the one row that also lists codes left to the
 * command's body.
 */
#pragma once
// The rows of payments, settlements, cash and shifts in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/payments/commands.hpp"
#include "commands/payments/payments_args.hpp"

namespace tavolyn::payments {

// What create_payment checks itself: a payment on the customer's credit.
inline constexpr std::string_view kCreditPaymentCodes[] = {"payment:process_credit"};

// The lambda is called at once, so its using directive stays inside it and does not leak into
// files that include this header. As an inline constexpr variable, the table is one object shared
// by all of them.
inline constexpr auto kRows = [] {
  using namespace commands;
  // Element type and size are deduced, so every row must have the same type, and adding a row
  // needs no count to be changed. Only cancel_payment and create_payment run as Mode::task; the
  // other rows are Mode::sync. Rows are in alphabetical order of the command name.
  return std::array{
      // 13 Payments, settlements, cash and shifts
      command<AddCashEntryArgs, &add_cash_entry_command>("add_cash_entry", 13, Mode::sync),
      command<TokenArgs, &auto_seed_gateway_rates_command>("auto_seed_gateway_rates", 13, Mode::sync, needs("manage:billing")),
      command<CancelPaymentArgs, &cancel_payment_command>("cancel_payment", 13, Mode::task, needs("payment:refund")),
      command<CloseShiftArgs, &close_shift_command>("close_shift", 13, Mode::sync),
      command<CreateGatewayRateArgs, &create_gateway_rate_command>("create_gateway_rate", 13, Mode::sync, needs("manage:billing")),
      command<CreatePaymentArgs, &create_payment_command>("create_payment", 13, Mode::task, needs("payment:process").and_in_body(kCreditPaymentCodes)),
      command<DeleteCashEntryArgs, &delete_cash_entry_command>("delete_cash_entry", 13, Mode::sync, needs("manage:billing")),
      command<TokenIdArgs, &delete_gateway_rate_command>("delete_gateway_rate", 13, Mode::sync, needs("manage:billing")),
      command<SettlementRecordIdArgs, &delete_settlement_record_command>("delete_settlement_record", 13, Mode::sync, needs("manage:billing")),
      command<GetCashEntriesArgs, &get_cash_entries_command>("get_cash_entries", 13, Mode::sync),
      command<TokenArgs, &get_current_shift_command>("get_current_shift", 13, Mode::sync),
      command<TokenArgs, &get_gateway_rates_command>("get_gateway_rates", 13, Mode::sync, needs("manage:billing")),
      read_command<TokenArgs, &get_overpaid_orders_command>("get_overpaid_orders", 13, Mode::sync),
      command<OrderPaymentsArgs, &get_payment_summary_command>("get_payment_summary", 13, Mode::sync),
      command<OrderPaymentsArgs, &get_payments_command>("get_payments", 13, Mode::sync),
      command<SettlementReportArgs, &get_settlement_report_command>("get_settlement_report", 13, Mode::sync, needs("report:sales")),
      command<ShiftHistoryArgs, &get_shift_history_command>("get_shift_history", 13, Mode::sync),
      command<ShiftIdArgs, &get_shift_summary_command>("get_shift_summary", 13, Mode::sync),
      command<OpenShiftArgs, &open_shift_command>("open_shift", 13, Mode::sync),
      command<RecordSettlementArgs, &record_settlement_command>("record_settlement", 13, Mode::sync, needs("manage:billing")),
      command<UpdateGatewayRateArgs, &update_gateway_rate_command>("update_gateway_rate", 13, Mode::sync, needs("manage:billing")),
      command<UpdateSettlementStatusArgs, &update_settlement_status_command>("update_settlement_status", 13, Mode::sync, needs("manage:billing")),
      command<ValidateSettlementArgs, &validate_settlement_command>("validate_settlement", 13, Mode::sync, needs("manage:billing")),
  };
}();

}  // namespace tavolyn::payments
