#pragma once
// A range of business dates' sales for one staff member or for all, on
// paper and as its preview: order counts, sales, takings by method and the
// KOTs sent.

#include <cstdint>
#include <string>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct ShiftReportPrintData {
  ReportHeader header;
  std::string staff_name = "All Staff";  // never cut
  std::string start_date;
  std::string end_date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double discounts = 0;
  double tax_collected = 0;
  double net_sales = 0;
  double cash_payments = 0;
  double card_payments = 0;
  double upi_payments = 0;
  double other_payments = 0;
  std::int32_t kots_generated = 0;
};

Document build_shift_report_print(const ShiftReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_shift_report_preview(const ShiftReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
