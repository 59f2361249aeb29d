#pragma once
// The excise daily stock register of one date, computed on request from the
// items' current stock by walking back over what was recorded after the
// date: 'stock_in' movements, 'sale' pours and approved bar wastage. Other
// movements (stock out, transfers, counts, 'bottle_open') take no part, so a
// change made through them after the date is not undone.
//
// Runs on a connection whose lock the caller holds, only reads, and checks no
// session: the command and the report prints check their own permission.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/bar/excise.hpp"

namespace tavolyn::bar {

inline constexpr std::string_view kInvalidExciseDate = "Invalid date format. Use YYYY-MM-DD";
inline constexpr std::string_view kReversedExciseRange = "Start date must not be after end date";

// The excise reports' date check: exactly ten bytes holding exactly two "-".
// Neither the digits nor the calendar are checked (2024-02-31 passes and
// matches nothing); anything else fails with kInvalidExciseDate.
Status validate_excise_report_date(std::string_view date);
// Two checked dates in order: kReversedExciseRange when the start sorts
// after the end.
Status validate_excise_range(std::string_view start_date, std::string_view end_date);

// The register of `date` over every active liquor item, by name; what a
// physical count found short or over on the date counts in the closing
// stock, not the opening. `group_by`
// ("brand" when absent) is only echoed. Errors: kInvalidExciseDate; the
// database's text when the item list, or a permit or invoice number query,
// cannot be prepared or read. Any other figure whose query fails reads 0.
// A bottle size that is missing, 0 or negative counts as 750 ml, so that no
// figure of the register is divided by zero.
Result<models::ExciseStockRegister> excise_register_rows(db::Connection& conn, const std::string& date,
                                                         const std::optional<std::string>& group_by);

// The BL report from `start_date` to `end_date`, both included, over the
// register's items, in bottles and bulk litres: the closing at the end of
// the last date as the register computes it, and the opening walked back
// from it over the range's receipts, sales, approved wastage (every type)
// and the differences physical counts found. Proof litres take proof spirit
// as 57.1 % by volume. The dates are checked as the register's, the start
// first; a start after the end is refused with kReversedExciseRange (a
// range read backwards would leave out of the closing what lies between
// the two dates). Errors as the register's.
Result<models::ExciseBlReport> excise_bl_report(db::Connection& conn, const std::string& start_date,
                                                const std::string& end_date,
                                                const std::optional<std::string>& group_by);

}  // namespace tavolyn::bar
