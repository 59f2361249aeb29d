#pragma once
// What was lost to wastage over a range of business dates, on paper and as
// its preview: totals, what still awaits approval, the split between stock
// movements (bar and liquor) and food records, the reasons, and the items of
// highest value, liquor and other items apart. Item names are cut (whole
// characters) to leave the value room in T characters: 32 or 48 on paper (a
// row may still wrap on the 30 or 46 columns), W in the preview.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct WastageReasonLine {
  std::string reason;  // "Unspecified" where none was given
  std::int32_t incidents = 0;
  double value = 0;
};

struct WastageItemLine {
  std::string name;
  std::string unit;
  double quantity = 0;
  double value = 0;
  std::int32_t incidents = 0;
};

struct WastageReportPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  double total_value = 0;
  std::int32_t total_incidents = 0;
  double average_value = 0;
  std::int32_t pending_incidents = 0;
  double pending_value = 0;
  double movement_value = 0;
  std::int32_t movement_incidents = 0;
  double food_value = 0;
  std::int32_t food_incidents = 0;
  std::vector<WastageReasonLine> reasons;
  std::vector<WastageItemLine> liquor_items;
  std::vector<WastageItemLine> non_liquor_items;
};

Document build_wastage_report_print(const WastageReportPrintData& data, std::uint8_t width_code,
                                    SystemTime printed_at);
std::string build_wastage_report_preview(const WastageReportPrintData& data, std::size_t width,
                                         SystemTime printed_at);

}  // namespace tavolyn::printing::report
