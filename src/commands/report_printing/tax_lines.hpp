#pragma once
// The tax lines a report prints under its regime: under "india_gst" the
// day's CGST, SGST and liquor VAT, each only when above 0; under any other
// regime the components stored with the orders, by name, in display order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::report_printing {

std::vector<printing::report::TaxComponentAmount> gst_tax_lines(double cgst, double sgst, double vat);

// The component sums of the date's completed and paid orders, of one
// terminal's orders when `terminal_id` is given. Rows that do not read are
// left out; a query that fails gives none.
std::vector<printing::report::TaxComponentAmount> order_tax_lines(db::Connection& conn, const std::string& date,
                                                                  const std::optional<std::string>& terminal_id);

// The components a Z report kept when it was last computed (a closed day's
// as it closed), in display order. The database's text when they cannot be read.
Result<std::vector<printing::report::TaxComponentAmount>> kept_tax_lines(db::Connection& conn,
                                                                         const std::string& z_report_id);

}  // namespace tavolyn::report_printing
