// The command table's rows of printer layer and ticket layouts; print commands for tickets and printers.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"
#include "commands/printing/commands.hpp"
#include "commands/printing/printing_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// Holds two numbered groups in one array: a single row with 14, then nineteen with 15. Names are
// sorted within each group, not across the array, which is why get_available_printers stands
// before delete_station_printer. A row's number argument has to match the heading it is placed
// under, as the heading is only a comment. The handlers live in print_commands, a namespace named
// differently from the accessor. OrderTicketArgs serves six rows, the preview and the print of
// bill, counter copy and token slip.
constexpr CommandRow kRows[] = {
    // 14 Printer layer and ticket layouts
    command<TokenArgs, &print_commands::get_available_printers_command>("get_available_printers", 14, Mode::sync),
    // 15 Print commands for tickets and printers
    command<DeleteStationPrinterArgs, &print_commands::delete_station_printer_command>("delete_station_printer", 15, Mode::sync),
    command<TokenArgs, &print_commands::get_distinct_stations_command>("get_distinct_stations", 15, Mode::sync),
    command<NoArgs, &print_commands::get_print_relay_status_command, State::none>("get_print_relay_status", 15, Mode::task),
    command<TokenArgs, &print_commands::get_printer_config_command>("get_printer_config", 15, Mode::sync),
    command<OrderTicketArgs, &print_commands::preview_bill_command>("preview_bill", 15, Mode::sync),
    command<OrderTicketArgs, &print_commands::preview_counter_copy_command>("preview_counter_copy", 15, Mode::sync),
    command<KotPrintArgs, &print_commands::preview_kot_command>("preview_kot", 15, Mode::sync),
    command<OrderTicketArgs, &print_commands::preview_token_slip_command>("preview_token_slip", 15, Mode::sync),
    command<OrderTicketArgs, &print_commands::print_bill_command>("print_bill", 15, Mode::sync),
    command<OrderTicketArgs, &print_commands::print_counter_copy_command>("print_counter_copy", 15, Mode::sync),
    command<CreditReceiptArgs, &print_commands::print_credit_payment_receipt_command>("print_credit_payment_receipt", 15, Mode::sync),
    command<KotPrintArgs, &print_commands::print_kot_command>("print_kot", 15, Mode::task),
    command<OrderTicketArgs, &print_commands::print_token_slip_command>("print_token_slip", 15, Mode::sync),
    command<SavePrintRelayConfigArgs, &print_commands::save_print_relay_config_command>("save_print_relay_config", 15, Mode::sync),
    command<SavePrinterConfigArgs, &print_commands::save_printer_config_command>("save_printer_config", 15, Mode::sync),
    command<SaveStationPrinterArgs, &print_commands::save_station_printer_command>("save_station_printer", 15, Mode::sync),
    command<TokenArgs, &print_commands::start_print_relay_command>("start_print_relay", 15, Mode::task),
    command<TokenArgs, &print_commands::stop_print_relay_command>("stop_print_relay", 15, Mode::task),
    command<TestPrinterArgs, &print_commands::test_printer_command>("test_printer", 15, Mode::sync),
};

}  // namespace

// Both groups leave through this one span, so a caller that wants only one of them has to go by
// the number in the rows. Modes are mixed inside the second group: preview_kot is Mode::sync and
// print_kot is Mode::task although both take KotPrintArgs.
std::span<const CommandRow> printing() { return kRows; }

}  // namespace tavolyn::commands::rows
