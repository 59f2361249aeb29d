/*
 * Takes a liquor count from start to finish. Recording compares a counted value with the book
 * value and stores the variance in millilitres and money, but leaves stock alone. Finishing takes
 * the stored lines and, inside one transaction, sets open bottles and sealed stock to what was
 * counted and writes the ledger movements. Recording, cancelling and finishing first pass through
 * liquor_count and a status check, so they work only on a non-food count still in progress, while
 * the two reading calls do not look at the category.
 */
#include "commands/recipes/liquor_counts.hpp"

#include <cmath>

#include "commands/bar/open_bottle_store.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/recipes/recipe_store.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

struct LiquorCountState {
  std::string status;
  std::string count_category;
  std::string location_id;
};
constexpr auto json_record(std::type_identity<LiquorCountState>) {
  using models::column;
  using R = LiquorCountState;
  return json::record<R>("LiquorCountState", column("status", &R::status),
                         column("count_category", &R::count_category), column("location_id", &R::location_id));
}

// A count of this kind: a food count is not found here.
std::optional<LiquorCountState> liquor_count(db::Connection& conn, std::string_view count_id) {
  // A row without a category counts as 'bar'. A failed query, a missing row and a food count all
  // come back empty, so callers cannot tell them apart and give the same "not found" answer.
  auto state = conn.query_row(
      "SELECT status, COALESCE(count_category, 'bar') AS count_category, location_id FROM physical_counts "
      "WHERE id = ?1",
      models::RowReader<LiquorCountState>{}, count_id);
  if (!state || state->count_category == "food") return std::nullopt;
  return std::move(state).value();
}

struct Bottle {
  std::optional<double> bottle_size_ml;
  double cost_per_unit = 0;
};
constexpr auto json_record(std::type_identity<Bottle>) {
  using models::column;
  return json::record<Bottle>("Bottle", column("bottle_size_ml", &Bottle::bottle_size_ml),
                              column("cost_per_unit", &Bottle::cost_per_unit));
}

// The optionals keep NULL apart from a counted zero. Completion passes over an open line lacking
// actual_ml or variance_ml and a sealed line lacking sealed_count.
struct CountedLine {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::optional<double> actual_ml;
  std::optional<double> variance_ml;
  std::string count_type;
  std::optional<std::int32_t> sealed_count;
};
constexpr auto json_record(std::type_identity<CountedLine>) {
  using models::column;
  using R = CountedLine;
  return json::record<R>("CountedLine", column("id", &R::id), column("stock_item_id", &R::stock_item_id),
                         column("open_bottle_id", &R::open_bottle_id), column("actual_ml", &R::actual_ml),
                         column("variance_ml", &R::variance_ml), column("count_type", &R::count_type),
                         column("sealed_count", &R::sealed_count));
}

// Ends in a space because callers append their own clauses. The inner join supplies the location's
// name, and a count whose storage location row is gone is therefore not returned.
constexpr const char* kCountColumns =
    "SELECT c.id AS id, c.count_date AS count_date, c.count_time AS count_time, c.location_id AS location_id, "
    "l.name AS location_name, c.status AS status, c.counted_by AS counted_by, c.completed_at AS completed_at, "
    "c.notes AS notes, c.created_at AS created_at, c.updated_at AS updated_at FROM physical_counts c "
    "JOIN storage_locations l ON c.location_id = l.id ";

constexpr const char* kLineColumns =
    "SELECT i.id AS id, i.physical_count_id AS physical_count_id, i.stock_item_id AS stock_item_id, "
    "s.name AS stock_item_name, i.open_bottle_id AS open_bottle_id, i.count_type AS count_type, "
    "COALESCE(i.sealed_count, 0) AS sealed_count, i.tenths_level AS tenths_level, i.actual_ml AS actual_ml, "
    "i.theoretical_ml AS theoretical_ml, i.variance_ml AS variance_ml, i.variance_value AS variance_value, "
    "i.notes AS notes, i.created_at AS created_at FROM physical_count_items i "
    "JOIN stock_items s ON i.stock_item_id = s.id ";

// Applies no category filter, so a food count can also be read through get_physical_count.
Result<models::PhysicalCount> count_by_id(db::Connection& conn, std::string_view count_id) {
  auto count = conn.query_row(std::string(kCountColumns) + "WHERE c.id = ?1",
                              models::RowReader<models::PhysicalCount>{}, count_id);
  if (!count) return err("Physical count not found: " + count.error().text());
  return std::move(count).value();
}

// The bottles argument is a signed difference in bottles, positive when more was found than
// booked. A caller holding millilitres must divide by the bottle size first.
stock::NewMovement count_adjustment(const std::string& item, double bottles, const std::string& location,
                                    std::string_view count_id, const char* reason, const std::string& now,
                                    const std::string& business_date) {
  stock::NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = item;
  m.movement_type = "adjustment";
  m.quantity = bottles;
  m.location_id = location;
  m.reference_type = "physical_count";
  m.reference_id = std::string(count_id);
  m.reason = reason;
  m.created_at = now;
  m.business_date = business_date;
  return m;
}

}  // namespace

Result<models::PhysicalCount> start_physical_count(db::Connection& conn, const commands::Services& services,
                                                   const commands::Actor& actor,
                                                   const commands::StartPhysicalCountInput& input) {
  SystemTime clock = services.now();
  std::string local = format_local(clock);
  std::string now = format_local_rfc3339(clock);
  auto open = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM physical_counts WHERE location_id = ?1 AND status = 'in_progress'", input.location_id);
  if (open && *open > 0) return err("A physical count is already in progress at this location");
  std::string counted_by =
      conn.query_one<std::string>("SELECT display_name FROM users WHERE id = ?1", actor.user_id).value_or("Unknown");
  // The values go in by position. Characters 0 to 9 of the local time text become the count date
  // and 11 to 18 the count time, leaving out the separator between them. The category "bar" is
  // what later lets liquor_count accept the row.
  NewPhysicalCount count{new_uuid_v4(), local.substr(0, 10), local.substr(11, 8), input.location_id,
                         counted_by,    "bar",               input.notes,         now};
  if (auto put = insert_physical_count(conn, count); !put) {
    return err("Failed to create physical count: " + put.error().text());
  }
  return count_by_id(conn, count.id);
}

// The input checks come before the write, so a refused input leaves an earlier line for the same
// bottle as it was. The book value is read at this moment and stored with the line, so later stock
// movements do not change the recorded variance.
Result<models::PhysicalCountItem> record_physical_count_item(db::Connection& conn,
                                                             const commands::Services& services,
                                                             const commands::Actor&,
                                                             const commands::RecordPhysicalCountItemInput& in) {
  std::string now = format_local_rfc3339(services.now());
  auto state = liquor_count(conn, in.physical_count_id);
  if (!state) return err("Physical count not found");
  if (state->status != "in_progress") return err("Physical count is not in progress");
  if (in.count_type != "sealed" && in.count_type != "open") return err("count_type must be 'sealed' or 'open'");
  auto bottle = conn.query_row("SELECT bottle_size_ml, cost_per_unit FROM stock_items WHERE id = ?1 AND is_liquor = 1",
                               models::RowReader<Bottle>{}, in.stock_item_id);
  if (!bottle) return err("Stock item not found or not a liquor item");
  // A size of 0 would divide every variance by zero.
  if (!bottle->bottle_size_ml || *bottle->bottle_size_ml <= 0) return err("Stock item has no bottle size configured");
  double size = *bottle->bottle_size_ml;
  double cost = bottle->cost_per_unit;

  CountLine line;
  line.physical_count_id = in.physical_count_id;
  line.stock_item_id = in.stock_item_id;
  line.open_bottle_id = in.open_bottle_id;
  line.count_type = in.count_type;
  line.sealed_count = in.sealed_count.value_or(0);
  line.tenths_level = in.tenths_level;
  line.notes = in.notes;
  line.created_at = now;
  double variance_bottles = 0;
  if (in.count_type == "open") {
    // Without an open_bottle_id, or when its row is not found, the book stays 0 and the whole
    // measured content counts as surplus.
    double book = 0;
    if (in.open_bottle_id) {
      book = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1", *in.open_bottle_id)
                 .value_or(0);
    }
    int level = in.tenths_level.value_or(0);
    if (level < 0 || level > 10) return err("tenths_level must be between 0 and 10");
    // Dividing by 10.0 keeps the fraction; integer division would turn levels 1 to 9 into 0. Level
    // 4 of a 750 ml bottle is 300 ml. Against a book of 375 ml the variance is -75 ml, or -0.1
    // bottle, and at a cost of 20 per bottle its value is -2.
    line.actual = level / 10.0 * size;
    line.theoretical = book;
    variance_bottles = (line.actual - book) / size;
  } else {
    // The book is the stock at the count's own location, not the item's total, because the count
    // covers only that location. With 700 ml bottles, 5 counted against 6 booked gives 3500
    // against 4200 ml: a variance of -700 ml, or -1 bottle.
    double book = stock::quantity_at(conn, in.stock_item_id, state->location_id);
    double counted = line.sealed_count;
    variance_bottles = counted - book;
    line.actual = counted * size;
    line.theoretical = book * size;
  }
  line.variance = line.actual - line.theoretical;
  line.variance_value = cost * variance_bottles;

  // IS matches a NULL open_bottle_id with a NULL one. With =, recording a sealed line again would
  // insert a second line instead of replacing the first.
  auto existing = conn.query_one<std::string>(
      "SELECT id FROM physical_count_items WHERE physical_count_id = ?1 AND stock_item_id = ?2 AND "
      "open_bottle_id IS ?3",
      in.physical_count_id, in.stock_item_id, in.open_bottle_id);
  if (existing) {
    line.id = *existing;
    if (auto put = update_count_line(conn, line); !put) return err("Failed to update count item: " + put.error().text());
  } else {
    line.id = new_uuid_v4();
    if (auto put = insert_count_line(conn, line); !put) return err("Failed to create count item: " + put.error().text());
  }
  auto stored = conn.query_row(std::string(kLineColumns) + "WHERE i.id = ?1",
                               models::RowReader<models::PhysicalCountItem>{}, line.id);
  if (!stored) return err("Failed to retrieve count item: " + stored.error().text());
  return std::move(stored).value();
}

Status cancel_physical_count(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                             std::string_view count_id) {
  std::string now = format_local_rfc3339(services.now());
  auto state = liquor_count(conn, count_id);
  if (!state) return err("Physical count not found");
  // Recorded values reach the stock only on completion, so cancelling a count in progress has no
  // stock to put back.
  if (state->status != "in_progress") return err("Can only cancel in-progress counts");
  if (auto done = mark_count_cancelled(conn, count_id, now); !done) {
    return err("Failed to cancel physical count: " + done.error().text());
  }
  return {};
}

Result<models::PhysicalCountSummary> get_physical_count(db::Connection& conn, const commands::Services&,
                                                        const commands::Actor&, std::string_view count_id) {
  models::PhysicalCountSummary out;
  out.count = TRY(count_by_id(conn, count_id));
  auto lines = conn.query_map(std::string(kLineColumns) + "WHERE i.physical_count_id = ?1 ORDER BY s.name",
                              models::RowReader<models::PhysicalCountItem>{}, count_id);
  if (!lines) return err(lines.error().text());
  out.count.items = std::move(lines).value();
  out.total_items_counted = static_cast<std::int32_t>(out.count.items.size());
  for (const auto& line : out.count.items) {
    // A line without a variance is still in total_items_counted but adds to no sum or list. The
    // totals are net: -75 ml and +75 ml give 0, while both lines appear in their own lists. A
    // variance of exactly 0 goes to neither list.
    if (!line.variance_ml) continue;
    out.total_variance_ml += *line.variance_ml;
    out.total_variance_value += line.variance_value.value_or(0);
    if (*line.variance_ml < 0) out.shortage_items.push_back(line);
    if (*line.variance_ml > 0) out.surplus_items.push_back(line);
  }
  return out;
}

Result<std::vector<models::PhysicalCount>> get_physical_count_history(
    db::Connection& conn, const commands::Services&, const commands::Actor&,
    const std::optional<commands::PhysicalCountHistoryFilter>& filter) {
  std::optional<std::string> location = filter ? filter->location_id : std::nullopt;
  std::optional<std::string> status = filter ? filter->status : std::nullopt;
  // A negative limit sets no bound, as LIMIT itself reads it.
  std::int64_t limit = filter && filter->limit ? *filter->limit : -1;
  // A filter left out is bound as NULL, which makes its IS NULL branch true for every row, so one
  // statement serves all combinations.
  auto rows = conn.query_map(std::string(kCountColumns) +
                                 "WHERE (?1 IS NULL OR c.location_id = ?1) AND (?2 IS NULL OR c.status = ?2) "
                                 "ORDER BY c.created_at DESC LIMIT ?3",
                             models::RowReader<models::PhysicalCount>{}, location, status, limit);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::PhysicalCountSummary> finish_liquor_count_completion(db::Connection& conn,
                                                                    const commands::Services& services,
                                                                    const commands::Actor& actor,
                                                                    CountApproval&& approval) {
  // Comes first, so a refused approval returns before the count is read or a transaction is
  // opened.
  TRY(count_approval_outcome(approval));
  SystemTime clock = services.now();
  std::string now = format_local_rfc3339(clock);
  const std::string& count_id = approval.count_id;
  auto state = liquor_count(conn, count_id);
  if (!state) return err("Physical count not found");
  if (state->status != "in_progress") return err("Physical count is not in progress");
  const std::string& location = state->location_id;

  // A failure anywhere below, the commit's included, rolls everything back.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto lines = conn.query_map(
      "SELECT id, stock_item_id, open_bottle_id, actual_ml, variance_ml, count_type, sealed_count "
      "FROM physical_count_items WHERE physical_count_id = ?1",
      models::RowReader<CountedLine>{}, count_id);
  if (!lines) return err(lines.error().text());
  std::string business_date = db::current_business_date(conn, clock);
  // The movements below are booked on this date, so a refusal here must stop the completion before
  // the first write.
  TRY(ensure_period_open(conn, business_date));

  for (const auto& line : *lines) {
    if (line.count_type != "sealed") {
      if (!line.actual_ml || !line.variance_ml) continue;
      if (line.open_bottle_id) {
        if (auto set = bar::set_open_bottle_ml(conn, *line.open_bottle_id, *line.actual_ml, now); !set) {
          return err("Failed to update open bottle: " + set.error().text());
        }
      }
      // Compared in millilitres. The bottle has already been set above, so the threshold decides
      // only whether a movement is written.
      if (std::abs(*line.variance_ml) <= 0.001) continue;
      double size =
          conn.query_one<double>("SELECT COALESCE(bottle_size_ml, 750) FROM stock_items WHERE id = ?1", line.stock_item_id)
              .value_or(750);
      // A NULL size, a missing row and a size of 0 or less all end at 750, so the division below
      // cannot be by zero. A variance of -75 ml at that size becomes a movement of -0.1 bottle.
      if (size <= 0) size = 750;
      auto movement = count_adjustment(line.stock_item_id, *line.variance_ml / size, location, count_id,
                                       "Physical count adjustment - open bottle", now, business_date);
      if (auto put = stock::insert_movement(conn, movement); !put) {
        return err("Failed to create stock movement: " + put.error().text());
      }
      continue;
    }
    // Tests for NULL, not for zero: a count of 0 goes on and sets the location's stock to 0.
    if (!line.sealed_count) continue;
    // The total counts sealed and open bottles: it moves with the sealed ones.
    auto set = stock::set_stock(conn, line.stock_item_id, location, *line.sealed_count, now);
    if (!set) return err("Failed to update location stock: " + set.error().text());
    // The difference comes from set_stock at completion, not from the variance stored at
    // recording, so stock moved in between is taken into account. If 5 were counted against a book
    // of 6 that has since dropped to 4, the movement is +1, not -1.
    const double difference = *set;
    if (std::abs(difference) <= 0.001) continue;
    auto movement = count_adjustment(line.stock_item_id, difference, location, count_id,
                                     "Physical count adjustment - sealed", now, business_date);
    if (auto put = stock::insert_movement(conn, movement); !put) {
      return err("Failed to create stock movement: " + put.error().text());
    }
  }
  // Inside the same transaction, so the count cannot be marked completed without its stock
  // changes, nor the changes kept without the mark.
  if (auto done = mark_count_completed(conn, count_id, now); !done) {
    return err("Failed to complete physical count: " + done.error().text());
  }
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit transaction: " + committed.error().text());
  }
  // Read after the commit, so an error from this call does not undo the completion.
  return get_physical_count(conn, services, actor, count_id);
}

}  // namespace tavolyn::recipes
