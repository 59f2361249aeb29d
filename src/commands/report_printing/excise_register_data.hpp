#pragma once
// What the excise register's print and preview read: the bar's register of
// one date, kept to the rows with a figure above 0.

#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/stock_registers.hpp"

namespace tavolyn::report_printing {

// On the caller's locked connection. Errors: the register's, unchanged (its
// date check first: "Invalid date format. Use YYYY-MM-DD").
Result<printing::report::ExciseRegisterPrintData> fetch_excise_register_print_data(db::Connection& conn,
                                                                                   const std::string& date);

}  // namespace tavolyn::report_printing
