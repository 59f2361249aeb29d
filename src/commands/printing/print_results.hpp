#pragma once
// The small constructors that the print and preview commands share: the
// failed print result, and the two errors whose texts the front end knows.

#include <string>
#include <string_view>

#include "db/app_error.hpp"
#include "printing/printer.hpp"

namespace tavolyn::print_commands {

// A print that did not happen although the command did not fail: `success`
// false, `error` a copy of the text (an empty text stays empty, not null).
inline printing::PrintResult to_owned_message(std::string_view message) {
  return printing::PrintResult{false, std::string(message), false};
}

// "<entity> not found: <id>".
inline AppError not_found_error(std::string_view entity, std::string_view id) {
  return AppError::not_found(std::string(entity), std::string(id));
}

// "Printer not configured: <kind> printer not configured".
inline AppError printer_not_configured_error(std::string_view kind) {
  return AppError::of(AppError::Kind::PrinterNotConfigured, std::string(kind) + " printer not configured");
}

}  // namespace tavolyn::print_commands
