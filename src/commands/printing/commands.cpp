/*
 * Runs the print commands by handing each, apart from the relay status, to a run helper. Previews
 * and settings pass through with_session or with_permission in a single call. Commands that reach
 * a printer or start or stop the relay pass through run_staged, which splits them into preparing,
 * the slow work, and the reply. The value made by the first step goes to the second by reference
 * and to the last by move, so whatever the reply needs must be stored in it. Commands that need a
 * permission read its code from their own row in kRows.
 */
#include "commands/printing/commands.hpp"

#include <optional>

#include "commands/kit/run.hpp"
#include "commands/printing/kot_print.hpp"
#include "commands/printing/printer_config.hpp"
#include "commands/printing/relay_control.hpp"
#include "commands/printing/rows.hpp"
#include "commands/printing/ticket_print.hpp"

namespace tavolyn::print_commands {

using namespace commands;

namespace {

// What the driver answered, carried from the slow step to the last.
template <class T>
struct DriverAnswer {
  // Empty until the slow step has run; after that it holds the driver's success or its error. A
  // step that never ran can so be told from a driver that failed.
  std::optional<Result<T, AppError>> answer;
};

// Unwraps two layers, the optional and the driver's Result, into one. For the online check, an
// answer of false comes out as a successful false, while a driver error comes out as an error.
template <class T>
Result<T> driver_answer(DriverAnswer<T>&& d) {
  // Has to come first: the lines below dereference the optional, which is undefined while it is
  // empty.
  if (!d.answer) return err("Printer check did not run");
  if (!*d.answer) return err(std::move(*d.answer).error());
  return std::move(*d.answer).value();
}

// Reads and lays out under the lock, sends without it.
template <class Prepare>
Result<printing::PrintResult> print_ticket(CommandContext& ctx, std::string_view token, Prepare&& prepare,
                                           std::string_view id) {
  // Fetched before the stages start, because the sending step is handed only the print and reaches
  // the driver through this capture.
  const printing::Printers& printers = ctx.services.printer_driver();
  return run_staged(
      ctx, SignedIn{token},
      [&](db::Connection& conn, const Services& s, const Actor& actor) { return prepare(conn, s, actor, id); },
      [&](TicketPrint& print) { send_ticket_print(printers, print); },
      [](db::Connection&, const Services&, const Actor&, TicketPrint&& print) {
        // Passes on what send_ticket_print left in the print. Nothing is written to the database
        // here, which is why KOTs, whose print is recorded, don't use this helper.
        return Result<printing::PrintResult>(std::move(print.outcome));
      });
}

}  // namespace

// Spells out its own stages because the last one needs the connection and the actor:
// record_kot_print runs after the send and makes the reply from the print that was sent.
Result<printing::PrintResult> print_kot_command(CommandContext& ctx, KotPrintArgs args) {
  const printing::Printers& printers = ctx.services.printer_driver();
  return run_staged(
      ctx, SignedIn{args.token},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return prepare_kot_print(conn, s, actor, args.kot_id);
      },
      [&](KotPrint& print) { send_kot_print(printers, print); },
      [](db::Connection& conn, const Services& s, const Actor& actor, KotPrint&& print) {
        return record_kot_print(conn, s, actor, std::move(print));
      });
}

// Takes the same arguments as the print but never asks for the printer driver, so it also works as
// a look at the ticket with no send.
Result<std::string> preview_kot_command(CommandContext& ctx, KotPrintArgs args) {
  return with_session(ctx, args.token, preview_kot, args.kot_id);
}

// The ticket commands differ only in the prepare function they pass. A new kind of ticket needs
// one that takes the connection, services, actor and id and yields a TicketPrint.
Result<printing::PrintResult> print_bill_command(CommandContext& ctx, OrderTicketArgs args) {
  return print_ticket(ctx, args.token, prepare_bill_print, args.order_id);
}

Result<std::string> preview_bill_command(CommandContext& ctx, OrderTicketArgs args) {
  return with_session(ctx, args.token, preview_bill, args.order_id);
}

Result<printing::PrintResult> print_token_slip_command(CommandContext& ctx, OrderTicketArgs args) {
  return print_ticket(ctx, args.token, prepare_token_slip_print, args.order_id);
}

Result<std::string> preview_token_slip_command(CommandContext& ctx, OrderTicketArgs args) {
  return with_session(ctx, args.token, preview_token_slip, args.order_id);
}

Result<printing::PrintResult> print_counter_copy_command(CommandContext& ctx, OrderTicketArgs args) {
  return print_ticket(ctx, args.token, prepare_counter_copy_print, args.order_id);
}

Result<std::string> preview_counter_copy_command(CommandContext& ctx, OrderTicketArgs args) {
  return with_session(ctx, args.token, preview_counter_copy, args.order_id);
}

// The id here is a credit transaction's, not an order's; print_ticket just hands it to the prepare
// function unread.
Result<printing::PrintResult> print_credit_payment_receipt_command(CommandContext& ctx, CreditReceiptArgs args) {
  return print_ticket(ctx, args.token, prepare_credit_receipt_print, args.transaction_id);
}

Result<PrinterSettings> get_printer_config_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_printer_config);
}

// The permission code is found in kRows by this function's own address, so a change to the row
// changes the check too, and no second copy has to be kept in step.
Status save_printer_config_command(CommandContext& ctx, SavePrinterConfigArgs args) {
  return with_permission(ctx, args.token, row_code<&save_printer_config_command>(kRows), save_printer_config,
                         args.printer_type, args.address, args.paper_width);
}

// The input is filled by position: station, its address and paper width, then the counter's
// address and paper width. Keep this order in step with the struct, since swapping two fields of
// one type would still compile.
Status save_station_printer_command(CommandContext& ctx, SaveStationPrinterArgs args) {
  return with_permission(ctx, args.token, row_code<&save_station_printer_command>(kRows), save_station_printer,
                         StationPrinterInput{args.station, args.address, args.paper_width, args.counter_address,
                                             args.counter_paper_width});
}

Status delete_station_printer_command(CommandContext& ctx, DeleteStationPrinterArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_station_printer_command>(kRows), delete_station_printer,
                         args.station);
}

Result<std::vector<std::string>> get_distinct_stations_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_distinct_stations);
}

// Needs nothing from the database, yet runs in stages so that the session is checked first and the
// driver is asked in the slow step. The first step only supplies an empty Listing for the second
// to fill.
Result<std::vector<printing::PrinterInfo>> get_available_printers_command(CommandContext& ctx, TokenArgs args) {
  using Listing = DriverAnswer<std::vector<printing::PrinterInfo>>;
  const printing::Printers& printers = ctx.services.printer_driver();
  return run_staged(
      ctx, SignedIn{args.token}, [](db::Connection&, const Services&, const Actor&) { return Result<Listing>(Listing{}); },
      [&](Listing& l) { l.answer = printers.list(); },
      [](db::Connection&, const Services&, const Actor&, Listing&& l) { return driver_answer(std::move(l)); });
}

// Checks the printer described in the arguments, not the saved one, so settings can be tried
// before they are saved.
Result<bool> test_printer_command(CommandContext& ctx, TestPrinterArgs args) {
  using Check = DriverAnswer<bool>;
  const printing::Printers& printers = ctx.services.printer_driver();
  // The steps hold args by reference, so they must all finish before this function returns.
  return run_staged(
      ctx, SignedIn{args.token}, [](db::Connection&, const Services&, const Actor&) { return Result<Check>(Check{}); },
      [&](Check& c) { c.answer = printers.check_online(args.config); },
      [](db::Connection&, const Services&, const Actor&, Check&& c) { return driver_answer(std::move(c)); });
}

Status save_print_relay_config_command(CommandContext& ctx, SavePrintRelayConfigArgs args) {
  return with_permission(ctx, args.token, row_code<&save_print_relay_config_command>(kRows), save_print_relay_config,
                         args.enabled, args.port);
}

// plan_print_relay_start makes the plan with the database, the slow step starts the relay from it,
// and the last step returns the status left in started.
Status start_print_relay_command(CommandContext& ctx, TokenArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&start_print_relay_command>(kRows)}, plan_print_relay_start,
      [&](RelayStart& start) { start_print_relay(ctx.services, start); },
      [](db::Connection&, const Services&, const Actor&, RelayStart&& start) { return std::move(start.started); });
}

Status stop_print_relay_command(CommandContext& ctx, TokenArgs args) {
  // Stopping has no data to carry, but the stages still need a value to pass along, hence an empty
  // type.
  struct Stop {};
  // The last step replies with success whatever happened in the stop, since stop_print_relay hands
  // nothing back to it; only a failure before it, such as a refused permission, can surface.
  return run_staged(
      ctx, Permitted{args.token, row_code<&stop_print_relay_command>(kRows)},
      [](db::Connection&, const Services&, const Actor&) { return Result<Stop>(Stop{}); },
      [&](Stop&) { stop_print_relay(ctx.services); },
      [](db::Connection&, const Services&, const Actor&, Stop&&) { return Status{}; });
}

// Takes no token and opens no stage: the status is read straight from the services.
Result<printing::PrintRelayStatus> get_print_relay_status_command(CommandContext& ctx, NoArgs) {
  return print_relay_status(ctx.services);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::print_commands
