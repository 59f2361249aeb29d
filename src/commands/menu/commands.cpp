/*
 * Connects the command table to the menu operations. A call that carries an input first passes it
 * through its check function; TRY returns a failure at once, before the token is looked at, and
 * otherwise the trimmed copy goes on. The helper with_session or with_permission then calls the
 * operation with the remaining arguments, and as_app_error_lock wraps whatever comes back. Each
 * write finds its access code in kRows by the address of its own command function, so the two must
 * stay paired.
 */
#include "commands/menu/commands.hpp"

#include "commands/kit/lock_text.hpp"
#include "commands/kit/run.hpp"
#include "commands/menu/addons.hpp"
#include "commands/menu/categories.hpp"
#include "commands/menu/menu_items.hpp"
#include "commands/menu/rows.hpp"
#include "commands/menu/variants.hpp"

namespace tavolyn::menu {

using namespace commands;

// ---- categories ----

Result<std::vector<Category>> get_categories_command(CommandContext& ctx, TokenArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, list_categories, Listing::Active));
}

Result<std::vector<Category>> get_all_categories_command(CommandContext& ctx, TokenArgs args) {
  // The full list, inactive categories included, needs no more than a session.
  return as_app_error_lock(with_session(ctx, args.token, list_categories, Listing::All));
}

// create_category stores what it is given, so it must receive the checked `input`, not args.input,
// or untrimmed texts would reach the table.
Result<Category> create_category_command(CommandContext& ctx, CreateCategoryArgs args) {
  auto input = TRY(check_new_category(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_category_command>(kRows), create_category, input));
}

// The check sees only the fields that were sent; whether args.id exists is found out by the UPDATE
// itself.
Result<Category> update_category_command(CommandContext& ctx, UpdateCategoryArgs args) {
  auto input = TRY(check_category_update(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&update_category_command>(kRows), update_category, args.id, input));
}

Status delete_category_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&delete_category_command>(kRows), delete_category, args.id));
}

// The ids pass through unchecked; one that matches no category updates nothing, but its place in
// the list still uses up a number.
Status reorder_categories_command(CommandContext& ctx, ReorderCategoriesArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&reorder_categories_command>(kRows), reorder_categories, args.ids));
}

// ---- menu items ----

Result<std::vector<MenuItem>> get_menu_items_command(CommandContext& ctx, GetMenuItemsArgs args) {
  return as_app_error_lock(
      with_session(ctx, args.token, get_menu_items, args.category_id, args.parent_category_id));
}

// Takes the same arguments as get_menu_items_command, so a change to the filters has to be made in
// both.
Result<json::Written<std::vector<MenuItem>>> get_menu_items_answer_command(CommandContext& ctx, GetMenuItemsArgs args) {
  return as_app_error_lock(
      with_session(ctx, args.token, get_menu_items_answer, args.category_id, args.parent_category_id));
}

Result<std::vector<MenuItem>> search_menu_items_command(CommandContext& ctx, SearchMenuItemsArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, search_menu_items, args.query));
}

Result<std::vector<MenuItem>> get_all_menu_items_command(CommandContext& ctx, GetAllMenuItemsArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_all_menu_items, args.category_id));
}

Result<MenuItem> create_menu_item_command(CommandContext& ctx, CreateMenuItemArgs args) {
  auto input = TRY(check_new_menu_item(args.input));
  // row_code is given this function's own address; a copied body that keeps another function's
  // address would use that command's code instead.
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_menu_item_command>(kRows), create_menu_item, input));
}

Result<MenuItem> update_menu_item_command(CommandContext& ctx, UpdateMenuItemArgs args) {
  auto input = TRY(check_menu_item_update(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&update_menu_item_command>(kRows), update_menu_item, args.id, input));
}

Status delete_menu_item_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&delete_menu_item_command>(kRows), delete_menu_item, args.id));
}

Result<MenuItem> toggle_item_availability_command(CommandContext& ctx, TokenIdArgs args) {
  // Answers with the item, whereas the variant and add-on toggles answer with the new flag alone.
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&toggle_item_availability_command>(kRows),
                                           toggle_item_availability, args.id));
}

// ---- variants ----

Result<std::vector<ItemVariant>> get_item_variants_command(CommandContext& ctx, MenuItemIdArgs args) {
  // Variants and add-ons are listed per item, so the item id goes in ahead of the Listing; the
  // helper passes arguments on by position.
  return as_app_error_lock(with_session(ctx, args.token, list_item_variants, args.item_id, Listing::Active));
}

Result<std::vector<ItemVariant>> get_all_item_variants_command(CommandContext& ctx, MenuItemIdArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, list_item_variants, args.item_id, Listing::All));
}

Result<ItemVariant> create_variant_command(CommandContext& ctx, CreateVariantArgs args) {
  auto input = TRY(check_new_variant(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_variant_command>(kRows), create_variant, input));
}

Result<ItemVariant> update_variant_command(CommandContext& ctx, UpdateVariantArgs args) {
  // Here args.id names the variant; UpdateVariantInput carries no item id, so a variant can't
  // change items by this route.
  auto input = TRY(check_variant_update(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&update_variant_command>(kRows), update_variant, args.id, input));
}

Status delete_variant_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&delete_variant_command>(kRows), delete_variant, args.id));
}

Result<bool> toggle_variant_availability_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&toggle_variant_availability_command>(kRows),
                                           toggle_variant_availability, args.id));
}

// ---- add-ons ----

Result<std::vector<ItemAddon>> get_item_addons_command(CommandContext& ctx, MenuItemIdArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, list_item_addons, args.item_id, Listing::Active));
}

Result<std::vector<ItemAddon>> get_all_item_addons_command(CommandContext& ctx, MenuItemIdArgs args) {
  // Inactive add-ons are included, so one that was switched off can be found and toggled back on.
  return as_app_error_lock(with_session(ctx, args.token, list_item_addons, args.item_id, Listing::All));
}

Result<ItemAddon> create_addon_command(CommandContext& ctx, CreateAddonArgs args) {
  auto input = TRY(check_new_addon(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_addon_command>(kRows), create_addon, input));
}

Result<ItemAddon> update_addon_command(CommandContext& ctx, UpdateAddonArgs args) {
  auto input = TRY(check_addon_update(args.input));
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&update_addon_command>(kRows), update_addon, args.id, input));
}

Status delete_addon_command(CommandContext& ctx, TokenIdArgs args) {
  // The row stays in the table, so toggle_addon_availability_command can bring it back.
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&delete_addon_command>(kRows), delete_addon, args.id));
}

Result<bool> toggle_addon_availability_command(CommandContext& ctx, TokenIdArgs args) {
  // Takes no target state: two calls in a row put the flag back where it was, so repeating a
  // request undoes it.
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&toggle_addon_availability_command>(kRows),
                                           toggle_addon_availability, args.id));
}

// The span points into kRows itself, the same table the writes above take their codes from, so an
// entry changed there affects both.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::menu
