#pragma once
// A range of business dates' sales for one staff member or for all, on
// paper and as its preview: order counts, sales from the gross down to the
// net by their signs, takings by method (named as the Z names them) and the
// KOTs sent.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::printing::report {

struct ShiftReportPrintData {
  ReportHeader header;
  std::string staff_name = "All Staff";  // never cut
  std::string start_date;
  std::string end_date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;  // its tax and VAT included
  double discounts = 0;
  double tax_collected = 0;
  double vat_collected = 0;
  double net_sales = 0;  // gross − tax − VAT − discounts
  // Completed payments of the range's orders, by method as stored.
  std::vector<MethodAmount> payments_taken;
  std::int32_t kots_generated = 0;
};

Document build_shift_report_print(const ShiftReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_shift_report_preview(const ShiftReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
