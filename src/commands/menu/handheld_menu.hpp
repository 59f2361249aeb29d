#pragma once
// The menu as a handheld browses it, beside the family's own listings:
// named reads whose rows read as models/row_lists.hpp says. Kept out of
// menu_store.hpp so that a new one rebuilds only its callers.
//
// Every function runs on the caller's connection (locked, or one of the read
// pool's).

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::menu {

// Active categories by display order, then name; subcategories and liquor
// categories among them, flat.
models::ReadableRows<models::Category> list_active_categories(db::Connection& conn);
// Available items by display order, then name. Without a category: every
// item of an existing category, except those of a category named "liquor"
// (the whole name, ASCII letters of any case) or of a child of one. With
// one: the items of that category and of its direct children, liquor or not.
models::ReadableRows<models::MenuItem> list_available_items(db::Connection& conn,
                                                            const std::optional<std::string>& category_id);
// At most kItemSearchLimit available items outside the liquor categories
// whose name or short name holds `query` literally ("%", "_" and "\" match
// only themselves; ASCII letters in any case), by name.
inline constexpr int kItemSearchLimit = 50;
models::ReadableRows<models::MenuItem> search_available_items(db::Connection& conn, std::string_view query);
// `query` as a LIKE pattern with "\" as its escape character: "%" + text + "%".
std::string like_contains_pattern(std::string_view query);
// Active variants of the item by display order, then name.
models::ReadableRows<models::ItemVariant> list_active_variants(db::Connection& conn, std::string_view item_id);
// Active add-ons of the item: ungrouped first, then by group, then by name.
models::ReadableRows<models::ItemAddon> list_active_addons(db::Connection& conn, std::string_view item_id);

}  // namespace tavolyn::menu
