#include "commands/report_printing/register_prints.hpp"

namespace tavolyn::report_printing {

namespace layout = printing::report;

layout::LiquorStockPrintData liquor_stock_print_data(std::string restaurant_name, std::string start_date,
                                                     std::string end_date, std::span<const LiquorRegisterItem> items) {
  layout::LiquorStockPrintData d;
  d.restaurant_name = std::move(restaurant_name);
  d.start_date = std::move(start_date);
  d.end_date = std::move(end_date);
  for (const auto& item : items) {
    layout::LiquorStockPrintLine row{item.stock_item_name,        item.opening_total_ml / 1000,
                                     item.stock_in_ml / 1000,      item.sales_ml / 1000,
                                     item.wastage_ml / 1000,       item.closing_total_ml / 1000};
    d.total_opening += row.opening;
    d.total_stock_in += row.stock_in;
    d.total_sales += row.sales;
    d.total_wastage += row.wastage;
    d.total_closing += row.closing;
    d.rows.push_back(std::move(row));
  }
  d.total_items = static_cast<std::int32_t>(d.rows.size());
  return d;
}

layout::ExciseRegisterPrintData excise_register_print_data(std::string restaurant_name, std::string date,
                                                           std::span<const ExciseRegisterRow> rows) {
  layout::ExciseRegisterPrintData d;
  d.restaurant_name = std::move(restaurant_name);
  d.date = std::move(date);
  for (const auto& r : rows) {
    if (!(r.opening_bl > 0 || r.receipt_bl > 0 || r.sales_bl > 0 || r.wastage_bl > 0 || r.closing_bl > 0)) continue;
    d.total_opening_bl += r.opening_bl;
    d.total_receipt_bl += r.receipt_bl;
    d.total_sales_bl += r.sales_bl;
    d.total_wastage_bl += r.wastage_bl;
    d.total_closing_bl += r.closing_bl;
    d.rows.push_back({r.brand_name, r.size_ml, r.opening_bl, r.receipt_bl, r.sales_bl, r.wastage_bl, r.closing_bl});
  }
  d.total_items = static_cast<std::int32_t>(d.rows.size());
  return d;
}

}  // namespace tavolyn::report_printing
