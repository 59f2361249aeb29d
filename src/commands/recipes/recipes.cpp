/*
 * Reads, costs, replaces and copies recipes, checks stock against them and maps stations to
 * storage locations. Menu items and add-ons share one path: a RecipeOwner value picks the table or
 * column, and the public functions are thin wrappers over the shared helpers. Quantities are
 * stored in the unit they were entered in and converted to the stock item's unit at each reading,
 * so a recipe's cost follows the present unit and price of its stock items. Replacing or copying a
 * recipe deletes the old rows and writes the new ones inside one transaction, after the terminal
 * and the owner have been checked.
 */
#include "commands/recipes/recipes.hpp"

#include <map>

#include "commands/audit/audit_chain.hpp"
#include "commands/recipes/recipe_costing.hpp"
#include "commands/recipes/recipe_store.hpp"
#include "commands/stock/units.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::recipes {
namespace {

// What an owner's costing heads with: its name and price.
struct OwnerHead {
  std::string name;
  double price = 0;
};
// The names given here must equal the column names in owner_head's SELECT, since the row reader
// fills the struct through this record.
constexpr auto json_record(std::type_identity<OwnerHead>) {
  using models::column;
  return json::record<OwnerHead>("OwnerHead", column("name", &OwnerHead::name), column("price", &OwnerHead::price));
}

// The inner join leaves out a recipe row whose stock item no longer exists. The text ends in a
// space so that a WHERE clause can be appended directly.
constexpr const char* kIngredientColumns =
    "SELECT r.id AS id, r.menu_item_id AS menu_item_id, r.addon_id AS addon_id, r.stock_item_id AS stock_item_id, "
    "s.name AS stock_item_name, s.unit AS stock_item_unit, r.quantity AS quantity, r.unit AS unit, r.notes AS notes "
    "FROM recipes r JOIN stock_items s ON r.stock_item_id = s.id ";

// What cost_owner hands back: the rows as listed, their summed cost, and that cost as a percentage
// of the owner's price.
struct Costed {
  std::vector<models::RecipeIngredient> ingredients;
  double total = 0;
  double percent = 0;
};

// Every row of the owner, by stock item name, costed as stored: a cost that
// cannot be read counts 0, a unit that does not convert counts unconverted.
Result<Costed> cost_owner(db::Connection& conn, RecipeOwner owner, std::string_view owner_id, double price) {
  // Only fixed text is joined into the statement; the owner's id is bound as ?1. There is no
  // filter on is_active, so switched-off rows are listed and costed too.
  std::string sql = std::string(kIngredientColumns) +
                    (owner == RecipeOwner::MenuItem ? "WHERE r.menu_item_id = ?1" : "WHERE r.addon_id = ?1") +
                    " ORDER BY s.name";
  auto rows = conn.query_map(sql, models::RowReader<models::RecipeIngredient>{}, owner_id);
  if (!rows) return err(rows.error().text());
  Costed out{std::move(rows).value(), 0, 0};
  // Two rows, 0.2 of an item costing 10 per unit and 3 of one costing 0.5, add 2 and 1.5 for a
  // total of 3.5; at a price of 14 the percentage is 25.
  for (const auto& row : out.ingredients) {
    double cost =
        conn.query_one<double>("SELECT cost_per_unit FROM stock_items WHERE id = ?1", row.stock_item_id).value_or(0);
    // An absent stock unit is passed on as empty text, and when the conversion gives an error the
    // quantity is used as written.
    double quantity = stock::convert_unit_quantity(conn, row.quantity, row.unit, row.stock_item_unit.value_or(""))
                          .value_or(row.quantity);
    out.total += cost * quantity;
  }
  // A price of 0 or less gives 0 percent, which keeps the division from producing infinity or NaN.
  out.percent = price > 0 ? out.total / price * 100 : 0;
  return out;
}

// An unknown id and a failed query both come back as empty, so callers report either one as not
// found.
std::optional<OwnerHead> owner_head(db::Connection& conn, RecipeOwner owner, std::string_view id) {
  auto head = conn.query_row(owner == RecipeOwner::MenuItem ? "SELECT name, price FROM menu_items WHERE id = ?1"
                                                            : "SELECT name, price FROM item_addons WHERE id = ?1",
                             models::RowReader<OwnerHead>{}, id);
  if (!head) return std::nullopt;
  return std::move(head).value();
}

const char* not_found_text(RecipeOwner owner) {
  return owner == RecipeOwner::MenuItem ? "Menu item not found" : "Addon not found";
}

// Shared by both save commands. The steps depend on their order: terminal and owner are checked
// before anything is written, then the old rows go, then each line is checked and inserted in
// turn. A return before the commit abandons the transaction, so a bad third line also undoes the
// delete and the first two inserts.
Status save_owner_recipe(db::Connection& conn, const Services& services, RecipeOwner owner,
                         std::string_view owner_id, const std::vector<commands::RecipeIngredientInput>& lines) {
  TRY(db::require_primary_terminal(conn));
  // Read once, so the lines of one save carry the same time.
  std::string now = services.now_text();
  auto exists = conn.query_one<std::int64_t>(owner == RecipeOwner::MenuItem
                                                 ? "SELECT COUNT(*) FROM menu_items WHERE id = ?1"
                                                 : "SELECT COUNT(*) FROM item_addons WHERE id = ?1",
                                             owner_id);
  if (!exists || *exists == 0) return err(not_found_text(owner));

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // Takes inactive rows away too, so after the commit the owner has exactly the lines passed in,
  // and none for an empty list.
  if (auto gone = delete_recipe(conn, owner, owner_id); !gone) return err(gone.error().text());
  for (const auto& line : lines) {
    // A switched-off stock item is refused like an unknown one, so no new line can refer to it.
    auto active = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM stock_items WHERE id = ?1 AND is_active = 1",
                                               line.stock_item_id);
    if (!active || *active == 0) return err("Stock item " + line.stock_item_id + " not found");
    // A line of no or negative quantity is a slip in the editor, never a
    // way to leave an ingredient out: dropping it would save a recipe that
    // deducts and costs less than the cook wrote, under a success message.
    auto name = conn.query_one<std::string>("SELECT name FROM stock_items WHERE id = ?1", line.stock_item_id);
    // The name serves the messages only; the id stands in when the name cannot be read, so a
    // refusal still says which line it means.
    const std::string what = "Quantity of " + (name ? *name : line.stock_item_id);
    // Comes before the comparison with 0 so that a value that is not finite or is out of bounds
    // gets its own text; the test below then refuses 0 and negative numbers.
    TRY(commands::check_quantity(line.quantity, what));
    if (!(line.quantity > 0)) return err(what + " must be greater than 0");
    auto stock_unit = conn.query_one<std::string>("SELECT unit FROM stock_items WHERE id = ?1", line.stock_item_id);
    if (!stock_unit) return err("Failed to get stock item unit: " + stock_unit.error().text());
    // Proves only that the line can be costed and deducted in the item's unit.
    if (!line.unit.empty() && !stock_unit->empty()) TRY(stock::convert_unit_quantity(conn, 1.0, line.unit, *stock_unit));
    // No note is stored as NULL, while a note of nothing but white space is trimmed and stored as
    // empty text.
    std::optional<std::string> notes;
    if (line.notes) notes = std::string(trim_white_space(*line.notes));
    // The quantity and unit go in as entered, not converted: the conversion tried above is only a
    // test, and readers convert for themselves.
    NewRecipeRow row{new_uuid_v4(), owner, std::string(owner_id), line.stock_item_id, line.quantity, line.unit,
                     std::move(notes), now};
    if (auto put = insert_recipe_row(conn, row); !put) return err(put.error().text());
  }
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return {};
}

}  // namespace

// Costs the recipe against the item's own price, so the percentage is 0 for an item without a
// price above 0.
Result<models::RecipeCosting> get_recipe(db::Connection& conn, const Services&, const Actor&,
                                         std::string_view menu_item_id) {
  auto head = owner_head(conn, RecipeOwner::MenuItem, menu_item_id);
  if (!head) return err(not_found_text(RecipeOwner::MenuItem));
  Costed costed = TRY(cost_owner(conn, RecipeOwner::MenuItem, menu_item_id, head->price));
  models::RecipeCosting out{std::string(menu_item_id), head->name, head->price, std::move(costed.ingredients),
                            costed.total, costed.percent, std::nullopt};
  // Hangs on the listed rows, not on the total: a recipe whose ingredients all cost 0 gives no
  // warning.
  if (out.ingredients.empty()) out.warning = kNoIngredientsWarning;
  return out;
}

// Same path as get_recipe with the add-on's name and price, but the result has no warning for an
// empty recipe.
Result<models::AddonRecipeCosting> get_addon_recipe(db::Connection& conn, const Services&, const Actor&,
                                                    std::string_view addon_id) {
  auto head = owner_head(conn, RecipeOwner::Addon, addon_id);
  if (!head) return err(not_found_text(RecipeOwner::Addon));
  Costed costed = TRY(cost_owner(conn, RecipeOwner::Addon, addon_id, head->price));
  return models::AddonRecipeCosting{std::string(addon_id), head->name,   head->price, std::move(costed.ingredients),
                                    costed.total,          costed.percent};
}

Status save_recipe(db::Connection& conn, const Services& services, const Actor&, std::string_view menu_item_id,
                   const std::vector<commands::RecipeIngredientInput>& ingredients) {
  return save_owner_recipe(conn, services, RecipeOwner::MenuItem, menu_item_id, ingredients);
}

Status save_addon_recipe(db::Connection& conn, const Services& services, const Actor&, std::string_view addon_id,
                         const std::vector<commands::RecipeIngredientInput>& ingredients) {
  return save_owner_recipe(conn, services, RecipeOwner::Addon, addon_id, ingredients);
}

// Both items are checked before the transaction starts, so a refused copy deletes nothing. The
// target has to be available on the menu; the source only needs at least one active recipe row.
Result<std::int32_t> clone_recipe(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view from_menu_item_id, std::string_view to_menu_item_id) {
  TRY(db::require_primary_terminal(conn));
  auto target = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM menu_items WHERE id = ?1 AND is_available = 1",
                                             to_menu_item_id);
  if (!target || *target == 0) return err("Target menu item not found or inactive");
  // The count is kept, as it is also the answer when source and target are the same item.
  auto source = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM recipes WHERE menu_item_id = ?1 AND is_active = 1", from_menu_item_id);
  if (!source || *source == 0) return err("Source menu item has no active recipes to clone");
  // Deleting the target first would delete the source: its recipe already is
  // the copy asked for.
  if (from_menu_item_id == to_menu_item_id) return static_cast<std::int32_t>(*source);

  std::string now = services.now_text();
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // Clears the target completely, inactive rows included; otherwise the copies would be added to
  // the old recipe and its ingredients counted on top.
  if (auto gone = delete_recipe(conn, RecipeOwner::MenuItem, to_menu_item_id); !gone) return err(gone.error().text());
  auto copied = copy_active_recipe(conn, from_menu_item_id, to_menu_item_id, now);
  if (!copied) return err(copied.error().text());
  if (auto done = tx->commit(); !done) return err(done.error().text());

  // Written after the commit and with its result discarded, so a failing audit entry neither
  // undoes the copy nor turns it into an error for the caller.
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = "recipe_cloned";
  entry.entity_type = "menu_item";
  entry.entity_id = std::string(to_menu_item_id);
  entry.details = "Cloned " + std::to_string(*copied) + " ingredients from " + std::string(from_menu_item_id);
  (void)audit::record_audit_entry(conn, services, entry);
  return static_cast<std::int32_t>(*copied);
}

// Goes through get_recipe, so inactive rows count here; the menu overview below uses
// calculate_recipe_cost, which takes active rows only. The two can differ for an item with
// switched-off ingredients.
Result<double> calculate_food_cost(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view menu_item_id) {
  auto costing = TRY(get_recipe(conn, services, actor, menu_item_id));
  return costing.total_food_cost;
}

Result<std::vector<models::MenuItemRecipeStatus>> get_menu_items_with_recipe_status(db::Connection& conn,
                                                                                    const Services&, const Actor&) {
  // The LEFT JOIN keeps items without a recipe, and COUNT(r.id) gives them 0 because it skips
  // NULL. The join to categories is an inner one, so an item whose category does not exist is not
  // listed.
  auto stmt = conn.prepare_cached(
      "SELECT m.id AS id, m.name AS name, m.category_id AS category_id, c.name AS category_name, m.price AS price, "
      "COUNT(r.id) AS total_ingredients, COALESCE(SUM(CASE WHEN r.is_active = 1 THEN 1 ELSE 0 END), 0) AS "
      "active_ingredients FROM menu_items m JOIN categories c ON m.category_id = c.id "
      "LEFT JOIN recipes r ON r.menu_item_id = m.id WHERE m.is_available = 1 "
      "GROUP BY m.id ORDER BY c.name, m.name");
  if (!stmt) return err(stmt.error().text());
  std::vector<models::MenuItemRecipeStatus> rows;
  models::RowReader<models::MenuItemRecipeStatus> read;
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) break;
    auto row = read(stmt->row());
    if (row) rows.push_back(std::move(row).value());
  }
  // Zero rows must be tested first, since 0 active of 0 would otherwise pass as complete. With 3
  // rows of which 2 are active the item is orphaned; with 3 of 3 it is complete.
  for (auto& row : rows) {
    row.recipe_status = row.ingredient_count == 0                            ? "empty"
                        : row.active_ingredient_count < row.ingredient_count ? "orphaned"
                                                                             : "complete";
    // A cost that cannot be calculated shows as 0, so one item's failure does not take the whole
    // overview down.
    row.food_cost = calculate_recipe_cost(conn, row.menu_item_id).value_or(0);
    row.food_cost_percent = row.price > 0 ? row.food_cost / row.price * 100 : 0;
  }
  return rows;
}

namespace {

// One recipe row reduced to what the stock check needs: the quantity in the recipe's unit and the
// unit to bring it to.
struct Need {
  std::string stock_item_id;
  double quantity = 0;
  std::string unit;
  std::string stock_unit;
};
constexpr auto json_record(std::type_identity<Need>) {
  using models::column;
  return json::record<Need>("Need", column("stock_item_id", &Need::stock_item_id),
                            column("quantity", &Need::quantity), column("unit", &Need::unit),
                            column("stock_unit", &Need::stock_unit));
}

// Adds to the map instead of setting it, so calls for an item and its add-ons build one sum per
// stock item. For 2 portions, 0.25 from the item and 0.1 from an add-on of the same stock item
// come to 0.5 + 0.2 = 0.7. Switched-off stock items are left out for both owner kinds and so
// cannot block an order.
void add_needs(db::Connection& conn, RecipeOwner owner, std::string_view id, double portions,
               std::map<std::string, double>& needs) {
  auto stmt = conn.prepare_cached(
      owner == RecipeOwner::MenuItem
          ? "SELECT r.stock_item_id AS stock_item_id, r.quantity AS quantity, r.unit AS unit, s.unit AS stock_unit "
            "FROM recipes r JOIN stock_items s ON r.stock_item_id = s.id WHERE r.menu_item_id = ?1 AND "
            "s.is_active = 1 AND r.is_active = 1"
          : "SELECT r.stock_item_id AS stock_item_id, r.quantity AS quantity, r.unit AS unit, s.unit AS stock_unit "
            "FROM recipes r JOIN stock_items s ON r.stock_item_id = s.id WHERE r.addon_id = ?1 AND s.is_active = 1");
  // A statement that cannot be prepared or bound adds no needs, as the check is meant to answer
  // without failing.
  if (!stmt || !stmt->bind_all(id)) return;
  std::vector<Need> rows;
  models::RowReader<Need> read;
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) break;
    if (auto row = read(stmt->row())) rows.push_back(std::move(row).value());
  }
  for (const auto& row : rows) {
    // The need has to be in the stock item's unit, because it is compared directly with
    // current_stock.
    double converted =
        stock::convert_unit_quantity(conn, row.quantity, row.unit, row.stock_unit).value_or(row.quantity);
    needs[row.stock_item_id] += converted * portions;
  }
}

}  // namespace

Result<bool> check_ingredient_availability(db::Connection& conn, const Services&, const Actor&,
                                           const commands::CheckIngredientAvailabilityArgs& args) {
  double portions = args.quantity;
  std::map<std::string, double> needs;
  // The needs are gathered completely before anything is compared: an item and an add-on may each
  // fit the stock alone and exceed it together. An add-on id listed twice is counted twice.
  add_needs(conn, RecipeOwner::MenuItem, args.menu_item_id, portions, needs);
  if (args.addon_ids) {
    for (const auto& addon : *args.addon_ids) add_needs(conn, RecipeOwner::Addon, addon, portions, needs);
  }
  for (const auto& [item, needed] : needs) {
    // Stock that cannot be read counts as 0, so a need above 0 then answers false.
    double stock = conn.query_one<double>("SELECT current_stock FROM stock_items WHERE id = ?1", item).value_or(0);
    // A need equal to the stock still passes. With no needs at all the loop does not run and the
    // answer is true.
    if (needed > stock) return false;
  }
  return true;
}

namespace {

// The inner join supplies the location's name and leaves out a mapping whose location row is gone.
// The comparison with 1 turns the stored flag into 0 or 1.
constexpr const char* kMappingColumns =
    "SELECT m.id AS id, m.station AS station, m.location_id AS location_id, l.name AS location_name, "
    "(m.is_active = 1) AS is_active, m.created_at AS created_at, m.updated_at AS updated_at "
    "FROM station_location_mapping m JOIN storage_locations l ON m.location_id = l.id ";

// "Hot Kitchen" becomes "slm_hot_kitchen". Only the letters A to Z are lowered, byte by byte, so
// the bytes of a UTF-8 letter such as "É" pass through unchanged.
std::string mapping_id(std::string_view station) {
  std::string id = "slm_";
  for (char c : station) {
    if (c == ' ') id += '_';
    else id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return id;
}

}  // namespace

Result<std::vector<models::StationLocationMapping>> get_station_location_mappings(db::Connection& conn,
                                                                                  const Services&, const Actor&) {
  auto rows = conn.query_map(std::string(kMappingColumns) + "ORDER BY m.station",
                             models::RowReader<models::StationLocationMapping>{});
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::StationLocationMapping> update_station_location_mapping(
    db::Connection& conn, const Services& services, const Actor&,
    const commands::UpdateStationLocationMappingInput& input) {
  std::string now = services.now_text();
  // Checked before either write, so a station is not pointed at an unknown or inactive location.
  auto location = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM storage_locations WHERE id = ?1 AND is_active = 1", input.location_id);
  if (!location || *location == 0) return err("Storage location not found");
  auto existing =
      conn.query_optional<std::string>("SELECT id FROM station_location_mapping WHERE station = ?1", input.station);
  std::string id;
  // The outer test says that the lookup ran, the inner one that it found a row. A known station
  // keeps the id it has, whatever its form; mapping_id only serves a new one.
  if (existing && *existing) {
    id = **existing;
    if (auto moved = point_station_at(conn, input.station, input.location_id, now); !moved) {
      return err(moved.error().text());
    }
  } else {
    id = mapping_id(input.station);
    if (auto made = insert_station_mapping(conn, id, input.station, input.location_id, now); !made) {
      return err(made.error().text());
    }
  }
  // Read back through the join because the answer carries the location's name and the stored
  // created_at, which the input does not have.
  auto row = conn.query_row(std::string(kMappingColumns) + "WHERE m.id = ?1",
                            models::RowReader<models::StationLocationMapping>{}, id);
  if (!row) return err(row.error().text());
  return std::move(row).value();
}

}  // namespace tavolyn::recipes
