#pragma once
// The kitchen station commands as the command table calls them: the input
// checks that need no database first, then one call of a helper of
// commands/kit/run.hpp. A poisoned lock reads "Database lock error: ...".

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/stations/kitchen_station.hpp"
#include "commands/stations/stations_args.hpp"
#include "common/result.hpp"

namespace tavolyn::stations {

using commands::CommandContext;

Result<std::vector<KitchenStation>> get_kitchen_stations_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<KitchenStation>> get_all_kitchen_stations_command(CommandContext& ctx, commands::TokenArgs args);
Result<KitchenStation> create_kitchen_station_command(CommandContext& ctx, commands::CreateKitchenStationArgs args);
Result<KitchenStation> update_kitchen_station_command(CommandContext& ctx, commands::UpdateKitchenStationArgs args);
Status delete_kitchen_station_command(CommandContext& ctx, commands::TokenIdArgs args);

// The rows of kitchen stations (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::stations
