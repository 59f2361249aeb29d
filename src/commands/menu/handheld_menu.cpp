/*
 * Runs the read-only menu queries, each returning available or active rows as
 * models::ReadableRows. The item list without a category and the search share one liquor filter,
 * so they leave out the same items; asking for a category bypasses it. Values that come from the
 * caller are bound as parameters, never spliced into the SQL.
 */
#include "commands/menu/handheld_menu.hpp"

#include "commands/menu/menu_store.hpp"

namespace tavolyn::menu {
namespace {

// The categories whose items the plain list and the search leave out: one
// named "liquor" (ASCII case aside), and every child of one.
constexpr const char* kOutsideLiquor =
    "category_id IN (SELECT c.id FROM categories c LEFT JOIN categories p ON p.id = c.parent_id "
    "WHERE LOWER(c.name) <> 'liquor' AND (p.id IS NULL OR LOWER(p.name) <> 'liquor'))";

}  // namespace

models::ReadableRows<models::Category> list_active_categories(db::Connection& conn) {
  return models::read_readable_rows<models::Category>(conn,
                                                      kCategorySelect + "WHERE is_active = 1 ORDER BY display_order, name");
}

models::ReadableRows<models::MenuItem> list_available_items(db::Connection& conn,
                                                            const std::optional<std::string>& category_id) {
  // One bound value serves both uses of ?1. Only direct children are reached, which covers a tree
  // of two levels.
  if (category_id) {
    return models::read_readable_rows<models::MenuItem>(
        conn,
        kMenuItemSelect +
            "WHERE is_available = 1 AND (category_id = ?1 OR category_id IN "
            "(SELECT id FROM categories WHERE parent_id = ?1)) ORDER BY display_order, name",
        {*category_id});
  }
  // An item whose category row is missing is left out, because the filter is a positive IN.
  return models::read_readable_rows<models::MenuItem>(
      conn, kMenuItemSelect + "WHERE is_available = 1 AND " + kOutsideLiquor + " ORDER BY display_order, name");
}

// For example, 5%_a becomes %5\%\_a%. An empty query gives %%, which matches every name.
std::string like_contains_pattern(std::string_view query) {
  std::string out = "%";
  for (char c : query) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out + "%";
}

// An item without a short name is matched by its name alone, since NULL LIKE gives NULL.
models::ReadableRows<models::MenuItem> search_available_items(db::Connection& conn, std::string_view query) {
  return models::read_readable_rows<models::MenuItem>(
      conn,
      kMenuItemSelect + "WHERE is_available = 1 AND " + kOutsideLiquor +
          " AND (name LIKE ?1 ESCAPE '\\' OR short_name LIKE ?1 ESCAPE '\\') ORDER BY name LIMIT " +
          std::to_string(kItemSearchLimit),
      {like_contains_pattern(query)});
}

models::ReadableRows<models::ItemVariant> list_active_variants(db::Connection& conn, std::string_view item_id) {
  return models::read_readable_rows<models::ItemVariant>(
      conn, kVariantSelect + "WHERE item_id = ?1 AND is_active = 1 ORDER BY display_order, name",
      {std::string(item_id)});
}

// SQLite sorts NULL first, which is what puts the ungrouped add-ons on top.
models::ReadableRows<models::ItemAddon> list_active_addons(db::Connection& conn, std::string_view item_id) {
  return models::read_readable_rows<models::ItemAddon>(
      conn, kAddonSelect + "WHERE item_id = ?1 AND is_active = 1 ORDER BY addon_group, name", {std::string(item_id)});
}

}  // namespace tavolyn::menu
