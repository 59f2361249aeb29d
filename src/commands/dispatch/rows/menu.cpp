// The command table's rows of menu, kitchen stations and special instructions.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/menu/menu_args.hpp"
#include "commands/special_instructions/special_instructions_args.hpp"
#include "commands/stations/stations_args.hpp"
#include "commands/menu/commands.hpp"
#include "commands/special_instructions/commands.hpp"
#include "commands/stations/commands.hpp"

namespace tavolyn::commands::rows {
namespace {

// The lists and the search only read (read_command): the read-only pool serves them.
constexpr CommandRow kRows[] = {
    // 8 Menu, kitchen stations and special instructions
    command<AddSpecialInstructionArgs, &special_instructions::add_special_instruction_command>("add_special_instruction", 8, Mode::task),
    command<CreateAddonArgs, &menu::create_addon_command>("create_addon", 8, Mode::sync),
    decoded_by_dispatcher(command<CreateCategoryArgs, &menu::create_category_command>("create_category", 8, Mode::sync)),
    decoded_by_dispatcher(command<CreateKitchenStationArgs, &stations::create_kitchen_station_command>("create_kitchen_station", 8, Mode::sync)),
    decoded_by_dispatcher(command<CreateMenuItemArgs, &menu::create_menu_item_command>("create_menu_item", 8, Mode::sync)),
    decoded_by_dispatcher(command<CreateVariantArgs, &menu::create_variant_command>("create_variant", 8, Mode::sync)),
    command<TokenIdArgs, &menu::delete_addon_command>("delete_addon", 8, Mode::sync),
    command<TokenIdArgs, &menu::delete_category_command>("delete_category", 8, Mode::sync),
    command<TokenIdArgs, &stations::delete_kitchen_station_command>("delete_kitchen_station", 8, Mode::sync),
    command<TokenIdArgs, &menu::delete_menu_item_command>("delete_menu_item", 8, Mode::sync),
    command<DeleteSpecialInstructionArgs, &special_instructions::delete_special_instruction_command>("delete_special_instruction", 8, Mode::task),
    decoded_by_dispatcher(command<TokenIdArgs, &menu::delete_variant_command>("delete_variant", 8, Mode::sync)),
    decoded_by_dispatcher(read_command<TokenArgs, &menu::get_all_categories_command>("get_all_categories", 8, Mode::sync)),
    read_command<MenuItemIdArgs, &menu::get_all_item_addons_command>("get_all_item_addons", 8, Mode::sync),
    read_command<MenuItemIdArgs, &menu::get_all_item_variants_command>("get_all_item_variants", 8, Mode::sync),
    read_command<TokenArgs, &stations::get_all_kitchen_stations_command>("get_all_kitchen_stations", 8, Mode::sync),
    read_command<GetAllMenuItemsArgs, &menu::get_all_menu_items_command>("get_all_menu_items", 8, Mode::sync),
    read_command<TokenArgs, &special_instructions::get_all_special_instructions_command>("get_all_special_instructions", 8, Mode::sync),
    decoded_by_dispatcher(read_command<TokenArgs, &menu::get_categories_command>("get_categories", 8, Mode::sync)),
    decoded_by_dispatcher(read_command<MenuItemIdArgs, &menu::get_item_addons_command>("get_item_addons", 8, Mode::sync)),
    decoded_by_dispatcher(read_command<MenuItemIdArgs, &menu::get_item_variants_command>("get_item_variants", 8, Mode::sync)),
    read_command<TokenArgs, &stations::get_kitchen_stations_command>("get_kitchen_stations", 8, Mode::sync),
    decoded_by_dispatcher(read_command<GetMenuItemsArgs, &menu::get_menu_items_answer_command>("get_menu_items", 8, Mode::sync)),
    read_command<TokenArgs, &special_instructions::get_special_instructions_command>("get_special_instructions", 8, Mode::sync),
    command<MigrateLocalInstructionsArgs, &special_instructions::migrate_local_instructions_command>("migrate_local_instructions", 8, Mode::task),
    decoded_by_dispatcher(command<ReorderCategoriesArgs, &menu::reorder_categories_command>("reorder_categories", 8, Mode::sync)),
    command<ReorderSpecialInstructionsArgs, &special_instructions::reorder_special_instructions_command>("reorder_special_instructions", 8, Mode::task),
    command<ResetSpecialInstructionsArgs, &special_instructions::reset_special_instructions_command>("reset_special_instructions", 8, Mode::task),
    decoded_by_dispatcher(read_command<SearchMenuItemsArgs, &menu::search_menu_items_command>("search_menu_items", 8, Mode::sync)),
    command<TokenIdArgs, &menu::toggle_addon_availability_command>("toggle_addon_availability", 8, Mode::sync),
    decoded_by_dispatcher(command<TokenIdArgs, &menu::toggle_item_availability_command>("toggle_item_availability", 8, Mode::sync)),
    command<TokenIdArgs, &menu::toggle_variant_availability_command>("toggle_variant_availability", 8, Mode::sync),
    command<UpdateAddonArgs, &menu::update_addon_command>("update_addon", 8, Mode::sync),
    decoded_by_dispatcher(command<UpdateCategoryArgs, &menu::update_category_command>("update_category", 8, Mode::sync)),
    command<UpdateKitchenStationArgs, &stations::update_kitchen_station_command>("update_kitchen_station", 8, Mode::sync),
    command<UpdateMenuItemArgs, &menu::update_menu_item_command>("update_menu_item", 8, Mode::sync),
    command<UpdateSpecialInstructionArgs, &special_instructions::update_special_instruction_command>("update_special_instruction", 8, Mode::task),
    decoded_by_dispatcher(command<UpdateVariantArgs, &menu::update_variant_command>("update_variant", 8, Mode::sync)),
};

}  // namespace

// Exposes thirty-eight rows, where the wrapping of each one matters. decoded_by_dispatcher takes a
// finished row and goes outside command or read_command, and it is set per row, not per family:
// create_menu_item has it and update_menu_item doesn't. Use read_command only for a handler that
// never writes, as its rows are served by the read-only pool. Names and handlers can differ:
// get_menu_items runs get_menu_items_answer_command. The six Mode::task rows are all
// special_instructions commands that use command; the two lists of that namespace are Mode::sync.
std::span<const CommandRow> menu() { return kRows; }

}  // namespace tavolyn::commands::rows
