#pragma once
// The Z report (one terminal's settlement of one business date) on paper and
// as its on-screen preview. Both forms print the same rows under the same
// conditions; the preview stands "*** NET SALES ***" and "*** VARIANCE ***"
// for the paper's bold and double height, and puts its rule after the NIL
// line rather than after the note. See layout.hpp for widths and texts.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct MethodAmount {
  std::string payment_method;  // as stored; printed as a person names it
  double amount = 0;
};

struct PriorPeriodLine {
  std::string credit_note_number;
  std::string original_order_number;
  double total_amount = 0;
};

struct ZShiftLine {
  std::string user_name;   // or "Unattributed"
  std::string start_time;  // "HH:MM", "--" for the unattributed line
  std::string end_time;
  std::int32_t order_count = 0;
  double sales = 0;
  double cash_variance = 0;
  std::vector<MethodAmount> payment_totals;  // by method
};

struct TaxComponentAmount {
  std::string component_name;
  double amount = 0;
};

struct ZReportPrintData {
  ReportHeader header;
  std::string date;
  std::string terminal_id;  // "" leaves the terminal line out
  std::vector<MethodAmount> payment_breakdown;  // taken, by method
  std::vector<MethodAmount> payment_refunds;    // given back, by method
  std::vector<PriorPeriodLine> prior_period_adjustments;
  std::vector<ZShiftLine> shift_breakdown;
  std::string tax_regime = "india_gst";
  std::vector<TaxComponentAmount> tax_components;  // read only outside "india_gst"
  std::optional<std::string> closed_by_name;
  std::optional<std::string> closed_at;
  double refund_amount = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_total = 0;
  double packaging_charge_total = 0;
  double discount_total = 0;
  double manual_discount_total = 0;
  double offer_discount_total = 0;
  double loyalty_redemption_total = 0;
  double net_sales = 0;
  double tax_total = 0;
  double cgst_total = 0;
  double sgst_total = 0;
  double direct_order_tax = 0;
  double aggregator_order_tax = 0;
  double exempt_order_amount = 0;
  double vat_total = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  double round_off_total = 0;
  // The credit notes that came off the net sales: a whole refund of the day
  // is a cancelled order, outside the sales already, and is not among them.
  std::int32_t refunds_off_sales_count = 0;
  double refunds_off_sales_amount = 0;
  double refund_tax_total = 0;  // their tax
  // Net sales and tax less the refunds that the sales above still hold.
  double net_after_refunds = 0;
  double tax_after_refunds = 0;
  double opening_cash = 0;
  double cash_sales_total = 0;
  double cash_refund_total = 0;
  double cash_in_total = 0;
  double cash_out_total = 0;
  double expected_cash = 0;
  double overpaid_total = 0;  // taken beyond the bills, to be refunded
  double declared_cash = 0;
  double cash_variance = 0;
  double prior_period_total = 0;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t unsettled_orders = 0;  // active or held: in no total of the report
  std::int32_t void_count = 0;
  std::int32_t refund_count = 0;
  std::int32_t exempt_order_count = 0;
  std::int32_t prior_period_count = 0;
  std::int32_t amendment_count = 0;
  bool no_shift_opened = false;
};

Document build_z_report_print(const ZReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_z_report_preview(const ZReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
