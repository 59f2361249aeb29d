#pragma once
// What every report print and preview shares: the report header, and the
// print road in three steps (commands/kit/run.hpp run_staged). Under the
// lock the bill printer is resolved ("Report Printer"; its refusal comes
// before any report data is read), the data read and laid out; with no lock
// held the bytes are sent (3 attempts); a send that fails is an answer
// {success false, error <text>} with one error line "<prefix><text>" under
// the log target "tavolyn_lib::commands::printing", never an error of the
// command. Nothing is written and nothing is queued for a retry.
//
// Previews resolve no printer, so they work without one.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/driver.hpp"
#include "printing/printer.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::report_printing {

// COALESCE(restaurant_name, 'Restaurant') and the symbol of COALESCE(currency,
// 'INR') of the settings row; "Restaurant" and "Rs." when it cannot be read.
printing::report::ReportHeader read_report_header(db::Connection& conn);

// The bill printer as the report printer, and its paper's width code.
struct ReportTarget {
  printing::PrinterConfig printer;
  std::uint8_t width_code = 1;
};
Result<ReportTarget> resolve_report_target(db::Connection& conn);

// How a failed send is told: one error log line "<prefix><text>" and the bare
// text in the answer, or no log line and "<prefix><text>" in the answer.
enum class SendFailure { logged, prefixed };

struct ReportPrint {
  std::string_view failure_prefix;  // "Z-report print failed: " and the like
  printing::PrinterConfig target;
  printing::Document document;
  printing::PrintResult outcome;
  SendFailure failure = SendFailure::logged;
};

// Sends the document and fills `outcome` (3 attempts).
void send_report_print(const printing::Printers& printers, ReportPrint& print);

}  // namespace tavolyn::report_printing
