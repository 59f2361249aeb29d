#pragma once
// Drink recipes: what one serving of a bar menu item, or of one of its
// variants, pours from the liquor stock. A recipe matches an order line only
// on the exact variant: a line with a variant never falls back to the
// item's recipe without one.
//
// Every operation runs on the caller's connection, under the caller's lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/bar/bar_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/bar/bar.hpp"

namespace tavolyn::bar {

// True when `drink_recipes` holds a row for the item and this variant, or for
// the item with no variant when `variant_id` is absent; a recipe of the other
// kind does not count. The database's text when the question cannot be asked.
Result<bool> has_drink_recipe(db::Connection& conn, std::string_view menu_item_id,
                              const std::optional<std::string>& variant_id);

// By item name, then variant name (the item's own recipe first); each with
// its ingredients, primary ones first, then by stock item name.
Result<std::vector<models::DrinkRecipe>> list_drink_recipes(db::Connection& conn,
                                                            const std::optional<std::string>& menu_item_id,
                                                            const std::optional<std::string>& variant_id);

// Creates the recipe of the item and variant, or rewrites the one it has
// (its id and createdAt stay, its ingredients are replaced), in one
// transaction. Refusals, in this order: "consumption_type must be 'peg' or
// 'cocktail'", "At least one ingredient is required", per ingredient
// "Ingredient quantity_ml must be greater than 0", "Stock item X not found or
// inactive", "Stock item X is not a liquor item"; then the database's.
Result<models::DrinkRecipe> save_drink_recipe(db::Connection& conn, const commands::Services& services,
                                              const commands::Actor& actor,
                                              const commands::SaveDrinkRecipeInput& input);

// "Drink recipe X not found" when there is none.
Status delete_drink_recipe(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                           const std::string& id);

// The bar's available liquor menu items (an alcohol category or ancestor)
// whose every active variant has its recipe, or, without active variants,
// that have their own; by item name.
Result<std::vector<std::string>> liquor_items_with_complete_recipes(db::Connection& conn);

}  // namespace tavolyn::bar
