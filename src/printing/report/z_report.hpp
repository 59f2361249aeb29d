#pragma once
// The Z report (one terminal's settlement of one business date) on paper and
// as its on-screen preview. Both forms print the same rows under the same
// conditions; the preview stands "*** NET SALES ***" and "*** VARIANCE ***"
// for the paper's bold and double height, and puts its rule after the NIL
// line rather than after the note. See layout.hpp for widths and texts.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/time.hpp"
#include "models/money/z_report.hpp"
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
  std::vector<MethodAmount> refund_totals;   // what its refunds paid back, by method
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
  // The day's bills invoiced on another calendar day, by invoice date.
  std::vector<models::InvoiceDateTotal> invoices_dated_apart;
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
  double refunds_off_sales_round_off = 0;  // the round-off of the bills they refunded whole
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
  double cash_before_first_shift = 0;  // crossed the drawer before the first shift's count, which holds it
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

// A method as a person reads it: "UPI", "Card", "Platform".
std::string payment_method_name(const std::string& method);

// Each method as taken and, where it gave money back, what it gave and what
// it kept; the rows close on what the methods kept between them, which is
// the day's bills less its refunds. Nothing when no method moved money.
template <class Row>
void payment_method_rows(std::string_view symbol, const std::vector<MethodAmount>& taken,
                         const std::vector<MethodAmount>& refunded, Row&& row) {
  std::map<std::string, std::pair<double, double>> methods;
  for (const auto& p : taken) methods[p.payment_method].first += p.amount;
  for (const auto& p : refunded) methods[p.payment_method].second += p.amount;
  double all_taken = 0, all_refunded = 0;
  bool any = false;
  for (const auto& [method, money] : methods) {
    if (money.first <= 0 && money.second <= 0) continue;
    any = true;
    row(payment_method_name(method), amount(symbol, money.first));
    if (money.second > 0) {
      row("  Refunded", minus(symbol, money.second));
      row("  Net", amount(symbol, money.first - money.second));
    }
    all_taken += money.first;
    all_refunded += money.second;
  }
  if (!any) return;
  if (all_refunded > 0) {
    row("Total Taken", amount(symbol, all_taken));
    row("Total Refunded", minus(symbol, all_refunded));
  }
  row("Net Received", amount(symbol, all_taken - all_refunded));
}

// Takings by method alone (no refunds beside them), each method named as a
// person names it and only when above 0, in the byte order of the methods.
template <class Row>
void method_taken_rows(std::string_view symbol, const std::vector<MethodAmount>& taken, Row&& row) {
  std::map<std::string, double> methods;
  for (const auto& p : taken) methods[p.payment_method] += p.amount;
  for (const auto& [method, money] : methods) {
    if (money > 0) row(payment_method_name(method), amount(symbol, money));
  }
}

// The parts of expected cash after the opening cash, each shown when it
// moved the drawer and signed as it moved it, so that with the opening cash
// they add up to the expected cash under them.
template <class Row>
void cash_make_up_rows(std::string_view symbol, double cash_sales, double cash_refunds, double cash_in,
                       double cash_out, Row&& row) {
  if (cash_sales != 0) row("Cash Sales", amount(symbol, cash_sales));
  if (cash_refunds > 0) row("Cash Refunds", minus(symbol, cash_refunds));
  if (cash_in > 0) row("Cash In", amount(symbol, cash_in));
  if (cash_out > 0) row("Cash Out", minus(symbol, cash_out));
}

// What a day's credit notes took back from its sales, so that the net and
// the tax read as the tax return has them (the Z's and the day end's).
struct CreditNoteLines {
  std::int32_t notes = 0;     // the notes that came off the sales
  double amount = 0;          // what they gave back, their tax included
  double tax = 0;             // their tax
  double net_sales = 0;       // the net they come off
  double sales_tax = 0;       // the sales' tax and VAT they come off
  double net_after_refunds = 0;
  double tax_after_refunds = 0;
  double round_off = 0;       // the round-off of the bills they refunded whole
};

// A note holds its tax, which comes off the tax and not the net: the net
// loses the notes before their tax, the tax their tax, each in a sum of its
// own that adds up to the line under it. The notes' value is what the tax
// return files; a bill refunded whole gave its round-off back too, which
// stands on a line of its own.
template <class Row>
void credit_note_rows(std::string_view symbol, const CreditNoteLines& c, Row&& row) {
  row("Net Sales", amount(symbol, c.net_sales));
  row("Notes Before Tax (" + count(c.notes) + ")", minus(symbol, c.amount - c.tax - c.round_off));
  if (std::abs(c.round_off) > 0.005) row("Notes' Round Off", amount(symbol, -c.round_off));
  row("Net After Refunds", amount(symbol, c.net_after_refunds));
  row("Tax", amount(symbol, c.sales_tax));
  row("Tax Reversed", minus(symbol, c.tax));
  row("Tax After Refunds", amount(symbol, c.tax_after_refunds));
}

// The heading of the bills a business day counts whose invoices are dated
// another calendar day, and the line under it that says how they are counted.
inline constexpr std::string_view kInvoicedApartTitle = "INVOICED ON ANOTHER DATE";
inline constexpr std::string_view kInvoicedApartNote = "In the sales above; GST by date:";

// The bills of a business day invoiced on another calendar day: one row per
// invoice date with its bills and their value, their tax under it, their
// serials, and which return files them where that is another month's or
// another financial year's.
template <class Row, class Line>
void invoices_apart_rows(std::string_view symbol, const std::vector<models::InvoiceDateTotal>& invoices, Row&& row,
                         Line&& line) {
  for (const auto& i : invoices) {
    row(printed_date(i.invoice_date) + " (" + counted(i.bills, "bill", "bills") + ")", amount(symbol, i.value));
    row("  Tax", amount(symbol, i.tax));
    line("  " + (i.first_serial == i.last_serial ? i.first_serial : i.first_serial + " to " + i.last_serial));
    if (i.other_financial_year) {
      line("  Another financial year:");
      line("  return " + i.return_period + ", FY " + i.financial_year);
    } else if (i.other_month) {
      line("  Another month: return " + i.return_period);
    }
  }
}

// The labels a day's cancellations and refunds print under, the same on the
// Z and the day end (kCancelledLabel: layout.hpp). A whole refund of a day's
// order cancels it, and its note is out of the sales already.
inline constexpr std::string_view kItemsCancelledLabel = "Items Cancelled/Reduced";
// The day's refunds in the two parts that reconcile them: the notes of the
// whole refunds of the day's orders (among the cancelled orders, out of the
// sales already) and the notes that come off the sales (the notes of CREDIT
// NOTES). Each part counts notes, as the refunds above do: a bill refunded
// line by line and then whole is one full refund of several notes, each of
// them in it.
inline std::string full_refunds_label(std::int64_t n) { return "  In Full Refunds (" + count(n) + ")"; }
inline std::string off_sales_label(std::int64_t n) { return "  Off Sales (" + count(n) + ")"; }

Document build_z_report_print(const ZReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_z_report_preview(const ZReportPrintData& data, std::size_t width, SystemTime printed_at);

}  // namespace tavolyn::printing::report
