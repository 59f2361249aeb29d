/*
 * Declares the entry points for printing and previewing tickets and for managing printers and the
 * print relay. Each takes the context by reference and its arguments by value, and reports failure
 * through its Result or Status. A print and its preview share one argument type, so the same
 * request can be shown first and then sent.
 */
#pragma once
// The print commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp.

#include <span>
#include <string>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/printing/printing_args.hpp"
#include "commands/printing/printing_records.hpp"
#include "common/result.hpp"
#include "printing/printer.hpp"
#include "printing/relay.hpp"

namespace tavolyn::print_commands {

using commands::CommandContext;

// KOTs are asked for by their own id, and the print is recorded after it is sent, unlike the other
// tickets below.
Result<printing::PrintResult> print_kot_command(CommandContext& ctx, commands::KotPrintArgs args);
Result<std::string> preview_kot_command(CommandContext& ctx, commands::KotPrintArgs args);

// Bills, token slips and counter copies are all asked for by order id.
Result<printing::PrintResult> print_bill_command(CommandContext& ctx, commands::OrderTicketArgs args);
Result<std::string> preview_bill_command(CommandContext& ctx, commands::OrderTicketArgs args);
Result<printing::PrintResult> print_token_slip_command(CommandContext& ctx, commands::OrderTicketArgs args);
Result<std::string> preview_token_slip_command(CommandContext& ctx, commands::OrderTicketArgs args);
Result<printing::PrintResult> print_counter_copy_command(CommandContext& ctx, commands::OrderTicketArgs args);
Result<std::string> preview_counter_copy_command(CommandContext& ctx, commands::OrderTicketArgs args);
// Asked for by transaction id, and has no preview beside it.
Result<printing::PrintResult> print_credit_payment_receipt_command(CommandContext& ctx,
                                                                   commands::CreditReceiptArgs args);

// Reading the settings, the stations or the printer list takes a signed-in session; saving or
// deleting takes the permission in the command's row.
Result<commands::PrinterSettings> get_printer_config_command(CommandContext& ctx, commands::TokenArgs args);
Status save_printer_config_command(CommandContext& ctx, commands::SavePrinterConfigArgs args);
Status save_station_printer_command(CommandContext& ctx, commands::SaveStationPrinterArgs args);
Status delete_station_printer_command(CommandContext& ctx, commands::DeleteStationPrinterArgs args);
Result<std::vector<std::string>> get_distinct_stations_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<printing::PrinterInfo>> get_available_printers_command(CommandContext& ctx,
                                                                          commands::TokenArgs args);
// A printer that is offline can be a plain false; an error means the check itself failed.
Result<bool> test_printer_command(CommandContext& ctx, commands::TestPrinterArgs args);

// Saving, starting and stopping the relay each check the permission of their own row, so they can
// be granted separately.
Status save_print_relay_config_command(CommandContext& ctx, commands::SavePrintRelayConfigArgs args);
Status start_print_relay_command(CommandContext& ctx, commands::TokenArgs args);
Status stop_print_relay_command(CommandContext& ctx, commands::TokenArgs args);
// The one command here without a token, so it can be asked before anyone signs in.
Result<printing::PrintRelayStatus> get_print_relay_status_command(CommandContext& ctx, commands::NoArgs args);

// The rows of printers and ticket printing (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::print_commands
