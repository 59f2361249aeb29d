#pragma once
// A range of business dates' sales on paper and as its preview: counts, the
// sales from gross to net, the average order, and the finished orders
// grouped by payment mode and by order type.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct SalesGroupLine {
  std::string name;  // the stored value, "" for none
  std::int32_t order_count = 0;
  double total_amount = 0;  // for a payment method, what it took
  double refunded = 0;      // for a payment method, what it gave back
};

struct SalesReportPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  std::int32_t total_orders = 0;  // whatever their status
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_collected = 0;
  double packaging_charge_collected = 0;
  double discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double tax_collected = 0;
  double vat_collected = 0;
  double net_sales = 0;
  double average_order_value = 0;
  std::vector<SalesGroupLine> by_payment_mode;
  std::vector<SalesGroupLine> by_order_type;
};

Document build_sales_report_print(const SalesReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_sales_report_preview(const SalesReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
