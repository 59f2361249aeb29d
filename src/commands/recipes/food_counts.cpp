/*
 * Runs a physical count of food at one location from start to completion or cancellation. Starting
 * inserts a count and answers a sheet of the active food items; recording keeps one line per item
 * with its variance against the stock of that moment. Completion comes in two calls around the PIN
 * check: the first reads the approval, the second books the differences and closes the count.
 * Recording, cancelling and completing first read the count's state, and they refuse one that is
 * not a food count in progress. Stock levels are set only by the completion.
 */
#include "commands/recipes/food_counts.hpp"

#include <cmath>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/recipes/recipe_store.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

// Where a count stands.
struct CountState {
  // Food operations that change a count go on only while this is "in_progress".
  std::string status;
  // Counts of other categories share the physical_counts table, so an id alone does not prove that
  // a count is for food.
  std::string count_category;
  // The location whose stock the lines are compared with and, at completion, set to.
  std::string location_id;
};
// The names here match the columns selected in count_state; a field added to one has to be added
// to the other.
constexpr auto json_record(std::type_identity<CountState>) {
  using models::column;
  return json::record<CountState>("CountState", column("status", &CountState::status),
                                  column("count_category", &CountState::count_category),
                                  column("location_id", &CountState::location_id));
}

// A recorded line as the completion adjusts it.
struct CompletionLine {
  std::string id;
  std::string stock_item_id;
  // For food this holds the counted quantity in the unit of the item's stock, whatever the
  // column's name suggests.
  double actual_ml = 0;
  // Variance times cost per unit, as worked out when the line was recorded.
  double variance_value = 0;
};
constexpr auto json_record(std::type_identity<CompletionLine>) {
  using models::column;
  return json::record<CompletionLine>("CompletionLine", column("id", &CompletionLine::id),
                                      column("stock_item_id", &CompletionLine::stock_item_id),
                                      column("actual_ml", &CompletionLine::actual_ml),
                                      column("variance_value", &CompletionLine::variance_value));
}

// A food stock item as a line is recorded for it.
struct CountedItem {
  std::string name;
  std::string unit;
  // Read at the moment of recording, so a later change of cost does not alter lines already
  // written.
  double cost_per_unit = 0;
};
constexpr auto json_record(std::type_identity<CountedItem>) {
  using models::column;
  return json::record<CountedItem>("CountedItem", column("name", &CountedItem::name), column("unit", &CountedItem::unit),
                                   column("cost_per_unit", &CountedItem::cost_per_unit));
}

// Shared head of the count queries; callers append their WHERE directly, so the trailing space is
// needed. The LEFT JOIN keeps a count whose location has no row, with a null location name.
constexpr const char* kCountColumns =
    "SELECT c.id AS id, c.count_date AS count_date, c.count_time AS count_time, c.location_id AS location_id, "
    "l.name AS location_name, c.status AS status, c.count_category AS count_category, c.counted_by AS counted_by, "
    "c.completed_at AS completed_at, c.notes AS notes, c.created_at AS created_at FROM physical_counts c "
    "LEFT JOIN storage_locations l ON c.location_id = l.id ";

// Gives nullopt when no state could be read, which callers report as "Physical count not found".
std::optional<CountState> count_state(db::Connection& conn, std::string_view count_id) {
  auto state = conn.query_row("SELECT status, count_category, location_id FROM physical_counts WHERE id = ?1",
                              models::RowReader<CountState>{}, count_id);
  if (!state) return std::nullopt;
  return std::move(state).value();
}

// Every active food item with what the location holds of it (0 without a row).
Result<std::vector<models::FoodCountItem>> count_sheet(db::Connection& conn, std::string_view location_id) {
  // The location is tested in the join and not in the WHERE clause. In the WHERE clause it would
  // drop every item without a stock row there, and those must appear with quantity 0 so that they
  // can be counted.
  auto stmt = conn.prepare_cached(
      "SELECT s.id AS id, s.name AS name, s.unit AS unit, COALESCE(ls.quantity, 0) AS system_quantity, "
      "s.cost_per_unit AS cost_per_unit FROM stock_items s LEFT JOIN location_stock ls ON ls.stock_item_id = s.id "
      "AND ls.location_id = ?1 WHERE s.is_active = 1 AND s.is_liquor = 0 ORDER BY s.name");
  if (!stmt) return err("Failed to query stock items: " + stmt.error().text());
  if (auto bound = stmt->bind_all(location_id); !bound) return err("Failed to read stock items: " + bound.error().text());
  std::vector<models::FoodCountItem> out;
  models::RowReader<models::FoodCountItem> read;
  // Steps until the statement reports no more rows. An error on the way returns at once, so a
  // partly read sheet is never answered.
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to read stock items: " + more.error().text());
    if (!*more) break;
    auto item = read(stmt->row());
    if (!item) return err("Failed to collect stock items: " + item.error().text());
    out.push_back(std::move(item).value());
  }
  return out;
}

// The missing count is tested first because the later tests dereference the state. Recording and
// completion share this check; cancelling has its own, with a different text for a count that is
// not in progress.
Status check_food_count_in_progress(const std::optional<CountState>& state) {
  if (!state) return err("Physical count not found");
  if (state->status != "in_progress") return err("Physical count is not in progress");
  if (state->count_category != "food") return err("This is not a food physical count");
  return {};
}

}  // namespace

// Works only on the primary terminal. The answer holds the new count, no recorded lines, and the
// items with their present stock.
Result<models::FoodCountSheet> start_food_physical_count(db::Connection& conn, const commands::Services& services,
                                                         const commands::Actor& actor, std::string_view location_id) {
  TRY(db::require_primary_terminal(conn));
  // Allows one open food count per location. A count of another category, or one at another
  // location, does not stand in the way.
  auto open = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM physical_counts WHERE location_id = ?1 AND count_category = 'food' AND "
      "status = 'in_progress'",
      location_id);
  if (open && *open > 0) return err("A food physical count is already in progress at this location");
  // The name is stored as text with the count, so a user without a readable display name is kept
  // as "Unknown".
  std::string counted_by =
      conn.query_one<std::string>("SELECT display_name FROM users WHERE id = ?1", actor.user_id).value_or("Unknown");
  SystemTime now = services.now();
  // Characters 0 to 9 of the local time are the date and 11 to 18 the time; the separator at 10 is
  // skipped. Both depend on the fixed layout of format_local.
  std::string local = format_local(now);
  NewPhysicalCount count{new_uuid_v4(),   local.substr(0, 10), local.substr(11, 8), std::string(location_id),
                         counted_by,      "food",              std::nullopt,        format_local_rfc3339(now)};
  if (auto put = insert_physical_count(conn, count); !put) {
    return err("Failed to create food physical count: " + put.error().text());
  }
  auto items = TRY(count_sheet(conn, location_id));
  auto location_name = conn.query_one<std::string>("SELECT name FROM storage_locations WHERE id = ?1", location_id);
  // Built from the values just inserted instead of being read back. The two empty values before
  // the last are the completion time and the notes.
  models::FoodPhysicalCount head{count.id,
                                 count.count_date,
                                 count.count_time,
                                 count.location_id,
                                 location_name ? std::optional<std::string>(*location_name) : std::nullopt,
                                 "in_progress",
                                 "food",
                                 counted_by,
                                 std::nullopt,
                                 std::nullopt,
                                 count.now};
  return models::FoodCountSheet{std::move(head), {}, std::move(items)};
}

// Writes or replaces one line. With 10 in stock, 8 counted and a cost of 2.5 per unit, the
// variance is -2 and its value -5: a shortage is negative, a surplus positive.
Result<models::FoodCountEntry> record_food_count_item(db::Connection& conn, const commands::Services& services,
                                                      const commands::Actor&, std::string_view count_id,
                                                      std::string_view stock_item_id, double counted_quantity) {
  std::string now = format_local_rfc3339(services.now());
  auto state = count_state(conn, count_id);
  TRY(check_food_count_in_progress(state));
  auto item = conn.query_row(
      "SELECT name, unit, cost_per_unit FROM stock_items WHERE id = ?1 AND is_liquor = 0 AND is_active = 1",
      models::RowReader<CountedItem>{}, stock_item_id);
  if (!item) return err("Stock item not found or is a liquor item");
  // Completion sets the location to the counted quantity: a negative count
  // would book stock that cannot exist.
  if (!std::isfinite(counted_quantity) || counted_quantity < 0) return err("Quantity cannot be negative");
  // This is the stock at the moment of recording, not at the start of the count, so recording an
  // item again also renews its theoretical quantity.
  double system = stock::quantity_at(conn, stock_item_id, state->location_id);
  double variance = counted_quantity - system;
  CountLine line{"", std::string(count_id), std::string(stock_item_id), std::nullopt, "food", 0, std::nullopt,
                 counted_quantity, system, variance, variance * item->cost_per_unit, std::nullopt, now};
  // Keeps one line per item and count: a recount takes over the id of the existing line. A second
  // line would make the completion adjust the same item twice.
  auto existing = conn.query_one<std::string>(
      "SELECT id FROM physical_count_items WHERE physical_count_id = ?1 AND stock_item_id = ?2", count_id,
      stock_item_id);
  if (existing) {
    line.id = *existing;
    if (auto put = update_count_line(conn, line); !put) return err("Failed to update count item: " + put.error().text());
  } else {
    line.id = new_uuid_v4();
    if (auto put = insert_count_line(conn, line); !put) return err("Failed to create count item: " + put.error().text());
  }
  return models::FoodCountEntry{line.id,  line.physical_count_id, line.stock_item_id, item->name, item->unit,
                                line.actual, line.theoretical,    line.variance,      line.variance_value};
}

// Does not test the status, so completed and cancelled counts can be read as well.
Result<models::FoodCountSheet> get_food_physical_count(db::Connection& conn, const commands::Services&,
                                                       const commands::Actor&, std::string_view count_id) {
  auto head = conn.query_row(std::string(kCountColumns) + "WHERE c.id = ?1 AND c.count_category = 'food'",
                             models::RowReader<models::FoodPhysicalCount>{}, count_id);
  if (!head) return err("Food physical count not found");
  // The lines keep the theoretical quantity of their recording. Items are joined without a test
  // for being active, so a line stays visible after its item is deactivated.
  auto lines = conn.query_map(
      "SELECT i.id AS id, i.physical_count_id AS physical_count_id, i.stock_item_id AS stock_item_id, "
      "s.name AS stock_item_name, s.unit AS stock_item_unit, i.actual_ml AS actual_ml, "
      "i.theoretical_ml AS theoretical_ml, i.variance_ml AS variance_ml, i.variance_value AS variance_value "
      "FROM physical_count_items i JOIN stock_items s ON i.stock_item_id = s.id WHERE i.physical_count_id = ?1 "
      "ORDER BY s.name",
      models::RowReader<models::FoodCountEntry>{}, count_id);
  if (!lines) return err(lines.error().text());
  // Reads the sheet with today's stock, so its system quantities can differ from those in the
  // lines. It has to come before head is moved out below.
  auto items = TRY(count_sheet(conn, head->location_id));
  return models::FoodCountSheet{std::move(head).value(), std::move(lines).value(), std::move(items)};
}

Result<std::vector<models::FoodPhysicalCount>> get_food_physical_count_history(
    db::Connection& conn, const commands::Services&, const commands::Actor&,
    const std::optional<std::string>& location_id) {
  // The one bound value is used twice: when it is null the first test lets every location through,
  // otherwise the second picks the one asked for. Newest counts come first.
  auto rows = conn.query_map(std::string(kCountColumns) +
                                 "WHERE c.count_category = 'food' AND (?1 IS NULL OR c.location_id = ?1) "
                                 "ORDER BY c.created_at DESC",
                             models::RowReader<models::FoodPhysicalCount>{}, location_id);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

// Needs neither the primary terminal nor a manager PIN, and works only while the count is in
// progress; a completed count cannot be cancelled.
Status cancel_food_physical_count(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                                  std::string_view count_id) {
  std::string now = format_local_rfc3339(services.now());
  auto state = count_state(conn, count_id);
  if (!state) return err("Physical count not found");
  if (state->status != "in_progress") return err("Can only cancel in-progress counts");
  if (state->count_category != "food") return err("This is not a food physical count");
  if (auto done = mark_count_cancelled(conn, count_id, now); !done) {
    return err("Failed to cancel physical count: " + done.error().text());
  }
  return {};
}

// First stage of the completion. The terminal is checked before the PIN is read, so a refused
// terminal never gets to the slow check. The count's own state is left to the last stage.
Result<CountApproval> begin_food_count_completion(db::Connection& conn, const commands::Services& services,
                                                  const commands::Actor&, std::string_view count_id,
                                                  std::string_view manager_pin) {
  TRY(db::require_primary_terminal(conn));
  return read_count_approval(conn, services, count_id, manager_pin);
}

// Last stage, under the lock again. Terminal and state are checked here because the lock was
// released during the PIN check, and another command may have completed or cancelled the count
// meanwhile.
Result<models::FoodCountCompletion> finish_food_count_completion(db::Connection& conn,
                                                                 const commands::Services& services,
                                                                 const commands::Actor& actor,
                                                                 CountApproval&& approval) {
  // Has to stay ahead of all writes: this is where a wrong PIN turns into an error.
  TRY(count_approval_outcome(approval));
  TRY(db::require_primary_terminal(conn));
  // One clock reading serves the timestamps and the business date, so they cannot fall on two
  // sides of a day change.
  SystemTime clock = services.now();
  std::string now = format_local_rfc3339(clock);
  const std::string& count_id = approval.count_id;
  auto state = count_state(conn, count_id);
  TRY(check_food_count_in_progress(state));
  const std::string& location = state->location_id;

  // Movements, stock levels and the completed status are written between here and the single
  // commit, so they take effect together.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto lines = conn.query_map(
      "SELECT id, stock_item_id, actual_ml, variance_value FROM physical_count_items WHERE physical_count_id = ?1",
      models::RowReader<CompletionLine>{}, count_id);
  if (!lines) return err(lines.error().text());
  models::FoodCountCompletion out;
  // Counts all recorded lines, including those that turn out to need no adjustment.
  out.total_items_counted = static_cast<std::int32_t>(lines->size());
  // The movements below carry this business date, so the open period is checked for the same date,
  // before the first of them is written.
  std::string business_date = db::current_business_date(conn, clock);
  TRY(ensure_period_open(conn, business_date));

  for (const auto& line : *lines) {
    // Added before the tolerance test, so lines without an adjustment count too. It sums the
    // values fixed at recording, not the differences booked below.
    out.total_variance_value += line.variance_value;
    double current = stock::quantity_at(conn, line.stock_item_id, location);
    // Measured against the stock of now, which may have moved since recording. If 8 were counted
    // against 10 and the stock has since gone to 9, the movement is -1 and the level ends at 8.
    double difference = line.actual_ml - current;
    // Differences up to 0.001 either way count as equal, which absorbs floating-point residue.
    // Such a line gets no movement and its stock level is left as it is.
    if (std::abs(difference) <= 0.001) continue;
    ++out.items_with_variance;
    stock::NewMovement movement;
    movement.id = new_uuid_v4();
    movement.stock_item_id = line.stock_item_id;
    movement.movement_type = "adjustment";
    // Signed: negative takes stock away, positive adds it.
    movement.quantity = difference;
    movement.location_id = location;
    movement.reference_type = "physical_count";
    movement.reference_id = count_id;
    movement.reason = "physical_count";
    movement.created_at = now;
    movement.business_date = business_date;
    if (auto put = stock::insert_movement(conn, movement); !put) {
      return err("Failed to create stock movement: " + put.error().text());
    }
    // Sets the level to the counted quantity itself, while the movement holds the difference.
    // Items without a line are not touched: not counted does not mean zero.
    if (auto set = stock::set_stock(conn, line.stock_item_id, location, line.actual_ml, now); !set) {
      return err("Failed to update location stock: " + set.error().text());
    }
    ++out.adjustments_created;
  }
  // Part of the same transaction as the adjustments. Once the count is no longer in progress, a
  // second completion is refused and cannot book them again.
  if (auto done = mark_count_completed(conn, count_id, now); !done) {
    return err("Failed to complete physical count: " + done.error().text());
  }
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit transaction: " + committed.error().text());
  }

  // Written after the commit and with its result dropped, so a failed audit entry does not report
  // a completed count as an error.
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = "food_physical_count_completed";
  entry.entity_type = "physical_count";
  entry.entity_id = count_id;
  // Rounded to two decimals in this text only; the answer keeps the full value.
  entry.details = fmt::format("Items counted: {}, with variance: {}, adjustments: {}, total variance value: {:.2f}",
                              out.total_items_counted, out.items_with_variance, out.adjustments_created,
                              out.total_variance_value);
  (void)audit::record_audit_entry(conn, services, entry);
  return out;
}

}  // namespace tavolyn::recipes
