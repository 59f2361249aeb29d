#include "printing/report/bar_sync_history.hpp"

namespace tavolyn::printing::report {
namespace {

// `item_name` writes an item's name line, `total` the items' total row; the
// two forms differ only there.
template <class Row, class Heading, class ItemName, class Total, class Rule>
void history_sections(const BarSyncHistoryPrintData& d, Row&& row, Heading&& heading, ItemName&& item_name,
                      Total&& total, Rule&& rule) {
  const auto& s = d.header.currency_symbol;
  heading("SUMMARY");
  row("Total Syncs", count(d.total_syncs));
  row("Completed", count(d.completed_syncs));
  row("Failed", count(d.failed_syncs));
  row("Items Processed", count(d.total_items_processed));
  row("Success Rate", count(d.success_rate) + "%");
  rule();
  for (const auto& e : d.entries) {
    heading("Transfer #" + count(e.php_transfer_id));
    row("  Synced At", e.synced_at_text);
    row("  Date", e.transfer_date_text);
    row("  Status", e.status);
    row("  Processed", count(e.items_processed));
    if (e.items_skipped > 0) row("  Skipped", count(e.items_skipped));
    if (e.error_message) row("  Error", *e.error_message);
    if (!e.items.empty()) {
      rule();
      double sum = 0;
      for (const auto& item : e.items) {
        item_name("  " + item.name);
        row("    Qty", plain_number(item.quantity) + " " + item.unit);
        row("    Value", amount(s, item.value));
        sum += item.value;
      }
      total(amount(s, sum));
    }
    rule();
  }
}

std::string period(const BarSyncHistoryPrintData& d) {
  return printed_date(d.start_date) + " to " + printed_date(d.end_date);
}

}  // namespace

Document build_bar_sync_history_print(const BarSyncHistoryPrintData& d, std::uint8_t width_code,
                                      SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  header_block(b, d.header.restaurant_name, "BAR SYNC HISTORY");
  b.text_line(period(d)).align(0);
  bold_rule(b);
  const auto heading = [&](std::string_view t) { title(b, t); };
  history_sections(
      d, [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); }, heading, heading,
      [&](std::string_view v) { bold_row(b, "  TOTAL", v); }, [&] { bold_rule(b); });
  return closing_block(std::move(b), printed_at);
}

std::string build_bar_sync_history_preview(const BarSyncHistoryPrintData& d, std::size_t width,
                                           SystemTime printed_at) {
  PreviewText p(width);
  p.centered(d.header.restaurant_name).centered("BAR SYNC HISTORY").centered(period(d));
  p.rule();
  const auto line = [&](std::string_view t) { p.line(t); };
  history_sections(
      d, [&](std::string_view l, std::string_view r) { p.row(l, r); }, line, line,
      [&](std::string_view v) { p.row("  *** TOTAL ***", v); }, [&] { p.rule(); });
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
