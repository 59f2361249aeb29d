/*
 * Turns the lines of a bar KOT into pours, lowered bottle levels and stock movements. The
 * deduction reads every line first, then finds the recipe of each and hands its liquors one by one
 * to `pour_ingredient`, which loops over bottles through `open_sealed` and `pour_from`. Two
 * channels report trouble: an error Result ends the whole deduction, while a shortage or a failed
 * pour only adds text to the shared result and lets the next liquor go on. The clock travels
 * beside the calls in a thread-local pointer, so the helpers give the right time only while the
 * deduction that set it is running.
 */
#include "commands/bar/bar_consumption.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "commands/bar/open_bottle_store.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/kots/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::bar {
namespace {

// Below this nothing is poured, and a bottle left with no more is empty.
constexpr double kLeastPour = 0.5;
// While at least this much is still needed, a bottle must hold this much to
// be chosen; below it, the whole remainder.
constexpr double kLeastBottle = 1.0;

constexpr const char* kLog = "tavolyn_lib::commands::bar_consumption";

// The deduction's clock, set for the length of one call: every step of a
// pour reads it anew.
thread_local const commands::Clock* deduction_clock = nullptr;

// The pointer is null when the caller gave no clock, and then the system clock serves.
SystemTime clock_now() { return deduction_clock ? deduction_clock->now() : std::chrono::system_clock::now(); }
// The bottle choice sorts on `opened_at`, so every stamp written here has to keep this one format.
std::string now_text() { return format_local_rfc3339(clock_now()); }

// For messages only; 12.34 reads "12.3". snprintf cuts a longer number off at the buffer's end.
std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Falls back to the id when the name cannot be read, so a skipped reason still says which item it
// is about.
std::string menu_item_name(db::Connection& conn, const std::string& item_id) {
  auto name = conn.query_one<std::string>("SELECT name FROM menu_items WHERE id = ?1", item_id);
  return name ? *name : item_id;
}

std::string stock_item_name(db::Connection& conn, const std::string& item_id) {
  auto name = conn.query_one<std::string>("SELECT name FROM stock_items WHERE id = ?1", item_id);
  return name ? *name : item_id;
}

using models::column;

// One liquor of a recipe, with the millilitres of a single serving.
struct Ingredient {
  std::string stock_item_id;
  double quantity_ml = 0;
};
// The names are the column names of the SELECT in `read_ingredients`; change both together.
constexpr auto json_record(std::type_identity<Ingredient>) {
  return json::record<Ingredient>("DrinkIngredient", column("stock_item_id", &Ingredient::stock_item_id),
                                  column("quantity_ml", &Ingredient::quantity_ml));
}

// An open bottle's level and status.
struct BottleState {
  double current_ml = 0;
  std::string status;
};
constexpr auto json_record(std::type_identity<BottleState>) {
  return json::record<BottleState>("BottleState", column("current_ml", &BottleState::current_ml),
                                   column("status", &BottleState::status));
}

// A recipe naming one liquor twice pours it as one need: two pours of one
// order line from one bottle would break the one-pour-per-bottle rule.
std::vector<Ingredient> summed(std::vector<Ingredient> rows) {
  // Keeps the order of first appearance: rows A 30, B 15, A 20 become A 50, B 15.
  std::vector<Ingredient> out;
  for (auto& row : rows) {
    auto same = std::find_if(out.begin(), out.end(), [&](const Ingredient& i) { return i.stock_item_id == row.stock_item_id; });
    if (same == out.end()) {
      out.push_back(std::move(row));
    } else {
      same->quantity_ml += row.quantity_ml;
    }
  }
  return out;
}

// Collects all rows before returning, so no pour runs while this statement is still being stepped.
// A recipe without rows gives an empty list and no error; the caller turns that into a skipped
// line.
Result<std::vector<Ingredient>> read_ingredients(db::Connection& conn, const std::string& recipe_id) {
  auto stmt = conn.prepare_cached("SELECT stock_item_id, quantity_ml FROM drink_recipe_ingredients WHERE drink_recipe_id = ?1");
  if (!stmt) return err("Failed to prepare ingredients query: " + stmt.error().text());
  if (auto b = stmt->bind_all(recipe_id); !b) return err("Failed to query ingredients: " + b.error().text());
  std::vector<Ingredient> out;
  models::RowReader<Ingredient> read;
  for (;;) {
    // Three outcomes: an error, false at the end of the rows, true with a row to read.
    auto more = stmt->step();
    if (!more) return err("Failed to query ingredients: " + more.error().text());
    if (!*more) break;
    auto ingredient = read(stmt->row());
    if (!ingredient) return err("Failed to collect ingredients: " + ingredient.error().text());
    out.push_back(std::move(*ingredient));
  }
  return out;
}

// One sealed bottle at the bar opened for pouring; its id.
Result<std::string> open_sealed(db::Connection& conn, const std::string& item, const std::string& location) {
  // Two layers of absence: the outer one means no such liquor item was read, the inner one that
  // its size is NULL. Each has its own message.
  auto size = conn.query_one<std::optional<std::int32_t>>(
      "SELECT bottle_size_ml FROM stock_items WHERE id = ?1 AND is_liquor = 1", item);
  if (!size) return err("Stock item " + item + " is not a liquor item or not found");
  // A size of 0 or below gives bottles too small to pour from: every sealed
  // bottle of the bar would be opened one after the other.
  if (!*size || **size <= 0) return err("Stock item " + item + " has no bottle size configured");
  const std::string now = now_text();
  // Sealed bottles are counted twice, per location and in the item's own counter, and either can
  // turn out to have none left. Both cases come back as values, apart from a failed statement.
  auto taken = stock::take_sealed_bottle(conn, item, location, now);
  if (!taken) return err("Failed to update location stock: " + taken.error().text());
  if (*taken == stock::SealedBottleTaken::none_at_location) {
    return err("No sealed bottles available at this location for stock item " + item +
               " (concurrent depletion or out of stock)");
  }
  if (*taken == stock::SealedBottleTaken::none_in_counter) {
    return err("No sealed bottles available for stock item " + item + " (counter desync detected)");
  }
  // The size is given twice on purpose: once as the bottle's size and once as its level, since a
  // new bottle starts full.
  NewOpenBottle bottle{item, location, **size, static_cast<double>(**size), std::nullopt, now};
  bottle.id = new_uuid_v4();
  if (auto r = insert_open_bottle(conn, bottle); !r) return err("Failed to create open bottle: " + r.error().text());
  stock::NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = item;
  m.movement_type = "bottle_open";
  // Counted in bottles, not millilitres: one sealed bottle leaves the stock. The pours from it are
  // booked in `bottle_pours`.
  m.quantity = -1;
  m.reference_type = "bottle_open";
  m.reference_id = bottle.id;
  m.reason = "Auto-opened for bar consumption";
  m.created_at = now;
  // A pour is a sale, never refused by the stock books.
  m.business_date = recipes::first_open_business_date(conn, db::current_business_date(conn, clock_now()));
  if (auto r = stock::insert_movement(conn, m); !r) return err("Failed to create stock movement: " + r.error().text());
  log::get(kLog)->info("Auto-opened new bottle {} for stock item {} at location {}", bottle.id, item, location);
  return bottle.id;
}

// One pour of up to `wanted` ml from an open bottle; the pour written.
Result<SyncBottlePour> pour_from(db::Connection& conn, const std::string& bottle, double balance, double wanted,
                                 const std::string& order_item_id) {
  // A bottle gives what it can: with 20 ml in it and 50 wanted it pours 20, and the caller looks
  // for the other 30 elsewhere.
  const double ml = std::min(balance, wanted);
  const std::string now = now_text();
  // Read before the level is lowered, because closing the bottle further down needs the item to
  // correct its counters.
  auto item = conn.query_one<std::string>("SELECT stock_item_id FROM open_bottles WHERE id = ?1 AND status = 'open'",
                                          bottle);
  if (!item) return err("Open bottle " + bottle + " not found or not open");
  auto taken = take_from_bottle(conn, bottle, ml, now);
  if (!taken) return err("Failed to update bottle: " + taken.error().text());
  // Nothing was taken, so the row is read again to tell the two causes apart: a bottle still open
  // held too little, another status means it was closed in between.
  if (*taken == 0) {
    auto state = conn.query_row("SELECT current_ml, status FROM open_bottles WHERE id = ?1",
                                models::RowReader<BottleState>{}, bottle);
    if (!state) return err("Bottle " + bottle + " not found");
    if (state->status == "open") {
      return err("Insufficient ml in bottle " + bottle + ": have " + one_decimal(state->current_ml) + ", need " +
                 one_decimal(ml) + " (possibly concurrent pour)");
    }
    return err("Bottle " + bottle + " is no longer open (status: " + state->status + ")");
  }
  // The level is read back, not computed, so the pour row carries the balance that the table
  // really holds.
  auto left = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1", bottle);
  if (!left) return err("Failed to read bottle balance: " + left.error().text());
  // A bottle of 60.4 ml that gave 60 keeps 0.4 and is closed here. One emptied completely is
  // closed too, so it cannot be chosen again.
  if (*left <= kLeastPour) {
    auto closed = close_open_bottle(conn, bottle, "empty", "Empty", std::nullopt, now);
    if (!closed) return err("Failed to close empty bottle: " + closed.error().text());
    if (auto r = stock::drop_open_bottle(conn, *item, now); !r) {
      return err("Failed to update stock item counters: " + r.error().text());
    }
  }
  // Written after the possible closing, with the balance left by the pour. This row is also what
  // marks the order line as poured.
  NewPour pour{new_uuid_v4(), bottle, order_item_id, ml, "sale", *left, now};
  if (auto r = insert_pour(conn, pour); !r) return err("Failed to create pour record: " + r.error().text());
  return SyncBottlePour{pour.id, pour.open_bottle_id, pour.order_item_id, pour.quantity_ml, pour.pour_type,
                        pour.balance_after_ml, std::nullopt, pour.created_at};
}

// Pours one liquor of one order line. A bottle either covers the rest or gives all it has and is
// closed, so no bottle is used twice here: 60 ml needed with 40 in the oldest bottle takes 40
// there and 20 from the next. The outcome is reported only through `result`.
void pour_ingredient(db::Connection& conn, const std::string& location, const models::KotPourLine& line,
                     const Ingredient& ingredient, BarConsumptionResult& result) {
  const double needed = static_cast<double>(line.quantity) * ingredient.quantity_ml;
  double remaining = needed;
  // `needed > remaining` means something was already poured. With 60 needed and 40 poured, the
  // message says 20.0ml more were needed and why they could not be had.
  auto shortage = [&](const std::string& message) {
    const std::string name = stock_item_name(conn, ingredient.stock_item_id);
    if (needed > remaining) {
      result.skipped_reasons.push_back(name + ": Partial pour - needed " + one_decimal(remaining) + "ml more but " +
                                       message);
    } else {
      result.skipped_reasons.push_back(name + ": " + message);
    }
  };
  // A rest of 0.5 ml or less is let go. Each pass that pours takes more than that, so the loop
  // comes to an end.
  while (remaining > kLeastPour) {
    // With 30 ml still needed a bottle must hold at least 1 ml; with 0.7 ml needed, 0.7 is enough.
    auto chosen = conn.query_one<std::string>(
        "SELECT id FROM open_bottles WHERE stock_item_id = ?1 AND location_id = ?2 AND status = 'open' AND "
        "current_ml >= ?3 ORDER BY opened_at ASC LIMIT 1",
        ingredient.stock_item_id, location, std::min(remaining, kLeastBottle));
    std::string bottle;
    if (chosen) {
      bottle = std::move(chosen).value();
    } else {
      auto opened = open_sealed(conn, ingredient.stock_item_id, location);
      if (!opened) return shortage(opened.error());
      bottle = std::move(opened).value();
    }
    auto balance = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1 AND status = 'open'",
                                          bottle);
    // A bottle whose balance cannot be read would be chosen again and again.
    if (!balance) return shortage("Failed to read balance of bottle " + bottle);
    // A chosen bottle holds more than 0.5 ml and a new one at least 1 ml, so this catches only a
    // level that changed in between; the next pass chooses again.
    if (*balance < kLeastPour) continue;
    auto poured = pour_from(conn, bottle, *balance, remaining, line.order_item_id);
    // Ends this liquor only; the caller goes on with the next one.
    if (!poured) {
      result.skipped_reasons.push_back("Pour failed: " + poured.error());
      return;
    }
    remaining -= poured->quantity_ml;
    result.total_ml_deducted += poured->quantity_ml;
    result.pours.push_back(std::move(poured).value());
  }
}

// The item and variant come from the order line, the quantity from the KOT line. A KOT without
// lines gives an empty list, and the deduction then succeeds with nothing poured.
Result<std::vector<models::KotPourLine>> read_lines(db::Connection& conn, std::string_view kot_id) {
  auto stmt = conn.prepare_cached(
      "SELECT ki.id AS id, ki.order_item_id AS order_item_id, ki.quantity AS quantity, oi.item_id AS item_id, "
      "oi.variant_id AS variant_id FROM kot_items ki JOIN order_items oi ON ki.order_item_id = oi.id "
      "WHERE ki.kot_id = ?1");
  if (!stmt) return err("Failed to prepare KOT items query: " + stmt.error().text());
  if (auto bound = stmt->bind_all(kot_id); !bound) return err("Failed to query KOT items: " + bound.error().text());
  std::vector<models::KotPourLine> lines;
  models::RowReader<models::KotPourLine> read_line;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to query KOT items: " + has_row.error().text());
    if (!*has_row) break;
    auto line = read_line(stmt->row());
    if (!line) return err("Failed to collect KOT items: " + line.error().text());
    lines.push_back(std::move(line).value());
  }
  return lines;
}

}  // namespace

Result<BarConsumptionResult> deduct_bar_consumption_for_kot(db::Connection& conn, std::string_view kot_id,
                                                            const commands::Clock* clock) {
  // Restores the earlier clock on every way out, including the early returns of TRY. Without it
  // the thread would keep a pointer to a clock that may be gone.
  struct UseClock {
    const commands::Clock* before;
    explicit UseClock(const commands::Clock* c) : before(std::exchange(deduction_clock, c)) {}
    ~UseClock() { deduction_clock = before; }
  } use_clock{clock};
  auto location = conn.query_one<std::optional<std::string>>(
      "SELECT location_id FROM station_location_mapping WHERE station = 'bar' AND location_id IS NOT NULL");
  if (!location || !*location) return err(kBarLocationMissing);
  const auto lines = TRY(read_lines(conn, kot_id));

  BarConsumptionResult result;
  for (const auto& line : lines) {
    // Asked inside the loop, so it also sees pours made earlier in this call. One sale pour is
    // enough: a line poured only in part is not topped up by a later run.
    auto poured = conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM bottle_pours WHERE order_item_id = ?1 AND pour_type = 'sale')",
        line.order_item_id);
    if (poured && *poured) {
      log::get(kLog)->info("Skipping bar consumption for order_item {} - already poured (idempotency)",
                           line.order_item_id);
      result.skipped_reasons.emplace_back("Already poured (idempotency protection)");
      ++result.items_skipped;
      continue;
    }
    // SQLite's IS also matches NULL with NULL, so a line without a variant finds the item's own
    // recipe and a line with one finds only that variant's.
    auto recipe = conn.query_one<std::string>(
        "SELECT id FROM drink_recipes WHERE menu_item_id = ?1 AND (variant_id IS ?2 OR (?2 IS NULL AND "
        "variant_id IS NULL))",
        line.item_id, line.variant_id);
    if (!recipe) {
      // The reason is listed once per item name while each line is counted: two lines of the same
      // dish without a recipe give one reason and two skipped items.
      std::string reason = menu_item_name(conn, line.item_id) + " (no drink recipe)";
      if (std::find(result.skipped_reasons.begin(), result.skipped_reasons.end(), reason) ==
          result.skipped_reasons.end()) {
        result.skipped_reasons.push_back(std::move(reason));
      }
      ++result.items_skipped;
      continue;
    }
    auto ingredients = TRY(read_ingredients(conn, *recipe));
    if (ingredients.empty()) {
      result.skipped_reasons.push_back(menu_item_name(conn, line.item_id) + " (recipe has no ingredients)");
      ++result.items_skipped;
      continue;
    }
    for (const auto& ingredient : summed(std::move(ingredients))) pour_ingredient(conn, **location, line, ingredient, result);
    // Counts the line as processed even when a liquor ran short; the shortage shows only in the
    // skipped reasons.
    ++result.items_processed;
  }
  return result;
}

Result<BarConsumptionResult> deduct_bar_consumption_in_transaction(db::Connection& conn, std::string_view kot_id,
                                                                   const commands::Clock* clock) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start bar consumption transaction: " + tx.error().text());
  // Only an error leads to the rollback. A result with shortages is a success and is committed
  // with the pours it did make.
  auto result = deduct_bar_consumption_for_kot(conn, kot_id, clock);
  if (!result) {
    (void)tx->rollback();
    log::get(kLog)->error("Bar consumption deduction failed, rolled back: {}", result.error());
    return result;
  }
  // A COMMIT that fails leaves the transaction open: the guard rolls it back.
  if (auto r = tx->commit(); !r) return err("Failed to commit bar consumption transaction: " + r.error().text());
  return result;
}

}  // namespace tavolyn::bar
