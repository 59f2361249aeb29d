#pragma once
// Where this terminal's printers are configured: the three role printers of
// the settings row (bill, KOT, counter) with their paper, the kitchen
// stations' own printers, and the relay's launch flag and port. Reading the
// configuration needs a session; every change needs "settings:edit_printer".
// Each change is one statement: a failure leaves the previous configuration
// whole. Nothing is cached; the next print reads the new configuration.
//
// Errors: "Invalid paper width. Must be 'width58mm' or 'width80mm'",
// "Invalid counter paper width. Must be 'width58mm' or 'width80mm'",
// "Station name cannot be empty", "Printer address cannot be empty",
// "Port must be between 1024 and 65535", "Database error: <cause>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/printing/printing_records.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/printer.hpp"

namespace tavolyn::print_commands {

using commands::Actor;
using commands::Services;

Result<commands::PrinterSettings> get_printer_config(db::Connection& conn, const Services& services,
                                                     const Actor& actor);

// `printer_type` "bill" or "counter" (exactly); anything else is the KOT
// printer. The address is stored as given; a missing width is "width80mm".
Status save_printer_config(db::Connection& conn, const Services& services, const Actor& actor,
                           std::string_view printer_type, std::string_view address,
                           const std::optional<std::string>& paper_width);

struct StationPrinterInput {
  std::string station;
  std::string address;
  std::string paper_width;
  std::optional<std::string> counter_address;
  std::optional<std::string> counter_paper_width;
};

// Upserts by station (trimmed; letter case counts): a second save keeps
// `created_at` and activates the row again.
Status save_station_printer(db::Connection& conn, const Services& services, const Actor& actor,
                            const StationPrinterInput& input);

// Deletes the row of exactly that station; no row is no error.
Status delete_station_printer(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view station);

Result<std::vector<std::string>> get_distinct_stations(db::Connection& conn, const Services& services,
                                                       const Actor& actor);

// Stores the relay's launch flag and port; the running relay is left alone.
Status save_print_relay_config(db::Connection& conn, const Services& services, const Actor& actor, bool enabled,
                               std::uint16_t port);

}  // namespace tavolyn::print_commands
