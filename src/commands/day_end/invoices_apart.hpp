#pragma once
// The bills of a business day whose tax invoices are dated another calendar
// day: a sale rung up after the day's Z was closed belongs to the next
// business day and is invoiced on the calendar day it was made, as is one
// made after midnight before the business day's start hour
// (models/orders/invoice_serial.hpp). The Z counts them by business day and
// the return files them by invoice date, so a Z names them on lines of
// their own, with their date.
//
// Runs on the caller's locked connection and only reads. The sales are
// those the day's figures count (TAVOLYN_SETTLED), so a closed day reads as
// it closed.

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

// Per invoice date, in date order: one terminal's sales of `date`, or every
// terminal's without `terminal`. None when the query fails.
std::vector<models::InvoiceDateTotal> invoices_dated_apart(db::Connection& conn, const std::string& date,
                                                           const std::optional<std::string>& terminal);

}  // namespace tavolyn::day_end
