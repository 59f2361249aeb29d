/*
 * Carries one KOT from database rows to paper. Loading joins the KOT row, its lines and its order
 * into a KotTicketData, which either the ticket builder or the preview lays out. For a print,
 * prepare_kot_print fills a KotPrint, send_kot_print adds the outcome using no connection, and
 * record_kot_print reads that outcome to decide whether to mark the KOT. The steps must run in
 * that order, because the KotPrint is all that passes between them.
 */
#include "commands/printing/kot_print.hpp"
#include "commands/stations/stations.hpp"

#include "commands/printing/print_results.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/kots/kot_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/kitchen_events.hpp"

namespace tavolyn::print_commands {
namespace {

constexpr std::uint32_t kAttempts = 3;

auto logger() { return log::get("tavolyn_lib::commands::printing"); }

// The error texts of print_kot and preview_kot for a failed load.
AppError load_failure(const KotLoadError& e, std::string_view kot_id) {
  // The database cause in e.error survives only in the default branch, which serves both item
  // steps. The KOT and order steps answer "not found" whatever made their query fail.
  switch (e.step) {
    case KotLoadError::Step::kot: return not_found_error("KOT", kot_id);
    case KotLoadError::Step::order: return not_found_error("Order", e.order_id);
    default: return AppError::database(e.error);
  }
}

}  // namespace

Result<printing::KotTicketData, KotLoadError> complete_kot_ticket(db::Connection& conn, models::Kot kot) {
  auto items = query_kot_items(conn, kot.id);
  if (!items) {
    // The step is worked out before the error is moved from on the return below.
    auto step = items.error().step == KotItemsError::Step::prepare ? KotLoadError::Step::items_prepare
                                                                   : KotLoadError::Step::items_query;
    return err(KotLoadError{step, std::move(items).error().error, {}});
  }
  // This lookup and its error need kot.order_id, so both come before the KOT is moved into the
  // ticket.
  auto order = query_order_for_print(conn, kot.order_id, OrderColumns::kot);
  if (!order) return err(KotLoadError{KotLoadError::Step::order, std::move(order).error(), kot.order_id});
  printing::KotTicketData data;
  data.kot = std::move(kot);
  data.kot.items = std::move(items).value();
  data.order = std::move(order).value();
  data.station_display_name = stations::get_station_display_name(conn, data.kot.station);
  // An order from the default source skips this lookup. For the others a missing number leaves the
  // field empty and the ticket still loads.
  if (data.order.source != models::kDefaultOrderSource) {
    data.platform_order_number = query_platform_order_number(conn, data.order.id);
  }
  return data;
}

Result<printing::KotTicketData, KotLoadError> load_kot_ticket(db::Connection& conn, std::string_view kot_id) {
  auto kot = query_kot_by_id(conn, kot_id);
  if (!kot) return err(KotLoadError{KotLoadError::Step::kot, std::move(kot).error(), {}});
  return complete_kot_ticket(conn, std::move(kot).value());
}

std::optional<KotPrinterChoice> choose_kot_printer(db::Connection& conn, std::string_view station,
                                                   const models::KotPrinterSettings& settings, bool empty_is_missing) {
  // Address and paper width come from the same source, so a station printer never takes the width
  // in the settings. A failed station lookup looks like no station printer and falls through to
  // the settings.
  if (auto own = find_station_printer(conn, station)) return KotPrinterChoice{own->address, own->is_80mm};
  // With printer_kot "" and no station printer, empty_is_missing true gives no choice, while false
  // gives a choice whose address is "".
  if (!settings.printer_kot || (empty_is_missing && settings.printer_kot->empty())) return std::nullopt;
  return KotPrinterChoice{*settings.printer_kot, printing::is_80mm(settings.kot_paper_width)};
}

printing::PrinterConfig kot_target(const KotPrinterChoice& choice, std::string_view station) {
  auto target = printing::make_printer_target("KOT Printer", choice.address, choice.is_80mm);
  target.station = std::string(station);
  return target;
}

Result<KotPrint> prepare_kot_print(db::Connection& conn, const Services&, const Actor&, std::string_view kot_id) {
  // Settings are read first, so their failure is reported ahead of a missing KOT; a missing
  // printer is reported last, after the whole ticket has loaded.
  auto settings = models::read_settings<models::KotPrinterSettings>(conn);
  if (!settings) return err(AppError::database(std::move(settings).error()));
  auto ticket = load_kot_ticket(conn, kot_id);
  if (!ticket) return err(load_failure(ticket.error(), kot_id));
  auto choice = choose_kot_printer(conn, ticket->kot.station, *settings, false);
  if (!choice) return err(printer_not_configured_error("KOT"));
  KotPrint print;
  print.kot_id = std::string(kot_id);
  print.order_id = ticket->kot.order_id;
  print.target = kot_target(*choice, ticket->kot.station);
  // The layout follows the chosen printer's paper, the same flag that went into the target, so the
  // bytes fit the printer they are sent to.
  print.document = printing::build_kot_ticket(*ticket, choice->is_80mm ? 1 : 0);
  return print;
}

void send_kot_print(const printing::Printers& printers, KotPrint& print) {
  // Either result sets print.outcome, which record_kot_print depends on.
  auto sent = printers.send(print.target, print.document, kAttempts);
  if (sent) {
    print.outcome = printing::print_succeeded();
    return;
  }
  std::string text = sent.error().display();
  logger()->error("KOT print failed: {}", text);
  print.outcome = to_owned_message(text);
}

Result<printing::PrintResult> record_kot_print(db::Connection& conn, const Services& services, const Actor&,
                                               KotPrint&& print) {
  // A failed send is returned as an ordinary value, not an error, and leaves the database
  // untouched.
  if (!print.outcome.success) return print.outcome;
  // One timestamp serves the row, the sync message and the window event, so all three agree.
  const std::string printed_at = format_local_rfc3339(services.now());
  // Only the first successful print marks and announces the KOT; a failed
  // update still leaves the ticket printed. Both announcements leave once
  // the lock is released, the other terminals' first.
  auto marked = kots::mark_kot_printed(conn, print.kot_id, printed_at);
  if (marked.ok() && *marked > 0) {
    sync::broadcast_kot_printed(services.sync(), print.kot_id, print.order_id, printed_at);
    services.emit(commands::kKotPrintedEvent,
                  json::to_value(sync::KotPrintedEvent{print.kot_id, print.order_id, printed_at}));
  }
  return print.outcome;
}

Result<std::string> preview_kot(db::Connection& conn, const Services&, const Actor&, std::string_view kot_id) {
  auto paper = models::read_settings<models::KotPrinterSettings>(conn);
  if (!paper) return err(AppError::database(std::move(paper).error()));
  auto ticket = load_kot_ticket(conn, kot_id);
  if (!ticket) return err(load_failure(ticket.error(), kot_id));
  // For "width58mm" the flag is 0 and lines are 32 characters wide; otherwise it is 1 and they are
  // 48.
  return printing::build_kot_preview(
      *ticket, printing::paper_line_width(printing::is_80mm(paper->kot_paper_width) ? 1 : 0));
}

}  // namespace tavolyn::print_commands
