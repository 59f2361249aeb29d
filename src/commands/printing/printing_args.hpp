#pragma once
// Argument records of the commands of Print commands for tickets and printers, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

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

struct PrinterConfig {
  std::string name;
  ConnectionType connection_type{};
  std::string address;
  PaperWidth paper_width{};
  std::optional<std::string> station;
  bool is_active = false;
};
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

// Parameters, in the order in which they are read.

struct TestPrinterArgs {
  PrinterConfig config;
  static constexpr auto kParams = std::tuple{param("config", &TestPrinterArgs::config)};
};

}  // namespace tavolyn::commands
