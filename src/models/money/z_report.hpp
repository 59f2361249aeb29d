#pragma once
// Day-end records: the Z report of one terminal's business date with its tax
// rows and amendments, and the consolidated day across terminals.
// Breakdown texts (`paymentBreakdown`, `denominationBreakdown`,
// `shiftBreakdown`) are JSON carried as text and never parsed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "models/tax_breakdown.hpp"

namespace tavolyn::models {

struct ZReport {
  std::string id;
  std::string report_date;
  double opening_cash = 0;
  double closing_cash = 0;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t void_count = 0;
  std::int32_t refund_count = 0;
  double refund_amount = 0;
  std::int32_t same_day_refund_count = 0;
  double same_day_refund_amount = 0;
  std::int32_t prior_period_refund_count = 0;
  double prior_period_refund_amount = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_total = 0;
  double packaging_charge_total = 0;
  double discount_total = 0;
  double manual_discount_total = 0;
  double offer_discount_total = 0;
  double loyalty_redemption_total = 0;
  bool no_shift_opened = false;
  double net_sales = 0;
  double tax_total = 0;
  double cgst_total = 0;
  double sgst_total = 0;
  double direct_order_tax = 0;
  double aggregator_order_tax = 0;
  std::int32_t exempt_order_count = 0;
  double exempt_order_amount = 0;
  double vat_total = 0;
  double round_off_total = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  std::int32_t unsettled_orders = 0;
  std::int32_t active_orders = 0;
  std::int32_t held_orders = 0;
  std::optional<std::string> payment_breakdown;
  double expected_cash = 0;
  std::optional<double> declared_cash;
  std::optional<double> cash_variance;
  std::string status;  // "open" or "closed"
  std::optional<std::string> closed_by;
  std::optional<std::string> closed_by_name;
  std::optional<std::string> closed_at;
  std::optional<std::string> notes;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::int32_t amendment_count = 0;
  double cash_in_total = 0;
  double cash_out_total = 0;
  std::optional<std::string> denomination_breakdown;
  // The make-up of expected cash: cash taken for settled orders net of
  // change, and cash paid back on the day's refunds; with opening cash and
  // the cash entries they give expected_cash.
  double cash_sales_total = 0;
  double cash_refund_total = 0;
  // The credit notes that come off the net below (refund_count and
  // refund_amount count every note of the day; a whole refund of the day is
  // a cancelled order, already outside the sales): how many, their amount
  // and the tax they gave back.
  std::int32_t refunds_off_sales_count = 0;
  double refunds_off_sales_amount = 0;
  double refund_tax_total = 0;
  // Of their amount, what neither their value nor their tax is: the round-off
  // of the bills they refunded whole, which the tax return leaves out of the
  // notes' value (day_end/refunds_off_sales.hpp). Read from the notes, which
  // a closed day keeps as they were, with the report (day_end/z_report_store.hpp);
  // no column holds it.
  double refunds_off_sales_round_off = 0;
  // What the payment methods gave back, beside payment_breakdown's takings:
  // a JSON object of method to amount, "{}" when nothing was refunded.
  std::optional<std::string> payment_refund_breakdown;
  // Net sales and tax (VAT included) less what the day's credit notes gave
  // back, each refund counted once: a note whose order the sales already
  // leave out (a whole refund of a day still open) takes nothing off again.
  double net_after_refunds = 0;
  double tax_after_refunds = 0;
  // What the day's orders were paid beyond their bills (two tills took the
  // same bill while apart): money taken, so in the cash figures, that the
  // sales never owed, to be refunded.
  double overpaid_total = 0;
  // The cash that crossed the drawer before the day's first shift opened
  // (sales less refunds, with cash put in and taken out): the shift's
  // opening count already holds it, so it comes off the expected cash once.
  double cash_before_first_shift = 0;
  // Not stored: filled only by the report and history commands.
  std::optional<std::string> shift_breakdown;
};

template <class = void>
constexpr auto json_record(std::type_identity<ZReport>) {
  using namespace tavolyn::json;
  using Z = ZReport;
  return record<Z>(
      "ZReport", field("id", &Z::id).column("id"), field("reportDate", &Z::report_date).column("report_date"),
      field("openingCash", &Z::opening_cash).column("opening_cash"),
      field("closingCash", &Z::closing_cash).column("closing_cash"),
      field("totalOrders", &Z::total_orders).column("total_orders"),
      field("completedOrders", &Z::completed_orders).column("completed_orders"),
      field("cancelledOrders", &Z::cancelled_orders).column("cancelled_orders"),
      field("voidCount", &Z::void_count).column("void_count"),
      field("refundCount", &Z::refund_count).column("refund_count"),
      field("refundAmount", &Z::refund_amount).column("refund_amount"),
      field("sameDayRefundCount", &Z::same_day_refund_count).column("same_day_refund_count"),
      field("sameDayRefundAmount", &Z::same_day_refund_amount).column("same_day_refund_amount"),
      field("priorPeriodRefundCount", &Z::prior_period_refund_count).column("prior_period_refund_count"),
      field("priorPeriodRefundAmount", &Z::prior_period_refund_amount).column("prior_period_refund_amount"),
      field("grossSales", &Z::gross_sales).column("gross_sales"), field("subtotal", &Z::subtotal).column("subtotal"),
      field("serviceChargeTotal", &Z::service_charge_total).column("service_charge_total"),
      field("packagingChargeTotal", &Z::packaging_charge_total).column("packaging_charge_total"),
      field("discountTotal", &Z::discount_total).column("discount_total"),
      field("manualDiscountTotal", &Z::manual_discount_total).column("manual_discount_total"),
      field("offerDiscountTotal", &Z::offer_discount_total).column("offer_discount_total"),
      field("loyaltyRedemptionTotal", &Z::loyalty_redemption_total).column("loyalty_redemption_total"),
      field("noShiftOpened", &Z::no_shift_opened).column("no_shift_opened"),
      field("netSales", &Z::net_sales).column("net_sales"), field("taxTotal", &Z::tax_total).column("tax_total"),
      field("cgstTotal", &Z::cgst_total).column("cgst_total"), field("sgstTotal", &Z::sgst_total).column("sgst_total"),
      field("directOrderTax", &Z::direct_order_tax).column("direct_order_tax"),
      field("aggregatorOrderTax", &Z::aggregator_order_tax).column("aggregator_order_tax"),
      field("exemptOrderCount", &Z::exempt_order_count).column("exempt_order_count"),
      field("exemptOrderAmount", &Z::exempt_order_amount).column("exempt_order_amount"),
      field("vatTotal", &Z::vat_total).column("vat_total"),
      field("roundOffTotal", &Z::round_off_total).column("round_off_total"),
      field("foodSubtotal", &Z::food_subtotal).column("food_subtotal"),
      field("liquorSubtotal", &Z::liquor_subtotal).column("liquor_subtotal"),
      field("unsettledOrders", &Z::unsettled_orders).column("unsettled_orders"),
      field("activeOrders", &Z::active_orders).column("active_orders"),
      field("heldOrders", &Z::held_orders).column("held_orders"),
      field("paymentBreakdown", &Z::payment_breakdown).column("payment_breakdown"),
      field("expectedCash", &Z::expected_cash).column("expected_cash"),
      field("declaredCash", &Z::declared_cash).column("declared_cash"),
      field("cashVariance", &Z::cash_variance).column("cash_variance"), field("status", &Z::status).column("status"),
      field("closedBy", &Z::closed_by).column("closed_by"),
      field("closedByName", &Z::closed_by_name).column("closed_by_name"),
      field("closedAt", &Z::closed_at).column("closed_at"), field("notes", &Z::notes).column("notes"),
      field("terminalId", &Z::terminal_id).column("terminal_id"),
      field("createdAt", &Z::created_at).column("created_at"),
      field("amendmentCount", &Z::amendment_count).column("amendment_count"),
      field("cashInTotal", &Z::cash_in_total).column("cash_in_total"),
      field("cashOutTotal", &Z::cash_out_total).column("cash_out_total"),
      field("denominationBreakdown", &Z::denomination_breakdown).column("denomination_breakdown"),
      field("cashSalesTotal", &Z::cash_sales_total).column("cash_sales_total").defaults_to_empty(),
      field("cashRefundTotal", &Z::cash_refund_total).column("cash_refund_total").defaults_to_empty(),
      field("refundTaxTotal", &Z::refund_tax_total).column("refund_tax_total").defaults_to_empty(),
      field("netAfterRefunds", &Z::net_after_refunds).column("net_after_refunds").defaults_to_empty(),
      field("taxAfterRefunds", &Z::tax_after_refunds).column("tax_after_refunds").defaults_to_empty(),
      field("overpaidTotal", &Z::overpaid_total).column("overpaid_total").defaults_to_empty(),
      field("cashBeforeFirstShift", &Z::cash_before_first_shift).column("cash_before_first_shift").defaults_to_empty(),
      field("refundsOffSalesCount", &Z::refunds_off_sales_count).column("refunds_off_sales_count").defaults_to_empty(),
      field("refundsOffSalesAmount", &Z::refunds_off_sales_amount).column("refunds_off_sales_amount").defaults_to_empty(),
      field("refundsOffSalesRoundOff", &Z::refunds_off_sales_round_off).defaults_to_empty(),
      field("paymentRefundBreakdown", &Z::payment_refund_breakdown).column("payment_refund_breakdown"),
      field("shiftBreakdown", &Z::shift_breakdown));
}

struct ZReportTaxOwner {
  std::string id;
  std::string z_report_id;
  static constexpr std::string_view record_name = "ZReportTaxBreakdown";
  static constexpr std::string_view owner_key = "zReportId";
  static constexpr std::string_view owner_column = "z_report_id";
  static constexpr auto owner = &ZReportTaxOwner::z_report_id;
};
using ZReportTaxBreakdown = TaxBreakdown<ZReportTaxOwner>;

// One correction of the declared cash of a closed report. Only written.
struct ZReportAmendment {
  std::string id;
  std::string z_report_id;
  std::string report_date;
  std::int32_t amendment_number = 0;
  double old_declared_cash = 0;
  double new_declared_cash = 0;
  double old_cash_variance = 0;
  double new_cash_variance = 0;
  std::string reason;
  std::optional<std::string> amended_by;
  std::optional<std::string> amended_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::optional<std::string> denomination_breakdown;
};

template <class = void>
constexpr auto json_record(std::type_identity<ZReportAmendment>) {
  using namespace tavolyn::json;
  using A = ZReportAmendment;
  return record<A>("ZReportAmendment", field("id", &A::id).column("id"),
                   field("zReportId", &A::z_report_id).column("z_report_id"),
                   field("reportDate", &A::report_date).column("report_date"),
                   field("amendmentNumber", &A::amendment_number).column("amendment_number"),
                   field("oldDeclaredCash", &A::old_declared_cash).column("old_declared_cash"),
                   field("newDeclaredCash", &A::new_declared_cash).column("new_declared_cash"),
                   field("oldCashVariance", &A::old_cash_variance).column("old_cash_variance"),
                   field("newCashVariance", &A::new_cash_variance).column("new_cash_variance"),
                   field("reason", &A::reason).column("reason"),
                   field("amendedBy", &A::amended_by).column("amended_by"),
                   field("amendedByName", &A::amended_by_name).column("amended_by_name"),
                   field("terminalId", &A::terminal_id).column("terminal_id"),
                   field("createdAt", &A::created_at).column("created_at"),
                   field("denominationBreakdown", &A::denomination_breakdown).column("denomination_breakdown"));
}

// The bills of a business day whose invoices are dated another calendar day
// (a sale after the day's close, or after midnight before the next day's
// start hour), per invoice date: the Z counts them by business day, the
// return files them by invoice date. Only written.
struct InvoiceDateTotal {
  std::string invoice_date;  // "YYYY-MM-DD"
  std::int32_t bills = 0;
  double value = 0;  // the bills' totals
  double tax = 0;    // their tax and VAT
  std::string first_serial;
  std::string last_serial;
  // The return that files them: its period ("MM-YYYY") and financial year
  // (April to March, "2026-27"), and whether they are another than the
  // business day's.
  std::string return_period;
  std::string financial_year;
  bool other_month = false;
  bool other_financial_year = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<InvoiceDateTotal>) {
  using namespace tavolyn::json;
  using T = InvoiceDateTotal;
  return record<T>("InvoiceDateTotal", field("invoiceDate", &T::invoice_date).column("invoice_date"),
                   field("bills", &T::bills).column("bills"), field("value", &T::value).column("value"),
                   field("tax", &T::tax).column("tax"), field("firstSerial", &T::first_serial).column("first_serial"),
                   field("lastSerial", &T::last_serial).column("last_serial"),
                   field("returnPeriod", &T::return_period), field("financialYear", &T::financial_year),
                   field("otherMonth", &T::other_month), field("otherFinancialYear", &T::other_financial_year));
}

// One terminal's day inside the consolidated report. Only written.
struct TerminalDaySummary {
  std::string terminal_id;  // "unknown" gathers orders without a terminal
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  double gross_sales = 0;
  double net_sales = 0;
  double tax_total = 0;
  // With tax_total and the discounts they take the gross to the net, as on
  // the terminal's own Z.
  double vat_total = 0;
  double discount_total = 0;
  // What its till took and paid back, by method, as its own Z counts them
  // (day_end/drawer_cash.hpp: money_by_method).
  std::string payment_breakdown{"{}"};
  std::string payment_refund_breakdown{"{}"};
  // The drawer as the terminal's Z stored it: opening cash, cash sales less
  // the change, cash refunds and the cash entries make its expected cash.
  double opening_cash = 0;
  double cash_sales_total = 0;
  double cash_refund_total = 0;
  double expected_cash = 0;
  std::optional<double> declared_cash;
  std::optional<double> cash_variance;
  double cash_in_total = 0;
  double cash_out_total = 0;
  std::string status{"not_generated"};
  std::optional<std::string> closed_by_name;
  std::optional<std::string> closed_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<TerminalDaySummary>) {
  using namespace tavolyn::json;
  using S = TerminalDaySummary;
  return record<S>("TerminalDaySummary", field("terminalId", &S::terminal_id), field("totalOrders", &S::total_orders),
                   field("completedOrders", &S::completed_orders), field("grossSales", &S::gross_sales),
                   field("netSales", &S::net_sales), field("taxTotal", &S::tax_total),
                   field("vatTotal", &S::vat_total), field("discountTotal", &S::discount_total),
                   field("paymentBreakdown", &S::payment_breakdown),
                   field("paymentRefundBreakdown", &S::payment_refund_breakdown), field("openingCash", &S::opening_cash),
                   field("cashSalesTotal", &S::cash_sales_total), field("cashRefundTotal", &S::cash_refund_total),
                   field("expectedCash", &S::expected_cash), field("declaredCash", &S::declared_cash),
                   field("cashVariance", &S::cash_variance), field("cashInTotal", &S::cash_in_total),
                   field("cashOutTotal", &S::cash_out_total), field("status", &S::status),
                   field("closedByName", &S::closed_by_name), field("closedAt", &S::closed_at));
}

// The business date across all terminals. Only written.
struct ConsolidatedZReport {
  std::string report_date;
  std::string currency_symbol;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_total = 0;
  double packaging_charge_total = 0;
  double discount_total = 0;
  double net_sales = 0;
  double tax_total = 0;
  double cgst_total = 0;
  double sgst_total = 0;
  double vat_total = 0;
  double round_off_total = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  // The credit notes that came off the sales above, as each terminal's Z
  // counts them (day_end/refunds_off_sales.hpp), and the net and tax after
  // them.
  std::int32_t refunds_off_sales_count = 0;
  double refunds_off_sales_amount = 0;
  double refund_tax_total = 0;
  double refunds_off_sales_round_off = 0;
  double net_after_refunds = 0;
  double tax_after_refunds = 0;
  // The money taken by method and what each method paid back, over every
  // till, as each terminal's Z counts them: its terminals' add up to it.
  std::string payment_breakdown;
  std::string payment_refund_breakdown{"{}"};
  // The day's bills invoiced on another calendar day, by invoice date.
  std::vector<InvoiceDateTotal> invoices_dated_apart;
  double total_opening_cash = 0;
  double total_cash_sales = 0;
  double total_cash_refunds = 0;
  double total_expected_cash = 0;
  double total_declared_cash = 0;
  double total_cash_variance = 0;
  double total_cash_in = 0;
  double total_cash_out = 0;
  // The cash each till took before its first shift's count, which holds it
  // (ZReport::cash_before_first_shift), summed.
  double total_cash_before_first_shift = 0;
  std::vector<TerminalDaySummary> terminal_summaries;  // ascending terminal id
  bool all_terminals_closed = false;
  std::int32_t terminals_count = 0;
  std::int32_t closed_terminals_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ConsolidatedZReport>) {
  using namespace tavolyn::json;
  using C = ConsolidatedZReport;
  return record<C>("ConsolidatedZReport", field("reportDate", &C::report_date),
                   field("currencySymbol", &C::currency_symbol), field("totalOrders", &C::total_orders),
                   field("completedOrders", &C::completed_orders), field("cancelledOrders", &C::cancelled_orders),
                   field("grossSales", &C::gross_sales), field("subtotal", &C::subtotal),
                   field("serviceChargeTotal", &C::service_charge_total),
                   field("packagingChargeTotal", &C::packaging_charge_total),
                   field("discountTotal", &C::discount_total), field("netSales", &C::net_sales),
                   field("taxTotal", &C::tax_total), field("cgstTotal", &C::cgst_total),
                   field("sgstTotal", &C::sgst_total), field("vatTotal", &C::vat_total),
                   field("roundOffTotal", &C::round_off_total), field("foodSubtotal", &C::food_subtotal),
                   field("liquorSubtotal", &C::liquor_subtotal),
                   field("refundsOffSalesCount", &C::refunds_off_sales_count),
                   field("refundsOffSalesAmount", &C::refunds_off_sales_amount),
                   field("refundTaxTotal", &C::refund_tax_total),
                   field("refundsOffSalesRoundOff", &C::refunds_off_sales_round_off),
                   field("netAfterRefunds", &C::net_after_refunds), field("taxAfterRefunds", &C::tax_after_refunds),
                   field("paymentBreakdown", &C::payment_breakdown),
                   field("paymentRefundBreakdown", &C::payment_refund_breakdown),
                   field("invoicesDatedApart", &C::invoices_dated_apart),
                   field("totalOpeningCash", &C::total_opening_cash),
                   field("totalCashSales", &C::total_cash_sales), field("totalCashRefunds", &C::total_cash_refunds),
                   field("totalExpectedCash", &C::total_expected_cash),
                   field("totalDeclaredCash", &C::total_declared_cash),
                   field("totalCashVariance", &C::total_cash_variance), field("totalCashIn", &C::total_cash_in),
                   field("totalCashOut", &C::total_cash_out),
                   field("totalCashBeforeFirstShift", &C::total_cash_before_first_shift).defaults_to_empty(),
                   field("terminalSummaries", &C::terminal_summaries),
                   field("allTerminalsClosed", &C::all_terminals_closed),
                   field("terminalsCount", &C::terminals_count),
                   field("closedTerminalsCount", &C::closed_terminals_count));
}

// The total of one tax component over a range of orders or credit notes;
// its columns name the sums a query selects.
struct TaxComponentTotal {
  std::string component_code;
  std::string component_name;
  double rate = 0;
  double total_taxable = 0;
  double total_amount = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<TaxComponentTotal>) {
  using namespace tavolyn::json;
  using T = TaxComponentTotal;
  return record<T>("TaxComponentTotal", field("componentCode", &T::component_code).column("component_code"),
                   field("componentName", &T::component_name).column("component_name"),
                   field("rate", &T::rate).column("rate"),
                   field("totalTaxable", &T::total_taxable).column("total_taxable"),
                   field("totalAmount", &T::total_amount).column("total_amount"));
}

}  // namespace tavolyn::models
