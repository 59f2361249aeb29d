#pragma once
// Printing and previewing one KOT, and what every KOT print road shares:
// loading the KOT with its lines and order, and choosing its printer.
//
// `print_kot` runs in three steps (commands/kit/run.hpp run_staged): under
// the lock it reads everything and lays the ticket out; with no lock held it
// sends (3 attempts); under the lock again it marks a first successful print
// (`printed` = 1, `printed_at` now, only while still 0) and announces it: the
// "kot_printed" message to the other terminals, then "kot:printed" to the
// windows (both delivered after the lock is released). A later print of the same KOT is a plain reprint: no mark,
// no event. A printer that cannot be reached is an answer
// {success false, error <text>}, and the KOT stays unprinted.
//
// Errors before the send: "Database error: <cause>" (settings, the lines'
// statement), "KOT not found: <id>", "Order not found: <order id>",
// "Printer not configured: KOT printer not configured".

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/printing/print_store.hpp"
#include "models/settings/projections.hpp"
#include "common/result.hpp"
#include "printing/driver.hpp"
#include "printing/kot.hpp"

namespace tavolyn::print_commands {

using commands::Actor;
using commands::Services;

// Where loading a KOT for printing failed; each caller words it.
struct KotLoadError {
  enum class Step { kot, items_prepare, items_query, order } step;
  db::DbError error;
  std::string order_id;  // for Step::order
};

// The KOT row, its lines, its order, the station's display name and, for a
// platform's order, the platform's number (no banner, customer flag off).
Result<printing::KotTicketData, KotLoadError> load_kot_ticket(db::Connection& conn, std::string_view kot_id);
// The same from a KOT row already read.
Result<printing::KotTicketData, KotLoadError> complete_kot_ticket(db::Connection& conn, models::Kot kot);

// A KOT's printer: the station's active station printer, else the settings'
// KOT printer. Absent when neither: `empty_is_missing` also counts an empty
// `printer_kot` as none (the background prints do; `print_kot` hands the
// empty address to the driver).
struct KotPrinterChoice {
  std::string address;
  bool is_80mm = true;
};
std::optional<KotPrinterChoice> choose_kot_printer(db::Connection& conn, std::string_view station,
                                                   const models::KotPrinterSettings& settings, bool empty_is_missing);

// "KOT Printer" at that address, with the KOT's station.
printing::PrinterConfig kot_target(const KotPrinterChoice& choice, std::string_view station);

// What the first step of print_kot hands to the send.
struct KotPrint {
  std::string kot_id;
  std::string order_id;
  printing::PrinterConfig target;
  printing::Document document;
  printing::PrintResult outcome;  // filled by the send
};

Result<KotPrint> prepare_kot_print(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view kot_id);
// Blocks for up to 3 attempts; logs "KOT print failed: <text>" on failure.
void send_kot_print(const printing::Printers& printers, KotPrint& print);
Result<printing::PrintResult> record_kot_print(db::Connection& conn, const Services& services, const Actor& actor,
                                               KotPrint&& print);

// The KOT as text, 32 characters wide when the KOT paper is "width58mm",
// else 48 (a station printer's paper plays no part). Any KOT, whatever its
// status or printed flag.
Result<std::string> preview_kot(db::Connection& conn, const Services& services, const Actor& actor,
                                std::string_view kot_id);

}  // namespace tavolyn::print_commands
