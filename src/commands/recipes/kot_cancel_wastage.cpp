#include "commands/recipes/kot_cancel_wastage.hpp"

#include <string>
#include <vector>

#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

enum class Owner { MenuItem, Addon };
enum class Stock { Unchanged, Lowered };

constexpr const char* kMenuItemRecipe =
    "SELECT r.stock_item_id, r.quantity, si.cost_per_unit FROM recipes r JOIN stock_items si "
    "ON si.id = r.stock_item_id WHERE r.menu_item_id = ?1 AND si.is_active = 1";
constexpr const char* kAddonRecipe =
    "SELECT r.stock_item_id, r.quantity, si.cost_per_unit FROM recipes r JOIN stock_items si "
    "ON si.id = r.stock_item_id WHERE r.addon_id = ?1 AND si.is_active = 1";

constexpr const char* kInsertMovement =
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, "
    "reference_id, reason, created_at, business_date, terminal_id) "
    "VALUES (?1, ?2, 'wastage', ?3, ?4, 'kot_cancel', ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kLowerStock =
    "UPDATE stock_items SET current_stock = current_stock - ?2, updated_at = ?3 WHERE id = ?1";

struct Ingredient {
  std::string stock_item_id;
  double quantity = 0;
  double cost_per_unit = 0;
};

constexpr auto json_record(std::type_identity<Ingredient>) {
  using models::column;
  return json::record<Ingredient>("Ingredient", column("stock_item_id", &Ingredient::stock_item_id),
                                  column("quantity", &Ingredient::quantity),
                                  column("cost_per_unit", &Ingredient::cost_per_unit));
}

Result<std::int32_t> book_wastage(db::Connection& conn, const CancelledPortion& p, Owner owner, Stock stock) {
  std::string now = format_local(p.now);
  std::string business_date = db::current_business_date(conn, p.now);
  std::string terminal = db::get_terminal_id_or_default(conn);
  auto ingredients =
      TRY(conn.query_map(owner == Owner::MenuItem ? kMenuItemRecipe : kAddonRecipe, models::RowReader<Ingredient>{}, p.item_id));
  std::string reason =
      (owner == Owner::MenuItem ? "Wastage - KOT cancelled: " : "Wastage - KOT addon cancelled: ") + std::string(p.reason);
  for (const auto& ingredient : ingredients) {
    double wasted = ingredient.quantity * p.quantity;
    TRY(conn.execute(kInsertMovement, new_uuid_v4(), ingredient.stock_item_id, -wasted, ingredient.cost_per_unit,
                     p.reference_id, reason, now, business_date, terminal));
    if (stock == Stock::Lowered) TRY(conn.execute(kLowerStock, ingredient.stock_item_id, wasted, now));
  }
  return static_cast<std::int32_t>(ingredients.size());
}

}  // namespace

Result<std::int32_t> record_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, Owner::MenuItem, Stock::Unchanged);
}
Result<std::int32_t> deduct_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, Owner::MenuItem, Stock::Lowered);
}
Result<std::int32_t> record_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, Owner::Addon, Stock::Unchanged);
}
Result<std::int32_t> deduct_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, Owner::Addon, Stock::Lowered);
}

}  // namespace tavolyn::recipes
