#pragma once
// One cashier shift's close on paper and as its preview: who and when, its
// orders, sales and taxes, takings by method and the drawer's
// reconciliation. Expected cash, actual cash and variance print as the
// shift's close stored them, never recomputed from the rows above them; the
// rows above are the sums the close added up, each signed as it moved the
// drawer, so that with the opening cash they reach the expected cash.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::printing::report {

struct ShiftClosePrintData {
  ReportHeader header;
  std::string terminal_id;  // "" leaves the terminal line out
  std::string user_name;
  std::string start_at;  // "YYYY-MM-DD HH:MM"
  std::string end_at;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  // The gross (before discounts, its tax in it) less the tax and the
  // discounts is the net, as the Z counts a day's.
  double gross_sales = 0;
  double net_sales = 0;
  double discounts = 0;
  double tax_collected = 0;
  double cgst = 0;
  double sgst = 0;
  double vat_collected = 0;
  // What points paid of its bills: a payment, not a discount, which the net
  // holds, printed under it as the Z prints a day's.
  double loyalty_redemption = 0;
  // What its drawer took, by method as stored, part payments of open bills too.
  std::vector<MethodAmount> payments_taken;
  // What its refunds paid back, by method: each method prints beside its own.
  std::vector<MethodAmount> payments_refunded;
  double refund_total = 0;  // what the shift's refunds paid back, every method
  double opening_cash = 0;
  double cash_received = 0;  // less the change given
  double cash_refunds = 0;
  double cash_in = 0;
  double cash_out = 0;
  double expected_cash = 0;
  double closing_cash = 0;
  double cash_variance = 0;
};

Document build_shift_close_report_print(const ShiftClosePrintData& data, std::uint8_t width_code,
                                        SystemTime printed_at);
std::string build_shift_close_report_preview(const ShiftClosePrintData& data, std::size_t width,
                                             SystemTime printed_at);

}  // namespace tavolyn::printing::report
