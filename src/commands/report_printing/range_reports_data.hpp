#pragma once
// The records the sales and items reports print from, over the orders whose
// business date lies from `start_date` to `end_date` (both included; the
// dates are bound as text, unchecked, so a reversed range is empty).
// Finished orders are those 'completed' or 'paid'. Both run on the caller's
// locked connection and only read.
//
// Summary figures that cannot be read are 0 (the top category "N/A"); a
// list keeps the rows read before a failed step and leaves out a row that
// does not read. Error: "Database error: <cause>" when a list's query
// cannot be prepared or bound.

#include <optional>
#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/items_report.hpp"
#include "printing/report/sales_report.hpp"
#include "printing/report/shift_report.hpp"

namespace tavolyn::report_printing {

Result<printing::report::SalesReportPrintData> fetch_sales_report_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date);

Result<printing::report::ItemsReportPrintData> fetch_items_report_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date);

// One staff member's range (the orders they created, their payments and
// KOTs) or, with no `staff_id`, everyone's. The name is the user's display
// name, else user name; "All Staff" with no staff id or no such user (the
// figures stay that id's). Never fails: figures that cannot be read are 0.
printing::report::ShiftReportPrintData fetch_shift_report_print_data(db::Connection& conn,
                                                                     const std::string& start_date,
                                                                     const std::string& end_date,
                                                                     const std::optional<std::string>& staff_id);

}  // namespace tavolyn::report_printing
