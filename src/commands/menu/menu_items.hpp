#pragma once
// Menu items: the lists and the search that selling and menu management
// read, creation, editing with its per-field change log, the soft delete and
// the availability switch.
//
// Every operation runs on the caller's locked connection. A change of an
// item's name, price, tax rate, availability or HSN code leaves one
// `menu_item_audit` row per field; nothing here writes the hash-chained audit
// log, sends anything to other terminals or raises an event (items and their
// change log travel with the full data transfer). Times are local
// "%Y-%m-%d %H:%M:%S", taken once per call.
//
// Failures: the texts below, else the database's own message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/menu_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/codec.hpp"
#include "models/menu/menu.hpp"

namespace tavolyn::menu {

using commands::Actor;
using commands::CreateMenuItemInput;
using commands::Services;
using commands::UpdateMenuItemInput;
using models::MenuItem;

// The available items by display_order, then name (binary order): of
// `category_id` when given; else of `parent_category_id` and its direct
// subcategories (whatever their own flags) when that is given; else all.
Result<std::vector<MenuItem>> get_menu_items(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::optional<std::string>& category_id,
                                             const std::optional<std::string>& parent_category_id);

// get_menu_items written as its answer's JSON text, kept until the menu's
// items or categories change (the "menu" revision, db/content_memo.hpp),
// however busy the till is with orders: the billing screen asks for the whole menu
// again and again, and writing thousands of items out costs more than
// reading them. The text is exactly what writing get_menu_items' list gives;
// errors are get_menu_items' own and are not kept.
Result<json::Written<std::vector<MenuItem>>> get_menu_items_answer(
    db::Connection& conn, const Services& services, const Actor& actor, const std::optional<std::string>& category_id,
    const std::optional<std::string>& parent_category_id);

// At most 50 available items whose name or short name is LIKE "%query%"
// (the query as sent: "%" and "_" keep their meaning), by name.
Result<std::vector<MenuItem>> search_menu_items(db::Connection& conn, const Services& services, const Actor& actor,
                                                std::string_view query);

// Every item, available or not, of `category_id` when given, by
// display_order, then name.
Result<std::vector<MenuItem>> get_all_menu_items(db::Connection& conn, const Services& services, const Actor& actor,
                                                 const std::optional<std::string>& category_id);

// An HSN code is absent, blank, or 4 to 8 ASCII digits once trimmed; it is
// stored as sent. "HSN code must be 4-8 digits", "HSN code must contain only
// digits".
Status validate_hsn_code(const std::optional<std::string>& code);

// The checks made before the lock; gives the input with its name, short name
// and description trimmed (the image path and HSN code stay as sent).
// "Menu item name is required", "<label> must be <n> characters or less"
// (Menu item name 100, Short name 20, Description 500, Image path 500),
// "Price cannot be negative", "Tax rate must be between 0 and 100" and the
// HSN code's refusals.
Result<CreateMenuItemInput> check_new_menu_item(const CreateMenuItemInput& input);

// Adds an available item at the given position or after the last one of its
// category. "Category not found" (a category switched off is accepted).
// Gives the values written.
Result<MenuItem> create_menu_item(db::Connection& conn, const Services& services, const Actor& actor,
                                  const CreateMenuItemInput& input);

// As check_new_menu_item for the keys given; an empty name gives "Menu item
// name cannot be empty".
Result<UpdateMenuItemInput> check_menu_item_update(const UpdateMenuItemInput& input);

// Changes the given fields and writes the change log of the actor, all in
// one transaction: all or nothing. Gives the row as stored. "Category not
// found", "Menu item not found".
Result<MenuItem> update_menu_item(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view id, const UpdateMenuItemInput& input);

// Switches the item off (the same state as unavailable). "Menu item not found".
Status delete_menu_item(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// Flips the item's availability and gives it as stored; an unknown id gives
// "Query returned no rows".
Result<MenuItem> toggle_item_availability(db::Connection& conn, const Services& services, const Actor& actor,
                                          std::string_view id);

}  // namespace tavolyn::menu
