#include "commands/wastage/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/wastage/report_dates.hpp"
#include "commands/wastage/rows.hpp"

namespace tavolyn::wastage {

using namespace commands;

Result<LiquorStockReport> get_liquor_stock_report_command(CommandContext& ctx, GetLiquorStockReportArgs args) {
  TRY(validate_date_format(args.start_date));
  TRY(validate_date_format(args.end_date));
  return with_permission(
      ctx, args.token, row_code<&get_liquor_stock_report_command>(kRows),
      [&](db::Connection& conn, const Services&, const Actor&) {
        return compute_liquor_stock_register(conn, args.start_date, args.end_date);
      });
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::wastage
