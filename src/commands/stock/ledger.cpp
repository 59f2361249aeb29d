// Stock in, stock out, adjustments, transfers and the movement history.

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/stock.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/stock/stock_texts.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "db/error_kinds.hpp"
#include "db/terminal.hpp"
#include "records/money.hpp"

namespace tavolyn::stock {
namespace {

// Books stock in, stock out, adjustments and transfers, and reads the movement history. Each
// booking command checks its input, fills a NewMovement and hands it to book with a callback that
// moves the stock and writes the audit entry. book runs both in one write transaction, so a
// movement never stands without its stock change. The idempotency key makes a repeat harmless: a
// key already stored gives back its movement and the callback doesn't run. The movement's sign
// follows the type: positive for stock in and transfers, negative for stock out, either for
// adjustments.
json::Value optional_number(const std::optional<double>& v) { return v ? json::Value(*v) : json::Value(nullptr); }

// What one ledger command writes once its key is new and the period open:
// the movement (already filled but for the business date) and the stock
// moves, alert checks and audit entry that go with it.
template <class After>
Result<models::StockMovement> book(db::Connection& conn, const Services& services, NewMovement movement,
                                   After&& after) {
  // The caller must have set movement.idempotency_key, since it is dereferenced below without a
  // test; the commands here fill it from required_key. The lambda is called before book returns,
  // so it may hold references to the caller's locals.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // The key is looked up inside the write transaction: no other writer can
  // store it between this lookup and the insert.
  auto stored = movement_by_key(conn, *movement.idempotency_key);
  if (!stored) return err(stored.error().text());
  // A request sent twice with one key moves the stock once: the second call finds the first
  // movement and returns it. This comes before the period check, so a repeat reaching this point
  // still gets its answer after the period was closed.
  if (*stored) {
    (void)tx->rollback();
    return load_movement(conn, **stored);
  }
  // The date is taken once and used for both the period check and the stored movement, so a
  // booking can't be checked against one day and written on another.
  movement.business_date = db::current_business_date(conn, services.now());
  TRY(recipes::ensure_period_open(conn, *movement.business_date));
  if (auto inserted = insert_movement(conn, movement); !inserted) {
    // Other errors end the booking at once. A unique violation may still be a repeat of this key,
    // so the key is looked up again before deciding.
    if (!db::is_unique_violation(inserted.error())) return err(inserted.error().text());
    // Another unique rule than the key's (one consumption per KOT and item)
    // leaves no movement under this key: that refusal is the answer.
    auto first = movement_by_key(conn, *movement.idempotency_key);
    if (!first) return err(first.error().text());
    if (!*first) return err(inserted.error().text());
    (void)tx->rollback();
    return load_movement(conn, **first);
  }
  // Runs after the insert and before the commit. If the callback returns an error, the function
  // leaves without committing, so the movement isn't kept without its stock change.
  TRY(after());
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return load_movement(conn, movement.id);
}

// The trimmed key is what gets stored and looked up, so "a1" and " a1 " count as one request. A
// blank key is refused, as it would tie unrelated bookings together.
Result<std::string> required_key(std::string_view key) {
  std::string k(trim_white_space(key));
  if (k.empty()) return err("Idempotency key is required");
  return k;
}

// Who moved the stock: the name the caller gave, else the signed-in account's.
std::optional<std::string> made_by(const std::optional<std::string>& given, const Actor& actor) {
  if (given && !trim_white_space(*given).empty()) return given;
  return actor.username;
}

// Turns a database result into a Status, so that the callbacks can pass it through TRY like the
// other checks.
Status db_status(db::DbResult<void> r) {
  if (!r) return err(r.error().text());
  return {};
}

}  // namespace

// Adds a positive quantity at one location. The unit cost is optional, and when it is absent the
// movement is stored without one.
Result<models::StockMovement> record_stock_in(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::RecordStockInInput& in) {
  TRY(db::require_primary_terminal(conn));
  TRY(commands::check_quantity(in.quantity, "Quantity"));
  // Zero is refused as well: it would write a movement that moves nothing.
  if (in.quantity <= 0) return err("Quantity must be positive");
  if (in.unit_cost) TRY(commands::money_input(*in.unit_cost, "Unit cost"));
  const std::string now = services.now_text();
  auto item_name = active_item_name(conn, in.stock_item_id);
  if (!item_name) return err("Stock item not found");
  if (!active_location_name(conn, in.location_id)) return err("Storage location not found");
  std::string key = TRY(required_key(in.idempotency_key));

  NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = in.stock_item_id;
  m.movement_type = "stock_in";
  m.quantity = in.quantity;
  m.unit_cost = in.unit_cost;
  m.reference_type = in.reference_type;
  m.reference_id = in.reference_id;
  m.location_id = in.location_id;
  m.reason = in.reason;
  m.notes = trimmed(in.notes);
  m.created_by = made_by(in.created_by, actor);
  m.idempotency_key = key;
  m.created_at = now;
  m.batch_number = in.batch_number;
  m.batch_expiry_date = in.batch_expiry_date;
  // m is moved away in this call, so the callback must read from in and the locals, not from m.
  return book(conn, services, std::move(m), [&]() -> Status {
    // Read before move_stock, because both the reach check and the stock_before figure need the
    // total as it stood. With 12 on hand and 3 coming in, the audit entry shows 12 and 15.
    double before = current_stock_or_zero(conn, in.stock_item_id);
    TRY(commands::check_stock_reach(before, in.quantity));
    // The results of this expiry update and of the alert check at the end are discarded, so a
    // failure in either doesn't refuse the booking. The stock move between them goes through TRY
    // and does.
    if (in.batch_expiry_date && !in.batch_expiry_date->empty()) {
      (void)keep_earliest_expiry(conn, in.stock_item_id, *in.batch_expiry_date, now);
    }
    TRY(db_status(move_stock(conn, in.stock_item_id, in.location_id, in.quantity, now)));
    audit_stock_item(conn, services, actor, "stock_in_recorded", in.stock_item_id,
          json::Object{{"item_name", *item_name},
                       {"location_id", in.location_id},
                       {"quantity", in.quantity},
                       {"reason", in.reason},
                       {"stock_after", before + in.quantity},
                       {"stock_before", before},
                       {"unit_cost", optional_number(in.unit_cost)}});
    (void)check_expiry_alerts_for_items(conn, expiry_alert_days(conn), now);
    return {};
  });
}

// The caller gives a positive quantity, and the sign is turned here. A reason is required, unlike
// for stock in.
Result<models::StockMovement> record_stock_out(db::Connection& conn, const Services& services, const Actor& actor,
                                               const commands::RecordStockOutInput& in) {
  TRY(db::require_primary_terminal(conn));
  TRY(commands::check_quantity(in.quantity, "Quantity"));
  if (in.quantity <= 0) return err("Quantity must be positive");
  std::string reason(trim_white_space(in.reason));
  if (reason.empty()) return err("Reason is required");
  const std::string now = services.now_text();
  auto item_name = active_item_name(conn, in.stock_item_id);
  if (!item_name) return err("Stock item not found");
  if (!active_location_name(conn, in.location_id)) return err("Storage location not found");
  double available = quantity_at(conn, in.stock_item_id, in.location_id);
  // Measured against the one location, not the item's total: 20 in the store don't help a request
  // at a bar that holds 4. Taking exactly what is there is allowed.
  if (available < in.quantity) {
    return err("Insufficient stock at location. Available: " + two_decimals(available) +
               ", Requested: " + two_decimals(in.quantity));
  }
  std::string key = TRY(required_key(in.idempotency_key));

  NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = in.stock_item_id;
  m.movement_type = "stock_out";
  // 5 taken out is stored as -5 and moved as -5 below, while the audit entry keeps the positive 5
  // beside stock_before and stock_after.
  m.quantity = -in.quantity;
  m.location_id = in.location_id;
  m.reason = reason;
  m.notes = trimmed(in.notes);
  m.created_by = made_by(in.created_by, actor);
  m.idempotency_key = key;
  m.created_at = now;
  return book(conn, services, std::move(m), [&]() -> Status {
    double before = current_stock_or_zero(conn, in.stock_item_id);
    TRY(db_status(move_stock(conn, in.stock_item_id, in.location_id, -in.quantity, now)));
    // The low-stock checks follow the move so that they judge the reduced stock. Their errors go
    // through TRY, so a failing check also refuses the stock out.
    TRY(check_low_stock_and_reorder(conn, in.stock_item_id, now));
    TRY(check_location_low_stock(conn, in.stock_item_id, in.location_id, now));
    audit_stock_item(conn, services, actor, "stock_out_recorded", in.stock_item_id,
          json::Object{{"item_name", *item_name},
                       {"location_id", in.location_id},
                       {"quantity", in.quantity},
                       {"reason", in.reason},
                       {"stock_after", before - in.quantity},
                       {"stock_before", before}});
    return {};
  });
}

// new_quantity is what the location should hold afterwards, not an amount to add. Zero is valid
// and empties the location.
Result<models::StockMovement> record_stock_adjustment(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const commands::RecordAdjustmentInput& in) {
  TRY(db::require_primary_terminal(conn));
  TRY(commands::check_quantity(in.new_quantity, "New quantity"));
  if (in.new_quantity < 0) return err("New quantity cannot be negative");
  std::string reason(trim_white_space(in.reason));
  if (reason.empty()) return err("Reason is required");
  const std::string now = services.now_text();
  auto item_name = active_item_name(conn, in.stock_item_id);
  if (!item_name) return err("Stock item not found");
  if (!active_location_name(conn, in.location_id)) return err("Storage location not found");
  double previous = quantity_at(conn, in.stock_item_id, in.location_id);
  // A location that held 10 and is counted at 7 gives -3; one counted at 12 gives +2. A count that
  // matches gives 0, and that movement is written as well.
  double difference = in.new_quantity - previous;
  std::string key = TRY(required_key(in.idempotency_key));

  NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = in.stock_item_id;
  m.movement_type = "adjustment";
  m.quantity = difference;
  m.location_id = in.location_id;
  m.reason = reason;
  m.notes = trimmed(in.notes);
  m.created_by = made_by(in.created_by, actor);
  m.idempotency_key = key;
  m.created_at = now;
  return book(conn, services, std::move(m), [&]() -> Status {
    // The location's difference is applied to the item's total: with 50 overall and a difference
    // of -3, the total being checked is 47.
    TRY(commands::check_stock_reach(current_stock_or_zero(conn, in.stock_item_id), difference));
    // set_stock takes the counted figure, while the movement carries the difference. Passing one
    // for the other would leave the ledger and the balance telling different stories.
    if (auto set = set_stock(conn, in.stock_item_id, in.location_id, in.new_quantity, now); !set) {
      return err(set.error().text());
    }
    TRY(check_low_stock_and_reorder(conn, in.stock_item_id, now));
    TRY(check_location_low_stock(conn, in.stock_item_id, in.location_id, now));
    audit_stock_item(conn, services, actor, "stock_adjusted", in.stock_item_id,
          json::Object{{"adjustment", difference},
                       {"item_name", *item_name},
                       {"location_id", in.location_id},
                       {"new_quantity", in.new_quantity},
                       {"previous_location_stock", previous},
                       {"reason", in.reason}});
    return {};
  });
}

// Moves stock between two locations of the same item, with one movement standing for both sides.
Result<models::StockMovement> record_stock_transfer(db::Connection& conn, const Services& services,
                                                    const Actor& actor, const commands::RecordTransferInput& in) {
  TRY(db::require_primary_terminal(conn));
  TRY(commands::check_quantity(in.quantity, "Quantity"));
  if (in.quantity <= 0) return err("Quantity must be positive");
  // With equal ids the movement would record a transfer from a place to itself.
  if (in.from_location_id == in.to_location_id) return err("From and To locations must be different");
  const std::string now = services.now_text();
  auto item_name = active_item_name(conn, in.stock_item_id);
  if (!item_name) return err("Stock item not found");
  // The names are kept, not merely tested: they go into from_outlet, to_outlet, the messages and
  // the audit entry.
  auto from = active_location_name(conn, in.from_location_id);
  if (!from) return err("From location not found");
  auto to = active_location_name(conn, in.to_location_id);
  if (!to) return err("To location not found");
  double available = quantity_at(conn, in.stock_item_id, in.from_location_id);
  if (in.quantity > available) {
    return err("Insufficient stock at " + *from + ". Available: " + two_decimals(available) +
               ", Requested: " + two_decimals(in.quantity));
  }
  std::string key = TRY(required_key(in.idempotency_key));

  NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = in.stock_item_id;
  m.movement_type = "transfer";
  // Stays positive though the source loses stock; the direction is in from_outlet and to_outlet,
  // and location_id holds the source. Code that sums movements must not read a transfer as stock
  // gained.
  m.quantity = in.quantity;
  m.from_outlet = *from;
  m.to_outlet = *to;
  m.location_id = in.from_location_id;
  m.notes = trimmed(in.notes);
  m.created_by = made_by(in.created_by, actor);
  m.idempotency_key = key;
  m.created_at = now;
  return book(conn, services, std::move(m), [&]() -> Status {
    TRY(db_status(transfer_stock(conn, in.stock_item_id, in.from_location_id, in.to_location_id, in.quantity, now)));
    // Only the source can run low through a transfer, so the destination isn't checked.
    TRY(check_location_low_stock(conn, in.stock_item_id, in.from_location_id, now));
    audit_stock_item(conn, services, actor, "stock_transferred", in.stock_item_id,
          json::Object{{"from_location", *from},
                       {"item_name", *item_name},
                       {"quantity", in.quantity},
                       {"to_location", *to}});
    return {};
  });
}

Result<models::StockMovementPage> get_stock_movements(db::Connection& conn, const Services&, const Actor&,
                                                      const std::optional<commands::StockMovementFilter>& filter) {
  auto page = movement_page(conn, filter);
  if (!page) return err(page.error().text());
  return std::move(page).value();
}

}  // namespace tavolyn::stock
