/*
 * Reads and writes the categories table on the caller's connection, with the text and tax checks
 * split off into functions that touch no database. Creation and update expect the checked copy
 * those return and store its values without trimming again. Whenever a parent is set,
 * validate_category_parent runs ahead of the write and keeps the tree at two levels. The writes
 * stamp updated_at and announce "categories" to sync once the change has succeeded.
 */
#include "commands/menu/categories.hpp"

#include "commands/menu/menu_store.hpp"
#include "commands/menu/rules.hpp"
#include "common/random.hpp"
#include "db/seed.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::menu {
namespace {

constexpr std::size_t kNameLimit = 100;
constexpr std::size_t kShortNameLimit = 20;

}  // namespace

Result<std::vector<Category>> list_categories(db::Connection& conn, const Services&, const Actor&, Listing listing) {
  if (listing == Listing::Active) {
    return conn.query_map(kCategorySelect + "WHERE is_active = 1 ORDER BY display_order, name",
                          models::RowReader<Category>{});
  }
  // The full list drops the placeholder category by id, while the active list goes by the flag
  // alone. The macro is joined as a neighbouring literal, so it must expand to a string literal
  // that is itself valid SQL.
  return conn.query_map(kCategorySelect + "WHERE id <> " TAVOLYN_PLACEHOLDER_MENU_ID " ORDER BY display_order, name",
                        models::RowReader<Category>{});
}

Result<CreateCategoryInput> check_new_category(const CreateCategoryInput& input) {
  CreateCategoryInput out = input;
  out.name = TRY(trimmed_within(input.name, "Category name", kNameLimit));
  if (out.name.empty()) return err("Category name is required");
  out.short_name = TRY(optional_trimmed_within(input.short_name, "Short name", kShortNameLimit));
  TRY(check_tax_rate(input.tax_rate));
  return out;
}

Result<Category> create_category(db::Connection& conn, const Services& services, const Actor&,
                                 const CreateCategoryInput& input) {
  // Presence alone triggers the check, so an empty parent is looked up as an id here, unlike in
  // update_category.
  if (input.parent_id) TRY(validate_category_parent(conn, *input.parent_id, std::nullopt));
  std::string now = services.now_stamp();
  Category c{.id = new_uuid_v4(),
             .name = input.name,
             .short_name = input.short_name,
             .parent_id = input.parent_id,
             .display_order = 0,
             .is_active = input.is_active.value_or(true),
             .tax_rate = input.tax_rate,
             .is_alcohol = input.is_alcohol.value_or(false),
             .created_at = now,
             .updated_at = now};
  if (input.display_order) {
    c.display_order = *input.display_order;
  } else {
    // The maximum spans inactive categories and subcategories too, giving one sequence for the
    // whole table; on an empty table it is 0. A failed read falls back to position 1 rather than
    // ending the creation.
    auto highest = conn.query_one<std::int64_t>("SELECT COALESCE(MAX(display_order), 0) FROM categories");
    c.display_order = highest.ok() ? next_position(*highest) : 1;
  }
  TRY(conn.execute(
      "INSERT INTO categories (id, name, short_name, parent_id, display_order, is_active, tax_rate, is_alcohol, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      c.id, c.name, c.short_name, c.parent_id, c.display_order, c.is_active, c.tax_rate, c.is_alcohol, c.created_at,
      c.updated_at));
  sync::announce_records(services.sync(), {"categories"});
  return c;
}

Result<UpdateCategoryInput> check_category_update(const UpdateCategoryInput& input) {
  UpdateCategoryInput out = input;
  if (input.name) {
    out.name = TRY(trimmed_within(*input.name, "Category name", kNameLimit));
    if (out.name->empty()) return err("Category name cannot be empty");
  }
  out.short_name = TRY(optional_trimmed_within(input.short_name, "Short name", kShortNameLimit));
  TRY(check_tax_rate(input.tax_rate));
  return out;
}

// Absent fields are bound as NULL and COALESCE then keeps the column, which means a short name or
// tax rate can't be set back to NULL here.
Result<Category> update_category(db::Connection& conn, const Services& services, const Actor&, std::string_view id,
                                 const UpdateCategoryInput& input) {
  // An empty parent skips the check because it only moves the category up. This runs before the
  // UPDATE, so with an unknown id a bad parent is what gets reported.
  if (input.parent_id && !input.parent_id->empty()) TRY(validate_category_parent(conn, *input.parent_id, id));
  // parent_id: absent keeps it, the empty text clears it, any other text sets it.
  int changed = TRY(conn.execute(
      "UPDATE categories SET name = COALESCE(?1, name), short_name = COALESCE(?2, short_name), "
      "parent_id = CASE WHEN ?3 IS NULL THEN parent_id WHEN ?3 = '' THEN NULL ELSE ?3 END, "
      "display_order = COALESCE(?4, display_order), is_active = COALESCE(?5, is_active), "
      "tax_rate = COALESCE(?6, tax_rate), is_alcohol = COALESCE(?7, is_alcohol), updated_at = ?8 WHERE id = ?9",
      input.name, input.short_name, input.parent_id, input.display_order, input.is_active, input.tax_rate,
      input.is_alcohol, services.now_stamp(), id));
  if (changed == 0) return err("Category not found");
  sync::announce_records(services.sync(), {"categories"});
  return read_category(conn, id);
}

Status delete_category(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  // Matches on the id alone, so switching off an inactive category succeeds again and renews
  // updated_at.
  int changed = TRY(conn.execute("UPDATE categories SET is_active = 0, updated_at = ?1 WHERE id = ?2",
                                 services.now_stamp(), id));
  if (changed == 0) return err("Category not found");
  sync::announce_records(services.sync(), {"categories"});
  return {};
}

Status reorder_categories(db::Connection& conn, const Services& services, const Actor&,
                          const std::vector<std::string>& ids) {
  std::string now = services.now_stamp();
  auto tx = TRY(conn.transaction());
  // With ids C, A, B the rows get 0, 1, 2. Unlisted categories keep their numbers, and an id
  // listed twice ends with its later position.
  for (std::size_t position = 0; position < ids.size(); ++position) {
    TRY(conn.execute("UPDATE categories SET display_order = ?1, updated_at = ?2 WHERE id = ?3",
                     static_cast<std::int64_t>(position), now, ids[position]));
  }
  TRY(tx.commit());
  sync::announce_records(services.sync(), {"categories"});
  return {};
}

Status validate_category_parent(db::Connection& conn, std::string_view parent_id,
                                std::optional<std::string_view> own_id) {
  if (own_id && parent_id == *own_id) return err("A category cannot be its own parent");
  // The outer result tells whether an active parent row was read, the inner optional whether that
  // row has a parent of its own. A failure of the query itself also ends up as "not found or
  // inactive".
  auto parent =
      conn.query_one<std::optional<std::string>>("SELECT parent_id FROM categories WHERE id = ?1 AND is_active = 1",
                                                 parent_id);
  if (!parent) return err("Parent category not found or inactive");
  if (parent->has_value()) return err("Categories can only be nested one level deep");
  if (!own_id) return {};
  // If A holds B, putting A under C would make three levels. Only active children count, so
  // switched-off subcategories don't block the move.
  bool has_children = TRY(conn.query_one<bool>(
      "SELECT COUNT(*) > 0 FROM categories WHERE parent_id = ?1 AND is_active = 1", *own_id));
  if (has_children) return err("Cannot nest a category that has subcategories");
  return {};
}

}  // namespace tavolyn::menu
