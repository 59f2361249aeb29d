/*
 * Builds the print record of one terminal's Z report by copying the stored row and then adding the
 * figures read at print time. The stored row has to come first: its totals, status and id decide
 * where the tax lines come from and feed two of the three sources. The date and terminal id are
 * fixed at the start and handed to the later reads, so the notes, shifts and tax lines describe
 * the same day and terminal as the row. A missing report or a failed credit note query ends the
 * fetch with an error, while a stored payment text that cannot be used just prints no lines.
 */
#include "commands/report_printing/z_report_data.hpp"

#include "commands/day_end/prior_period.hpp"
#include "commands/day_end/invoices_apart.hpp"
#include "commands/day_end/shift_breakdown.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/report_reads.hpp"
#include "commands/report_printing/tax_lines.hpp"
#include "json/reader.hpp"
#include "models/row.hpp"
#include "tax/tax.hpp"

namespace tavolyn::report_printing {
namespace {

using printing::report::MethodAmount;
using printing::report::PriorPeriodLine;
using printing::report::ZReportPrintData;
using printing::report::ZShiftLine;

// One row of kPriorPeriodNotes. The column names given in json_record below are those the SELECT
// returns, so a rename in one place has to be made in the other.
struct CreditNoteColumns {
  std::string credit_note_number;
  std::string original_order_number;
  double total_amount = 0;
};
constexpr auto json_record(std::type_identity<CreditNoteColumns>) {
  using C = CreditNoteColumns;
  return json::record<C>("PriorPeriodCreditNote", models::column("credit_note_number", &C::credit_note_number),
                         models::column("original_order_number", &C::original_order_number),
                         models::column("total_amount", &C::total_amount));
}

// Credit notes of the date against a sale of an earlier business day
// (day_end/prior_period.hpp). Only this terminal's, as the report's refund
// figures count only its own refunds.
const std::string kPriorPeriodNotes =
    "SELECT credit_note_number, original_order_number, total_amount FROM credit_notes n "
    "WHERE business_date = ?1 AND terminal_id = ?2 AND status <> 'voided' AND " +
    day_end::prior_period_note_sql("n") + " ORDER BY created_at ASC";

// Turns a stored JSON object of method names and amounts into print lines: {"cash": 120.5, "card":
// 80} gives two. Null, text that does not parse, or JSON of another shape gives no lines and no
// error.
std::vector<MethodAmount> payment_lines(const std::optional<std::string>& stored) {
  std::vector<MethodAmount> out;
  if (!stored) return out;
  auto parsed = json::parse(*stored);
  if (!parsed || !parsed->is_object()) return out;
  for (const auto& m : parsed->as_object()) {
    // Returns a new empty list, not `out`, so one bad amount also drops the lines already
    // collected: {"cash": 120.5, "card": "80"} prints nothing instead of a breakdown that lacks a
    // method.
    if (!m.value.is_number()) return {};
    out.push_back({m.key, m.value.to_double()});
  }
  return out;
}

}  // namespace

Result<ZReportPrintData> fetch_z_report_print_data(db::Connection& conn, std::string_view date,
                                                   std::string_view now_local) {
  ZReportPrintData d;
  d.header = read_report_header(conn);
  // Read once and reused for the stored row, the notes, the apart-dated invoices, the shifts and
  // the order tax lines, so that none of them can mix in another terminal.
  const std::string terminal = day_end::report_terminal_id(conn);
  const std::string day(date);
  auto stored = conn.query_row(day_end::kReportSelection + "WHERE report_date = ?1 AND terminal_id = ?2 LIMIT 1",
                               day_end::z_report_from_row, day, terminal);
  // Whatever left the lookup empty ends here with this one text, so a caller cannot tell an absent
  // report from an unreadable one.
  if (!stored) return err("No Z-report found for date " + day);
  const auto& z = *stored;
  d.date = day;
  d.terminal_id = z.terminal_id.value_or("");
  d.closed_by_name = z.closed_by_name;
  d.closed_at = z.closed_at;
  d.total_orders = z.total_orders;
  d.completed_orders = z.completed_orders;
  d.cancelled_orders = z.cancelled_orders;
  d.unsettled_orders = z.unsettled_orders;
  d.void_count = z.void_count;
  d.refund_count = z.refund_count;
  d.refund_amount = z.refund_amount;
  d.gross_sales = z.gross_sales;
  d.subtotal = z.subtotal;
  d.service_charge_total = z.service_charge_total;
  d.packaging_charge_total = z.packaging_charge_total;
  d.discount_total = z.discount_total;
  d.manual_discount_total = z.manual_discount_total;
  d.offer_discount_total = z.offer_discount_total;
  d.loyalty_redemption_total = z.loyalty_redemption_total;
  d.net_sales = z.net_sales;
  d.tax_total = z.tax_total;
  d.cgst_total = z.cgst_total;
  d.sgst_total = z.sgst_total;
  d.direct_order_tax = z.direct_order_tax;
  d.aggregator_order_tax = z.aggregator_order_tax;
  d.exempt_order_count = z.exempt_order_count;
  d.exempt_order_amount = z.exempt_order_amount;
  d.vat_total = z.vat_total;
  d.food_subtotal = z.food_subtotal;
  d.liquor_subtotal = z.liquor_subtotal;
  d.round_off_total = z.round_off_total;
  d.refunds_off_sales_count = z.refunds_off_sales_count;
  d.refunds_off_sales_amount = z.refunds_off_sales_amount;
  d.refunds_off_sales_round_off = z.refunds_off_sales_round_off;
  d.refund_tax_total = z.refund_tax_total;
  d.net_after_refunds = z.net_after_refunds;
  d.tax_after_refunds = z.tax_after_refunds;
  d.opening_cash = z.opening_cash;
  d.cash_sales_total = z.cash_sales_total;
  d.cash_refund_total = z.cash_refund_total;
  d.overpaid_total = z.overpaid_total;
  d.cash_before_first_shift = z.cash_before_first_shift;
  d.cash_in_total = z.cash_in_total;
  d.cash_out_total = z.cash_out_total;
  d.expected_cash = z.expected_cash;
  // An open report has declared nothing yet.
  d.declared_cash = z.declared_cash.value_or(0);
  d.cash_variance = z.cash_variance.value_or(0);
  d.amendment_count = z.amendment_count;
  d.payment_breakdown = payment_lines(z.payment_breakdown);
  d.payment_refunds = payment_lines(z.payment_refund_breakdown);

  auto notes = readable_rows<CreditNoteColumns>(conn, kPriorPeriodNotes, day, terminal);
  if (!notes) return err(notes.error().text());
  for (auto& n : *notes) {
    // The total and the count below come from the same rows as the printed lines, so they agree:
    // notes of 100 and 50.5 print two lines, count 2 and total 150.5.
    d.prior_period_total += n.total_amount;
    d.prior_period_adjustments.push_back(
        PriorPeriodLine{std::move(n.credit_note_number), std::move(n.original_order_number), n.total_amount});
  }
  d.prior_period_count = static_cast<std::int32_t>(d.prior_period_adjustments.size());
  d.invoices_dated_apart = day_end::invoices_dated_apart(conn, day, terminal);

  for (auto& e : day_end::day_shift_breakdown(conn, day, terminal, now_local)) {
    // Filled by position, so the order must follow the fields of ZShiftLine; swapping two texts
    // such as the start and end time would still compile. The two empty braces are the payment and
    // refund totals, filled just below.
    ZShiftLine line{std::move(e.staff_name), std::move(e.start_time), std::move(e.end_time), e.total_orders,
                    e.total_sales, e.cash_variance, {}, {}};
    for (auto& [method, total] : e.payment_breakdown) line.payment_totals.push_back({method, total});
    for (auto& [method, total] : e.refund_breakdown) line.refund_totals.push_back({method, total});
    d.shift_breakdown.push_back(std::move(line));
  }

  // The regime comes from the settings as they are at printing, not from the stored report.
  d.tax_regime = tax::tax_regime_from_settings(conn);
  // Only this terminal's orders, as every other figure of its report; a
  // closed day's as its Z kept them.
  if (d.tax_regime == "india_gst") {
    // Needs the three totals copied from the stored row above, and so serves open and closed
    // reports alike.
    d.tax_components = gst_tax_lines(d.cgst_total, d.sgst_total, d.vat_total);
  } else if (z.status == "closed") {
    // Looked up by the report's id. A failure here ends the fetch, so a closed report is not
    // printed with its tax lines silently left out.
    d.tax_components = TRY(kept_tax_lines(conn, z.id));
  } else {
    // A report that is not closed takes its lines from the orders themselves, so they can change
    // from one print to the next.
    d.tax_components = order_tax_lines(conn, day, terminal);
  }
  d.no_shift_opened = z.no_shift_opened;
  return d;
}

}  // namespace tavolyn::report_printing
