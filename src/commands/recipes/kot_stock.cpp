/*
 * Turns a KOT's lines into stock movements in two passes. The first pass expands the lines and
 * their add-ons through recipe_stock_lines, converts the quantities to stock units and sums them
 * in a Totals, noting the lines it skips. The second pass walks the sums and, per stock item,
 * moves the stock and writes one ledger movement. A failed recipe query therefore returns before
 * stock has been moved, while a failure in the second pass leaves the earlier items' writes for
 * the caller to undo.
 */
#include "commands/recipes/kot_stock.hpp"

#include <chrono>
#include <map>

#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/stock/units.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/kots/stock_projections.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {

// The names must match the aliases in the recipe queries below. Both joined tables have a unit:
// here unit is the recipe line's and stock_unit the stock item's.
constexpr auto json_record(std::type_identity<RecipeStockLine>) {
  using R = RecipeStockLine;
  using models::column;
  return json::record<R>("RecipeStockLine", column("stock_item_id", &R::stock_item_id), column("name", &R::name),
                         column("quantity", &R::quantity), column("unit", &R::unit),
                         column("stock_unit", &R::stock_unit), column("current_stock", &R::current_stock));
}

namespace {

std::string item_name_or_id(db::Connection& conn, const std::string& item_id) {
  return conn.query_one<std::string>("SELECT name FROM menu_items WHERE id = ?1", item_id).value_or(item_id);
}

bool has_drink_recipe(db::Connection& conn, const models::KotStockLine& line) {
  // IS rather than = so that a line without a variant, bound as NULL, matches a recipe whose
  // variant_id is NULL; = would not match there.
  auto found = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id IS ?2", line.item_id,
      line.variant_id);
  return found && *found > 0;
}

// Stock items in the order first met, so the ledger reads as the ticket does.
struct Totals {
  std::vector<std::string> order;
  std::map<std::string, double> by_item;
  // Adding 2 of A, 1 of B, then 3 of A leaves order as A, B with A at 5 and B at 1. An item must
  // enter order only once, since the write loop walks order and would deduct a repeated item's
  // whole sum twice.
  void add(const std::string& item, double quantity) {
    auto [it, fresh] = by_item.try_emplace(item, 0.0);
    if (fresh) order.push_back(item);
    it->second += quantity;
  }
};

// Converts first and multiplies after: 200 g per portion against a stock unit of kg gives 0.2, and
// 3 portions add 0.6. When the conversion gives no value, the number is taken as already being in
// the stock unit.
void add_lines(db::Connection& conn, const std::vector<RecipeStockLine>& lines, double times, Totals& totals) {
  for (const auto& line : lines) {
    double converted =
        stock::convert_unit_quantity(conn, line.quantity, line.unit, line.stock_unit).value_or(line.quantity);
    totals.add(line.stock_item_id, converted * times);
  }
}

// Texts are compared whole, so three lines of the same item without a recipe leave one entry, and
// items_skipped counts 1, not 3.
void note_skipped(KotStockDeduction& out, std::string text) {
  for (const auto& seen : out.skipped) {
    if (seen == text) return;
  }
  out.skipped.push_back(std::move(text));
}

}  // namespace

db::DbResult<std::vector<RecipeStockLine>> recipe_stock_lines(db::Connection& conn, RecipeOwner owner,
                                                              std::string_view owner_id) {
  static constexpr const char* kMenuItemLines =
      "SELECT r.stock_item_id AS stock_item_id, s.name AS name, r.quantity AS quantity, r.unit AS unit, s.unit as "
      "stock_unit, s.current_stock AS current_stock FROM recipes r JOIN stock_items s ON r.stock_item_id = s.id "
      "WHERE r.menu_item_id = ?1 AND r.is_active = 1";
  static constexpr const char* kAddonLines =
      "SELECT r.stock_item_id AS stock_item_id, s.name AS name, r.quantity AS quantity, r.unit AS unit, s.unit as "
      "stock_unit, s.current_stock AS current_stock FROM recipes r JOIN stock_items s ON r.stock_item_id = s.id "
      "WHERE r.addon_id = ?1 AND r.is_active = 1";
  // The two queries differ only in the owner column. Their inner join means a recipe line whose
  // stock item row is missing yields no row rather than an error.
  return conn.query_map(owner == RecipeOwner::MenuItem ? kMenuItemLines : kAddonLines,
                        models::RowReader<RecipeStockLine>{}, owner_id);
}

std::optional<std::string> kot_location(db::Connection& conn, std::string_view kot_id) {
  auto station = conn.query_one<std::string>("SELECT station FROM kots WHERE id = ?1", kot_id);
  if (!station) return std::nullopt;
  auto location = conn.query_one<std::string>(
      "SELECT location_id FROM station_location_mapping WHERE station = ?1 AND is_active = 1", *station);
  if (!location) return std::nullopt;
  return std::move(location).value();
}

Result<KotStockDeduction> deduct_kot_stock(db::Connection& conn, std::string_view kot_id) {
  // One clock reading serves both the timestamps and the business date, so a run across midnight
  // cannot split them.
  auto clock = std::chrono::system_clock::now();
  std::string now = format_local_rfc3339(clock);
  std::string business_date = first_open_business_date(conn, db::current_business_date(conn, clock));
  std::optional<std::string> location = kot_location(conn, kot_id);

  auto lines = conn.query_map(
      "SELECT ki.id AS id, ki.order_item_id AS order_item_id, ki.quantity AS quantity, oi.item_id AS item_id, "
      "oi.variant_id AS variant_id FROM kot_items ki JOIN order_items oi ON ki.order_item_id = oi.id "
      "WHERE ki.kot_id = ?1",
      models::RowReader<models::KotStockLine>{}, kot_id);
  if (!lines) return err("Failed to query KOT items: " + lines.error().text());

  KotStockDeduction out;
  Totals totals;
  for (const auto& line : *lines) {
    // Checked before the recipe is read, so an item with both a drink recipe and an ordinary one
    // is skipped whole, its add-ons included.
    if (has_drink_recipe(conn, line)) {
      note_skipped(out, item_name_or_id(conn, line.item_id) + " (has drink recipe)");
      continue;
    }
    auto recipe = recipe_stock_lines(conn, RecipeOwner::MenuItem, line.item_id);
    if (!recipe) return err("Failed to query recipe: " + recipe.error().text());
    if (recipe->empty()) {
      note_skipped(out, item_name_or_id(conn, line.item_id));
      continue;
    }
    // The line's quantity scales the add-ons as well: 2 portions at 0.15 with an add-on at 0.05 of
    // the same stock item take 0.3 + 0.1 = 0.4.
    double times = line.quantity;
    add_lines(conn, *recipe, times, totals);
    auto addons = conn.query_map("SELECT addon_id FROM order_item_addons WHERE order_item_id = ?1",
                                 models::RowReader<models::LineAddonRef>{}, line.order_item_id);
    if (!addons) return err("Failed to query addons: " + addons.error().text());
    for (const auto& addon : *addons) {
      auto addon_recipe = recipe_stock_lines(conn, RecipeOwner::Addon, addon.addon_id);
      if (!addon_recipe) return err("Failed to query addon recipe: " + addon_recipe.error().text());
      add_lines(conn, *addon_recipe, times, totals);
    }
  }

  // The ledger names the ticket as the kitchen knows it, by its number.
  const std::string kot_name = conn.query_one<std::string>("SELECT kot_number FROM kots WHERE id = ?1", kot_id)
                                   .value_or(std::string(kot_id));
  for (const auto& item_id : totals.order) {
    double total = totals.by_item[item_id];
    // Loaded before the move, so item->current_stock is the stock before this deduction; the
    // report below derives new_stock from it by subtraction instead of reading the row again.
    auto item = stock::load_item(conn, item_id);
    if (!item) return err("Failed to get stock item " + item_id + ": " + item.error().text());
    // A station without a mapped location still takes from a location, or
    // the item's total would part from its locations' sum.
    auto taken_from = location ? db::DbResult<std::optional<std::string>>(location) : stock::home_location(conn, item_id);
    if (!taken_from) return err("Failed to update stock for " + item_id + ": " + taken_from.error().text());
    if (!*taken_from) {
      log::get("tavolyn_lib::commands::inventory")->warn("Stock item {} has no storage location to deduct from", item_id);
    } else {
      if (auto moved = stock::move_stock(conn, item_id, **taken_from, -total, now); !moved) {
        return err("Failed to update stock for " + item_id + ": " + moved.error().text());
      }
      (void)stock::check_location_low_stock(conn, item_id, **taken_from, now);
    }
    stock::NewMovement movement;
    movement.id = new_uuid_v4();
    movement.stock_item_id = item_id;
    movement.movement_type = "stock_out";
    // Negative in the ledger, while quantity_deducted in the report is the same number without the
    // sign.
    movement.quantity = -total;
    movement.reference_type = "kot_consumption";
    movement.reference_id = std::string(kot_id);
    movement.location_id = *taken_from;
    movement.reason = "Auto-deduction on KOT completion";
    movement.notes = "KOT " + kot_name + " completed";
    movement.business_date = business_date;
    movement.created_at = now;
    if (auto put = stock::insert_movement(conn, movement); !put) {
      return err("Failed to create stock movement: " + put.error().text());
    }
    out.ingredients.push_back({item_id, item->name, item->unit, total, item->current_stock,
                               item->current_stock - total});
  }
  // A loop of its own after the last movement, so a failure on a later item returns before these
  // item-level checks have run.
  for (const auto& done : out.ingredients) (void)stock::check_low_stock_and_reorder(conn, done.stock_item_id, now);
  out.deductions = static_cast<std::int32_t>(out.ingredients.size());
  out.items_skipped = static_cast<std::int32_t>(out.skipped.size());
  return out;
}

}  // namespace tavolyn::recipes
