/*
 * Declares the commands for payments, cash, shifts, gateway rates and settlements, together with
 * the rows that list them. The commands share one shape: the context by reference, an argument
 * struct by value, and a Result as the answer, so a refusal comes back as a value to be checked.
 * Payment creation and cancelling also look at who holds the table; the others go straight to
 * their helper.
 */
#pragma once
// The payment commands as the command table calls them: each is one call of
// a helper of commands/kit/run.hpp, after the checks that need no session.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/payments/payments_args.hpp"
#include "common/result.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"

namespace tavolyn::payments {

using commands::CommandContext;

// Counts the attempt before anything else, so that every call for an order
// counts, whatever its outcome.
Result<models::CreatePaymentResult> create_payment_command(CommandContext& ctx, commands::CreatePaymentArgs args);
// Takes the id of the payment, not of its order. It is refused while the table is held elsewhere,
// before the permission is looked at.
Result<models::Payment> cancel_payment_command(CommandContext& ctx, commands::CancelPaymentArgs args);
Result<std::vector<models::Payment>> get_payments_command(CommandContext& ctx, commands::OrderPaymentsArgs args);
Result<models::PaymentSummary> get_payment_summary_command(CommandContext& ctx, commands::OrderPaymentsArgs args);
Result<std::vector<models::OverpaidOrder>> get_overpaid_orders_command(CommandContext& ctx, commands::TokenArgs args);

// Adding and listing cash entries need a session only; deleting one needs the permission of its
// own row.
Result<models::CashEntry> add_cash_entry_command(CommandContext& ctx, commands::AddCashEntryArgs args);
Result<std::vector<models::CashEntry>> get_cash_entries_command(CommandContext& ctx, commands::GetCashEntriesArgs args);
Result<std::string> delete_cash_entry_command(CommandContext& ctx, commands::DeleteCashEntryArgs args);

Result<models::Shift> open_shift_command(CommandContext& ctx, commands::OpenShiftArgs args);
Result<models::Shift> close_shift_command(CommandContext& ctx, commands::CloseShiftArgs args);
// The optional inside the Result keeps the absence of a shift apart from a failure to read it.
Result<std::optional<models::Shift>> get_current_shift_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::Shift>> get_shift_history_command(CommandContext& ctx, commands::ShiftHistoryArgs args);
Result<models::ShiftSummary> get_shift_summary_command(CommandContext& ctx, commands::ShiftIdArgs args);

// The gateway rate commands, this read included, ask for the permission of their own row.
Result<std::vector<models::GatewayRate>> get_gateway_rates_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::GatewayRate> create_gateway_rate_command(CommandContext& ctx, commands::CreateGatewayRateArgs args);
Result<models::GatewayRate> update_gateway_rate_command(CommandContext& ctx, commands::UpdateGatewayRateArgs args);
Result<std::string> delete_gateway_rate_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<std::vector<models::GatewayRate>> auto_seed_gateway_rates_command(CommandContext& ctx, commands::TokenArgs args);

// Validating is a command of its own with its own permission code; record_settlement_command does
// not call it.
Result<models::SettlementValidation> validate_settlement_command(CommandContext& ctx,
                                                                 commands::ValidateSettlementArgs args);
Result<models::SettlementSaveResult> record_settlement_command(CommandContext& ctx, commands::RecordSettlementArgs args);
Result<models::SettlementRecord> update_settlement_status_command(CommandContext& ctx,
                                                                  commands::UpdateSettlementStatusArgs args);
Result<std::string> delete_settlement_record_command(CommandContext& ctx, commands::SettlementRecordIdArgs args);
// Takes a start and an end date, and filters by method, gateway and status.
Result<models::SettlementReport> get_settlement_report_command(CommandContext& ctx, commands::SettlementReportArgs args);

// The rows of payments, settlements, cash and shifts (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::payments
