#pragma once
// The record the liquor stock report prints from: the liquor stock register
// of the range in litres, with the restaurant's name. Runs on the caller's
// locked connection and only reads; the dates go to the register unchanged
// (this road does not check their form). Fails with the register's own text;
// the header never fails.

#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/stock_registers.hpp"

namespace tavolyn::report_printing {

Result<printing::report::LiquorStockPrintData> fetch_liquor_stock_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date);

}  // namespace tavolyn::report_printing
