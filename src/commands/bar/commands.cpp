#include "commands/bar/commands.hpp"

#include "commands/bar/excise_register.hpp"
#include "commands/bar/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::bar {

using namespace commands;

std::span<const commands::CommandRow> command_rows() { return kRows; }

Result<models::ExciseStockRegister> get_excise_daily_stock_register_command(CommandContext& ctx,
                                                                            GetExciseDailyStockRegisterArgs args) {
  return with_permission(ctx, args.token, row_code<&get_excise_daily_stock_register_command>(kRows),
                         [&](db::Connection& conn, const Services&, const Actor&) {
                           return excise_register_rows(conn, args.date, args.group_by);
                         });
}

}  // namespace tavolyn::bar
