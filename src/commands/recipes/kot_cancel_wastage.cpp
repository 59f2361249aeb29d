/*
 * Turns a cancelled portion into stock movements by walking its recipe, and can later write the
 * opposite movements when the credit note behind it is voided. The four public record and deduct
 * functions only choose a recipe query and a stock mode for book_wastage, which does the work.
 * Booking and reversal share the helpers that set the date, terminal and movement fields, and they
 * are tied together by the text in the movements' notes. Errors return at once through TRY,
 * leaving any rollback to the caller's transaction.
 */
#include "commands/recipes/kot_cancel_wastage.hpp"

#include <string>
#include <vector>

#include "commands/recipes/inventory_periods.hpp"
#include "commands/recipes/kot_stock.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/stock/units.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

// Lowered moves stock and records the location; Unchanged writes movements alone and skips
// ingredients the ticket already consumed.
enum class Stock { Unchanged, Lowered };

constexpr const char* kMenuItemRecipe =
    "SELECT r.stock_item_id, r.quantity, r.unit, si.unit AS stock_unit, si.cost_per_unit FROM recipes r "
    "JOIN stock_items si ON si.id = r.stock_item_id WHERE r.menu_item_id = ?1 AND si.is_active = 1";
constexpr const char* kAddonRecipe =
    "SELECT r.stock_item_id, r.quantity, r.unit, si.unit AS stock_unit, si.cost_per_unit FROM recipes r "
    "JOIN stock_items si ON si.id = r.stock_item_id WHERE r.addon_id = ?1 AND si.is_active = 1";

// Looks up one ingredient of one ticket and yields 0 or 1, so a recipe can be partly skipped: only
// the ingredients with a consumption movement drop out.
constexpr const char* kTakenOutWithTheTicket =
    "SELECT EXISTS (SELECT 1 FROM stock_movements WHERE stock_item_id = ?1 AND reference_id = ?2 AND "
    "reference_type = 'kot_consumption')";

// quantity is per portion and in the recipe's `unit`; it has to be converted to stock_unit before
// it touches stock.
struct Ingredient {
  std::string stock_item_id;
  double quantity = 0;
  std::string unit;
  std::string stock_unit;
  double cost_per_unit = 0;
};

constexpr auto json_record(std::type_identity<Ingredient>) {
  using models::column;
  return json::record<Ingredient>("Ingredient", column("stock_item_id", &Ingredient::stock_item_id),
                                  column("quantity", &Ingredient::quantity), column("unit", &Ingredient::unit),
                                  column("stock_unit", &Ingredient::stock_unit),
                                  column("cost_per_unit", &Ingredient::cost_per_unit));
}

// Serves as a lookup key as well as a note: reverse_refund_wastage finds movements by exact match
// on this text. Changing the wording would leave movements booked under the old one unfound.
std::string refund_wastage_note(std::string_view credit_note_number) {
  return "Credit note " + std::string(credit_note_number);
}

// A wastage movement that a refund booked, as its reversal copies it.
struct BookedWastage {
  // quantity is negative here, as the query selects only such rows. An empty location_id means the
  // wastage was booked without moving stock.
  std::string id;
  std::string stock_item_id;
  double quantity = 0;
  std::optional<double> unit_cost;
  std::optional<std::string> reference_id;
  std::optional<std::string> location_id;
};

constexpr auto json_record(std::type_identity<BookedWastage>) {
  using models::column;
  using W = BookedWastage;
  return json::record<W>("BookedWastage", column("id", &W::id), column("stock_item_id", &W::stock_item_id),
                         column("quantity", &W::quantity), column("unit_cost", &W::unit_cost),
                         column("reference_id", &W::reference_id), column("location_id", &W::location_id));
}

// Where and when a day's wastage of cancelled KOTs is booked.
struct WastageBooking {
  std::string now;
  std::string business_date;
  std::string terminal;
};

// Timestamp and business date both derive from the same instant, so all movements of one call
// agree on them.
WastageBooking wastage_booking(db::Connection& conn, SystemTime at) {
  // A cancellation is never refused by the stock books: inside a frozen
  // period its wastage is booked on the first open day.
  return {format_local(at), first_open_business_date(conn, db::current_business_date(conn, at)),
          db::get_terminal_id_or_default(conn)};
}

// A "wastage" movement of a cancelled KOT's ingredient; `quantity` is signed.
stock::NewMovement kot_cancel_movement(const WastageBooking& b, std::string stock_item_id, double quantity,
                                       std::optional<double> unit_cost, std::optional<std::string> kot,
                                       std::optional<std::string> location, std::string reason) {
  // notes and idempotency_key are left unset for the callers, which fill them only where a refund
  // is involved.
  stock::NewMovement movement;
  movement.id = new_uuid_v4();
  movement.stock_item_id = std::move(stock_item_id);
  movement.movement_type = "wastage";
  movement.quantity = quantity;
  movement.unit_cost = unit_cost;
  movement.reference_type = "kot_cancel";
  movement.reference_id = std::move(kot);
  movement.location_id = std::move(location);
  movement.reason = std::move(reason);
  movement.terminal_id = b.terminal;
  movement.business_date = b.business_date;
  movement.created_at = b.now;
  return movement;
}

// Quantities are booked negative, and the return value counts the movements written, so skipped
// ingredients are not in it.
Result<std::int32_t> book_wastage(db::Connection& conn, const CancelledPortion& p, RecipeOwner owner, Stock stock) {
  const WastageBooking booking = wastage_booking(conn, p.now);
  const std::string& now = booking.now;
  auto ingredients = TRY(conn.query_map(owner == RecipeOwner::MenuItem ? kMenuItemRecipe : kAddonRecipe,
                                        models::RowReader<Ingredient>{}, p.item_id));
  std::optional<std::string> location;
  // Looked up once, because it depends on the ticket and not on the ingredient.
  if (stock == Stock::Lowered) location = kot_location(conn, p.reference_id);
  std::string reason = (owner == RecipeOwner::MenuItem ? "Wastage - KOT cancelled: " : "Wastage - KOT addon cancelled: ") +
                       std::string(p.reason);
  std::int32_t written = 0;
  for (const auto& ingredient : ingredients) {
    // What the ticket's own deduction took out when it was ready is in the
    // books once, as that ticket's consumption: a second movement for it
    // would count the same food twice in the stock's movements.
    if (stock == Stock::Unchanged &&
        TRY(conn.query_one<std::int64_t>(kTakenOutWithTheTicket, ingredient.stock_item_id, p.reference_id)) != 0) {
      continue;
    }
    // A recipe of 200 g for an item stocked in kg gives 0.2 per portion, so 3 cancelled portions
    // waste 0.6 and the movement carries -0.6.
    double per_portion =
        stock::convert_unit_quantity(conn, ingredient.quantity, ingredient.unit, ingredient.stock_unit)
            .value_or(ingredient.quantity);
    double wasted = per_portion * p.quantity;
    std::optional<std::string> taken_from;
    if (stock == Stock::Lowered) {
      // The ticket's location serves every ingredient; without one, each ingredient falls back to
      // its own home location. If that is missing too, no location's stock is moved, but the
      // movement is still written, without a location.
      taken_from = location ? location : TRY(stock::home_location(conn, ingredient.stock_item_id));
      if (taken_from) TRY(stock::move_stock(conn, ingredient.stock_item_id, *taken_from, -wasted, now));
    }
    stock::NewMovement movement = kot_cancel_movement(booking, ingredient.stock_item_id, -wasted,
                                                      ingredient.cost_per_unit, std::string(p.reference_id),
                                                      taken_from, reason);
    if (!p.credit_note_number.empty()) movement.notes = refund_wastage_note(p.credit_note_number);
    TRY(stock::insert_movement(conn, movement));
    // Runs after the stock has moved, so that it sees the lowered level. Its result is dropped: a
    // failed alert or reorder does not fail the cancellation.
    if (stock == Stock::Lowered) (void)stock::check_low_stock_and_reorder(conn, ingredient.stock_item_id, now);
    ++written;
  }
  return written;
}

}  // namespace

Result<std::int32_t> reverse_refund_wastage(db::Connection& conn, std::string_view credit_note_number,
                                            SystemTime now) {
  const std::string note = refund_wastage_note(credit_note_number);
  // The reversal's key names the movement it undoes, so that none is undone twice.
  auto booked = TRY(conn.query_map(
      "SELECT m.id, m.stock_item_id, m.quantity, m.unit_cost, m.reference_id, m.location_id "
      "FROM stock_movements m WHERE m.movement_type = 'wastage' AND m.reference_type = 'kot_cancel' "
      "AND m.notes = ?1 AND m.quantity < 0 AND NOT EXISTS (SELECT 1 FROM stock_movements r "
      "WHERE r.idempotency_key = 'refund-void:' || m.id)",
      models::RowReader<BookedWastage>{}, note));
  // Uses the time of the void, so the reversal is booked on the current open business date and not
  // on that of the original wastage.
  const WastageBooking booking = wastage_booking(conn, now);
  for (const auto& w : booked) {
    // The stored quantity is negative, so negating it adds the food back: a wastage of -0.6
    // returns 0.6 to the same location. Rows without a location never lowered stock and move none
    // here.
    if (w.location_id) TRY(stock::move_stock(conn, w.stock_item_id, *w.location_id, -w.quantity, booking.now));
    stock::NewMovement movement =
        kot_cancel_movement(booking, w.stock_item_id, -w.quantity, w.unit_cost, w.reference_id, w.location_id,
                            "Wastage reversed - credit note " + std::string(credit_note_number) + " voided");
    // The suffix keeps the reversal's note different from the one the query above matches.
    movement.notes = note + " voided";
    // The prefix and id must stay identical to the key built in the query's NOT EXISTS, or a
    // second call would reverse the same movement again.
    movement.idempotency_key = "refund-void:" + w.id;
    TRY(stock::insert_movement(conn, movement));
  }
  // Every row found leads to one movement or to an early error return, so the row count is the
  // number written.
  return static_cast<std::int32_t>(booked.size());
}

// For a portion whose ticket was already deducted or is not deducted automatically; item_id must
// be a menu item's id.
Result<std::int32_t> record_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, RecipeOwner::MenuItem, Stock::Unchanged);
}
Result<std::int32_t> deduct_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, RecipeOwner::MenuItem, Stock::Lowered);
}
// Same booking, but item_id is matched against the recipes' addon_id, so an add-on's ingredients
// are booked by a call of their own.
Result<std::int32_t> record_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, RecipeOwner::Addon, Stock::Unchanged);
}
Result<std::int32_t> deduct_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& p) {
  return book_wastage(conn, p, RecipeOwner::Addon, Stock::Lowered);
}

}  // namespace tavolyn::recipes
