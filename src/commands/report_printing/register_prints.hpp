#pragma once
// The records the liquor stock report and the excise register print from,
// made from the rows of the two bar registers (the register of liquor stock
// movements and the excise daily stock register). Pure: the registers are
// computed by the families that keep the bar's stock.

#include <cstdint>
#include <span>
#include <string>

#include "printing/report/stock_registers.hpp"

namespace tavolyn::report_printing {

// What the print reads of one item of the liquor stock register, in ml.
struct LiquorRegisterItem {
  std::string stock_item_name;
  double opening_total_ml = 0;
  double stock_in_ml = 0;
  double sales_ml = 0;
  double wastage_ml = 0;
  double closing_total_ml = 0;
};

// Every item, in the register's order, in litres (ml / 1000, unrounded),
// with totals over them.
printing::report::LiquorStockPrintData liquor_stock_print_data(std::string restaurant_name, std::string start_date,
                                                               std::string end_date,
                                                               std::span<const LiquorRegisterItem> items);

// What the print reads of one row of the excise register, in bulk litres.
struct ExciseRegisterRow {
  std::string brand_name;
  std::int32_t size_ml = 0;
  double opening_bl = 0;
  double receipt_bl = 0;
  double sales_bl = 0;
  double wastage_bl = 0;
  double closing_bl = 0;
};

// The rows with at least one figure above 0 (a row of zeros, negatives or
// NaN is left out), in the register's order, with totals over those kept.
printing::report::ExciseRegisterPrintData excise_register_print_data(std::string restaurant_name, std::string date,
                                                                     std::span<const ExciseRegisterRow> rows);

}  // namespace tavolyn::report_printing
