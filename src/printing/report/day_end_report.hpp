#pragma once
// One business date across every terminal, worked out at print time, on
// paper and as its preview: order counts, sales with the tax block of the
// regime, discounts, net sales, the credit notes that came off them and each
// payment method as taken, refunded and net.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::printing::report {

struct DayEndReportPrintData {
  ReportHeader header;
  std::string date;
  std::string tax_regime = "india_gst";
  std::vector<TaxComponentAmount> tax_components;  // read only outside "india_gst"
  std::int32_t total_orders = 0;  // completed, paid or cancelled; held and active ones not
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t held_orders = 0;
  std::int32_t active_orders = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_collected = 0;
  double packaging_charge_collected = 0;
  double discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double net_sales = 0;
  double tax_collected = 0;
  double cgst = 0;
  double sgst = 0;
  double vat_collected = 0;
  double round_off_total = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  // Every terminal's takings by method and what each gave back, as the Z
  // counts them.
  std::vector<MethodAmount> payments_taken;
  std::vector<MethodAmount> payments_refunded;
  // What the day's credit notes took back from the sales above, as the Z
  // counts them; the section prints only when a note came off them.
  CreditNoteLines credit_notes;
};

Document build_day_end_report_print(const DayEndReportPrintData& data, std::uint8_t width_code,
                                    SystemTime printed_at);
std::string build_day_end_report_preview(const DayEndReportPrintData& data, std::size_t width,
                                         SystemTime printed_at);

}  // namespace tavolyn::printing::report
