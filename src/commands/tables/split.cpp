// Splitting chosen lines of a running order off to a new order.
#include "commands/orders/numbering.hpp"
#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/kots/kot_rules.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::tables {
namespace {

// One-column row, so that the ticket query can be read through the same typed row reader as wider
// ones.
struct KotId {
  std::string id;
};
constexpr auto json_record(std::type_identity<KotId>) {
  return json::record<KotId>("KotId", models::column("id", &KotId::id));
}

// Gives no shift when the settings can't be read, shifts are not switched on, or the user has no
// open one. None of these stops a split; the new order is then inserted without a shift.
std::optional<std::string> open_shift(db::Connection& conn, const std::string& user_id) {
  auto shifts = models::read_settings<models::ShiftSettings>(conn);
  if (!shifts || shifts->shifts_enabled.value_or(0) != 1) return std::nullopt;
  auto shift = conn.query_one<std::string>("SELECT id FROM shifts WHERE user_id = ?1 AND status = 'open' LIMIT 1",
                                           user_id);
  if (!shift) return std::nullopt;
  return std::move(shift).value();
}

// The source order's KOTs whose every live line is among `moved` (a KOT with
// at least one line), in the order the database gives them.
db::DbResult<std::vector<std::string>> kots_to_move(db::Connection& conn, const std::vector<std::string>& moved,
                                                    const std::string& source_order) {
  // Three moved lines give "?1,?2,?3", and the source order then takes ?4, the number after the
  // last line.
  std::string placeholders;
  for (std::size_t i = 1; i <= moved.size(); ++i) placeholders += (i > 1 ? ",?" : "?") + std::to_string(i);
  // The inner query looks for a live line that stays behind. With line A moved, a KOT holding A
  // and a cancelled B qualifies, while one holding A and a live C stays with the source order.
  // DISTINCT is needed because the join yields a row for each ticket line.
  std::string sql =
      "SELECT DISTINCT k.id FROM kots k JOIN kot_items ki ON ki.kot_id = k.id WHERE k.order_id = ?" +
      std::to_string(moved.size() + 1) +
      " AND NOT EXISTS (SELECT 1 FROM kot_items ki2 WHERE ki2.kot_id = k.id AND ki2.status != 'cancelled' AND "
      "ki2.order_item_id NOT IN (" +
      placeholders + "))";
  auto stmt = TRY(conn.prepare(sql));
  // Bind positions start at 1, so element 0 fills ?1, in step with the placeholders built above.
  for (std::size_t i = 0; i < moved.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), moved[i]));
  TRY(stmt.bind(static_cast<int>(moved.size() + 1), source_order));
  std::vector<std::string> out;
  models::RowReader<KotId> read_kot;
  while (TRY(stmt.step())) out.push_back(TRY(read_kot(stmt.row())).id);
  return out;
}

}  // namespace

// Refuses whatever can be judged from the source order before opening the transaction, then
// creates the new order, moves lines and the tickets that go wholly with them, recalculates both
// totals and seats the target table if one is given. Commit comes after all of these, so an error
// on the way returns before anything is committed.
Result<models::SplitTableResult> split_table(db::Connection& conn, const Services& services, const Actor& actor,
                                             const commands::SplitTableInput& input) {
  std::string now = table_time(services);
  if (input.order_item_ids.empty()) return err("At least one order item is required");
  // The order the table holds by the floor's rule, ticket or none.
  auto seat = read_seat(conn, input.table_id);
  if (!seat) return err("Source table not found");
  // The two messages tell apart a table marked occupied that holds no order and a table that is
  // simply not in use.
  if (!seat->order_id) {
    return err(seat->status == "occupied" ? "Source table has no order" : "Source table must be occupied");
  }
  const std::string source_order = *seat->order_id;
  auto order_status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", source_order);
  if (!order_status) return err("Source order not found");
  if (*order_status != "active") {
    return err("Source order is '" + *order_status + "' \u2014 only active orders can be split" +
               only_active_advice(*order_status));
  }
  if (conn.query_one<bool>("SELECT COALESCE(loyalty_points_redeemed, 0) > 0 FROM orders WHERE id = ?1", source_order)
          .value_or(false)) {
    return err("Cannot split: source order has loyalty points redeemed. Remove the redemption before splitting.");
  }
  if (conn.query_one<bool>("SELECT (COALESCE(discount_amount, 0) > 0 OR COALESCE(offer_discount_amount, 0) > 0) "
                           "FROM orders WHERE id = ?1",
                           source_order)
          .value_or(false)) {
    return err("Cannot split: source order has a discount or offer applied. Remove it before splitting.");
  }
  // Checks the owner of each line, since the ids come from the caller and moving a line of another
  // order would change a bill this split never looked at.
  for (const auto& id : input.order_item_ids) {
    auto owner = conn.query_one<std::string>("SELECT order_id FROM order_items WHERE id = ?1", id);
    if (!owner) return err("Order item " + id + " not found");
    if (*owner != source_order) return err("Item " + id + " does not belong to source order");
  }
  auto lines = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", source_order));
  // An order of three lines can give up two at most; asking for three is refused, because the
  // source table would keep a bill with no lines. The count takes every line of the order,
  // whatever its status.
  if (static_cast<std::int64_t>(input.order_item_ids.size()) >= lines) {
    return err("Cannot split all items \u2014 at least one item must remain on the source table.");
  }

  // Immediate: the target table is judged in the transaction that seats the
  // new bill there, as a new order's table is.
  auto tx = TRY(conn.immediate_transaction());
  std::string new_order = new_uuid_v4();
  // Drawn with the write lock already held, so no other connection can commit an order between
  // taking this number and inserting the row that uses it.
  std::string order_number = TRY(orders::next_order_number(conn, services.now()));
  std::string order_type = TRY(conn.query_one<std::string>("SELECT order_type FROM orders WHERE id = ?1", source_order));
  // Stays empty when no target table is given; the new order is then inserted without a table
  // number and no table is occupied for it.
  std::optional<std::string> target_number;
  if (input.target_table_id) {
    auto number = conn.query_one<std::string>("SELECT table_number FROM tables WHERE id = ?1", *input.target_table_id);
    if (!number) return err("Target table not found");
    target_number = std::move(number).value();
  }
  std::optional<std::string> terminal = db::read_terminal_id(conn);
  std::optional<std::string> shift = open_shift(conn, actor.user_id);
  // The new order's row goes in before any line or ticket is pointed at it.
  TRY(orders::insert_split_order(
      conn,
      {new_order, order_number, order_type, target_number, actor.user_id, terminal, shift,
       models::invoice_date_at(services.now()), now},
      source_order));
  for (const auto& id : input.order_item_ids) {
    TRY(orders::move_line(conn, id, new_order));
  }
  // The full list is collected before the first ticket moves. The query selects by the ticket's
  // current order, so it must run while the tickets still belong to the source. A ticket with live
  // lines on both sides is not in the list and stays where it is.
  for (const auto& kot : TRY(kots_to_move(conn, input.order_item_ids, source_order))) {
    TRY(kots::move_kot(conn, kot, new_order));
    // Two outcomes are told apart here: a check that could not be made, and a check that returned
    // a text saying what is wrong with the ticket. Either one ends the split before the commit.
    auto moved = kots::check_moved_kot(conn, kot, input.order_item_ids);
    if (!moved) return err(moved.error());
    if (*moved) return err("KOT " + kot + ": " + **moved);
  }
  // Both bills changed their lines, so both need new totals, and only once all the moves are done.
  TRY(orders::recalculate_order_totals_in_tx(conn, source_order, services.now()));
  TRY(orders::recalculate_order_totals_in_tx(conn, new_order, services.now()));
  if (input.target_table_id) {
    // Read inside the immediate transaction, so the status can't be changed by another connection
    // before the table is occupied below. Any status other than "available" refuses the split, and
    // the order inserted above is not committed.
    auto status = conn.query_one<std::string>("SELECT status FROM tables WHERE id = ?1", *input.target_table_id);
    if (!status) return err("Target table not found");
    if (*status != "available") {
      return err("Target table " + *target_number + " is not available (status: " + *status +
                 "): split onto a free table, or onto no table");
    }
    // The new order already carries this table's number from its insert, so its id is passed along
    // with the number to be judged.
    TRY(orders::refuse_order_standing_at(conn, *target_number, orders::Seating::split, new_order));
    TRY(commands::table_state::occupy_table(conn, *input.target_table_id, new_order, now));
  }
  // Falls back to the table's id when its number can't be looked up, so the logged operation still
  // names the source.
  std::string source_number = lookup_table_number(conn, input.table_id).value_or(input.table_id);
  std::optional<std::string> logged_target;
  if (input.target_table_id) logged_target = lookup_table_number(conn, *input.target_table_id);
  write_table_operation(
      conn, services, actor, "split",
      json::Object{{"items_moved", json::Value(static_cast<std::int64_t>(input.order_item_ids.size()))},
                   {"source_table", json::Value(source_number)},
                   {"target_table", logged_target ? json::Value(*logged_target) : json::Value()}});
  TRY(tx.commit());

  // Read back after the commit, so the result carries totals and lines as stored. The split stands
  // even if one of these reads fails.
  models::SplitTableResult result;
  result.original_order = TRY(orders::fetch_order(conn, source_order));
  result.new_order = TRY(orders::fetch_order(conn, new_order));
  return result;
}

}  // namespace tavolyn::tables
