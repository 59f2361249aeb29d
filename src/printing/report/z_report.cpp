#include "printing/report/z_report.hpp"

#include <cmath>

#include "printing/bill.hpp"

namespace tavolyn::printing::report {
namespace {

constexpr std::string_view kNil = "*** NIL BUSINESS ACTIVITY ***";
constexpr std::string_view kNoShift = "Note: No shift opened for this day";

// The rows both forms share, written through `row` (a two-column line);
// `group` writes the group lines that the paper sets in bold.
template <class Row>
void order_rows(const ZReportPrintData& d, Row&& row) {
  const auto& s = d.header.currency_symbol;
  row("Total Orders", count(d.total_orders));
  row("Completed", count(d.completed_orders));
  row(kCancelledLabel, count(d.cancelled_orders));
  // The total counts the orders that finished; those still open are named
  // beside it so that the day's orders add up on the paper.
  if (d.unsettled_orders > 0) row("Open (not in total)", count(d.unsettled_orders));
  if (d.void_count > 0) row(kItemsCancelledLabel, count(d.void_count));
  if (d.refund_count > 0) {
    row("Refunds", count(d.refund_count));
    row("Refund Amount", amount(s, d.refund_amount));
    // Every note is one or the other: a whole refund of the day's order is
    // out of the sales with its cancelled order (a split payment taken back
    // and paid again, as rare, too); the rest come off them in CREDIT NOTES,
    // so the two add up to the refunds above.
    const std::int64_t out = d.refund_count - d.refunds_off_sales_count;
    if (out > 0) {
      row(full_refunds_label(out), amount(s, d.refund_amount - d.refunds_off_sales_amount));
      if (d.refunds_off_sales_count > 0) {
        row(off_sales_label(d.refunds_off_sales_count), amount(s, d.refunds_off_sales_amount));
      }
    }
  }
}

template <class Row, class Group>
void sales_rows(const ZReportPrintData& d, Row&& row, Group&& group) {
  const auto& s = d.header.currency_symbol;
  // The subtotal is what the lines sold for before any discount, so that
  // with the tax, the charges and the round-off it makes the gross, and the
  // discounts come off once, below.
  row("Gross Sales", amount(s, d.gross_sales));
  const auto split_rows = [&] {
    row("    Direct Orders", amount(s, d.direct_order_tax));
    row("    Aggregator", amount(s, d.aggregator_order_tax));
  };
  const bool split = d.aggregator_order_tax > 0 || d.exempt_order_count > 0;
  const auto exemption = [&] {
    if (d.exempt_order_count > 0) {
      row("  9(5) Exempt", counted(d.exempt_order_count, "order", "orders") + " (" + amount(s, d.exempt_order_amount) + ")");
    }
  };
  if (d.tax_regime != "india_gst") {
    row("  Subtotal", amount(s, d.subtotal));
    if (!d.tax_components.empty()) {
      row("  Tax", amount(s, d.tax_total + d.vat_total));
      for (const auto& c : d.tax_components) {
        if (c.amount > 0) row("    " + c.component_name, amount(s, c.amount));
      }
    }
  } else if (d.liquor_subtotal > 0) {
    group("  Food & Beverages");
    row("    Subtotal", amount(s, d.food_subtotal));
    row("    CGST", amount(s, d.cgst_total));
    row("    SGST", amount(s, d.sgst_total));
    if (split) split_rows();
    group("  Alcoholic Drinks");
    row("    Subtotal", amount(s, d.liquor_subtotal));
    row("    VAT", amount(s, d.vat_total));
    exemption();
  } else {
    row("  Subtotal", amount(s, d.subtotal));
    row("  Tax", amount(s, d.tax_total));
    row("    CGST", amount(s, d.cgst_total));
    row("    SGST", amount(s, d.sgst_total));
    if (split) {
      split_rows();
      exemption();
    }
  }
  if (d.service_charge_total > 0) row("  Service Charge", amount(s, d.service_charge_total));
  if (d.packaging_charge_total > 0) row("  Packaging Charge", amount(s, d.packaging_charge_total));
  // Without it the parts above would not add up to the gross.
  if (d.round_off_total != 0) row("  Round Off", amount(s, d.round_off_total));
  // The net is what the bills held before their tax: the gross less its tax
  // and its discounts, each on a line of its own, so that the lines' signs
  // add up to the net below them.
  row("Less Tax", minus(s, d.tax_total + d.vat_total));
  row("Discounts", minus(s, d.discount_total));
  if (d.manual_discount_total > 0) row("  Staff/Manual", minus(s, d.manual_discount_total));
  if (d.offer_discount_total > 0) row("  Offers/Promo", minus(s, d.offer_discount_total));
}

// Points paid part of some bills: a payment, not a discount, so it is no part
// of the sum above and stands under the net as what the net holds of it.
template <class Row>
void loyalty_row(const ZReportPrintData& d, Row&& row) {
  if (d.loyalty_redemption_total > 0) {
    row("  Paid with Points", amount(d.header.currency_symbol, d.loyalty_redemption_total));
  }
}

template <class Line, class Name>
void shift_lines(const ZShiftLine& e, std::string_view symbol, Line&& line, Name&& name) {
  name(e.user_name);
  line("  " + e.start_time + " - " + e.end_time);
  line("  " + counted(e.order_count, "order", "orders") + " | Sales: " + amount(symbol, e.sales));
  line("  Variance: " + amount(symbol, e.cash_variance));
  for (const auto& p : e.payment_totals) {
    if (p.amount > 0) line("  " + payment_method_name(p.payment_method) + ": " + amount(symbol, p.amount));
  }
  // The refunds the shift paid back, whoever sold the bills: the lines add
  // up to the day's payment lines, taken and refunded.
  for (const auto& p : e.refund_totals) {
    if (p.amount > 0) line("  Refunded " + payment_method_name(p.payment_method) + ": " + minus(symbol, p.amount));
  }
}

// What the day's credit notes took back from the sales above. A whole
// refund of the day is counted among the cancelled orders, outside the
// sales, and not here again.
CreditNoteLines credit_notes(const ZReportPrintData& d) {
  return {d.refunds_off_sales_count, d.refunds_off_sales_amount, d.refund_tax_total, d.net_sales,
          d.tax_total + d.vat_total, d.net_after_refunds, d.tax_after_refunds, d.refunds_off_sales_round_off};
}

template <class Row>
void cash_make_up_rows(const ZReportPrintData& d, Row&& row) {
  report::cash_make_up_rows(d.header.currency_symbol, d.cash_sales_total, d.cash_refund_total, d.cash_in_total,
                            d.cash_out_total, row);
  // Cash taken before the day's first shift opened is in that shift's
  // opening count already: the line says why the parts above exceed the
  // expected cash by it, and that it is counted once.
  if (d.cash_before_first_shift != 0) {
    row("In 1st Shift's Count", minus(d.header.currency_symbol, d.cash_before_first_shift));
  }
}

// Money taken beyond the day's bills (a bill paid on two tills while they
// were apart), held in the drawer until it is handed back.
template <class Row>
void overpaid_row(const ZReportPrintData& d, Row&& row) {
  if (d.overpaid_total > 0) row("Overpaid, to Refund", amount(d.header.currency_symbol, d.overpaid_total));
}

std::string adjustment_label(const PriorPeriodLine& a) {
  return a.credit_note_number + " " + a.original_order_number;
}
std::string adjustment_total_label(const ZReportPrintData& d) {
  return "Total: " + count(d.prior_period_count) + " adj.";
}
std::string amended_line(const ZReportPrintData& d) { return "(Amended " + count(d.amendment_count) + "x)"; }

}  // namespace

std::string payment_method_name(const std::string& method) {
  if (method == "aggregator") return "Platform";
  std::string name = payment_method_label(method);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

Document build_z_report_print(const ZReportPrintData& d, std::uint8_t width_code, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  auto b = new_escpos_builder(width_code);
  auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  auto line = [&](std::string_view t) { b.text_line(t); };
  auto bold_line = [&](std::string_view t) { title(b, t); };

  header_block(b, d.header.restaurant_name, "Z-REPORT / SETTLEMENT");
  b.text_line(business_day_line(d.date));
  if (!d.terminal_id.empty()) b.text_line("Terminal: " + d.terminal_id);
  b.align(0);

  if (d.total_orders == 0) {
    bold_rule(b);
    b.align(1);
    title(b, kNil);
    b.align(0);
    if (d.no_shift_opened) b.text_line(kNoShift);
  } else if (d.no_shift_opened) {
    bold_rule(b);
    b.text_line(kNoShift);
  }

  bold_rule(b);
  title(b, "ORDER SUMMARY");
  order_rows(d, row);
  bold_rule(b);
  title(b, "SALES SUMMARY");
  sales_rows(d, row, bold_line);
  bold_rule(b);
  highlighted_row(b, "NET SALES", amount(s, d.net_sales));
  loyalty_row(d, row);
  bold_rule(b);
  if (d.refunds_off_sales_count > 0) {
    title(b, "CREDIT NOTES");
    credit_note_rows(s, credit_notes(d), row);
    bold_rule(b);
  }
  if (!d.invoices_dated_apart.empty()) {
    title(b, kInvoicedApartTitle);
    line(kInvoicedApartNote);
    invoices_apart_rows(s, d.invoices_dated_apart, row, line);
    bold_rule(b);
  }

  if (!d.payment_breakdown.empty()) {
    title(b, "PAYMENT BREAKDOWN");
    payment_method_rows(d.header.currency_symbol, d.payment_breakdown, d.payment_refunds, row);
    bold_rule(b);
  }
  if (!d.shift_breakdown.empty()) {
    title(b, "SHIFT BREAKDOWN");
    for (const auto& e : d.shift_breakdown) shift_lines(e, s, line, bold_line);
    bold_rule(b);
  }

  title(b, "CASH RECONCILIATION");
  row("Opening Cash", amount(s, d.opening_cash));
  cash_make_up_rows(d, row);
  row("Expected Cash", amount(s, d.expected_cash));
  overpaid_row(d, row);
  row("Declared Cash", amount(s, d.declared_cash));
  bold_row(b, "VARIANCE", amount(s, d.cash_variance));
  if (d.amendment_count > 0) b.text_line(amended_line(d));
  bold_rule(b);

  if (d.prior_period_count > 0) {
    title(b, "PRIOR PERIOD ADJUSTMENTS");
    // Each note gave money back: it is written as what it took off.
    for (const auto& a : d.prior_period_adjustments) row(adjustment_label(a), minus(s, a.total_amount));
    bold_row(b, adjustment_total_label(d), minus(s, d.prior_period_total));
    bold_rule(b);
  }
  if (d.closed_by_name) b.text_line("Closed by: " + *d.closed_by_name);
  if (d.closed_at) b.text_line("Closed at: " + printed_date(*d.closed_at));
  return closing_block(std::move(b), printed_at);
}

std::string build_z_report_preview(const ZReportPrintData& d, std::size_t width, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  PreviewText p(width);
  auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  auto line = [&](std::string_view t) { p.line(t); };

  p.centered(d.header.restaurant_name).centered("Z-REPORT / SETTLEMENT").centered(business_day_line(d.date));
  if (!d.terminal_id.empty()) p.centered("Terminal: " + d.terminal_id);
  p.rule();

  if (d.total_orders == 0) {
    p.centered(kNil).rule();
    if (d.no_shift_opened) p.line(kNoShift);
  } else if (d.no_shift_opened) {
    p.line(kNoShift).rule();
  }

  p.line("ORDER SUMMARY");
  order_rows(d, row);
  p.rule().line("SALES SUMMARY");
  sales_rows(d, row, line);
  p.rule().row("*** NET SALES ***", amount(s, d.net_sales));
  loyalty_row(d, row);
  p.rule();
  if (d.refunds_off_sales_count > 0) {
    p.line("CREDIT NOTES");
    credit_note_rows(s, credit_notes(d), row);
    p.rule();
  }
  if (!d.invoices_dated_apart.empty()) {
    p.line(kInvoicedApartTitle).line(kInvoicedApartNote);
    invoices_apart_rows(s, d.invoices_dated_apart, row, line);
    p.rule();
  }

  if (!d.payment_breakdown.empty()) {
    p.line("PAYMENT BREAKDOWN");
    payment_method_rows(d.header.currency_symbol, d.payment_breakdown, d.payment_refunds, row);
    p.rule();
  }
  if (!d.shift_breakdown.empty()) {
    p.line("SHIFT BREAKDOWN");
    for (const auto& e : d.shift_breakdown) shift_lines(e, s, line, line);
    p.rule();
  }

  p.line("CASH RECONCILIATION");
  p.row("Opening Cash", amount(s, d.opening_cash));
  cash_make_up_rows(d, row);
  p.row("Expected Cash", amount(s, d.expected_cash));
  overpaid_row(d, row);
  p.row("Declared Cash", amount(s, d.declared_cash));
  p.row("*** VARIANCE ***", amount(s, d.cash_variance));
  if (d.amendment_count > 0) p.line(amended_line(d));
  p.rule();

  if (d.prior_period_count > 0) {
    p.line("PRIOR PERIOD ADJUSTMENTS");
    for (const auto& a : d.prior_period_adjustments) p.row(adjustment_label(a), minus(s, a.total_amount));
    p.row(adjustment_total_label(d), minus(s, d.prior_period_total));
    p.rule();
  }
  if (d.closed_by_name) p.line("Closed by: " + *d.closed_by_name);
  if (d.closed_at) p.line("Closed at: " + printed_date(*d.closed_at));
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
