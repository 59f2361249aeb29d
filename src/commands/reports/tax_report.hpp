#pragma once
// The tax reports: the GSTR-1 return data and the HSN summary of a range
// (India GST only), one business date's tax summary, and the extended tax
// report of a range with its breakdowns by rate and by day.
//
// All run on the caller's locked connection as the signed-in Actor and only
// read. A sale is an order of status "completed" or "paid"; credit notes
// count by their own business date, whatever their status. Liquor lines
// carry state VAT, not GST: the rate lists (B2B, B2CS, HSN rows, the HSN
// summary and the extended report's rates) leave them out, and an order's
// charges are shared over its other lines.

#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Errors: "GSTR-1 report is only available for India GST regime" under any
// other regime; the database's text when a list query cannot be prepared.
// An unreadable row is left out; the GSTIN reads "" and the invoice count 0
// when they cannot be read, and a document series that cannot is left out.
Result<models::Gstr1Report> get_gstr1_data(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& start_date, const std::string& end_date);

// Errors: "HSN summary report is only available for India GST regime"; the
// database's text when the query cannot be prepared.
Result<models::HsnSummary> get_hsn_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& start_date, const std::string& end_date);

// The date as given, not checked. Never fails: a figure whose query fails reads 0.
Result<models::TaxSummary> get_tax_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& date);

// The totals read 0 when their queries fail; the database's text when the
// rate or day list cannot be prepared.
Result<models::TaxReportExtended> get_tax_report_extended(db::Connection& conn, const Services& services,
                                                          const Actor& actor, const std::string& start_date,
                                                          const std::string& end_date);

}  // namespace tavolyn::reports
