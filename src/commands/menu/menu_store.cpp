/*
 * Holds the SELECT texts, single-row reads, existence checks and option switches that menu
 * operations build on. Each SELECT stops after its table name and a space, so that callers can
 * append their own WHERE and ORDER BY. Flags are normalised inside the SQL, which gives every
 * reader of a text the same idea of true and false. The functions keep no state and open no
 * transaction; they run within whatever the caller has open on the connection.
 */
#include "commands/menu/menu_store.hpp"

#include "models/row.hpp"

namespace tavolyn::menu {
namespace {

// Strict flag: 1 is true, any other integer false, anything else NULL (which fails the read).
#define TAVOLYN_STRICT_FLAG(c) \
  "CASE WHEN typeof(" c ") = 'integer' AND " c " BETWEEN -2147483648 AND 2147483647 THEN " c " = 1 END AS " c
// Lenient flag: true exactly for 1, never fails.
#define TAVOLYN_LENIENT_FLAG(c) "(" c " IS 1) AS " c

}  // namespace

// For is_active, 1 gives true, 2 gives false, and NULL or a text value gives NULL. is_alcohol is
// lenient, and a NULL there reads as false. These strings are built at program start, so static
// initialisers in other files must not use them.
const std::string kCategorySelect =
    "SELECT id, name, short_name, parent_id, display_order, " TAVOLYN_STRICT_FLAG("is_active") ", tax_rate, "
    "(COALESCE(is_alcohol, 0) IS 1) AS is_alcohol, created_at, updated_at FROM categories ";

// Three readings of a flag meet here. A stored 2 is false for is_veg and for contains_nuts but
// true for is_bar_item, which takes any non-zero 32-bit integer. A NULL fails the read for is_veg
// and is_available, and counts as false for the others.
const std::string kMenuItemSelect =
    "SELECT id, category_id, name, short_name, description, price, tax_rate, " TAVOLYN_STRICT_FLAG("is_veg") ", "
    TAVOLYN_STRICT_FLAG("is_available") ", station, preparation_time, display_order, image_path, "
    TAVOLYN_LENIENT_FLAG("contains_nuts") ", " TAVOLYN_LENIENT_FLAG("contains_gluten") ", "
    TAVOLYN_LENIENT_FLAG("contains_dairy") ", " TAVOLYN_LENIENT_FLAG("contains_shellfish") ", "
    TAVOLYN_LENIENT_FLAG("contains_eggs") ", " TAVOLYN_LENIENT_FLAG("contains_soy") ", "
    TAVOLYN_LENIENT_FLAG("contains_sesame") ", " TAVOLYN_LENIENT_FLAG("is_vegan") ", hsn_code, created_at, updated_at, "
    "(typeof(is_bar_item) = 'integer' AND is_bar_item BETWEEN -2147483648 AND 2147483647 AND is_bar_item <> 0) "
    "AS is_bar_item, consumption_model FROM menu_items ";

// Both flags are strict, so a variant with NULL in either one fails the read instead of passing as
// switched off.
const std::string kVariantSelect =
    "SELECT id, item_id, name, price_modifier, " TAVOLYN_STRICT_FLAG("is_default") ", display_order, "
    TAVOLYN_STRICT_FLAG("is_active") " FROM item_variants ";

const std::string kAddonSelect =
    "SELECT id, item_id, name, price, addon_group, max_selection, " TAVOLYN_STRICT_FLAG("is_active")
    " FROM item_addons ";

#undef TAVOLYN_STRICT_FLAG
#undef TAVOLYN_LENIENT_FLAG

db::DbResult<Category> read_category(db::Connection& conn, std::string_view id) {
  return conn.query_row(kCategorySelect + "WHERE id = ?1", models::RowReader<Category>{}, id);
}

// Also serves as the read-back after an update or toggle, so callers get the flags as the lists
// show them.
db::DbResult<MenuItem> read_menu_item(db::Connection& conn, std::string_view id) {
  return conn.query_row(kMenuItemSelect + "WHERE id = ?1", models::RowReader<MenuItem>{}, id);
}

db::DbResult<ItemVariant> read_variant(db::Connection& conn, std::string_view id) {
  return conn.query_row(kVariantSelect + "WHERE id = ?1", models::RowReader<ItemVariant>{}, id);
}

db::DbResult<ItemAddon> read_addon(db::Connection& conn, std::string_view id) {
  return conn.query_row(kAddonSelect + "WHERE id = ?1", models::RowReader<ItemAddon>{}, id);
}

// A table name can't be bound as a parameter, so `table` picks between two fixed statements. An
// option that is already off still counts as changed; `missing` is returned only when no row has
// the id.
Result<void, std::string> switch_option_off(db::Connection& conn, OptionTable table, std::string_view id,
                                            const char* missing) {
  int changed = TRY(conn.execute(table == OptionTable::Variants
                                     ? "UPDATE item_variants SET is_active = 0 WHERE id = ?1"
                                     : "UPDATE item_addons SET is_active = 0 WHERE id = ?1",
                                 id));
  if (changed == 0) return err(missing);
  return {};
}

Result<bool, std::string> flip_option(db::Connection& conn, OptionTable table, std::string_view id,
                                      const char* missing) {
  bool variants = table == OptionTable::Variants;
  int changed = TRY(conn.execute(variants ? "UPDATE item_variants SET is_active = NOT is_active WHERE id = ?1"
                                          : "UPDATE item_addons SET is_active = NOT is_active WHERE id = ?1",
                                 id));
  if (changed == 0) return err(missing);
  // The new state is read from the row after the flip, so the caller gets what is stored and not a
  // guess from the earlier value.
  auto active = TRY(conn.query_one<std::int64_t>(
      variants ? "SELECT is_active FROM item_variants WHERE id = ?1" : "SELECT is_active FROM item_addons WHERE id = ?1",
      id));
  return active == 1;
}

// Gives false both when there is no such row and when the query fails, so callers can't tell the
// two apart. is_active plays no part.
bool category_exists(db::Connection& conn, std::string_view id) {
  auto row = conn.query_optional<std::int64_t>("SELECT 1 FROM categories WHERE id = ?1", id);
  return row.ok() && row->has_value();
}

bool menu_item_exists(db::Connection& conn, std::string_view id) {
  auto row = conn.query_optional<std::int64_t>("SELECT 1 FROM menu_items WHERE id = ?1", id);
  return row.ok() && row->has_value();
}

// The item is part of the condition, so an active variant that belongs to another item gives
// false, as does one whose flag is anything but 1.
bool active_variant_of_item(db::Connection& conn, std::string_view variant_id, std::string_view item_id) {
  auto row = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM item_variants WHERE id = ?1 AND item_id = ?2 AND is_active = 1", variant_id, item_id);
  return row.ok() && row->has_value();
}

}  // namespace tavolyn::menu
