/*
 * Builds a single constant array that binds each menu command's public name to the function that
 * answers it and the argument record that function takes. The permission follows the kind of act:
 * creating, editing (reordering counts as an edit), deleting and switching availability each have
 * their own, so a role can be allowed to mark a dish as sold out without being able to change its
 * price. The lists and the search are made with read_command and name no permission. Each function
 * stands in one row, so a lookup by function finds one permission.
 */
#pragma once
// The rows of the menu in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/menu/commands.hpp"
#include "commands/menu/menu_args.hpp"

namespace tavolyn::menu {

// The lambda is called on the spot, so the table is a compile-time constant and needs no set-up at
// start. It also confines the using-directive to its own body; at namespace level every file that
// includes this header would get those names. Being inline, the table is one object however many
// sources include it.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The array deduces its length and element type from the entries, so a new row needs no count to
  // be changed, but each helper must yield the same type whatever its arguments record. The rows
  // stand in alphabetical order of the command name.
  return std::array{
      // 8 Menu, kitchen stations and special instructions
      command<CreateAddonArgs, &create_addon_command>("create_addon", 8, Mode::sync, needs("menu:create")),
      decoded_by_dispatcher(command<CreateCategoryArgs, &create_category_command>("create_category", 8, Mode::sync, needs("menu:create"))),
      decoded_by_dispatcher(command<CreateMenuItemArgs, &create_menu_item_command>("create_menu_item", 8, Mode::sync, needs("menu:create"))),
      decoded_by_dispatcher(command<CreateVariantArgs, &create_variant_command>("create_variant", 8, Mode::sync, needs("menu:create"))),
      command<TokenIdArgs, &delete_addon_command>("delete_addon", 8, Mode::sync, needs("menu:delete")),
      command<TokenIdArgs, &delete_category_command>("delete_category", 8, Mode::sync, needs("menu:delete")),
      command<TokenIdArgs, &delete_menu_item_command>("delete_menu_item", 8, Mode::sync, needs("menu:delete")),
      decoded_by_dispatcher(command<TokenIdArgs, &delete_variant_command>("delete_variant", 8, Mode::sync, needs("menu:delete"))),
      decoded_by_dispatcher(read_command<TokenArgs, &get_all_categories_command>("get_all_categories", 8, Mode::sync)),
      read_command<MenuItemIdArgs, &get_all_item_addons_command>("get_all_item_addons", 8, Mode::sync),
      read_command<MenuItemIdArgs, &get_all_item_variants_command>("get_all_item_variants", 8, Mode::sync),
      read_command<GetAllMenuItemsArgs, &get_all_menu_items_command>("get_all_menu_items", 8, Mode::sync),
      decoded_by_dispatcher(read_command<TokenArgs, &get_categories_command>("get_categories", 8, Mode::sync)),
      decoded_by_dispatcher(read_command<MenuItemIdArgs, &get_item_addons_command>("get_item_addons", 8, Mode::sync)),
      decoded_by_dispatcher(read_command<MenuItemIdArgs, &get_item_variants_command>("get_item_variants", 8, Mode::sync)),
      decoded_by_dispatcher(read_command<GetMenuItemsArgs, &get_menu_items_answer_command>("get_menu_items", 8, Mode::sync)),
      decoded_by_dispatcher(command<ReorderCategoriesArgs, &reorder_categories_command>("reorder_categories", 8, Mode::sync, needs("menu:edit"))),
      decoded_by_dispatcher(read_command<SearchMenuItemsArgs, &search_menu_items_command>("search_menu_items", 8, Mode::sync)),
      command<TokenIdArgs, &toggle_addon_availability_command>("toggle_addon_availability", 8, Mode::sync, needs("menu:set_availability")),
      decoded_by_dispatcher(command<TokenIdArgs, &toggle_item_availability_command>("toggle_item_availability", 8, Mode::sync, needs("menu:set_availability"))),
      command<TokenIdArgs, &toggle_variant_availability_command>("toggle_variant_availability", 8, Mode::sync, needs("menu:set_availability")),
      command<UpdateAddonArgs, &update_addon_command>("update_addon", 8, Mode::sync, needs("menu:edit")),
      decoded_by_dispatcher(command<UpdateCategoryArgs, &update_category_command>("update_category", 8, Mode::sync, needs("menu:edit"))),
      command<UpdateMenuItemArgs, &update_menu_item_command>("update_menu_item", 8, Mode::sync, needs("menu:edit")),
      decoded_by_dispatcher(command<UpdateVariantArgs, &update_variant_command>("update_variant", 8, Mode::sync, needs("menu:edit"))),
  };
}();

}  // namespace tavolyn::menu
