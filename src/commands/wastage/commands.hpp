#pragma once
// The commands of wastage and the inventory reports as the command table
// calls them.

#include <span>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/wastage/liquor_stock_register.hpp"
#include "commands/wastage/wastage_args.hpp"
#include "common/result.hpp"

namespace tavolyn::wastage {

// `startDate`, then `endDate`, is checked (report_dates.hpp) before the
// session; then the register, read on one read transaction.
Result<LiquorStockReport> get_liquor_stock_report_command(commands::CommandContext& ctx,
                                                          commands::GetLiquorStockReportArgs args);

// The rows of wastage (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::wastage
