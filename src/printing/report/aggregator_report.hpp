#pragma once
// The delivery platforms' orders of a range of business dates, on paper and
// as its preview: totals, one block per platform, the GST 9(5) split of each
// platform's orders (not dine-in: exempt; dine-in: collected), cancellations
// and the ten best sellers. Nothing is cut; long texts wrap on paper and run
// past W in the preview.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct AggregatorPlatformLine {
  std::string platform;
  std::int32_t order_count = 0;  // cancelled orders included
  double revenue = 0;
  std::int32_t cancelled_count = 0;
  double commission_total = 0;
};

struct AggregatorTaxLine {
  std::string platform;
  std::int32_t tax_exempt_orders = 0;
  double tax_exempt_value = 0;
  std::int32_t tax_collected_orders = 0;
  double tax_collected_value = 0;
};

struct AggregatorCancellationLine {
  std::string platform;
  std::int32_t cancelled_count = 0;
  double cancelled_amount = 0;
};

struct AggregatorTopItemLine {
  std::string platform;
  std::string name;
  std::int32_t qty = 0;
};

struct AggregatorReportPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  std::vector<AggregatorPlatformLine> platforms;  // by revenue, highest first
  std::vector<AggregatorTaxLine> tax_split;       // by platform
  std::vector<AggregatorCancellationLine> cancellations;
  std::vector<AggregatorTopItemLine> top_items;  // at most ten
  double total_revenue = 0;
  double avg_order_value = 0;
  std::int32_t total_orders = 0;
  std::int32_t total_cancelled = 0;
};

Document build_aggregator_report_print(const AggregatorReportPrintData& data, std::uint8_t width_code,
                                       SystemTime printed_at);
std::string build_aggregator_report_preview(const AggregatorReportPrintData& data, std::size_t width,
                                            SystemTime printed_at);

}  // namespace tavolyn::printing::report
