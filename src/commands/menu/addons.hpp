#pragma once
// Item add-ons: the extras of one menu item, each with its own price, an
// optional group and the group limit it contributes (which the order path
// applies; nothing here checks it).
//
// Every operation runs on the caller's locked connection, one write
// statement each. Deletes are soft (the add-on is switched off). Nothing here
// is audited, sent to other terminals or announced.
//
// Failures: the texts below, else the database's own message.

#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/menu_args.hpp"
#include "commands/menu/menu_store.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::menu {

using commands::Actor;
using commands::CreateAddonInput;
using commands::Services;
using commands::UpdateAddonInput;

// The add-ons of `item_id`: ungrouped first, then by group, then by name
// (binary order); an unknown item has none.
Result<std::vector<ItemAddon>> list_item_addons(db::Connection& conn, const Services& services, const Actor& actor,
                                                std::string_view item_id, Listing listing);

// The checks made before the lock; gives the input with its name and group
// trimmed (a blank group stays an empty text). "Addon name is required"
// ("Addon name cannot be empty" for an update), "Name must be 100 characters
// or less", "Addon group must be 50 characters or less", "Addon price cannot
// be negative".
Result<CreateAddonInput> check_new_addon(const CreateAddonInput& input);
Result<UpdateAddonInput> check_addon_update(const UpdateAddonInput& input);

// Adds an active add-on; no maximum selection gives 1. "Menu item not
// found". Gives the values written.
Result<ItemAddon> create_addon(db::Connection& conn, const Services& services, const Actor& actor,
                               const CreateAddonInput& input);

// Changes the given fields and gives the row as stored; an unknown id gives
// "Query returned no rows". A group cannot be cleared back to none.
Result<ItemAddon> update_addon(db::Connection& conn, const Services& services, const Actor& actor,
                               std::string_view id, const UpdateAddonInput& input);

// Switches the add-on off. "Addon not found".
Status delete_addon(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// Flips the active flag and gives the new one. "Addon not found".
Result<bool> toggle_addon_availability(db::Connection& conn, const Services& services, const Actor& actor,
                                       std::string_view id);

}  // namespace tavolyn::menu
