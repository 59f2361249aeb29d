#pragma once
// The rows of printers and ticket printing in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/printing/commands.hpp"
#include "commands/printing/printing_args.hpp"

namespace tavolyn::print_commands {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 14 Printer layer and ticket layouts
      command<TokenArgs, &get_available_printers_command>("get_available_printers", 14, Mode::sync),
      // 15 Print commands for tickets and printers
      command<DeleteStationPrinterArgs, &delete_station_printer_command>("delete_station_printer", 15, Mode::sync, needs("settings:edit_printer")),
      command<TokenArgs, &get_distinct_stations_command>("get_distinct_stations", 15, Mode::sync),
      command<NoArgs, &get_print_relay_status_command, State::none>("get_print_relay_status", 15, Mode::task),
      command<TokenArgs, &get_printer_config_command>("get_printer_config", 15, Mode::sync),
      command<OrderTicketArgs, &preview_bill_command>("preview_bill", 15, Mode::sync),
      command<OrderTicketArgs, &preview_counter_copy_command>("preview_counter_copy", 15, Mode::sync),
      command<KotPrintArgs, &preview_kot_command>("preview_kot", 15, Mode::sync),
      command<OrderTicketArgs, &preview_token_slip_command>("preview_token_slip", 15, Mode::sync),
      command<OrderTicketArgs, &print_bill_command>("print_bill", 15, Mode::sync),
      command<OrderTicketArgs, &print_counter_copy_command>("print_counter_copy", 15, Mode::sync),
      command<CreditReceiptArgs, &print_credit_payment_receipt_command>("print_credit_payment_receipt", 15, Mode::sync),
      command<KotPrintArgs, &print_kot_command>("print_kot", 15, Mode::task),
      command<OrderTicketArgs, &print_token_slip_command>("print_token_slip", 15, Mode::sync),
      command<SavePrintRelayConfigArgs, &save_print_relay_config_command>("save_print_relay_config", 15, Mode::sync, needs("settings:edit_printer")),
      command<SavePrinterConfigArgs, &save_printer_config_command>("save_printer_config", 15, Mode::sync, needs("settings:edit_printer")),
      command<SaveStationPrinterArgs, &save_station_printer_command>("save_station_printer", 15, Mode::sync, needs("settings:edit_printer")),
      command<TokenArgs, &start_print_relay_command>("start_print_relay", 15, Mode::task, needs("settings:edit_printer")),
      command<TokenArgs, &stop_print_relay_command>("stop_print_relay", 15, Mode::task, needs("settings:edit_printer")),
      command<TestPrinterArgs, &test_printer_command>("test_printer", 15, Mode::sync),
  };
}();

}  // namespace tavolyn::print_commands
