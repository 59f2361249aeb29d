#pragma once
// A raw day's tax figures summed in C++ from one read of its lines, for the
// keeping of figures (commands/reports/report_figures.hpp): the statements
// that sum them in SQL group each order's lines twice, copy every line
// aside twice and round each one through text, about ten times what reading
// the lines costs, and a stale year's figures are found while a report waits.
// The sums are those of the SQL that reads the same days raw
// (commands/reports/tax_report.cpp), paisa for paisa: the same taxable
// value and share of charges per line, rounded by db::sql_round_2.

#include <string>

#include "commands/reports/report_figures.hpp"
#include "commands/reports/tax_rate.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::reports::figures {

// The rows of every kind of the days in `days_json` under `settings`,
// inserted (the caller has deleted the days' old ones of its variant), each
// under its business date and its invoice's date: per rate in
// report_day_tax_rates, of walk-in sales at a rate above 0 ("b2cs") and of
// every sale ("rate"); per supply (walk_in: the order names no GSTIN), item,
// line code and rate in report_day_hsn, of every line ("gstr1"). `lines` reads the days' lines in the layout of the
// figures' statements (?3 the tax-inclusive setting, ?4 the days), one row
// per non-liquor line of a sale, with the columns: the order's id, its
// business date, its charges, whether it names no GSTIN, the line's
// effective rate, its value before tax, its item, its stored line code, its
// quantity, the order's subtotal, bill discount and offer discount, of
// which its kept share (reports/sale_figures.hpp) makes the line's value
// its taxable value, and the order's invoice date.
// And per invoice to a registered buyer and rate, in report_day_b2b:
// `invoices` reads the days' sales that name a GSTIN (?4 the days), with
// the columns: the order's id, its invoice serial, the GSTIN, its grand
// total, its invoice date.
// An order's groups are taxed together (tax/by_rate.hpp).
// Errors: the database's text.
db::DbResult<void> keep_tax_lines(db::Connection& conn, const FigureSettings& settings, const std::string& days_json,
                                  const RatedQuery& lines, const char* invoices);

// Of those, the rows per rate of every sale ("rate") alone, the same to the
// last bit: `lines` reads the same lines in the same layout and order, but
// with the order's rowid in place of its id, and only the order's columns,
// the line's rate and its value need hold anything (the caller has deleted
// the days' old rows of that kind and variant).
db::DbResult<void> keep_tax_rates(db::Connection& conn, const FigureSettings& settings, const std::string& days_json,
                                  const RatedQuery& lines);

}  // namespace tavolyn::reports::figures
