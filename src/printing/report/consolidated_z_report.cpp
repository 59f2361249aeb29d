#include "printing/report/consolidated_z_report.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::printing::report {
namespace {

// The stored object of method to amount, by method in byte order; none when
// it is not an object of numbers.
std::optional<std::vector<MethodAmount>> methods(const std::string& stored) {
  auto parsed = json::parse(stored);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::vector<MethodAmount> out;
  for (const auto& m : parsed->as_object()) {
    if (!m.value.is_number()) return std::nullopt;
    out.push_back({m.key, m.value.to_double()});
  }
  std::sort(out.begin(), out.end(),
            [](const MethodAmount& a, const MethodAmount& b) { return a.payment_method < b.payment_method; });
  return out;
}

// Only a closed Z holds a count: an open one stores nothing counted yet.
bool has_count(const models::TerminalDaySummary& t) { return t.status == "closed"; }

// The tills whose Z is not closed yet, by id, and the expected cash of their
// drawers, which no count is set against.
std::pair<std::string, double> undeclared(const models::ConsolidatedZReport& r) {
  std::string tills;
  double expected = 0;
  for (const auto& t : r.terminal_summaries) {
    if (t.status == "not_generated" || has_count(t)) continue;
    tills += (tills.empty() ? "" : ", ") + t.terminal_id;
    expected += t.expected_cash;
  }
  return {tills, expected};
}

std::string_view status_label(const std::string& status) {
  if (status == "open") return "OPEN";
  if (status == "closed") return "CLOSED";
  return "NOT SETTLED";
}

}  // namespace

std::string build_consolidated_z_report(std::string_view restaurant_name, const models::ConsolidatedZReport& r,
                                        std::size_t width, SystemTime printed_at) {
  const auto& s = r.currency_symbol;
  PreviewText p(width);
  p.centered(restaurant_name).centered("CONSOLIDATED Z-REPORT").centered(business_day_line(r.report_date));
  p.centered("Terminals: " + count(r.terminals_count) + " (" + count(r.closed_terminals_count) + " closed)");
  p.rule();

  p.line("ORDER SUMMARY (ALL TERMINALS)");
  p.row("Total Orders", count(r.total_orders));
  p.row("Completed", count(r.completed_orders));
  p.row(kCancelledLabel, count(r.cancelled_orders));
  p.rule();

  p.line("SALES SUMMARY");
  p.row("Gross Sales", amount(s, r.gross_sales));
  p.row("  Subtotal", amount(s, r.subtotal));
  p.row("  Tax", amount(s, r.tax_total + r.vat_total));
  if (r.service_charge_total > 0) p.row("  Service Charge", amount(s, r.service_charge_total));
  if (r.packaging_charge_total > 0) p.row("  Packaging", amount(s, r.packaging_charge_total));
  // As on each terminal's Z: the gross's parts add up to it, and its tax and
  // discounts come off it down to the net.
  if (r.round_off_total != 0) p.row("  Round Off", amount(s, r.round_off_total));
  p.row("Less Tax", minus(s, r.tax_total + r.vat_total));
  p.row("Discounts", minus(s, r.discount_total));
  p.row("*** NET SALES ***", amount(s, r.net_sales));
  p.rule();

  // As on each terminal's Z: the notes that came off the sales, before
  // their tax and as tax, each down to what is left after them.
  if (r.refunds_off_sales_count > 0) {
    p.line("CREDIT NOTES");
    credit_note_rows(s,
                     {r.refunds_off_sales_count, r.refunds_off_sales_amount, r.refund_tax_total, r.net_sales,
                      r.tax_total + r.vat_total, r.net_after_refunds, r.tax_after_refunds,
                      r.refunds_off_sales_round_off},
                     [&](std::string_view l, std::string_view v) { p.row(l, v); });
    p.rule();
  }

  if (!r.invoices_dated_apart.empty()) {
    p.line(kInvoicedApartTitle).line(kInvoicedApartNote);
    invoices_apart_rows(s, r.invoices_dated_apart, [&](std::string_view l, std::string_view v) { p.row(l, v); },
                        [&](std::string_view t) { p.line(t); });
    p.rule();
  }

  // Each method as its tills took it, less what it paid back, to its net,
  // closing on what they kept between them, as on each terminal's Z.
  const auto taken = methods(r.payment_breakdown);
  const auto refunded = methods(r.payment_refund_breakdown).value_or(std::vector<MethodAmount>{});
  if (taken && !(taken->empty() && refunded.empty())) {
    p.line("PAYMENT BREAKDOWN");
    payment_method_rows(s, *taken, refunded, [&](std::string_view l, std::string_view v) { p.row(l, v); });
    p.rule();
  }

  // Each drawer's parts as its own Z stored them, so that they add up to the
  // expected cash as on each Z. The variance is of the tills that declared:
  // the expected cash of one that has not is named and taken off what the
  // declarations are set against.
  p.line("CASH DRAWER SUMMARY");
  p.row("Total Opening", amount(s, r.total_opening_cash));
  cash_make_up_rows(s, r.total_cash_sales, r.total_cash_refunds, r.total_cash_in, r.total_cash_out,
                    [&](std::string_view l, std::string_view v) { p.row(l, v); });
  if (r.total_cash_before_first_shift != 0) {
    p.row("In 1st Shift's Count", minus(s, r.total_cash_before_first_shift));
  }
  p.row("Total Expected", amount(s, r.total_expected_cash));
  if (const auto [tills, expected] = undeclared(r); !tills.empty()) {
    p.row("Not Declared (" + tills + ")", minus(s, expected));
  }
  p.row("Total Declared", amount(s, r.total_declared_cash));
  p.row("*** VARIANCE ***", amount(s, r.total_cash_variance));
  p.rule();

  if (!r.terminal_summaries.empty()) {
    p.line("PER-TERMINAL BREAKDOWN").line("");
    for (const auto& t : r.terminal_summaries) {
      p.line("--- " + t.terminal_id + " [" + std::string(status_label(t.status)) + "] ---");
      p.row("Orders", count(t.total_orders));
      p.row("Gross Sales", amount(s, t.gross_sales));
      p.row("Less Tax", minus(s, t.tax_total + t.vat_total));
      p.row("Discounts", minus(s, t.discount_total));
      p.row("Net Sales", amount(s, t.net_sales));
      if (t.status != "not_generated") {
        p.row("Expected Cash", amount(s, t.expected_cash));
        if (has_count(t) && t.declared_cash) p.row("Declared Cash", amount(s, *t.declared_cash));
        if (has_count(t) && t.cash_variance) p.row("Variance", amount(s, *t.cash_variance));
      }
      if (t.closed_by_name) p.line("Closed by: " + *t.closed_by_name);
      p.line("");
    }
    p.rule();
  }
  return std::move(p).finish(printed_at);
}

Document consolidated_z_report_print(std::string_view text, std::uint8_t width_code) {
  auto b = new_escpos_builder(width_code);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    b.text_line(line);
    start = end + 1;
  }
  b.feed_lines(3).cut_paper();
  return std::move(b).finish();
}

}  // namespace tavolyn::printing::report
