#pragma once
// The recipe commands' operations: reading and costing a recipe, replacing
// it whole, copying one menu item's recipe onto another, the menu's recipe
// overview, the ingredient availability check and the station-to-location
// mapping. Each runs on the locked connection of its command; the writes
// run only on the primary terminal and hold their statements in one
// transaction, so a refused line leaves the recipe as it was. Nothing here
// emits an event or a sync message: recipes reach the other terminals with
// the master data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/recipes/recipes_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/recipes.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::recipes {

using commands::Actor;
using commands::Services;

inline constexpr const char* kNoIngredientsWarning =
    "No ingredients defined \xE2\x80\x94 food cost will report as $0 for this item.";

// "Menu item not found" / "Addon not found"; the rows' query failure gives
// the database's text. Every row is listed and costed, active or not.
Result<models::RecipeCosting> get_recipe(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view menu_item_id);
Result<models::AddonRecipeCosting> get_addon_recipe(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view addon_id);

// Replaces the owner's rows by the lines, all or none; an empty list clears
// the recipe. Refused on a client terminal; "Stock item <id> not found" for a
// missing or deleted stock item; "Quantity of <name> must be greater than 0"
// for a quantity of 0 or less, and check_quantity's text (records/money.hpp)
// for one that is not finite or beyond its bound; the conversion's text for
// a unit that does not convert.
Status save_recipe(db::Connection& conn, const Services& services, const Actor& actor, std::string_view menu_item_id,
                   const std::vector<commands::RecipeIngredientInput>& ingredients);
Status save_addon_recipe(db::Connection& conn, const Services& services, const Actor& actor,
                         std::string_view addon_id, const std::vector<commands::RecipeIngredientInput>& ingredients);

// The number of active source rows now on the target. A copy onto itself
// changes nothing and answers the item's active row count.
Result<std::int32_t> clone_recipe(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view from_menu_item_id, std::string_view to_menu_item_id);

Result<double> calculate_food_cost(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view menu_item_id);

Result<std::vector<models::MenuItemRecipeStatus>> get_menu_items_with_recipe_status(db::Connection& conn,
                                                                                    const Services& services,
                                                                                    const Actor& actor);

// True when every stock item's `current_stock` covers what `quantity`
// portions of the item and its add-ons need; nothing here fails.
Result<bool> check_ingredient_availability(db::Connection& conn, const Services& services, const Actor& actor,
                                           const commands::CheckIngredientAvailabilityArgs& args);

Result<std::vector<models::StationLocationMapping>> get_station_location_mappings(db::Connection& conn,
                                                                                  const Services& services,
                                                                                  const Actor& actor);
// "Storage location not found" for a missing or inactive location; a new
// station gets the id "slm_" + its name in lower case, spaces as "_".
Result<models::StationLocationMapping> update_station_location_mapping(
    db::Connection& conn, const Services& services, const Actor& actor,
    const commands::UpdateStationLocationMappingInput& input);

}  // namespace tavolyn::recipes
