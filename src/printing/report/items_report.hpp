#pragma once
// What sold over a range of business dates, on paper and as its preview:
// totals, the top category, the ten best sellers by quantity and by revenue,
// and up to fifty items. Item names are cut (whole characters) to the room
// their row leaves: on paper the cut width is two more than the line (32 or
// 48), so a numbered row may still wrap; in the preview it is W.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct ItemSalesLine {
  std::string name;
  std::int32_t quantity = 0;
  double revenue = 0;
};

struct ItemsReportPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  std::string top_category = "N/A";
  std::vector<ItemSalesLine> top_by_quantity;  // at most 10
  std::vector<ItemSalesLine> top_by_revenue;   // at most 10
  std::vector<ItemSalesLine> all_items;        // at most 50
  double total_revenue = 0;
  std::int32_t total_quantity = 0;
};

Document build_items_report_print(const ItemsReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_items_report_preview(const ItemsReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
