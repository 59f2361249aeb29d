// Joining the bills of several occupied tables into one.
#include <algorithm>

#include "commands/loyalty/reversal.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "records/kots/kot_rules.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::tables {
namespace {

// Every check that a source order must pass; nothing is written.
Status check_source_order(db::Connection& conn, const std::string& source, const std::string& target) {
  if (TRY(conn.query_one<bool>(
          "SELECT EXISTS(SELECT 1 FROM payments WHERE order_id = ?1 AND status != 'cancelled')", source))) {
    return err("Cannot merge: a source table has payments. Cancel or refund the payment before merging.");
  }
  if (TRY(conn.query_one<bool>("SELECT (COALESCE(discount_amount, 0) > 0 OR COALESCE(offer_discount_amount, 0) > 0) "
                               "FROM orders WHERE id = ?1",
                               source))) {
    return err("Cannot merge: a source table has a discount or offer applied. Remove it before merging.");
  }
  auto same_tax = conn.query_one<bool>(
      "SELECT COALESCE(s.billing_tax_inclusive, -1) = COALESCE(t.billing_tax_inclusive, -1) "
      "AND COALESCE(s.billing_default_gst_rate, -1) = COALESCE(t.billing_default_gst_rate, -1) "
      "AND COALESCE(s.billing_liquor_vat_rate, -1) = COALESCE(t.billing_liquor_vat_rate, -1) "
      "FROM orders s, orders t WHERE s.id = ?1 AND t.id = ?2",
      source, target);
  if (same_tax.ok() && !*same_tax) {
    return err(
        "Cannot merge: source and target orders have different tax settings. This can happen if billing settings "
        "were changed between order creation times.");
  }
  return {};
}

}  // namespace

Result<models::TableStatusView> merge_tables(db::Connection& conn, const Services& services, const Actor& actor,
                                             const commands::MergeTablesInput& input) {
  std::string now = table_time(services);
  auto log = log::get("tavolyn_lib::commands::tables");
  if (input.source_table_ids.empty()) return err("At least one source table is required");
  // A table listed twice is still one table: merging it twice would cancel its order twice.
  std::vector<std::string> sources;
  for (const auto& id : input.source_table_ids) {
    if (std::find(sources.begin(), sources.end(), id) == sources.end()) sources.push_back(id);
  }
  if (std::find(sources.begin(), sources.end(), input.target_table_id) != sources.end()) {
    return err("Target table cannot be in source tables list");
  }
  // Each table's one order, by the rule the floor reads: the order it runs,
  // or one opened there that no ticket has seated yet (a waiter's fresh
  // order on a handheld), which a merge into it then seats.
  auto target = read_seat(conn, input.target_table_id);
  if (!target) return err("Target table not found");
  const std::string target_number = target->number;
  if (!target->order_id) {
    return err(target->status != "occupied" ? "Target table must be occupied" : "Target table has no order");
  }
  const std::string target_order = *target->order_id;
  const bool seats_target = target->status != "occupied" || target->runs != target_order;
  auto target_status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", target_order);
  if (!target_status) return err("Target order not found");
  if (*target_status != "active") {
    return err("Target order is '" + *target_status + "' \u2014 only active orders can be merged" +
               only_active_advice(*target_status));
  }

  std::vector<std::string> source_orders;
  for (const auto& id : sources) {
    auto seat = read_seat(conn, id);
    if (!seat) return err("Source table " + id + " not found");
    // Named as the floor names it; an id only where no table answers to it.
    const std::string& named = seat->number;
    if (!seat->order_id) {
      // A taken table with no order has nothing to merge, and is freed with the rest.
      if (seat->status == "occupied") continue;
      return err("Source table " + named + " is not occupied");
    }
    // Two tables can point at one order; cancelling "its" order would cancel the bill being merged into.
    if (*seat->order_id == target_order) return err("Source table " + named + " holds the target order");
    auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", *seat->order_id);
    if (!status) return err("Order for source table " + named + " not found");
    if (*status != "active") {
      return err("Source table " + named + " has a '" + *status + "' order \u2014 only active orders can be merged" +
                 only_active_advice(*status));
    }
    if (std::find(source_orders.begin(), source_orders.end(), *seat->order_id) == source_orders.end()) {
      source_orders.push_back(*seat->order_id);
    }
  }
  for (const auto& order : source_orders) TRY(check_source_order(conn, order, target_order));

  std::string order_number =
      conn.query_one<std::string>("SELECT order_number FROM orders WHERE id = ?1", target_order).value_or(target_order);
  std::string reason = std::string(orders::kMergedIntoPrefix) + order_number + " (Table " + target_number + ")";

  // Immediate, and the target judged inside it: the merged bill is the one
  // order its table holds, whatever another door opened there meanwhile.
  auto tx = TRY(conn.immediate_transaction());
  TRY(orders::refuse_order_standing_at(conn, target_number, orders::Seating::merge, target_order));
  for (const auto& order : source_orders) {
    // Its lines and tickets as they stand, for the tickets' rule once they moved.
    auto lines = conn.query_column<std::string>("SELECT id FROM order_items WHERE order_id = ?1", order);
    if (!lines) return err(lines.error().text());
    auto tickets = conn.query_column<std::string>("SELECT id FROM kots WHERE order_id = ?1", order);
    if (!tickets) return err(tickets.error().text());
    TRY(orders::move_lines(conn, order, target_order));
    TRY(kots::move_order_kots(conn, order, target_order));
    for (const auto& kot : *tickets) {
      auto moved = kots::check_moved_kot(conn, kot, *lines);
      if (!moved) return err(moved.error());
      if (*moved) return err("KOT " + kot + ": " + **moved);
    }
    TRY(orders::cancel_order(conn, order, reason, now));
    if (auto r = loyalty::reverse_order_loyalty(conn, order); !r) {
      log->warn("Failed to reverse loyalty for merged order {}: {}", order, r.error());
    }
    if (auto r = offers::release_offer_usages(conn, order); !r) {
      log->warn("Failed to decrement offer usage for merged order {}: {}", order, r.error());
    }
    auto recorded = conn.execute(
        "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
        "cancel_type, reason, cancelled_by, cancelled_by_name, auth_level, amount_impact) "
        "VALUES (?1, ?2, NULL, NULL, NULL, 0, 'full_order', ?3, ?4, ?5, 'none', 0)",
        new_uuid_v4(), order, reason, actor.user_id, actor.username);
    if (!recorded) {
      log->error("Failed to write merge cancellation audit for order {}: {}", order, recorded.error().text());
    }
  }
  TRY(orders::recalculate_order_totals_in_tx(conn, target_order, services.now()));
  for (const auto& id : sources) {
    TRY(commands::table_state::free_table(conn, id, now));
  }
  // The merged tickets now cook for the target's order, and a ticket seats
  // its party: the table runs the merged bill from now.
  if (seats_target) TRY(commands::table_state::occupy_table_for_ticket(conn, target_number, target_order, now));
  json::Array source_numbers;
  for (const auto& id : sources) {
    if (auto number = lookup_table_number(conn, id)) source_numbers.emplace_back(*number);
  }
  write_table_operation(conn, services, actor, "merge",
                        json::Object{{"source_tables", json::Value(std::move(source_numbers))},
                                     {"target_table", json::Value(target_number)}});
  TRY(tx.commit());
  return fetch_table(conn, input.target_table_id);
}

}  // namespace tavolyn::tables
