#pragma once
// The menu commands as the command table calls them: the input checks that
// need no database first (so that a bad input is reported whatever the
// session), then one call of a helper of commands/kit/run.hpp. Reads need a
// session, each write its one permission ("menu:create", "menu:edit",
// "menu:delete", "menu:set_availability"). A poisoned lock reads
// "Database lock error: ...".

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/menu/menu_args.hpp"
#include "common/result.hpp"
#include "json/codec.hpp"
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::menu {

using commands::CommandContext;
using models::Category;
using models::ItemAddon;
using models::ItemVariant;
using models::MenuItem;

// Categories.
Result<std::vector<Category>> get_categories_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<Category>> get_all_categories_command(CommandContext& ctx, commands::TokenArgs args);
Result<Category> create_category_command(CommandContext& ctx, commands::CreateCategoryArgs args);
Result<Category> update_category_command(CommandContext& ctx, commands::UpdateCategoryArgs args);
Status delete_category_command(CommandContext& ctx, commands::TokenIdArgs args);
Status reorder_categories_command(CommandContext& ctx, commands::ReorderCategoriesArgs args);

// Menu items.
Result<std::vector<MenuItem>> get_menu_items_command(CommandContext& ctx, commands::GetMenuItemsArgs args);
// The same answer as its JSON text, kept until the menu changes: what the command table calls.
Result<json::Written<std::vector<MenuItem>>> get_menu_items_answer_command(CommandContext& ctx,
                                                                          commands::GetMenuItemsArgs args);
Result<std::vector<MenuItem>> search_menu_items_command(CommandContext& ctx, commands::SearchMenuItemsArgs args);
Result<std::vector<MenuItem>> get_all_menu_items_command(CommandContext& ctx, commands::GetAllMenuItemsArgs args);
Result<MenuItem> create_menu_item_command(CommandContext& ctx, commands::CreateMenuItemArgs args);
Result<MenuItem> update_menu_item_command(CommandContext& ctx, commands::UpdateMenuItemArgs args);
Status delete_menu_item_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<MenuItem> toggle_item_availability_command(CommandContext& ctx, commands::TokenIdArgs args);

// Variants.
Result<std::vector<ItemVariant>> get_item_variants_command(CommandContext& ctx, commands::MenuItemIdArgs args);
Result<std::vector<ItemVariant>> get_all_item_variants_command(CommandContext& ctx, commands::MenuItemIdArgs args);
Result<ItemVariant> create_variant_command(CommandContext& ctx, commands::CreateVariantArgs args);
Result<ItemVariant> update_variant_command(CommandContext& ctx, commands::UpdateVariantArgs args);
Status delete_variant_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<bool> toggle_variant_availability_command(CommandContext& ctx, commands::TokenIdArgs args);

// Add-ons.
Result<std::vector<ItemAddon>> get_item_addons_command(CommandContext& ctx, commands::MenuItemIdArgs args);
Result<std::vector<ItemAddon>> get_all_item_addons_command(CommandContext& ctx, commands::MenuItemIdArgs args);
Result<ItemAddon> create_addon_command(CommandContext& ctx, commands::CreateAddonArgs args);
Result<ItemAddon> update_addon_command(CommandContext& ctx, commands::UpdateAddonArgs args);
Status delete_addon_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<bool> toggle_addon_availability_command(CommandContext& ctx, commands::TokenIdArgs args);

// The rows of the menu (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::menu
