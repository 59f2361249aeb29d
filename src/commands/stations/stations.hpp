#pragma once
// Kitchen stations: the lists, creation, editing and removal of the stations
// by which KOT lines are routed, and the lookups that other subsystems make
// on a connection they already hold (a station's printed label, the
// station-to-location mappings of stock deduction).
//
// Every operation runs on the caller's locked connection, statement by
// statement without a transaction. Nothing here writes the audit chain,
// sends anything to other terminals or raises an event: stations travel with
// the full data transfer.
//
// Failures: the texts below, else the database's own message.

#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/rules.hpp"
#include "commands/stations/kitchen_station.hpp"
#include "commands/stations/stations_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::stations {

using commands::Actor;
using commands::CreateKitchenStationInput;
using commands::Services;
using commands::UpdateKitchenStationInput;

using menu::Listing;

// By sort_order, then key; Active leaves out every station whose flag is not 1.
Result<std::vector<KitchenStation>> list_kitchen_stations(db::Connection& conn, const Services& services,
                                                          const Actor& actor, Listing listing);

// The checks made before the lock, key first (empty, length, characters),
// then the label. Gives the input with the key trimmed and lower-cased and
// the label trimmed. Refusals: "Station name is required", "Station name must
// be 50 characters or less", "Station name must contain only lowercase
// letters, numbers, and underscores", "Display name is required", "Display
// name must be 100 characters or less".
Result<CreateKitchenStationInput> check_new_station(const CreateKitchenStationInput& input);

// Adds an active station after the last one. `input` is what
// check_new_station gave. "Station '<key>' already exists", also for an
// inactive station; a taken key that slips past that probe is refused by the
// table's own unique rule.
Result<KitchenStation> create_kitchen_station(db::Connection& conn, const Services& services, const Actor& actor,
                                              const CreateKitchenStationInput& input);

// "Display name cannot be empty" or the length refusal of a given label;
// gives the input with the label trimmed.
Result<UpdateKitchenStationInput> check_station_update(const UpdateKitchenStationInput& input);

// Changes the given fields and gives the row as stored. "Station not found".
Result<KitchenStation> update_kitchen_station(db::Connection& conn, const Services& services, const Actor& actor,
                                              std::string_view id, const UpdateKitchenStationInput& input);

// Removes the row for good. "Station not found"; "Cannot delete station
// '<key>' — it is used by active menu items. Reassign or deactivate those
// items first." while an available menu item names the key.
Status delete_kitchen_station(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view id);

// The label printed for `key` on tickets: the display name of the active
// station with exactly that key, else the key itself. Never fails.
std::string get_station_display_name(db::Connection& conn, std::string_view key);

// Every station-to-location mapping with its location's name (none when the
// location is gone), by station.
db::DbResult<std::vector<models::StationLocationMapping>> read_station_location_mappings(db::Connection& conn);

}  // namespace tavolyn::stations
