#pragma once
// The active stock items and what they are worth, on paper and as its
// preview: a summary, then the non-liquor items and the liquor items (sealed
// and open bottles). An item's name is cut (whole characters) so that name,
// one space and its value fit in T characters: T is 32 or 48 on paper (two
// more than the line, so such a row may still wrap) and W in the preview.
// Detail lines are never cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct StockOverviewLine {
  std::string name;
  std::string unit;
  std::optional<std::string> supplier_name;
  double current_stock = 0;
  double minimum_stock = 0;
  double stock_value = 0;
  bool is_low_stock = false;
  double current_sealed_bottles = 0;
  std::int32_t current_open_bottles = 0;
  std::optional<double> open_bottles_total_ml;
  std::optional<std::int32_t> bottle_size_ml;
};

struct StockOverviewPrintData {
  ReportHeader header;
  std::string type_label = "All Items";
  std::vector<StockOverviewLine> non_liquor_items;
  std::vector<StockOverviewLine> liquor_items;
  std::uint64_t total_items = 0;
  std::uint64_t low_stock_count = 0;
  double total_value = 0;
};

Document build_stock_overview_print(const StockOverviewPrintData& data, std::uint8_t width_code,
                                    SystemTime printed_at);
std::string build_stock_overview_preview(const StockOverviewPrintData& data, std::size_t width,
                                         SystemTime printed_at);

}  // namespace tavolyn::printing::report
