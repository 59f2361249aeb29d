#pragma once
// One business date's counted drawer on paper and as its preview: the
// denominations counted, the declared total against the cash the day's
// payments less refunds should have left, and the variance.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct CountedDenomination {
  std::string label;  // as stored
  std::int32_t count = 0;
  double subtotal = 0;
};

struct CashDeclarationPrintData {
  ReportHeader header;
  std::string date;
  std::vector<CountedDenomination> denominations;  // printed in this order
  std::optional<std::string> notes;
  std::optional<std::string> declared_by;
  double declared_total = 0;
  double expected_cash = 0;
  double variance = 0;
};

Document build_cash_declaration_print(const CashDeclarationPrintData& data, std::uint8_t width_code,
                                      SystemTime printed_at);
std::string build_cash_declaration_preview(const CashDeclarationPrintData& data, std::size_t width,
                                           SystemTime printed_at);

}  // namespace tavolyn::printing::report
