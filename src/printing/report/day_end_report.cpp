#include "printing/report/day_end_report.hpp"

namespace tavolyn::printing::report {
namespace {

// The rows both forms share, written through `row`; `section(t)` closes the
// block before and opens the next.
template <class Row, class Section>
void day_end_rows(const DayEndReportPrintData& d, Row&& row, Section&& section) {
  const auto& s = d.header.currency_symbol;
  section("ORDER SUMMARY");
  row("Total Orders", count(d.total_orders));
  row("Completed", count(d.completed_orders));
  row(kCancelledLabel, count(d.cancelled_orders));
  row("Held", count(d.held_orders));
  // The total counts the orders that finished; those still open are named
  // beside it so that the day's orders add up on the paper.
  if (d.held_orders + d.active_orders > 0) row("Open (not in total)", count(d.held_orders + d.active_orders));

  section("SALES SUMMARY");
  row("Gross Sales", amount(s, d.gross_sales));
  const auto charges = [&] {
    if (d.service_charge_collected > 0) row("  Service Charge", amount(s, d.service_charge_collected));
    if (d.packaging_charge_collected > 0) row("  Packaging Charge", amount(s, d.packaging_charge_collected));
  };
  if (d.tax_regime != "india_gst") {
    row("  Subtotal", amount(s, d.subtotal));
    charges();
    if (!d.tax_components.empty()) {
      row("  Tax", amount(s, d.tax_collected + d.vat_collected));
      for (const auto& c : d.tax_components) {
        if (c.amount > 0) row("    " + c.component_name, amount(s, c.amount));
      }
    }
  } else if (d.liquor_subtotal > 0) {
    row("  Food & Beverages", amount(s, d.food_subtotal + d.tax_collected));
    row("    Subtotal", amount(s, d.food_subtotal));
    row("    CGST", amount(s, d.cgst));
    row("    SGST", amount(s, d.sgst));
    row("  Alcoholic Drinks", amount(s, d.liquor_subtotal + d.vat_collected));
    row("    Subtotal", amount(s, d.liquor_subtotal));
    row("    VAT", amount(s, d.vat_collected));
    charges();
  } else {
    row("  Subtotal", amount(s, d.subtotal));
    charges();
    row("  Tax", amount(s, d.tax_collected));
    row("    CGST", amount(s, d.cgst));
    row("    SGST", amount(s, d.sgst));
  }
  // With the round-off the parts above make the gross, as on the Z; its tax
  // and the discounts then come off it once each, down to the net.
  if (d.round_off_total != 0) row("  Round Off", amount(s, d.round_off_total));
  row("Less Tax", minus(s, d.tax_collected + d.vat_collected));
  row("Discounts", minus(s, d.discounts));
  if (d.manual_discounts > 0) row("  Staff/Manual", minus(s, d.manual_discounts));
  if (d.offer_discounts > 0) row("  Offers/Promo", minus(s, d.offer_discounts));
}

// As on the Z: only when a note came off the sales.
bool has_credit_notes(const DayEndReportPrintData& d) { return d.credit_notes.notes > 0; }

template <class Row>
void payment_rows(const DayEndReportPrintData& d, Row&& row) {
  payment_method_rows(d.header.currency_symbol, d.payments_taken, d.payments_refunded, row);
}

}  // namespace

Document build_day_end_report_print(const DayEndReportPrintData& d, std::uint8_t width_code,
                                    SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  header_block(b, d.header.restaurant_name, "DAY END REPORT");
  b.text_line(business_day_line(d.date)).align(0);
  day_end_rows(d, row, [&](std::string_view t) { title(bold_rule(b), t); });
  bold_rule(b);
  highlighted_row(b, "NET SALES", amount(d.header.currency_symbol, d.net_sales));
  if (has_credit_notes(d)) {
    title(bold_rule(b), "CREDIT NOTES");
    credit_note_rows(d.header.currency_symbol, d.credit_notes, row);
  }
  title(bold_rule(b), "PAYMENT BREAKDOWN");
  payment_rows(d, row);
  bold_rule(b);
  return closing_block(std::move(b), printed_at);
}

std::string build_day_end_report_preview(const DayEndReportPrintData& d, std::size_t width,
                                         SystemTime printed_at) {
  PreviewText p(width);
  auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  p.centered(d.header.restaurant_name).centered("DAY END REPORT").centered(business_day_line(d.date));
  day_end_rows(d, row, [&](std::string_view t) { p.rule().line(t); });
  p.rule().row("*** NET SALES ***", amount(d.header.currency_symbol, d.net_sales));
  if (has_credit_notes(d)) {
    p.rule().line("CREDIT NOTES");
    credit_note_rows(d.header.currency_symbol, d.credit_notes, row);
  }
  p.rule().line("PAYMENT BREAKDOWN");
  payment_rows(d, row);
  p.rule();
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
