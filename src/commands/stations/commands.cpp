/*
 * Turns each station command into one call of a helper that is given the operation as a function,
 * with its trailing arguments. The reads need a session only, while the writers also name a
 * permission. Where input is checked, TRY leaves before the helper is called, so a malformed
 * station is refused even when the token is bad too.
 */
#include "commands/stations/commands.hpp"

#include "commands/kit/lock_text.hpp"
#include "commands/kit/run.hpp"
#include "commands/stations/rows.hpp"
#include "commands/stations/stations.hpp"

namespace tavolyn::stations {

using namespace commands;

Result<std::vector<KitchenStation>> get_kitchen_stations_command(CommandContext& ctx, TokenArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, list_kitchen_stations, Listing::Active));
}

Result<std::vector<KitchenStation>> get_all_kitchen_stations_command(CommandContext& ctx, TokenArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, list_kitchen_stations, Listing::All));
}

Result<KitchenStation> create_kitchen_station_command(CommandContext& ctx, CreateKitchenStationArgs args) {
  auto input = TRY(check_new_station(args.input));
  // row_code finds the permission through this function's own address in kRows, so the command
  // table and the check cannot name different permissions.
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&create_kitchen_station_command>(kRows),
                                           create_kitchen_station, input));
}

Result<KitchenStation> update_kitchen_station_command(CommandContext& ctx, UpdateKitchenStationArgs args) {
  auto input = TRY(check_station_update(args.input));
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&update_kitchen_station_command>(kRows),
                                           update_kitchen_station, args.id, input));
}

Status delete_kitchen_station_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&delete_kitchen_station_command>(kRows),
                                           delete_kitchen_station, args.id));
}

// The span stays valid for the whole run because kRows has static storage.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::stations
