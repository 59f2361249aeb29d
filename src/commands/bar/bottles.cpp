/*
 * Moves a bottle of liquor from sealed to open to closed and reads the bottles, pours and liquor
 * items back for display. Opening by hand checks the item, then runs the shared opening steps
 * inside its own transaction; other callers can run the same steps inside theirs. Both opening and
 * closing re-read the bottle through one joined query before they commit, so an answer that cannot
 * be read back also stops the write. The lists only read.
 */
#include "commands/bar/bottles.hpp"

#include "commands/bar/list_query.hpp"
#include "commands/bar/open_bottle_store.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/row.hpp"

namespace tavolyn::bar {
namespace {

// Ends before any WHERE, so a caller appends its own clause, starting with a space and using the
// alias ob. The joins are inner: a bottle whose item or location row is missing drops out of the
// result.
constexpr const char* kBottleView =
    "SELECT ob.id AS id, ob.stock_item_id AS stock_item_id, si.name AS stock_item_name, ob.location_id AS "
    "location_id, sl.name AS location_name, ob.bottle_size_ml AS bottle_size_ml, ob.opened_at AS opened_at, "
    "ob.opened_by AS opened_by, ob.initial_ml AS initial_ml, ob.current_ml AS current_ml, ob.status AS status, "
    "ob.closed_at AS closed_at, ob.closed_reason AS closed_reason, ob.notes AS notes, ob.created_at AS created_at, "
    "ob.updated_at AS updated_at FROM open_bottles ob JOIN stock_items si ON ob.stock_item_id = si.id "
    "JOIN storage_locations sl ON ob.location_id = sl.id";

}  // namespace

// Two kinds of absence fold into one: the outer value is empty when the query gave no row, the
// inner one when the column is NULL. An opening goes ahead without a name in both cases.
std::optional<std::string> display_name(db::Connection& conn, const commands::Actor& actor) {
  auto name = conn.query_one<std::optional<std::string>>("SELECT display_name FROM users WHERE id = ?1",
                                                         actor.user_id);
  return name ? *name : std::nullopt;
}

db::DbResult<models::OpenBottle> read_open_bottle(db::Connection& conn, std::string_view id) {
  return conn.query_row(std::string(kBottleView) + " WHERE ob.id = ?1", models::RowReader<models::OpenBottle>{}, id);
}

Result<models::OpenBottle> open_new_bottle(db::Connection& conn, const commands::Services& services,
                                           const commands::Actor& actor, const commands::OpenNewBottleInput& input) {
  const std::string now = format_local_rfc3339(services.now());
  const auto opened_by = display_name(conn, actor);
  // The outer optional tells whether an active liquor item matched, the inner one whether its size
  // is set, which is why the two refusals below differ.
  auto size = conn.query_one<std::optional<std::int32_t>>(
      "SELECT bottle_size_ml FROM stock_items WHERE id = ?1 AND is_liquor = 1 AND is_active = 1", input.stock_item_id);
  if (!size) return err("Stock item not found, not a liquor item, or inactive");
  // A bottle of no size would hold nothing to pour: refused like a missing size.
  if (!*size || **size <= 0) return err("Stock item has no bottle size configured");

  // Immediate, so SQLite's write lock is claimed before the sealed stock is looked at, not at the
  // first write.
  auto tx = conn.immediate_transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  // A bottle opened to serve is never refused by the stock books: inside a
  // frozen period its movement is booked on the first open day.
  const auto id = TRY(open_sealed_bottle(
      conn, {input.stock_item_id, input.location_id, **size, "Manual bottle opening", input.notes, opened_by, now,
             recipes::first_open_business_date(conn, db::current_business_date(conn, services.now()))}));
  auto created = read_open_bottle(conn, id);
  if (!created) return err("Failed to retrieve created bottle: " + created.error().text());
  if (auto r = tx->commit(); !r) return err("Failed to commit transaction: " + r.error().text());
  return std::move(created).value();
}

// Starts no transaction and undoes nothing itself. A failure at the movement comes after the stock
// was taken and the bottle inserted, so a caller that gets an error must leave without committing.
Result<std::string> open_sealed_bottle(db::Connection& conn, const SealedBottleOpening& opening) {
  auto taken = stock::take_sealed_bottle(conn, opening.stock_item_id, opening.location_id, opening.now);
  if (!taken) return err("Failed to update location stock: " + taken.error().text());
  if (*taken == stock::SealedBottleTaken::none_at_location) return err("No sealed bottles available at this location");
  if (*taken == stock::SealedBottleTaken::none_in_counter) {
    return err("No sealed bottles available in stock (counter desync detected)");
  }
  // Filled by position, so the order must follow the fields of NewOpenBottle. The size goes in
  // twice, as a whole number and as the level in the bottle: 700 gives 700 and 700.0.
  NewOpenBottle bottle{opening.stock_item_id, opening.location_id,
                       opening.size_ml,       static_cast<double>(opening.size_ml),
                       opening.notes,         opening.now};
  bottle.opened_by = opening.opened_by;
  // Made before the insert because the movement below refers to the bottle by this id.
  bottle.id = new_uuid_v4();
  if (auto r = insert_open_bottle(conn, bottle); !r) return err("Failed to create open bottle: " + r.error().text());
  stock::NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = opening.stock_item_id;
  m.movement_type = "bottle_open";
  // Counted in bottles, not millilitres.
  m.quantity = -1;
  m.reference_type = "bottle_open";
  m.reference_id = bottle.id;
  m.reason = opening.reason;
  m.notes = opening.notes;
  m.created_at = opening.now;
  // May be later than created_at, which keeps the real time: with days up to 7 frozen, a bottle
  // opened on day 5 is booked on day 8.
  m.business_date = opening.business_date;
  if (auto r = stock::insert_movement(conn, m); !r) return err("Failed to create stock movement: " + r.error().text());
  return bottle.id;
}

Result<models::OpenBottle> close_bottle(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                                        const std::string& id, const std::string& reason,
                                        const std::optional<std::string>& notes) {
  const std::string now = format_local_rfc3339(services.now());
  std::string status;
  // Only these two spellings of each word pass; "EMPTY" is refused. The status is stored in lower
  // case, while the reason is handed on as it was given.
  if (reason == "empty" || reason == "Empty") {
    status = "empty";
  } else if (reason == "discarded" || reason == "Discarded") {
    status = "discarded";
  } else {
    return err("Reason must be 'empty' or 'discarded'");
  }
  // Read before the close, since the row no longer matches status 'open' afterwards and the item
  // id is needed for the counters.
  auto item = conn.query_one<std::string>("SELECT stock_item_id FROM open_bottles WHERE id = ?1 AND status = 'open'",
                                          id);
  if (!item) return err("Open bottle not found or already closed");
  // The close and the counts together: a bottle closed but still counted
  // open would be counted in stock for ever.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto closed = close_open_bottle(conn, id, status, reason, notes, now);
  if (!closed) return err(closed.error().text());
  // Zero means no row was changed. Leaving here keeps the open count from being lowered for a
  // bottle this call did not close.
  if (*closed == 0) return err("Bottle not found or already closed");
  if (auto r = stock::drop_open_bottle(conn, *item, now); !r) {
    return err("Failed to update stock item counters: " + r.error().text());
  }
  auto bottle = read_open_bottle(conn, id);
  if (!bottle) return err("Failed to retrieve closed bottle: " + bottle.error().text());
  if (auto r = tx->commit(); !r) return err("Failed to commit transaction: " + r.error().text());
  return std::move(bottle).value();
}

Result<std::vector<models::OpenBottle>> list_open_bottles(db::Connection& conn,
                                                          const std::optional<commands::OpenBottleFilter>& filter) {
  // The always-true condition lets each filter start with AND, whichever comes first.
  std::string sql = std::string(kBottleView) + " WHERE 1=1";
  std::vector<db::Value> values;
  // The value is stored first, so the list's size is its placeholder number. With no location but
  // an item and a status, the item becomes ?1 and the status ?2. Only fixed text and numbers enter
  // the SQL; the values are bound.
  auto add = [&](const std::optional<std::string>& value, const char* condition) {
    if (!value) return;
    values.emplace_back(*value);
    sql += std::string(condition) + std::to_string(values.size());
  };
  if (filter) {
    add(filter->location_id, " AND ob.location_id = ?");
    add(filter->stock_item_id, " AND ob.stock_item_id = ?");
    // Without a status, closed bottles are listed too.
    add(filter->status, " AND ob.status = ?");
  }
  sql += " ORDER BY ob.opened_at DESC";
  return read_rows<models::OpenBottle>(conn, sql, values);
}

// The bottle itself is not looked up, so an unknown id is not refused here.
Result<std::vector<models::SyncBottlePour>> list_bottle_pours(db::Connection& conn, const std::string& bottle_id) {
  return read_rows<models::SyncBottlePour>(
      conn,
      "SELECT id, open_bottle_id, order_item_id, quantity_ml, pour_type, balance_after_ml, created_by, created_at "
      "FROM bottle_pours WHERE open_bottle_id = ?1 ORDER BY created_at DESC",
      {db::Value(bottle_id)});
}

// An item made inactive leaves this list, yet its bottles still show in list_open_bottles, which
// does not test the item's flags.
Result<std::vector<models::StockItem>> list_liquor_stock_items(db::Connection& conn) {
  commands::StockItemFilter filter;
  filter.is_active = true;
  filter.is_liquor = true;
  auto items = stock::list_items(conn, filter);
  if (!items) return err(items.error().text());
  return std::move(items).value();
}

}  // namespace tavolyn::bar
