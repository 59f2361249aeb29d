#include "commands/report_printing/liquor_stock_data.hpp"

#include <vector>

#include "commands/report_printing/register_prints.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/wastage/liquor_stock_register.hpp"

namespace tavolyn::report_printing {

Result<printing::report::LiquorStockPrintData> fetch_liquor_stock_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date) {
  auto header = read_report_header(conn);
  const auto report = TRY(wastage::compute_liquor_stock_register(conn, start_date, end_date));
  std::vector<LiquorRegisterItem> items;
  items.reserve(report.items.size());
  for (const auto& item : report.items) {
    items.push_back({item.stock_item_name, item.opening_total_ml, item.stock_in_ml, item.sales_ml, item.wastage_ml,
                     item.closing_total_ml});
  }
  return liquor_stock_print_data(std::move(header.restaurant_name), start_date, end_date, items);
}

}  // namespace tavolyn::report_printing
