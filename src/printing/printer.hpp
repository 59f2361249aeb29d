#pragma once
// The small printer records that the print commands exchange with the front
// end and with the driver: how a printer is reached, its paper, a resolved
// printer target, a listed printer, and the outcome of a print.
//
// A printer address is one text: the name of a CUPS queue on this machine,
// or an IP literal and a port of a network printer (or of another terminal's
// print relay). An address that contains ':' anywhere is a network address.
//
// Paper widths are stored as "width58mm" and "width80mm"; only the exact
// text "width58mm" means 58 mm paper, anything else (NULL included) 80 mm.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.hpp"

namespace tavolyn::printing {

// `usb`: a queue of the local spooler, whatever its physical link.
enum class ConnectionType { usb, network };
constexpr auto json_enum(std::type_identity<ConnectionType>) {
  using namespace tavolyn::json;
  return enumeration<ConnectionType>("ConnectionType", variant(ConnectionType::usb, "usb"),
                                     variant(ConnectionType::network, "network"));
}

enum class PaperWidth { width58mm, width80mm };
constexpr auto json_enum(std::type_identity<PaperWidth>) {
  using namespace tavolyn::json;
  return enumeration<PaperWidth>("PaperWidth", variant(PaperWidth::width58mm, "width58mm"),
                                 variant(PaperWidth::width80mm, "width80mm"));
}

inline constexpr std::string_view kWidth58 = "width58mm";
inline constexpr std::string_view kWidth80 = "width80mm";

// True unless the stored width is exactly "width58mm".
inline bool is_80mm(const std::optional<std::string>& stored) { return !stored || *stored != kWidth58; }

// A printer target. Sending and the online test read only `connection_type`
// and `address`.
struct PrinterConfig {
  std::string name;  // the printer's role, e.g. "KOT Printer"
  ConnectionType connection_type{};
  std::string address;
  PaperWidth paper_width{};
  std::optional<std::string> station;  // the kitchen station of a station printer
  bool is_active = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrinterConfig>) {
  using namespace tavolyn::json;
  return record<PrinterConfig>("PrinterConfig",
      field("name", &PrinterConfig::name),
      field("connectionType", &PrinterConfig::connection_type),
      field("address", &PrinterConfig::address),
      field("paperWidth", &PrinterConfig::paper_width),
      field("station", &PrinterConfig::station),
      field("isActive", &PrinterConfig::is_active));
}

// One printer of the local spooler as listed.
struct PrinterInfo {
  std::string name;
  ConnectionType connection_type = ConnectionType::usb;
  bool is_online = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrinterInfo>) {
  using namespace tavolyn::json;
  return record<PrinterInfo>("PrinterInfo",
      field("name", &PrinterInfo::name),
      field("connectionType", &PrinterInfo::connection_type),
      field("isOnline", &PrinterInfo::is_online));
}

// The answer of the ticket print commands. A printer that could not be
// reached is an answer with `success` false, not a command error. Nothing is
// ever queued for a later retry: `queued_for_retry` is always false.
struct PrintResult {
  bool success = false;
  std::optional<std::string> error;  // the error's display text when `success` is false
  bool queued_for_retry = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrintResult>) {
  using namespace tavolyn::json;
  return record<PrintResult>("PrintResult",
      field("success", &PrintResult::success),
      field("error", &PrintResult::error),
      field("queuedForRetry", &PrintResult::queued_for_retry));
}

inline PrintResult print_succeeded() { return PrintResult{true, std::nullopt, false}; }

}  // namespace tavolyn::printing
