#pragma once
// The two bar registers, on paper and as their previews: the liquor stock
// report of a range of dates in litres, and the excise daily stock register
// of one date in bulk litres. Both carry a summary of five quantities and a
// block per row; a row's stock-in, sales and wastage show only above 0, and
// in the summary only the wastage total does. Quantities have three decimals
// and their unit ("L", "BL"); names are never cut. Neither carries money.

#include <cstdint>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

// Litres (the register's millilitres / 1000).
struct LiquorStockPrintLine {
  std::string name;
  double opening = 0;
  double stock_in = 0;
  double sales = 0;
  double wastage = 0;
  double closing = 0;
};

struct LiquorStockPrintData {
  std::string restaurant_name = "Restaurant";
  std::string start_date;
  std::string end_date;
  std::vector<LiquorStockPrintLine> rows;
  double total_opening = 0;
  double total_stock_in = 0;
  double total_sales = 0;
  double total_wastage = 0;
  double total_closing = 0;
  std::int32_t total_items = 0;
};

// Bulk litres, one brand in one bottle size.
struct ExciseRegisterPrintLine {
  std::string brand_name;
  std::int32_t size_ml = 0;
  double opening_bl = 0;
  double receipt_bl = 0;
  double sales_bl = 0;
  double wastage_bl = 0;
  double closing_bl = 0;
};

struct ExciseRegisterPrintData {
  std::string restaurant_name = "Restaurant";
  std::string date;
  std::vector<ExciseRegisterPrintLine> rows;  // only rows with a figure above 0
  double total_opening_bl = 0;
  double total_receipt_bl = 0;
  double total_sales_bl = 0;
  double total_wastage_bl = 0;
  double total_closing_bl = 0;
  std::int32_t total_items = 0;
};

Document build_liquor_stock_report_print(const LiquorStockPrintData& data, std::uint8_t width_code,
                                         SystemTime printed_at);
std::string build_liquor_stock_report_preview(const LiquorStockPrintData& data, std::size_t width,
                                              SystemTime printed_at);

Document build_excise_register_print(const ExciseRegisterPrintData& data, std::uint8_t width_code,
                                     SystemTime printed_at);
std::string build_excise_register_preview(const ExciseRegisterPrintData& data, std::size_t width,
                                          SystemTime printed_at);

}  // namespace tavolyn::printing::report
