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
#include "printing/printer.hpp"

namespace tavolyn::commands {

// The argument `config` of `test_printer` is the printer layer's target.
using printing::ConnectionType;
using printing::PaperWidth;
using printing::PrinterConfig;

// Parameters, in the order in which they are read.

struct TestPrinterArgs {
  std::string token;
  PrinterConfig config;
  static constexpr auto kParams =
      std::tuple{param("token", &TestPrinterArgs::token), param("config", &TestPrinterArgs::config)};
};

// `print_kot`, `preview_kot`.
struct KotPrintArgs {
  std::string token;
  std::string kot_id;
  static constexpr auto kParams =
      std::tuple{param("token", &KotPrintArgs::token), param("kotId", &KotPrintArgs::kot_id)};
};

// `print_bill`, `preview_bill`, `print_token_slip`, `preview_token_slip`,
// `print_counter_copy`, `preview_counter_copy`.
struct OrderTicketArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OrderTicketArgs::token), param("orderId", &OrderTicketArgs::order_id)};
};

struct CreditReceiptArgs {
  std::string token;
  std::string transaction_id;
  static constexpr auto kParams = std::tuple{param("token", &CreditReceiptArgs::token),
                                             param("transactionId", &CreditReceiptArgs::transaction_id)};
};

struct SavePrinterConfigArgs {
  std::string token;
  std::string printer_type;  // "bill", "counter", anything else: the KOT printer
  std::string address;
  std::optional<std::string> paper_width;
  static constexpr auto kParams = std::tuple{
      param("token", &SavePrinterConfigArgs::token), param("printerType", &SavePrinterConfigArgs::printer_type),
      param("address", &SavePrinterConfigArgs::address), param("paperWidth", &SavePrinterConfigArgs::paper_width)};
};

struct SaveStationPrinterArgs {
  std::string token;
  std::string station;
  std::string address;
  std::string paper_width;
  std::optional<std::string> counter_address;
  std::optional<std::string> counter_paper_width;
  static constexpr auto kParams = std::tuple{
      param("token", &SaveStationPrinterArgs::token), param("station", &SaveStationPrinterArgs::station),
      param("address", &SaveStationPrinterArgs::address), param("paperWidth", &SaveStationPrinterArgs::paper_width),
      param("counterAddress", &SaveStationPrinterArgs::counter_address),
      param("counterPaperWidth", &SaveStationPrinterArgs::counter_paper_width)};
};

struct DeleteStationPrinterArgs {
  std::string token;
  std::string station;
  static constexpr auto kParams = std::tuple{param("token", &DeleteStationPrinterArgs::token),
                                             param("station", &DeleteStationPrinterArgs::station)};
};

struct SavePrintRelayConfigArgs {
  std::string token;
  bool enabled = false;
  std::uint16_t port = 0;
  static constexpr auto kParams =
      std::tuple{param("token", &SavePrintRelayConfigArgs::token), param("enabled", &SavePrintRelayConfigArgs::enabled),
                 param("port", &SavePrintRelayConfigArgs::port)};
};

}  // namespace tavolyn::commands
