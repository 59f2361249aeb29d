/*
 * Reads and writes drink recipes, each a row in drink_recipes with its pours in
 * drink_recipe_ingredients. Reading takes two steps: a recipe is loaded with its joined names,
 * then fill_ingredients adds its pours with a second query. Saving checks the whole input before
 * it writes, then writes and reads back inside one transaction. has_drink_recipe answers for
 * exactly one item and variant, and the list of complete liquor items is built on it.
 */
#include "commands/bar/drink_recipes.hpp"

#include "commands/bar/list_query.hpp"
#include "commands/bar/open_bottle_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "models/row.hpp"

namespace tavolyn::bar {
namespace {

// LEFT JOINs keep a recipe in the result when its menu item or variant row is missing, or when it
// has no variant; the name is then NULL. Callers append their own WHERE clause.
constexpr const char* kRecipeSelect =
    "SELECT dr.id AS id, dr.menu_item_id AS menu_item_id, mi.name AS menu_item_name, dr.variant_id AS variant_id, "
    "iv.name AS variant_name, dr.consumption_type AS consumption_type, dr.created_at AS created_at, dr.updated_at AS "
    "updated_at FROM drink_recipes dr LEFT JOIN menu_items mi ON dr.menu_item_id = mi.id LEFT JOIN item_variants iv "
    "ON dr.variant_id = iv.id";

// The inner join leaves out an ingredient whose stock item row is gone. `IS 1` yields 0 or 1 even
// for a NULL is_primary, where `=` would yield NULL.
constexpr const char* kIngredientSelect =
    "SELECT dri.id AS id, dri.drink_recipe_id AS drink_recipe_id, dri.stock_item_id AS stock_item_id, si.name AS "
    "stock_item_name, dri.quantity_ml AS quantity_ml, dri.is_primary IS 1 AS is_primary, dri.created_at AS "
    "created_at FROM drink_recipe_ingredients dri JOIN stock_items si ON dri.stock_item_id = si.id "
    "WHERE dri.drink_recipe_id = ?1";

// With `unordered` the rows come in whatever order SQLite yields them.
enum class IngredientOrder { listed, unordered };

// Needs recipe.id to be set, and replaces whatever ingredients the recipe held.
db::DbResult<void> fill_ingredients(db::Connection& conn, models::DrinkRecipe& recipe, IngredientOrder order) {
  std::string sql = kIngredientSelect;
  if (order == IngredientOrder::listed) sql += " ORDER BY dri.is_primary DESC, si.name";
  recipe.ingredients = TRY(conn.query_map(sql, models::RowReader<models::DrinkRecipeIngredient>{}, recipe.id));
  return {};
}

}  // namespace

Result<bool> has_drink_recipe(db::Connection& conn, std::string_view menu_item_id,
                              const std::optional<std::string>& variant_id) {
  // A NULL never equals anything in SQL, so the recipe without a variant needs its own query with
  // IS NULL.
  if (variant_id) {
    return conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id = ?2)", menu_item_id,
        *variant_id);
  }
  return conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id IS NULL)", menu_item_id);
}

Result<std::vector<models::DrinkRecipe>> list_drink_recipes(db::Connection& conn,
                                                            const std::optional<std::string>& menu_item_id,
                                                            const std::optional<std::string>& variant_id) {
  // The always-true condition lets either filter be appended with AND, whichever of them is
  // present.
  std::string sql = std::string(kRecipeSelect) + " WHERE 1=1";
  std::vector<db::Value> values;
  if (menu_item_id) {
    values.emplace_back(*menu_item_id);
    // The number is taken after the value is added, so placeholder and position agree: a variant
    // alone becomes ?1, and with an item before it ?2.
    sql += " AND dr.menu_item_id = ?" + std::to_string(values.size());
  }
  // An absent variant means no filter here, whereas has_drink_recipe takes it as "the recipe
  // without a variant".
  if (variant_id) {
    values.emplace_back(*variant_id);
    sql += " AND dr.variant_id = ?" + std::to_string(values.size());
  }
  sql += " ORDER BY mi.name, iv.name";
  auto out = TRY(read_rows<models::DrinkRecipe>(conn, sql, values));
  for (auto& recipe : out) {
    // Runs one query per recipe, and a failure in one fails the whole list.
    if (auto r = fill_ingredients(conn, recipe, IngredientOrder::listed); !r) return err(r.error().text());
  }
  return out;
}

Result<models::DrinkRecipe> save_drink_recipe(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                                              const commands::SaveDrinkRecipeInput& input) {
  // Taken once, so the recipe and all its ingredients carry the same time.
  const std::string now = format_local_rfc3339(services.now());
  if (input.consumption_type != "peg" && input.consumption_type != "cocktail") {
    return err("consumption_type must be 'peg' or 'cocktail'");
  }
  if (input.ingredients.empty()) return err("At least one ingredient is required");
  for (const auto& ingredient : input.ingredients) {
    // Written as a negation so that NaN, which fails every comparison, is refused along with zero
    // and negative amounts.
    if (!(ingredient.quantity_ml > 0)) return err("Ingredient quantity_ml must be greater than 0");
    auto liquor = conn.query_one<std::int64_t>("SELECT is_liquor FROM stock_items WHERE id = ?1 AND is_active = 1",
                                               ingredient.stock_item_id);
    if (!liquor) return err("Stock item " + ingredient.stock_item_id + " not found or inactive");
    if (*liquor != 1) return err("Stock item " + ingredient.stock_item_id + " is not a liquor item");
  }
  // One transaction: a failure part-way must not leave the recipe with only
  // some of its new ingredients.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // IS also matches NULL with NULL. With `=` a recipe without a variant would never be found, and
  // each save would add another one.
  auto existing = conn.query_one<std::string>(
      "SELECT id FROM drink_recipes WHERE menu_item_id = ?1 AND (variant_id IS ?2 OR (?2 IS NULL AND variant_id IS "
      "NULL)) LIMIT 1",
      input.menu_item_id, input.variant_id);
  std::string recipe_id;
  if (existing) {
    // The stored id wins over any id in the input. The loop below only inserts, so it relies on
    // rewrite_recipe having removed the old ingredients.
    recipe_id = *existing;
    if (auto r = rewrite_recipe(conn, recipe_id, input.consumption_type, now); !r) return err(r.error().text());
  } else {
    recipe_id = input.id.value_or(new_uuid_v4());
    if (auto r = insert_recipe(conn, {recipe_id, input.menu_item_id, input.variant_id, input.consumption_type, now});
        !r) {
      return err(r.error().text());
    }
  }
  for (const auto& ingredient : input.ingredients) {
    if (auto r = insert_ingredient(conn, {recipe_id, ingredient.stock_item_id, ingredient.quantity_ml,
                                          ingredient.is_primary.value_or(false), now});
        !r) {
      return err(r.error().text());
    }
  }
  // Read back within the transaction, so the answer has the joined names and the stored times, and
  // a failed read leaves the save uncommitted.
  auto recipe = conn.query_row(std::string(kRecipeSelect) + " WHERE dr.id = ?1",
                               models::RowReader<models::DrinkRecipe>{}, recipe_id);
  if (!recipe) return err("Failed to retrieve saved recipe");
  if (auto r = fill_ingredients(conn, *recipe, IngredientOrder::unordered); !r) return err(r.error().text());
  // The last step that can fail: every return above leaves without a commit.
  if (auto r = tx->commit(); !r) return err(r.error().text());
  return std::move(recipe).value();
}

Status delete_drink_recipe(db::Connection& conn, const commands::Services&, const commands::Actor&, const std::string& id) {
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto removed = delete_recipe(conn, id);
  if (!removed) return err(removed.error().text());
  // No row removed means the id is unknown; the transaction then ends without a commit.
  if (*removed == 0) return err("Drink recipe " + id + " not found");
  if (auto r = tx->commit(); !r) return err(r.error().text());
  return {};
}

// `up` pairs each available bar item with its category and, row by row, that category's ancestors.
// If whisky lies under spirits and only spirits is flagged, the item appears with both and
// qualifies through the second. UNION drops repeated pairs, so a loop among the categories still
// ends. An item without a category matches nothing and is left out.
Result<std::vector<std::string>> liquor_items_with_complete_recipes(db::Connection& conn) {
  // The item's category or any ancestor flagged as alcohol.
  auto items = conn.query_column<std::string>(
      "WITH RECURSIVE up(item_id, category_id) AS (SELECT mi.id, mi.category_id FROM menu_items mi "
      "WHERE mi.station = 'bar' AND mi.is_available = 1 UNION SELECT up.item_id, c.parent_id FROM up JOIN "
      "categories c ON c.id = up.category_id WHERE c.parent_id IS NOT NULL) "
      "SELECT mi.id FROM menu_items mi WHERE mi.station = 'bar' AND mi.is_available = 1 AND EXISTS (SELECT 1 FROM "
      "up JOIN categories c ON c.id = up.category_id WHERE up.item_id = mi.id AND COALESCE(c.is_alcohol, 0) = 1) "
      "ORDER BY mi.name");
  if (!items) return err(items.error().text());
  std::vector<std::string> complete;
  for (const auto& item : *items) {
    auto variants = conn.query_column<std::string>(
        "SELECT id FROM item_variants WHERE item_id = ?1 AND is_active = 1", item);
    if (!variants) return err(variants.error().text());
    bool ok = true;
    // Without active variants the item's own recipe decides. With them it plays no part: of two
    // active variants with one recipe between them, the item is incomplete even if it has a recipe
    // of its own.
    if (variants->empty()) {
      auto own = has_drink_recipe(conn, item, std::nullopt);
      ok = own && *own;
    } else {
      for (const auto& variant : *variants) {
        auto has = has_drink_recipe(conn, item, variant);
        // A lookup that fails counts as a missing recipe and drops only this item, while a failure
        // to read the variants above fails the whole call.
        if (!has || !*has) {
          ok = false;
          break;
        }
      }
    }
    if (ok) complete.push_back(item);
  }
  return complete;
}

}  // namespace tavolyn::bar
