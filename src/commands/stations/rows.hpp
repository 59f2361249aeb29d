#pragma once
// The rows of kitchen stations in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/stations/commands.hpp"
#include "commands/stations/stations_args.hpp"

namespace tavolyn::stations {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 8 Menu, kitchen stations and special instructions
      decoded_by_dispatcher(command<CreateKitchenStationArgs, &create_kitchen_station_command>("create_kitchen_station", 8, Mode::sync, needs("settings:edit_restaurant"))),
      command<TokenIdArgs, &delete_kitchen_station_command>("delete_kitchen_station", 8, Mode::sync, needs("settings:edit_restaurant")),
      read_command<TokenArgs, &get_all_kitchen_stations_command>("get_all_kitchen_stations", 8, Mode::sync),
      read_command<TokenArgs, &get_kitchen_stations_command>("get_kitchen_stations", 8, Mode::sync),
      command<UpdateKitchenStationArgs, &update_kitchen_station_command>("update_kitchen_station", 8, Mode::sync, needs("settings:edit_restaurant")),
  };
}();

}  // namespace tavolyn::stations
