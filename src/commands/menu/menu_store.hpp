#pragma once
// The SQL of the menu that several menu commands share: the select lists of
// the Category, MenuItem, ItemVariant and ItemAddon records, the single-row
// reads and the existence probes. Each runs on the caller's locked
// connection; a single-row read fails with "Query returned no rows" when no
// row matches, or with the database's text, and each caller decides what
// that means.
//
// Flags. The rows are read through the records' declarations
// (models::RowReader), which would take any value but 0 as true; the select
// lists below fix the menu's own rules instead:
//   - a flag is true exactly when it holds 1 (2 reads as false), and a NULL
//     or a value that is no integer fails the row: `is_veg`, `is_available`,
//     the active and default marks;
//   - the eight allergen and diet flags never fail: true exactly when they
//     hold 1, false for NULL or anything else;
//   - `is_bar_item` is true for any integer but 0 within 32 bits (2 reads as
//     true), false for NULL or anything else;
//   - a category's `is_alcohol` counts NULL as 0.
// Every other column is read as its field's type; a NULL in a required one,
// a value of the wrong kind or an integer beyond 32 bits fails the row.

#include <optional>
#include <string>
#include <string_view>

#include "commands/menu/rules.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::menu {

using models::Category;
using models::ItemAddon;
using models::ItemVariant;
using models::MenuItem;

// "SELECT <the record's columns> FROM <its table> " (ready for a WHERE clause).
extern const std::string kCategorySelect;
extern const std::string kMenuItemSelect;
extern const std::string kVariantSelect;
extern const std::string kAddonSelect;

db::DbResult<Category> read_category(db::Connection& conn, std::string_view id);
db::DbResult<MenuItem> read_menu_item(db::Connection& conn, std::string_view id);
db::DbResult<ItemVariant> read_variant(db::Connection& conn, std::string_view id);
db::DbResult<ItemAddon> read_addon(db::Connection& conn, std::string_view id);

// The two tables of item options, which switch on and off alike.
enum class OptionTable { Variants, Addons };

// Sets `is_active` to 0; `missing` when no row has the id.
Result<void, std::string> switch_option_off(db::Connection& conn, OptionTable table, std::string_view id,
                                            const char* missing);
// Flips `is_active` and gives the new flag (true exactly when it is 1);
// `missing` when no row has the id.
Result<bool, std::string> flip_option(db::Connection& conn, OptionTable table, std::string_view id,
                                      const char* missing);

// Whether a row has this id; a failing probe answers false.
bool category_exists(db::Connection& conn, std::string_view id);
bool menu_item_exists(db::Connection& conn, std::string_view id);
// Whether `variant_id` is an active variant of `item_id`.
bool active_variant_of_item(db::Connection& conn, std::string_view variant_id, std::string_view item_id);

}  // namespace tavolyn::menu
