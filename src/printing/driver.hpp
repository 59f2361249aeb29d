#pragma once
// The printer driver: turns a configured address into a printer target,
// sends finished ESC/POS documents with retries (over TCP to a network
// printer, or as one raw job to a CUPS queue on this machine), tests whether
// a printer is reachable, and lists the local CUPS queues. Log target
// "tavolyn_lib::printing::driver".
//
// Errors are AppError values: a printer error ("Printer error: " + text) or
// a printer connection error ("Printer connection failed: " + text).
//
// Every call blocks its thread (TCP with 5-second time-outs, CUPS requests,
// the back-off sleeps), so callers never hold the database lock while they
// run one. The driver keeps no state: calls from several threads at once
// are independent.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/app_error.hpp"
#include "printing/printer.hpp"

namespace tavolyn::printing {

// What a successful send gives (AppError has no empty value, so the status
// carries this instead of nothing).
struct Sent {};
using PrintStatus = Result<Sent, AppError>;

// `name` is the label, `connection_type` network exactly when the address
// contains ':', `paper_width` 80 mm when `is_80mm`, no station, active.
PrinterConfig make_printer_target(std::string_view label, std::string_view address, bool is_80mm);

// Tries `attempts` times; after each failure logs
// "Print attempt N failed: <display>. Retrying..." and sleeps 100, 200,
// 400... ms (also after the last). Returns the last attempt's error, or
// "Print failed after retries" with 0 attempts.
//
// Network targets: the address must be an IP literal and a port
// ("192.168.1.50:9100", "[::1]:9100"; host names are not resolved), else
// "Invalid printer address '<a>': invalid socket address syntax"; a failed
// connect is "Failed to connect to <a>: <cause>"; the document is written
// whole and the connection closed; nothing is read back.
PrintStatus send_to_printer(const PrinterConfig& target, std::span<const std::uint8_t> document,
                            std::uint32_t attempts);

// One raw job "POS Raw Print" to the CUPS queue `name`. A queue CUPS does not
// know, an empty name, or CUPS unreachable gives
// "Cannot open printer '<name>' — verify it is installed and online".
PrintStatus print_raw_to_spooler(std::string_view name, std::span<const std::uint8_t> document);

// Network: whether a TCP connection opens within 5 s (a failure is offline,
// not an error; an address that does not parse is "Invalid address: ...").
// CUPS queue: idle or processing and accepting jobs is online; stopped, not
// accepting, unknown or CUPS unreachable is offline.
Result<bool, AppError> check_printer_online(const PrinterConfig& target);

// The queues CUPS knows, with their state; empty when CUPS is unreachable.
Result<std::vector<PrinterInfo>, AppError> list_printers();

// The driver behind an interface, so that commands reach printers through
// their Services and tests can put a twin in its place.
class Printers {
 public:
  virtual ~Printers() = default;
  virtual PrintStatus send(const PrinterConfig& target, std::span<const std::uint8_t> document,
                           std::uint32_t attempts) const = 0;
  virtual Result<bool, AppError> check_online(const PrinterConfig& target) const = 0;
  virtual Result<std::vector<PrinterInfo>, AppError> list() const = 0;
};

// The functions above; one for the program.
const Printers& system_printers();

}  // namespace tavolyn::printing
