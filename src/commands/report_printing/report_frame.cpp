#include "commands/report_printing/report_frame.hpp"

#include "commands/printing/print_results.hpp"
#include "commands/printing/print_store.hpp"
#include "common/log.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::report_printing {
namespace {

constexpr std::uint32_t kAttempts = 3;

}  // namespace

printing::report::ReportHeader read_report_header(db::Connection& conn) {
  auto row = models::read_settings<models::ReceiptHeaderSettings>(conn);
  if (!row) return {"Restaurant", printing::currency_symbol("INR")};
  return {row->restaurant_name.value_or("Restaurant"), printing::currency_symbol(row->currency.value_or("INR"))};
}

Result<ReportTarget> resolve_report_target(db::Connection& conn) {
  auto printer = print_commands::resolve_report_printer(conn);
  if (!printer) return err(std::move(printer).error());
  ReportTarget target{std::move(printer).value(), 1};
  target.width_code = target.printer.paper_width == printing::PaperWidth::width58mm ? 0 : 1;
  return target;
}

void send_report_print(const printing::Printers& printers, ReportPrint& print) {
  auto sent = printers.send(print.target, print.document, kAttempts);
  if (sent) {
    print.outcome = printing::print_succeeded();
    return;
  }
  const std::string text = sent.error().display();
  if (print.failure == SendFailure::prefixed) {
    print.outcome = print_commands::to_owned_message(std::string(print.failure_prefix) + text);
    return;
  }
  log::get("tavolyn_lib::commands::printing")->error("{}{}", print.failure_prefix, text);
  print.outcome = print_commands::to_owned_message(text);
}

}  // namespace tavolyn::report_printing
