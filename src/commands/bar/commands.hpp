#pragma once
// The commands of the bar as the command table calls them: each is one call
// of a helper of commands/kit/run.hpp.

#include <span>

#include "commands/bar/bar_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/bar/excise.hpp"

namespace tavolyn::bar {

// The rows of the bar (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

// The session and "report:inventory" are checked before the date.
Result<models::ExciseStockRegister> get_excise_daily_stock_register_command(
    commands::CommandContext& ctx, commands::GetExciseDailyStockRegisterArgs args);

}  // namespace tavolyn::bar
