#include "printing/report/purchase_order.hpp"

#include <cctype>

namespace tavolyn::printing::report {
namespace {

std::string money(const PurchaseOrderPrintData& d, double value) {
  return d.header.currency_symbol + fixed_number(value, 2);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_draft(const PurchaseOrderPrintData& d) { return d.status == "draft"; }

// The order rows, the supplier rows, the line blocks and the sums, each group
// closed by `rule`; the item heading and the total are the caller's.
template <class Row>
void order_rows(const PurchaseOrderPrintData& d, Row&& row) {
  row("PO #:", d.po_number);
  row("Date:", printed_date(d.order_date));
  row("Status:", upper(d.status));
  if (d.expected_date) row("Expected:", printed_date(*d.expected_date));
}

template <class Row>
void supplier_rows(const PurchaseOrderPrintData& d, Row&& row) {
  row("Supplier:", d.supplier_name);
  if (d.supplier_contact) row("Contact:", *d.supplier_contact);
  if (d.supplier_phone) row("Phone:", *d.supplier_phone);
  if (d.supplier_gst) row("GST:", *d.supplier_gst);
}

template <class Row, class Line>
void line_blocks(const PurchaseOrderPrintData& d, Row&& row, Line&& line) {
  for (const auto& item : d.items) {
    line(item.name);
    row("  " + fixed_number(item.ordered_quantity, 2) + " " + item.unit.value_or("") + " x " +
            money(d, item.unit_cost),
        "= " + money(d, item.total_cost));
  }
}

template <class Row>
void sum_rows(const PurchaseOrderPrintData& d, Row&& row) {
  row("Subtotal:", money(d, d.subtotal));
  if (d.tax_amount > 0) row("Tax:", money(d, d.tax_amount));
  if (d.discount_amount > 0) row("Discount:", "-" + money(d, d.discount_amount));
}

bool has_notes(const PurchaseOrderPrintData& d) { return d.notes && !d.notes->empty(); }

}  // namespace

Document build_purchase_order_print(const PurchaseOrderPrintData& d, std::uint8_t width_code,
                                    SystemTime printed_at) {
  auto b = new_escpos_builder(width_code);
  const auto row = [&](std::string_view l, std::string_view r) { b.two_column_line(l, r); };
  b.align(1).bold(true).text_line(d.header.restaurant_name).bold(false);
  if (!d.restaurant_address.empty()) b.text_line(d.restaurant_address);
  if (!d.restaurant_phone.empty()) b.text_line(d.restaurant_phone);
  bold_rule(b);
  b.align(1).bold(true).text_line("PURCHASE ORDER");
  if (is_draft(d)) b.text_line("** DRAFT **");
  b.bold(false).align(0);
  bold_rule(b);
  order_rows(d, row);
  bold_rule(b);
  supplier_rows(d, row);
  bold_rule(b);
  title(b, "ITEMS");
  bold_rule(b);
  line_blocks(d, row, [&](std::string_view t) { b.text_line(t); });
  bold_rule(b);
  sum_rows(d, row);
  bold_rule(b);
  bold_row(b, "TOTAL:", money(d, d.total));
  bold_rule(b);
  if (has_notes(d)) {
    b.text_line("Notes: " + *d.notes);
    bold_rule(b);
  }
  return closing_block(std::move(b), printed_at);
}

std::string build_purchase_order_preview(const PurchaseOrderPrintData& d, std::size_t width,
                                         SystemTime printed_at) {
  PreviewText p(width);
  const auto row = [&](std::string_view l, std::string_view r) { p.row(l, r); };
  p.centered(d.header.restaurant_name);
  if (!d.restaurant_address.empty()) p.centered(d.restaurant_address);
  if (!d.restaurant_phone.empty()) p.centered(d.restaurant_phone);
  p.rule().centered("PURCHASE ORDER");
  if (is_draft(d)) p.centered("** DRAFT **");
  p.rule();
  order_rows(d, row);
  p.rule();
  supplier_rows(d, row);
  p.rule().line("ITEMS").rule();
  line_blocks(d, row, [&](std::string_view t) { p.line(t); });
  p.rule();
  sum_rows(d, row);
  p.rule().row("*** TOTAL ***", money(d, d.total)).rule();
  if (has_notes(d)) p.line("Notes: " + *d.notes).rule();
  return std::move(p).finish(printed_at);
}

}  // namespace tavolyn::printing::report
