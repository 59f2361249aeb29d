#pragma once
// The records that the print commands answer with and announce: the printer
// configuration with its station printers, and the "kot:printed" event.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/record.hpp"

namespace tavolyn::commands {

// One row of `station_printers`: a kitchen station's own KOT printer and,
// optionally, its counter printer.
struct StationPrinter {
  std::string station;
  std::string address;
  std::string paper_width;  // as stored
  bool is_active = false;
  std::optional<std::string> counter_address;
  std::optional<std::string> counter_paper_width;
};
template <class = void>
constexpr auto json_record(std::type_identity<StationPrinter>) {
  using namespace tavolyn::json;
  return record<StationPrinter>("StationPrinter",
      field("station", &StationPrinter::station).column("station"),
      field("address", &StationPrinter::address).column("address"),
      field("paperWidth", &StationPrinter::paper_width).column("paper_width"),
      field("isActive", &StationPrinter::is_active).column("is_active"),
      field("counterAddress", &StationPrinter::counter_address).column("counter_address"),
      field("counterPaperWidth", &StationPrinter::counter_paper_width).column("counter_paper_width"));
}

// This terminal's printers as `get_printer_config` reports them.
struct PrinterSettings {
  std::optional<std::string> bill_printer;
  std::optional<std::string> kot_printer;
  std::string bill_paper_width;  // "width80mm" when not stored
  std::string kot_paper_width;   // "width80mm" when not stored
  std::optional<std::string> counter_printer;
  std::optional<std::string> counter_paper_width;  // as stored
  std::vector<StationPrinter> station_printers;    // by station
  bool print_relay_enabled = false;                // stored exactly 1
  std::uint16_t print_relay_port = 9100;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrinterSettings>) {
  using namespace tavolyn::json;
  return record<PrinterSettings>("PrinterSettings",
      field("billPrinter", &PrinterSettings::bill_printer),
      field("kotPrinter", &PrinterSettings::kot_printer),
      field("billPaperWidth", &PrinterSettings::bill_paper_width),
      field("kotPaperWidth", &PrinterSettings::kot_paper_width),
      field("counterPrinter", &PrinterSettings::counter_printer),
      field("counterPaperWidth", &PrinterSettings::counter_paper_width),
      field("stationPrinters", &PrinterSettings::station_printers),
      field("printRelayEnabled", &PrinterSettings::print_relay_enabled),
      field("printRelayPort", &PrinterSettings::print_relay_port));
}

// Raised on this terminal's windows by the first successful print of a KOT,
// with the payload of the "kot_printed" message to the other terminals
// (sync::KotPrintedEvent).
inline constexpr std::string_view kKotPrintedEvent = "kot:printed";

}  // namespace tavolyn::commands
