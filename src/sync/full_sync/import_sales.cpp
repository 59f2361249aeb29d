// The import's owners, sales and kitchen: purchasing, customers and
// reservations, orders and their lines, KOTs, payments, credit notes,
// refunds, the tax rows and Z reports, and the lines that cancellations
// removed.
#include "sync/full_sync/import_plan.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/local_time.hpp"
#include "db/temp_tables.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
#include "records/table_state.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/received_audit.hpp"

namespace tavolyn::sync::full_sync::import_plan {
namespace {

// ---- column lists, in statement order ----

constexpr std::string_view kSupplierColumns[] = {"id",      "name",          "contact_person", "phone",
                                                 "email",   "address",       "gst_number",     "payment_terms",
                                                 "notes",   "is_active",     "created_at",     "updated_at"};
constexpr std::string_view kPurchaseOrderColumns[] = {
    "id",    "po_number",       "supplier_id", "status",     "order_date",  "expected_date",
    "received_date", "subtotal", "tax_amount", "discount_amount", "total", "shortage_amount",
    "notes", "created_by",      "terminal_id", "created_at", "updated_at"};
constexpr std::string_view kPurchaseOrderItemColumns[] = {"id",       "purchase_order_id", "stock_item_id",
                                                          "ordered_quantity", "received_quantity", "unit_cost",
                                                          "tax_rate", "total_cost", "notes", "created_at"};
constexpr std::string_view kCustomerColumns[] = {
    "id",           "phone",          "name",           "email",           "notes",        "total_orders",
    "total_spent",  "last_order_at",  "loyalty_points", "loyalty_tier",    "lifetime_spent", "consent_marketing",
    "consent_data_storage", "consent_given_at", "created_by", "terminal_id", "is_active", "created_at",
    "updated_at",   "credit_limit",   "credit_balance", "credit_enabled",  "deleted_at",   "deleted_by"};
constexpr std::string_view kReservationColumns[] = {
    "id",         "table_id",  "customer_name", "customer_phone", "party_size",   "reservation_date",
    "reservation_time", "status", "special_requests", "notes",     "confirmed_at", "seated_at",
    "completed_at", "cancelled_at", "cancel_reason", "created_by", "terminal_id", "created_at", "updated_at"};
constexpr std::string_view kKotCancellationColumns[] = {"id",         "kot_id",          "order_id",
                                                        "reason",     "cancelled_by",    "cancelled_by_name",
                                                        "auth_level", "items_cancelled", "amount_impact",
                                                        "terminal_id", "created_at"};
constexpr std::string_view kCreditNoteColumns[] = {
    "id",          "credit_note_number", "original_order_id", "original_order_number", "reason",
    "subtotal",    "tax_amount",         "cgst_amount",       "sgst_amount",           "vat_amount",
    "total_amount", "status",            "issued_by",         "issued_by_name",        "terminal_id",
    "created_at",  "business_date",      "original_invoice_date", "reason_code",       "recipient_gstin",
    "service_charge_refund", "packaging_charge_refund", "voided_at", "voided_by",    "voided_by_name",
    "void_reason", "original_invoice_serial"};
constexpr std::string_view kPaymentRefundColumns[] = {
    "id",     "original_payment_id", "order_id",    "credit_note_id", "amount",        "reason",
    "refund_method", "authorized_by", "authorized_by_name", "status", "terminal_id",  "created_at",
    "refund_type", "cgst_refunded", "sgst_refunded", "vat_refunded", "round_off", "drawer_shift_id"};
constexpr std::string_view kCreditNoteTaxColumns[] = {"id",   "credit_note_id", "component_code", "component_name",
                                                      "rate", "taxable_amount", "tax_amount",     "display_order"};
constexpr std::string_view kRefundTaxColumns[] = {"id",   "payment_refund_id", "component_code", "component_name",
                                                  "rate", "taxable_amount",    "tax_amount",     "display_order"};
constexpr std::string_view kZReportColumns[] = {
    "id", "report_date", "opening_cash", "closing_cash", "total_orders", "completed_orders", "cancelled_orders",
    "void_count", "refund_count", "refund_amount", "gross_sales", "subtotal", "service_charge_total",
    "packaging_charge_total", "discount_total", "net_sales", "tax_total", "cgst_total", "sgst_total",
    "payment_breakdown", "expected_cash", "declared_cash", "cash_variance", "food_subtotal", "liquor_subtotal",
    "status", "closed_by", "closed_by_name", "closed_at", "notes", "terminal_id", "created_at", "vat_total",
    "round_off_total", "unsettled_orders", "active_orders", "held_orders", "amendment_count",
    "same_day_refund_count", "same_day_refund_amount", "prior_period_refund_count", "prior_period_refund_amount",
    "cash_in_total", "cash_out_total", "manual_discount_total", "offer_discount_total", "direct_order_tax",
    "aggregator_order_tax", "exempt_order_count", "exempt_order_amount", "loyalty_redemption_total",
    "no_shift_opened", "denomination_breakdown", "cash_sales_total", "cash_refund_total", "refund_tax_total",
    "net_after_refunds", "tax_after_refunds", "overpaid_total", "cash_before_first_shift", "refunds_off_sales_count",
    "refunds_off_sales_amount", "payment_refund_breakdown"};
constexpr std::string_view kZReportTaxColumns[] = {"id",   "z_report_id",    "component_code", "component_name",
                                                   "rate", "taxable_amount", "tax_amount",     "display_order"};

// ---- orders and KOTs, through their stores ----

Status clean_up_orphaned_kot_items(db::Connection& conn, const FullSyncBundle& bundle) {
  const auto cancelled = collect_cancelled_kot_ids(bundle.kots);
  if (cancelled.empty()) return {};
  std::unordered_set<std::string_view> carried;
  carried.reserve(bundle.kot_items.size());
  for (const auto& item : bundle.kot_items) carried.insert(item.id);
  for (const auto& kot_id : cancelled) {
    auto local = kots::kot_line_ids(conn, kot_id);
    if (!local) return err("M-1 cleanup query failed: " + local.error().text());
    for (const auto& item_id : *local) {
      if (carried.contains(item_id)) continue;
      if (auto deleted = kots::delete_kot_line(conn, item_id); !deleted) {
        return err("M-1 cleanup delete failed: " + deleted.error().text());
      }
      logger()->debug("M-1: Cleaned up orphaned kot_item {} for cancelled KOT {}", item_id, kot_id);
    }
  }
  return {};
}

// ---- an order replaced by its copy, and that copy's lines ----

// The orders whose stored row an import replaced with a copy, with the
// copy's stamp, until the copy's lines are in: a sliced import may end
// between the two (a failed slice), and the next import of the same copy
// finds the row already as the copy has it. On the connection, so that a
// rolled-back slice takes its rows with it and a replaced file (a restore)
// holds none.
constexpr std::string_view kReplacedOrders =
    "CREATE TEMP TABLE IF NOT EXISTS full_sync_replaced_orders (order_id TEXT PRIMARY KEY, "
    "updated_at TEXT NOT NULL) WITHOUT ROWID";

db::DbResult<bool> replaced_orders_kept(db::Connection& conn) { return db::has_temp_table(conn, "full_sync_replaced_orders"); }

// `order` noted replaced, while its stored row is its copy's.
db::DbResult<int> note_replaced(db::Connection& conn, const models::Order& order) {
  TRY(conn.execute_batch(std::string(kReplacedOrders)));
  return conn.execute(
      "INSERT OR REPLACE INTO temp.full_sync_replaced_orders (order_id, updated_at) "
      "SELECT id, updated_at FROM orders WHERE id = ?1 AND updated_at = ?2",
      order.id, order.updated_at);
}

// `fresh`, when given, gets the orders the copy brought that were not held here.
db::DbResult<int> merge_order(db::Connection& conn, const models::Order& order, std::set<std::string>* fresh = nullptr) {
  const bool held =
      TRY(conn.query_optional<std::int64_t>("SELECT 1 FROM orders WHERE id = ?1", order.id)).has_value();
  const int written = TRY(orders::merge_received_order(conn, order));
  // A stored order written at all took its copy.
  if (held && written > 0) TRY(note_replaced(conn, order));
  if (!held && written > 0 && fresh != nullptr) fresh->insert(order.id);
  return written;
}

db::DbResult<int> merge_orders(db::Connection& conn, std::span<const models::Order, models::kRowsPerWrite> orders,
                               std::set<std::string>* fresh = nullptr) {
  std::vector<std::string> ids, stamps;
  for (const auto& o : orders) {
    ids.push_back(o.id);
    stamps.push_back(o.updated_at);
  }
  // Only a stored order whose stamp is not its copy's may take the copy.
  const auto others = TRY(conn.query_column<std::string>(
      "SELECT o.id FROM json_each(?1) i JOIN json_each(?2) s ON s.key = i.key JOIN orders o ON o.id = i.value "
      "WHERE o.updated_at IS NOT s.value",
      json::to_json(ids), json::to_json(stamps)));
  if (fresh != nullptr) {
    const auto held = TRY(conn.query_column<std::string>(
        "SELECT o.id FROM json_each(?1) i JOIN orders o ON o.id = i.value", json::to_json(ids)));
    for (const auto& id : ids) {
      if (std::find(held.begin(), held.end(), id) == held.end()) fresh->insert(id);
    }
  }
  const int written = TRY(orders::merge_received_orders(conn, orders));
  if (written == 0 || others.empty()) return written;
  for (const auto& o : orders) {
    if (std::find(others.begin(), others.end(), o.id) != others.end()) TRY(note_replaced(conn, o));
  }
  return written;
}

// A stored name and stamp of the orders noted replaced.
struct ReplacedOrder {
  std::string order_id;
  std::string updated_at;
};
constexpr auto json_record(std::type_identity<ReplacedOrder>) {
  using R = ReplacedOrder;
  return json::record<R>("ReplacedOrder", models::column("order_id", &R::order_id),
                         models::column("updated_at", &R::updated_at));
}

// In a push the primary judges: a bill of the pushing terminal's own, still
// open, that the primary holds under the same stamp as the copy but billed
// otherwise (a bill made here when a change of that terminal's could not be
// taken whole: a primary of an earlier release kept a moved line where it
// was) takes the copy, the terminal's own word on its own bill, and is noted
// replaced, so that the copy's lines follow it. So does another terminal's
// that the push carries: the screen lets one through only as a side of a
// move the pusher made on an earlier release (push_checks.hpp), whose bill
// is the pusher's move's. Only where a line moved between the order and
// another the push carries (held here under one, carried under the other):
// a till of an earlier release that could not apply another's move bills
// the order it holds from the lines it kept, under the stamp of that move,
// and its copy names those lines under an order the push leaves out. The judge then
// weighs what it leaves.
Status take_own_bills_made_otherwise_here(db::Connection& conn, ImportState& state) {
  if (!state.judged || state.bundle.terminal_id.empty()) return {};
  std::unordered_set<std::string_view> carried;
  for (const auto& o : state.bundle.orders) carried.insert(o.id);
  std::unordered_map<std::string_view, std::string_view> named;
  for (const auto& line : state.bundle.order_items) named.emplace(line.id, line.order_id);
  // Whether a line moved between `order` and another order the push
  // carries: held here under one of them, carried under the other.
  const auto moved_with = [&](const std::string& order) -> Result<bool> {
    auto held = conn.query_column<std::string>("SELECT id FROM order_items WHERE order_id = ?1", order);
    if (!held) return err("Failed to read the lines of order " + order + ": " + held.error().text());
    for (const auto& id : *held) {
      auto to = named.find(id);
      if (to != named.end() && to->second != order && carried.contains(to->second)) return true;
    }
    for (const auto& [id, to] : named) {
      if (to != order) continue;
      auto from = conn.query_optional<std::string>("SELECT order_id FROM order_items WHERE id = ?1", id);
      if (!from) return err("Failed to read line " + std::string(id) + ": " + from.error().text());
      if (*from && **from != order && carried.contains(**from)) return true;
    }
    return false;
  };
  for (const auto& o : state.bundle.orders) {
    if (o.status != "active" && o.status != "held" && o.status != "partially_paid") continue;
    auto apart = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM orders WHERE id = ?1 AND COALESCE(stamp_instant(updated_at) = stamp_instant(?2), "
        "updated_at = ?2) AND (ROUND(grand_total * 100) <> ROUND(?3 * 100) OR ROUND(subtotal * 100) <> "
        "ROUND(?4 * 100) OR ROUND(tax_amount * 100) <> ROUND(?5 * 100))",
        o.id, o.updated_at, o.grand_total, o.subtotal, o.tax_amount);
    if (!apart) return err("Failed to read order " + o.id + ": " + apart.error().text());
    if (*apart == 0 || !TRY(moved_with(o.id))) continue;
    logger()->info("Order {} of {}: billed otherwise here under the same stamp; its terminal's copy is taken", o.id,
                   state.bundle.terminal_id);
    if (TRY(orders::merge_relayed_order(conn, o)) > 0) {
      TRY(note_replaced(conn, o));
      state.touched(o.id);
    }
  }
  return {};
}

// Once the orders are in: those of the bundle noted replaced by this very
// copy, whose lines take what the copy's lines hold.
Status read_replaced_orders(db::Connection& conn, ImportState& state) {
  state.replaced_orders.clear();
  const auto failed = [](const db::DbError& e) { return err("Failed to read the replaced orders: " + e.text()); };
  auto kept = replaced_orders_kept(conn);
  if (!kept) return failed(kept.error());
  if (!*kept) return {};
  auto rows = conn.query_map("SELECT order_id, updated_at FROM temp.full_sync_replaced_orders",
                             models::RowReader<ReplacedOrder>{});
  if (!rows) return failed(rows.error());
  if (rows->empty()) return {};
  std::unordered_map<std::string, std::string> noted;
  for (auto& r : *rows) noted.emplace(std::move(r.order_id), std::move(r.updated_at));
  for (const auto& o : state.bundle.orders) {
    auto found = noted.find(o.id);
    if (found != noted.end() && found->second == o.updated_at) state.replaced_orders.emplace(o.id, o.updated_at);
  }
  return {};
}

// Once the lines are in: the orders whose lines came forget it, and so do
// those changed since their copy came (a stamp of their own).
Status forget_replaced_orders(db::Connection& conn, const ImportState& state) {
  const auto failed = [](const db::DbError& e) { return err("Failed to forget the replaced orders: " + e.text()); };
  auto kept = replaced_orders_kept(conn);
  if (!kept) return failed(kept.error());
  if (!*kept) return {};
  for (const auto& [id, stamp] : state.replaced_orders) {
    if (auto gone = conn.execute("DELETE FROM temp.full_sync_replaced_orders WHERE order_id = ?1", id); !gone) {
      return failed(gone.error());
    }
  }
  auto stale = conn.execute(
      "DELETE FROM temp.full_sync_replaced_orders WHERE NOT EXISTS (SELECT 1 FROM main.orders o "
      "WHERE o.id = full_sync_replaced_orders.order_id AND o.updated_at = full_sync_replaced_orders.updated_at)");
  if (!stale) return failed(stale.error());
  return {};
}

// ---- lines and KOTs that moved to another order ----

// A stored row of the copy that another order holds here, as
// moved_rows selects it: its id, the order holding it, the order the copy names.
struct MovedRow {
  std::string id;
  std::string held;
  std::string named;
};
constexpr auto json_record(std::type_identity<MovedRow>) {
  using R = MovedRow;
  return json::record<R>("MovedRow", models::column("id", &R::id), models::column("held", &R::held),
                         models::column("named", &R::named));
}

// How many rows a look-up of moved rows asks for at a time: a year's copy
// is read in steps a slice can end between.
constexpr std::size_t kMovedRowsAtOnce = 512;

// The rows of `records` [from, from + kMovedRowsAtOnce) that the copy names
// under another order than the one holding them here (`table`: order_items
// or kots, both keyed by id with their order in order_id).
template <class R>
db::DbResult<std::vector<MovedRow>> moved_rows(db::Connection& conn, std::string_view table,
                                               const std::vector<R>& records, std::size_t from) {
  // Each record as its pair [id, order], so that one pass over the list
  // finds each stored row by its key.
  std::vector<std::vector<std::string>> named;
  for (std::size_t i = from; i < std::min(records.size(), from + kMovedRowsAtOnce); ++i) {
    named.push_back({records[i].id, records[i].order_id});
  }
  // The table's name is one of this file's own.
  return conn.query_map("SELECT t.id AS id, t.order_id AS held, json_extract(p.value, '$[1]') AS named "
                        "FROM json_each(?1) p JOIN " + std::string(table) +
                            " t ON t.id = json_extract(p.value, '$[0]') "
                            "WHERE t.order_id IS NOT json_extract(p.value, '$[1]')",
                        models::RowReader<MovedRow>{}, json::to_json(named));
}

// Whether the copy of `order_id` that the bundle carries stands here.
Result<bool> copy_stands(db::Connection& conn, const ImportState& state, const std::string& order_id) {
  auto copy = std::find_if(state.bundle.orders.begin(), state.bundle.orders.end(),
                           [&](const models::Order& o) { return o.id == order_id; });
  if (copy == state.bundle.orders.end()) return false;
  auto held = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM orders WHERE id = ?1 AND COALESCE(stamp_instant(updated_at) = stamp_instant(?2), "
      "updated_at = ?2)",
      order_id, copy->updated_at);
  if (!held) return err("Failed to read order " + order_id + ": " + held.error().text());
  return *held > 0;
}

// Whether the change that wrote the bundle wrote `order_id` too.
bool written_by_the_change(const ImportState& state, const std::string& order_id) {
  return std::any_of(state.bundle.orders.begin(), state.bundle.orders.end(),
                     [&](const models::Order& o) { return o.id == order_id; }) ||
         std::find(state.written_with.begin(), state.written_with.end(), order_id) != state.written_with.end();
}

// Whether the bundle's copy of `order_id` is of its sender's own order.
bool sent_by_its_terminal(const ImportState& state, std::string_view order_id) {
  if (state.bundle.terminal_id.empty()) return false;
  return std::any_of(state.bundle.orders.begin(), state.bundle.orders.end(), [&](const models::Order& o) {
    return o.id == order_id && o.terminal_id && *o.terminal_id == state.bundle.terminal_id;
  });
}

// Whether a change of this terminal's that wrote `order_id` was refused by
// its primary (the refusals it was told of, kept until a push settles them).
Result<bool> moved_by_own_refused_change(db::Connection& conn, const std::string& order_id) {
  auto refused = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM change_refusals WHERE origin = (SELECT terminal_id FROM terminal_config WHERE id = 1) AND "
      "order_id = ?1 LIMIT 1",
      order_id);
  if (!refused) return err("Failed to read the refusals of order " + order_id + ": " + refused.error().text());
  return refused->has_value();
}

// The rows of `records` that moved to another order (import.hpp), moved
// here: one look-up of kMovedRowsAtOnce records per call. A push the primary
// judges moves a row into another terminal's order only where it took that
// order's copy (newer than the row held, or new here): a terminal of an
// earlier release kept each line where it was whatever bill it took, so its
// copy can name the order a line left under the stamp that order has since
// the move. Into the sender's own order a row moves as its copy says, and
// the judge weighs what that leaves. A client takes its primary's placement
// wherever the copy stands, but from a primary of an earlier release
// (own_refused_moves_stay) where this terminal holds the row under an order
// a change of its own wrote that the primary refused: such a primary kept
// the row where it was and refused the change that moved it, and that
// change goes again, with the orders it wrote, in the push once the primary
// runs this release (lan_client.cpp since_first_refusal). Taken back here,
// the move would be gone before it could go.
template <class R, class Move>
Piece rows_moved(ImportState& state, std::string_view table, std::string_view kind, const std::vector<R>& records,
                 Move move) {
  ImportState* const run = &state;
  return {(records.size() + kMovedRowsAtOnce - 1) / kMovedRowsAtOnce,
          [run, table, kind, &records, move](db::Connection& conn, std::size_t at) -> Status {
            auto found = moved_rows(conn, table, records, at * kMovedRowsAtOnce);
            if (!found) return err("Failed to read the moved " + std::string(kind) + "s: " + found.error().text());
            for (const auto& row : *found) {
              if (!written_by_the_change(*run, row.held)) continue;
              // A change comes in its turn; a whole copy was read at some
              // moment, maybe before the move.
              if (run->carried == Carried::whole_copy && !TRY(copy_stands(conn, *run, row.named))) continue;
              if (run->own_refused_moves_stay && TRY(moved_by_own_refused_change(conn, row.held))) {
                logger()->debug("Kept {} {} under order {}: this terminal's move the primary refused goes again",
                                kind, row.id, row.held);
                continue;
              }
              if (run->judged && !run->replaced_orders.contains(row.named) && !run->fresh_orders.contains(row.named) &&
                  !sent_by_its_terminal(*run, row.named)) {
                logger()->debug("Kept {} {} under order {}: the copy of {} is no newer here", kind, row.id, row.held,
                                row.named);
                continue;
              }
              if (auto moved = move(conn, row.id, row.named); !moved) {
                return err(failure_text(kind, row.id, moved.error().text()));
              }
              logger()->debug("Moved {} {} from order {} to {}", kind, row.id, row.held, row.named);
              run->touched(row.held);
              run->touched(row.named);
              run->moved_orders.insert(row.held);
              run->moved_orders.insert(row.named);
            }
            return {};
          }};
}

// An order as seat_moved_orders weighs it.
struct SeatedOrder {
  std::string status;
  std::string updated_at;
  std::optional<std::string> table_number;
  std::int64_t holds_lines = 0;
};
constexpr auto json_record(std::type_identity<SeatedOrder>) {
  using R = SeatedOrder;
  return json::record<R>("SeatedOrder", models::column("status", &R::status),
                         models::column("updated_at", &R::updated_at),
                         models::column("table_number", &R::table_number),
                         models::column("holds_lines", &R::holds_lines));
}

// A table taken of no order whose number a merged-away order names, with
// that order's stamp (free_tables_merges_left).
struct TableMergeLeft {
  std::string id;
  std::string table_number;
  std::string updated_at;
};
constexpr auto json_record(std::type_identity<TableMergeLeft>) {
  using R = TableMergeLeft;
  return json::record<R>("TableMergeLeft", models::column("id", &R::id),
                         models::column("table_number", &R::table_number), models::column("updated_at", &R::updated_at));
}

// The floor of the orders a move reached here with: a merged-away order
// (cancelled, holding no line) frees the tables it still runs, as the
// merge did, under the order's stamp; an open order seats itself at its
// table where that table is taken but runs no order (its status came before
// the order did, from a till whose change the primary of an earlier release
// refused), or, from a whole copy, is free and was freed no later than the
// order's stamp (its status never came: an earlier release announced it
// once, into a link going down; a change of this release carries its
// table's state). A table that runs another order, or was freed since,
// stays as it is.
//
// An open order whose copy replaced the stored row follows it to its
// table where a table of another number runs it here
// (follow_order_to_its_table).
Status seat_moved_orders(db::Connection& conn, const ImportState& state) {
  for (const auto& [id, stamp] : state.replaced_orders) {
    const std::string order(id);
    if (!state.moved_orders.contains(order)) TRY(follow_order_to_its_table(conn, order));
  }
  for (const auto& order : state.moved_orders) {
    auto rows = conn.query_map(
        "SELECT status, updated_at, table_number, EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = orders.id) "
        "AS holds_lines FROM orders WHERE id = ?1",
        models::RowReader<SeatedOrder>{}, order);
    if (!rows) return err("Failed to read order " + order + ": " + rows.error().text());
    if (rows->empty()) continue;
    const SeatedOrder& o = rows->front();
    if (o.status == "cancelled" && o.holds_lines == 0) {
      auto freed = commands::table_state::free_order_tables(conn, order, o.updated_at);
      if (!freed) return err("Failed to free the tables of order " + order + ": " + freed.error().text());
      for (const auto& t : *freed) logger()->info("Table {} freed: its order {} was merged away", t.number, order);
      TRY(free_tables_merges_left(conn, order));
    } else if ((o.status == "active" || o.status == "held" || o.status == "partially_paid") && o.table_number) {
      auto tables = conn.query_column<std::string>("SELECT id FROM tables WHERE table_number = ?1", *o.table_number);
      if (!tables) return err("Failed to read table " + *o.table_number + ": " + tables.error().text());
      for (const auto& id : *tables) {
        auto seated = commands::table_state::attach_arrived_order(conn, id, order);
        if (seated && *seated == 0 && state.carried == Carried::whole_copy) {
          seated = commands::table_state::seat_order_a_move_brought(conn, id, order, o.updated_at);
        }
        if (!seated) return err("Failed to seat order " + order + ": " + seated.error().text());
        if (*seated > 0) logger()->info("Table {} runs order {}, which a move brought", *o.table_number, order);
      }
    }
  }
  return {};
}

// Two tills apart may each have opened an order at one table: both are
// kept, and a table that runs one of them runs the one seated first
// (table_state::keep_tables_on_first_orders), whichever of them this
// terminal heard of first; the floor shows the others beside it.
Status keep_tables_on_first_orders(db::Connection& conn, const ImportState& state) {
  std::set<std::string> numbers;
  for (const auto& o : state.bundle.orders) {
    if (o.order_type == "dine_in" && o.table_number) numbers.insert(*o.table_number);
  }
  for (const auto& number : numbers) {
    auto kept = commands::table_state::keep_tables_on_first_orders(conn, number);
    if (!kept) return err("Failed to keep table " + number + " on its first order: " + kept.error().text());
    if (*kept > 0) logger()->info("Table {} holds more than one open order: it runs the one seated first", number);
  }
  return {};
}

// A line added to an order on a till that had not heard of the order's
// merge into another reaches this terminal under the merged-away order: it
// follows the merge onto the bill the order went into, with the tickets
// that came under it, as the merge would have taken them, and that bill is
// billed from the lines it then holds, under its own stamp; a table still
// running the merged-away order is freed as the merge freed it. Every
// terminal does so with the same rows, whichever of the merge and the line
// it heard of first, so no cancelled order holds a line to be cooked or paid.
Status lines_of_merged_away_orders(db::Connection& conn, ImportState& state) {
  std::set<std::string> named;
  for (const auto& o : state.bundle.orders) named.insert(o.id);
  for (const auto& line : state.bundle.order_items) named.insert(line.order_id);
  for (const auto& kot : state.bundle.kots) named.insert(kot.order_id);
  named.insert(state.written_with.begin(), state.written_with.end());
  if (named.empty()) return {};
  const auto holding = TRY(conn.query_column<std::string>(
      "SELECT o.id FROM json_each(?1) j JOIN orders o ON o.id = j.value WHERE " + orders::merged_away_sql("o") +
          " AND (EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id) OR EXISTS (SELECT 1 FROM kots k "
          "WHERE k.order_id = o.id AND k.status <> 'cancelled')) ORDER BY o.id",
      json::to_json(std::vector<std::string>(named.begin(), named.end()))));
  for (const auto& away : holding) {
    const auto into = TRY(orders::merged_into(conn, away));
    if (!into) {
      logger()->warn("Order {} was merged away into an order not held here: what came under it stays", away);
      continue;
    }
    const int lines = TRY(orders::move_lines(conn, away, *into));
    TRY(kots::move_order_kots(conn, away, *into));
    TRY(rebill_keeping_stamp(conn, *into, std::chrono::system_clock::now()));
    const auto stamp = TRY(conn.query_one<std::string>("SELECT updated_at FROM orders WHERE id = ?1", away));
    TRY(commands::table_state::free_order_tables(conn, away, stamp));
    logger()->info("Order {} was merged into {} before what was added to it elsewhere came ({} lines): it follows "
                   "the merge", away, *into, lines);
    state.touched(away);
    state.touched(*into);
  }
  return {};
}

// ---- Z reports and their breakdowns ----

Status import_z_reports(db::Connection& conn, const FullSyncBundle& bundle, const std::string& local_terminal,
                        ImportStats& stats) {
  static const std::string_view kKept[] = {"id", "report_date", "terminal_id", "created_at"};
  static const auto step = make_step<models::ZReport>(
      "z_report", "INSERT", "z_reports", kZReportColumns,
      "ON CONFLICT(report_date, terminal_id) DO UPDATE SET " + models::excluded_assignments(kZReportColumns, kKept));
  for (const auto& report : bundle.z_reports) {
    // This terminal's own reports are made here, never taken from a copy.
    if (report.terminal_id && *report.terminal_id == local_terminal) continue;
    stats.z_reports += TRY(apply_record("z_report", report.id, Refused::EndsImport,
                                        [&] { return run_bound(conn, step, report); })).changed;
  }
  return {};
}

Status import_z_report_breakdowns(db::Connection& conn, const FullSyncBundle& bundle,
                                  const std::string& local_terminal, ImportStats& stats) {
  static const auto step = make_step<models::ZReportTaxBreakdown>(
      "z_report_tax_breakdown", "INSERT OR REPLACE", "z_report_tax_breakdown", kZReportTaxColumns, "");
  std::unordered_set<std::string_view> own_reports;
  for (const auto& report : bundle.z_reports) {
    if (report.terminal_id && *report.terminal_id == local_terminal) own_reports.insert(report.id);
  }
  for (const auto& row : bundle.z_report_tax_breakdowns) {
    if (own_reports.contains(row.z_report_id)) continue;
    auto stored_terminal = conn.query_optional<std::optional<std::string>>(
        "SELECT terminal_id FROM z_reports WHERE id = ?1", row.z_report_id);
    if (stored_terminal && *stored_terminal && **stored_terminal == local_terminal) continue;
    if (stored_terminal && !*stored_terminal) {
      // Its report is not here: one still open where it was made (an older
      // sender's copy carries such rows). It comes again with the report.
      logger()->debug("z_report_tax_breakdown {} waits for its report {}", row.id, row.z_report_id);
      continue;
    }
    // A tax row stays with its report: the replace would take another
    // report's row away under this one's.
    auto stored_report =
        conn.query_optional<std::string>("SELECT z_report_id FROM z_report_tax_breakdown WHERE id = ?1", row.id);
    if (stored_report && *stored_report && **stored_report != row.z_report_id) {
      logger()->warn("Skipping z_report_tax_breakdown {}: it is held under report {}, not {}", row.id, **stored_report,
                     row.z_report_id);
      continue;
    }
    stats.z_report_tax_breakdowns += TRY(apply_record("z_report_tax_breakdown", row.id, Refused::EndsImport,
                                                      [&] { return run_bound(conn, step, row); })).changed;
  }
  return {};
}

// An order's tax rows keep their ids through every recalculation, so a copy
// read before its own terminal's last change of the order writes older
// amounts over that terminal's rows, and a copy from a terminal whose
// earlier release billed otherwise brings rows of another bill. Such an
// order is billed again from what it holds, under its stamp: this
// terminal's own where its rows no longer add up to its tax, and on a
// client, from a whole copy (its primary's pull), another's while it is
// open wherever its bill or its rows are not its lines' (the orders
// family's held_bill_fault: every terminal makes one bill of the same lines).
// Another's settled bill stays as its terminal settled it, a change of
// another's order comes with its own bill, and the primary judges what it
// is handed as it came (result_checks.hpp), never a bill made here.
Status rebill_where_tax_rows_disagree(db::Connection& conn, ImportState& state) {
  const std::string here = db::get_terminal_id_or_default(conn);
  // A client takes its primary's bills; the primary judges what it is
  // handed, through whichever door, as it came.
  const bool others_open = state.carried == Carried::whole_copy && !state.judged &&
                           !db::require_primary_terminal(conn).ok();
  std::vector<std::string> named;
  {
    std::unordered_set<std::string_view> seen;
    for (const auto& row : state.bundle.order_tax_breakdowns) {
      if (seen.insert(row.order_id).second) named.push_back(row.order_id);
    }
  }
  // This terminal's own orders may be a year of them (a restore): one indexed
  // look-up per order, a slice at a time, finds those whose rows no longer
  // add up to their tax. Another's open orders are few, and each is held to
  // its bill's rows as the orders family states them.
  constexpr std::size_t kAtOnce = 512;
  std::vector<std::string> apart;
  for (std::size_t from = 0; from < named.size(); from += kAtOnce) {
    const std::vector<std::string> some(named.begin() + static_cast<std::ptrdiff_t>(from),
                                        named.begin() + static_cast<std::ptrdiff_t>(std::min(named.size(), from + kAtOnce)));
    auto own = conn.query_column<std::string>(
        "SELECT o.id FROM json_each(?1) j JOIN orders o ON o.id = j.value WHERE o.terminal_id = ?2 AND "
        "ABS(COALESCE((SELECT SUM(t.tax_amount) FROM order_tax_breakdown t WHERE t.order_id = o.id), 0) - "
        "o.tax_amount - COALESCE(o.vat_amount, 0)) > 0.015",
        json::to_json(some), here);
    if (!own) return err("Failed to read the tax of the copy's orders: " + own.error().text());
    apart.insert(apart.end(), own->begin(), own->end());
    if (!others_open) continue;
    auto open = conn.query_column<std::string>(
        "SELECT o.id FROM json_each(?1) j JOIN orders o ON o.id = j.value WHERE o.terminal_id IS NOT ?2 AND "
        "o.status IN ('active', 'held', 'partially_paid')",
        json::to_json(some), here);
    if (!open) return err("Failed to read the copy's open orders: " + open.error().text());
    for (const auto& order : *open) {
      const auto fault = TRY(orders::held_bill_fault(conn, order));
      if (!fault) continue;
      logger()->info("Order {} of another terminal: {}; billed again from its lines", order, *fault);
      apart.push_back(order);
    }
  }
  for (const auto& order : apart) {
    TRY(rebill_keeping_stamp(conn, order, std::chrono::system_clock::now()));
    state.touched(order);
  }
  return {};
}

// The tax rows a whole copy brings are those of the bill it carries. Where
// its order's row was not taken (no newer than the one held) and that row's
// tax is not the held bill's (a bill made here under the same stamp: the
// copy's sender and this terminal billed the order on other lines), its
// rows would sit under another bill: the held bill keeps its own.
Status keep_tax_rows_of_held_bills(db::Connection& conn, ImportState& state) {
  state.held_bills_kept.clear();
  if (state.carried != Carried::whole_copy || state.bundle.order_tax_breakdowns.empty()) return {};
  std::vector<std::string> ids;
  std::vector<double> taxes;
  std::unordered_set<std::string_view> with_rows;
  for (const auto& row : state.bundle.order_tax_breakdowns) with_rows.insert(row.order_id);
  for (const auto& o : state.bundle.orders) {
    if (!with_rows.contains(o.id) || state.replaced_orders.contains(o.id) || state.fresh_orders.contains(o.id)) continue;
    ids.push_back(o.id);
    taxes.push_back(o.tax_amount + o.vat_amount);
  }
  if (ids.empty()) return {};
  auto apart = conn.query_column<std::string>(
      "SELECT o.id FROM json_each(?1) i JOIN json_each(?2) t ON t.key = i.key JOIN orders o ON o.id = i.value "
      "WHERE ROUND((o.tax_amount + COALESCE(o.vat_amount, 0)) * 100) <> ROUND(t.value * 100)",
      json::to_json(ids), json::to_json(taxes));
  if (!apart) return err("Failed to read the held bills of the copy's orders: " + apart.error().text());
  for (auto& id : *apart) {
    logger()->debug("Order {}: the copy's tax rows are of another bill than the one held here; the held ones stay", id);
    state.held_bills_kept.insert(std::move(id));
  }
  return {};
}

// A stored line or KOT that moved here to the order a copy names leaves the
// order it left and the order it joined billed on what they held before,
// where the copy's row of either was not taken (one no newer than the row
// held: a terminal of an earlier release billed the moved-to order without
// the moved lines, and the order's stamp no longer tells). Each that is
// still open is billed again from the lines it holds now, under its stamp:
// on a client, which takes its primary's bills, from a whole copy (a change
// carries the bills its move made). The primary judges the bills it is
// handed as they came.
Status rebill_orders_a_move_left_apart(db::Connection& conn, ImportState& state) {
  if (state.moved_orders.empty() || state.carried != Carried::whole_copy || state.judged) return {};
  for (const auto& order : state.moved_orders) {
    auto open = conn.query_optional<std::int64_t>(
        "SELECT 1 FROM orders WHERE id = ?1 AND status IN ('active', 'held', 'partially_paid')", order);
    if (!open) return err("Failed to read order " + order + ": " + open.error().text());
    if (!*open) continue;
    const auto fault = TRY(orders::held_bill_fault(conn, order));
    if (!fault) continue;
    logger()->info("Order {} after a move: {}; billed again from its lines", order, *fault);
    TRY(rebill_keeping_stamp(conn, order, std::chrono::system_clock::now()));
    state.touched(order);
  }
  return {};
}

// A received copy never lowers a line's refunded quantity (an older copy
// must not undo a refund), so what a voided note refunded is counted as sold
// again here, as the voiding terminal counted it, from the notes that stand;
// and its refunds no longer count, also where the voiding terminal's release
// left them as they were.
Status restore_what_voided_notes_refunded(db::Connection& conn, ImportState& state) {
  std::set<std::string> voided_orders;
  for (const auto& note : state.bundle.credit_notes) {
    if (note.status != "voided") continue;
    voided_orders.insert(note.original_order_id);
    auto refunds = payments::void_refunds_of_note(conn, note.id);
    if (!refunds) return err("Failed to void the refunds of credit note " + note.credit_note_number + ": " +
                             refunds.error().text());
  }
  for (const auto& order : voided_orders) {
    auto restored = orders::restore_voided_refunds(conn, order);
    if (!restored) return err("Failed to restore the refunds of order " + order + ": " + restored.error().text());
    if (*restored > 0) state.touched(order);
  }
  return {};
}

// Removes the stored lines of `ids` (with their add-ons and ticket lines)
// as the cancelling terminal removed them, and bills each order that lost
// one from what it holds now.
Status remove_lines(db::Connection& conn, ImportState& state, const std::set<std::string>& ids) {
  std::set<std::string> orders_left;
  for (const auto& id : ids) {
    auto order = conn.query_optional<std::string>("SELECT order_id FROM order_items WHERE id = ?1", id);
    if (!order) return err("Failed to read cancelled line " + id + ": " + order.error().text());
    if (!*order) continue;
    (void)TRY(remove_cancelled_line(conn, **order, id));
    logger()->debug("Removed line {} of order {}: cancelled on another terminal", id, **order);
    orders_left.insert(**order);
  }
  for (const auto& order : orders_left) {
    TRY(rebill_keeping_stamp(conn, order, std::chrono::system_clock::now()));
    state.touched(order);
  }
  return {};
}

// How many tickets a copy may name for their cancelled lines to be read
// by the tickets' key rather than in one pass over the tickets cancelled.
constexpr std::size_t kKotsNamedByKey = 2048;

// A stored ticket line of a ticket cancelled whole; one whose ids are not
// both text is passed over.
struct CancelledKotLine {
  models::IfReadable<std::string> kot_id;
  models::IfReadable<std::string> order_item_id;
};
constexpr auto json_record(std::type_identity<CancelledKotLine>) {
  using R = CancelledKotLine;
  return json::record<R>("CancelledKotLine", models::column("kot_id", &R::kot_id),
                         models::column("order_item_id", &R::order_item_id));
}

// A ticket cancelled whole took its lines with it and left no per-line row.
// The ticket lines stored here name its lines: all of them when the copy
// still shows the ticket open (its sender had not heard of the
// cancellation), else, from a whole copy only, those the copy no longer
// carries. One piece with the clean-up of the ticket lines, which would
// otherwise hide them. The rows of one change say nothing of the lines it
// did not write: a refund or a whole cancel marks the order's tickets
// cancelled and keeps their lines, which such a change never carries.
Status remove_lines_of_cancelled_kots(db::Connection& conn, ImportState& state) {
  const bool whole_copy = state.carried == Carried::whole_copy;
  // Only the tickets the copy names matter. A copy of a few orders (one
  // change, a push's group) reads those by their key; a larger one reads
  // the stored tickets cancelled whole, few against a year of tickets, in
  // one pass, not one query per ticket of the copy.
  std::set<std::string_view> kots_named;
  for (const auto& kot : state.bundle.kots) kots_named.insert(kot.id);
  for (const auto& c : state.bundle.kot_cancellations) kots_named.insert(c.kot_id);
  const bool by_key = kots_named.size() <= kKotsNamedByKey;
  auto stmt = conn.prepare_cached(
      by_key ? "SELECT ki.kot_id, ki.order_item_id FROM json_each(?1) n CROSS JOIN kots k ON k.id = n.value "
               "CROSS JOIN kot_items ki ON ki.kot_id = k.id WHERE k.status = 'cancelled' "
               "AND EXISTS (SELECT 1 FROM kot_cancellations c WHERE c.kot_id = ki.kot_id)"
             : "SELECT ki.kot_id, ki.order_item_id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
               "WHERE k.status = 'cancelled' AND EXISTS (SELECT 1 FROM kot_cancellations c WHERE c.kot_id = ki.kot_id)");
  if (!stmt) return err("Failed to read lines of cancelled KOTs: " + stmt.error().text());
  if (by_key) {
    if (auto bound = stmt->bind(1, json::to_json(std::vector<std::string>(kots_named.begin(), kots_named.end())));
        !bound) {
      return err("Failed to read lines of cancelled KOTs: " + bound.error().text());
    }
  }
  std::vector<std::pair<std::string, std::string>> stored;  // ticket, line
  models::RowReader<CancelledKotLine> read;
  while (!kots_named.empty()) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to read lines of cancelled KOTs: " + has_row.error().text());
    if (!*has_row) break;
    auto line = read(stmt->row());
    if (!line) return err("Failed to read lines of cancelled KOTs: " + line.error().text());
    auto& [kot, id] = *line;
    if (kot.value && id.value) stored.emplace_back(std::move(*kot.value), std::move(*id.value));
  }
  std::set<std::string> lines;
  if (!stored.empty()) {
    std::unordered_set<std::string_view> wanted;
    for (const auto& row : stored) wanted.insert(row.first);
    // Whether the copy shows each of those tickets cancelled; one that only
    // its cancellations name counts as not.
    std::unordered_map<std::string_view, bool> named;
    for (const auto& kot : state.bundle.kots) {
      if (wanted.contains(kot.id)) named.insert_or_assign(kot.id, kot.status == "cancelled");
    }
    for (const auto& c : state.bundle.kot_cancellations) {
      if (wanted.contains(c.kot_id)) named.emplace(c.kot_id, false);
    }
    std::set<std::pair<std::string_view, std::string_view>> carried;
    for (const auto& item : state.bundle.kot_items) {
      if (named.contains(item.kot_id)) carried.emplace(item.kot_id, item.order_item_id);
    }
    for (auto& [kot, id] : stored) {
      auto found = named.find(kot);
      if (found == named.end()) continue;
      if (!found->second || (whole_copy && !carried.contains({kot, id}))) lines.insert(id);
    }
  }
  if (whole_copy) TRY(clean_up_orphaned_kot_items(conn, state.bundle));
  return remove_lines(conn, state, lines);
}

}  // namespace

// A line cancelled whole, on whichever terminal: its cancellation row is
// the one trace that travels.
Status remove_cancelled_lines(db::Connection& conn, ImportState& state) {
  // The lines the copy names, its own and those its whole-line
  // cancellations name, each looked up among the cancellations kept here by
  // the index on their line: the cost is the copy's, not the store's.
  std::set<std::string_view> named;
  for (const auto& line : state.bundle.order_items) named.insert(line.id);
  for (const auto& c : state.bundle.order_cancellations) {
    if (c.cancel_type == "full_item" && c.order_item_id) named.insert(*c.order_item_id);
  }
  if (named.empty()) return {};
  auto whole_lines = conn.query_column<std::string>(
      "SELECT DISTINCT c.order_item_id FROM json_each(?1) n CROSS JOIN order_cancellations c "
      "ON c.order_item_id = n.value AND c.cancel_type = 'full_item' AND c.order_item_id IS NOT NULL",
      json::to_json(std::vector<std::string>(named.begin(), named.end())));
  if (!whole_lines) return err("Failed to read cancellations of lines: " + whole_lines.error().text());
  return remove_lines(conn, state, std::set<std::string>(whole_lines->begin(), whole_lines->end()));
}

namespace {

// A customer's credit terms as the till's audit row names them: the limit
// ("default" for none of its own) and the switch. A customer not held
// here has the terms every new customer starts with.
struct CreditTerms {
  std::string limit = "default";
  std::string enabled = "false";
};

db::DbResult<CreditTerms> credit_terms_held(db::Connection& conn, std::string_view customer_id) {
  const auto held = TRY(conn.query_optional<std::string>(
      "SELECT COALESCE(printf('%.2f', credit_limit), 'default') || '|' || "
      "CASE WHEN COALESCE(credit_enabled, 0) THEN 'true' ELSE 'false' END FROM customers WHERE id = ?1",
      customer_id));
  CreditTerms terms;
  if (!held) return terms;
  const auto bar = held->find('|');
  terms.limit = held->substr(0, bar);
  terms.enabled = held->substr(bar + 1);
  return terms;
}

// The audit row of a received copy of a customer that changed its credit
// terms here, in the copy's transaction.
Status audit_credit_terms_taken(db::Connection& conn, const std::string& customer_id, std::string_view sender,
                                const CreditTerms& before) {
  auto read = credit_terms_held(conn, customer_id);
  if (!read) return err("Failed to read the customer's credit terms: " + read.error().text());
  const CreditTerms& after = *read;
  if (after.limit == before.limit && after.enabled == before.enabled) return {};
  std::string details = "customer_id=" + customer_id + ", received_from=" +
                        (sender.empty() ? std::string("another terminal") : std::string(sender));
  if (after.limit != before.limit) details += ", credit_limit=" + before.limit + "->" + after.limit;
  if (after.enabled != before.enabled) details += ", credit_enabled=" + before.enabled + "->" + after.enabled;
  return record_received_audit(conn, {.action = "credit_settings_change",
                                      .entity_type = "customers",
                                      .entity_id = customer_id,
                                      .details = std::move(details)});
}

}  // namespace

void plan_sales(ImportState& state, std::vector<Piece>& pieces) {
  const FullSyncBundle& bundle = state.bundle;
  ImportStats& stats = state.stats;
  ImportState* const run = &state;
  auto add = [&pieces](Piece piece) { pieces.push_back(std::move(piece)); };

  // Purchasing: a refused row never ends the import.
  static const auto suppliers = make_step<models::SyncSupplier>(
      "supplier", "INSERT", "suppliers", kSupplierColumns,
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, contact_person = excluded.contact_person, "
      "phone = excluded.phone, email = excluded.email, address = excluded.address, "
      "gst_number = excluded.gst_number, payment_terms = excluded.payment_terms, notes = excluded.notes, "
      "is_active = excluded.is_active, updated_at = excluded.updated_at WHERE " +
          later_instant("suppliers"),
      Refused::Skipped);
  static const auto purchase_orders = make_step<models::SyncPurchaseOrder>(
      "purchase_order", "INSERT", "purchase_orders", kPurchaseOrderColumns,
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status, received_date = excluded.received_date, "
      "subtotal = excluded.subtotal, tax_amount = excluded.tax_amount, discount_amount = excluded.discount_amount, "
      "total = excluded.total, shortage_amount = excluded.shortage_amount, notes = excluded.notes, "
      "updated_at = excluded.updated_at WHERE " + later_instant("purchase_orders"),
      Refused::Skipped);
  static const auto purchase_order_items = make_step<models::SyncPurchaseOrderItem>(
      "purchase_order_item", "INSERT", "purchase_order_items", kPurchaseOrderItemColumns,
      "ON CONFLICT(id) DO UPDATE SET ordered_quantity = excluded.ordered_quantity, "
      "received_quantity = MAX(excluded.received_quantity, purchase_order_items.received_quantity), "
      "unit_cost = excluded.unit_cost, tax_rate = excluded.tax_rate, total_cost = excluded.total_cost, "
      "notes = excluded.notes",
      Refused::Skipped);
  add(rows_of(suppliers, bundle.suppliers, &stats.suppliers));
  add(rows_of(purchase_orders, bundle.purchase_orders, &stats.purchase_orders));
  add(rows_of(purchase_order_items, bundle.purchase_order_items, &stats.purchase_order_items));

  // Owners of later rows: customers (credit sales), reservations (orders).
  // A later copy of a customer held here takes its register (name, contact,
  // consent, credit terms, the statistics of the sender's orders); never the
  // figures beside the ledgers, which move here with each ledger row this
  // terminal takes, nor where and when the customer was first made.
  static const std::string_view kCustomerTaken[] = {
      "phone",          "name",           "email",           "notes",         "total_orders",
      "total_spent",    "last_order_at",  "loyalty_tier",    "lifetime_spent", "consent_marketing",
      "consent_data_storage", "consent_given_at", "is_active", "updated_at",    "credit_limit",
      "credit_enabled"};
  // A copy that does not say when the customer was deleted (the rows of a
  // change carry no deletion) leaves a deletion held here standing.
  static const auto customers = make_step<models::Customer>(
      "customer", "INSERT", "customers", kCustomerColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kCustomerTaken) +
          ", deleted_at = COALESCE(excluded.deleted_at, customers.deleted_at), "
          "deleted_by = COALESCE(excluded.deleted_by, customers.deleted_by) WHERE " +
          db::weigh_stamps("excluded.updated_at", ">", "customers.updated_at"),
      Refused::Skipped);
  // A customer new here is taken beside the points of its rows that come
  // with it (import_plan.hpp). A copy that changes the customer's credit
  // terms goes on this terminal's audit log as a till's change of them does,
  // with them or not at all.
  add(records_of("customer", Refused::Skipped, bundle.customers, &stats.customers,
                 [arriving = points_of_rows(bundle.loyalty_transactions),
                  sender = std::string_view(bundle.terminal_id)](db::Connection& conn,
                                                                 const models::Customer& c) -> db::DbResult<int> {
                   auto kept = TRY(conn.savepoint("received_customer"));
                   const auto before = TRY(credit_terms_held(conn, c.id));
                   const auto with = arriving.find(c.id);
                   models::Customer beside = c;
                   if (with != arriving.end()) beside.loyalty_points = points_beside(c.loyalty_points, with->second);
                   const int written = TRY(run_bound(conn, customers, beside));
                   if (written > 0) {
                     if (Status audited = audit_credit_terms_taken(conn, c.id, sender, before); !audited) {
                       return err(db::DbError::other(audited.error()));
                     }
                   }
                   TRY(kept.commit());
                   return written;
                 }));
  static const std::string_view kReservationTimes[] = {"confirmed_at", "seated_at", "completed_at",
                                                       "cancelled_at"};
  static const std::string_view kReservationUpdated[] = {
      "table_id", "customer_name", "customer_phone", "party_size", "reservation_date", "reservation_time",
      "status", "special_requests", "notes", "cancel_reason", "updated_at"};
  static const auto reservations = [&] {
    std::string set = update_only(kReservationUpdated);
    for (std::string_view c : kReservationTimes) {
      set += ", " + std::string(c) + " = COALESCE(excluded." + std::string(c) + ", reservations." + std::string(c) + ")";
    }
    return make_step<models::Reservation>("reservation", "INSERT", "reservations", kReservationColumns,
                                          "ON CONFLICT(id) DO UPDATE SET " + set + " WHERE " +
                                              later_instant("reservations"));
  }();
  add(rows_of(reservations, bundle.reservations, &stats.reservations));

  const Watched watched = state.watched();
  // A store's records, through its statement of several rows unless each
  // changed record must be named.
  const auto from_store = [watched](std::string_view kind, const auto& records, std::uint64_t* counter,
                                    auto write_one, auto write_many, auto changed) {
    return in_statements_of_rows(records_of(kind, Refused::EndsImport, records, counter, write_one, changed), watched,
                                 kind, records, counter, write_many);
  };
  auto order_changed = [run](const auto& row) { run->touched(row.order_id); };
  add(from_store(
      "order", bundle.orders, &stats.orders,
      [run](db::Connection& conn, const models::Order& o) { return merge_order(conn, o, &run->fresh_orders); },
      [run](db::Connection& conn, std::span<const models::Order, models::kRowsPerWrite> orders) {
        return merge_orders(conn, orders, &run->fresh_orders);
      },
      [run](const models::Order& o) { run->touched(o.id); }));
  add(whole([run](db::Connection& conn) { return take_own_bills_made_otherwise_here(conn, *run); }));
  // Where the copy of an order replaced the stored row, the copy's lines are
  // the lines of the bill now held: each of them is written on its own.
  add(whole([run](db::Connection& conn) { return read_replaced_orders(conn, *run); }));
  // A line or KOT moved to another order goes there before its copy is merged.
  add(rows_moved(state, "order_items", "order_item", bundle.order_items, orders::move_line));
  add(rows_moved(state, "kots", "kot", bundle.kots, kots::move_kot));
  add(whole([run](db::Connection& conn) { return seat_moved_orders(conn, *run); }));
  const auto merge_line = [run](db::Connection& conn, const models::OrderItem& line) {
    auto replaced = run->replaced_orders.find(line.order_id);
    if (replaced == run->replaced_orders.end()) return orders::merge_received_line(conn, line);
    return orders::merge_received_line_of_replaced_order(conn, line, replaced->second);
  };
  add(in_statements_of_rows(
      records_of("order_item", Refused::EndsImport, bundle.order_items, &stats.order_items, merge_line,
                 order_changed),
      watched, "order_item", bundle.order_items, &stats.order_items, orders::merge_received_lines,
      [run](const models::OrderItem& line) { return run->replaced_orders.contains(line.order_id); }));
  add(whole([run](db::Connection& conn) { return forget_replaced_orders(conn, *run); }));
  add(whole([run](db::Connection& conn) { return keep_tables_on_first_orders(conn, *run); }));
  add(from_store("kot", bundle.kots, &stats.kots, kots::merge_received_kot, kots::merge_received_kots,
                 order_changed));
  add(from_store(
      "kot_item", bundle.kot_items, &stats.kot_items,
      [sender = std::string_view(bundle.terminal_id)](db::Connection& conn, const models::SyncKotItem& line) {
        return kots::merge_received_kot_line(conn, line, sender);
      },
      kots::merge_received_kot_lines,
      [run](const models::SyncKotItem& i) { run->touched(run->order_of_kot(i.kot_id)); }));
  // Two tills that were apart may each have sent one line on a ticket of
  // their own: one ticket kept it (kot_rules.hpp keeps_line_over), and one
  // left with nothing to cook is its duplicate. Where the primary placed the
  // line, its placement goes to every terminal as a copy of its own, in the
  // commit of the change that made it: a client that met the two tickets
  // the other way round, or that waits for the primary's word, follows it.
  add(whole([run](db::Connection& conn) -> Status {
    auto orders = kots::cancel_tickets_left_empty(conn);
    if (!orders) return err("Failed to cancel duplicate KOTs: " + orders.error().text());
    for (const auto& order : *orders) run->touched(order);
    auto placed = kots::tickets_placed_here(conn);
    if (!placed) return err("Failed to read where the tickets' lines were placed: " + placed.error().text());
    for (const auto& p : *placed) {
      OrderChanges changes;
      changes.kots = p.kots;
      changes.kot_lines = p.kept_lines;
      FullSyncBundle rows = TRY(export_order_changes(conn, "", p.order_id, changes));
      TRY(log_with_commit(conn, order_records_of(p.order_id, std::move(rows)), LoggedRows::passed_on));
    }
    return {};
  }));
  add(whole([run](db::Connection& conn) { return lines_of_merged_away_orders(conn, *run); }));
  // A ticket's cancellation before its lines' removal and clean-up.
  static const auto kot_cancellations = make_step<models::SyncKotCancellation>(
      "kot_cancellation", "INSERT", "kot_cancellations", kKotCancellationColumns, "ON CONFLICT(id) DO NOTHING");
  add(rows_of(kot_cancellations, bundle.kot_cancellations));
  add(whole([run](db::Connection& conn) { return remove_lines_of_cancelled_kots(conn, *run); }));

  // A credit note is written once; its one change, its void, moves it on.
  static const auto credit_notes = make_step<models::CreditNote>(
      "credit_note", "INSERT OR IGNORE", "credit_notes", kCreditNoteColumns,
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status, voided_at = excluded.voided_at, "
      "voided_by = excluded.voided_by, voided_by_name = excluded.voided_by_name, void_reason = excluded.void_reason "
      "WHERE credit_notes.status = 'issued' AND excluded.status = 'voided'");
  // A refund is written once too; the void of its note voids it.
  static const auto refunds = make_step<models::PaymentRefund>(
      "payment_refund", "INSERT OR IGNORE", "payment_refunds", kPaymentRefundColumns,
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status "
      "WHERE payment_refunds.status = 'completed' AND excluded.status = 'voided'");
  static const auto credit_note_tax = make_step<models::CreditNoteTaxBreakdown>(
      "cn_tax_breakdown", "INSERT OR REPLACE", "credit_note_tax_breakdown", kCreditNoteTaxColumns, "");
  static const auto refund_tax = make_step<models::PaymentRefundTaxBreakdown>(
      "payment_refund_tax_breakdown", "INSERT OR REPLACE", "payment_refund_tax_breakdown", kRefundTaxColumns, "");
  add(from_store("payment", bundle.payments, &stats.payments, payments::insert_received_payment,
                 payments::insert_received_payments, order_changed));
  add(rows_of(credit_notes, bundle.credit_notes, &stats.credit_notes));
  add(rows_of(refunds, bundle.payment_refunds, nullptr, order_changed, watched));
  add(whole([run](db::Connection& conn) -> Status {
    if (!run->refund_round_offs_from_copy) return {};
    for (const auto& r : run->bundle.payment_refunds) {
      if (r.round_off == 0) continue;
      auto taken = payments::take_received_refund_round_off(conn, r.id, r.round_off);
      if (!taken) return err("Failed to take the round-off of refund " + r.id + ": " + taken.error().text());
    }
    return {};
  }));
  add(whole([run](db::Connection& conn) { return restore_what_voided_notes_refunded(conn, *run); }));
  // An order's tax rows are those of its bill: a copy older than the order
  // held here (an older pull imported again) leaves the newer bill's rows as
  // they are, whichever slice or import brought the order's row.
  add(whole([run](db::Connection& conn) { return keep_tax_rows_of_held_bills(conn, *run); }));
  const auto store_tax_row = [run](db::Connection& conn, const models::OrderTaxBreakdown& row) -> db::DbResult<int> {
    if (run->held_bills_kept.contains(row.order_id)) return 0;
    return orders::store_received_tax_row(conn, row, run->stamp_of_order(row.order_id));
  };
  const auto store_tax_rows = [run](db::Connection& conn,
                                    std::span<const models::OrderTaxBreakdown, models::kRowsPerWrite> rows) {
    std::array<std::optional<std::string_view>, models::kRowsPerWrite> stamps;
    for (std::size_t i = 0; i < rows.size(); ++i) stamps[i] = run->stamp_of_order(rows[i].order_id);
    return orders::store_received_tax_rows(conn, rows, stamps);
  };
  add(in_statements_of_rows(records_of("order_tax_breakdown", Refused::EndsImport, bundle.order_tax_breakdowns,
                                       &stats.order_tax_breakdowns, store_tax_row),
                            Watched::no, "order_tax_breakdown", bundle.order_tax_breakdowns,
                            &stats.order_tax_breakdowns, store_tax_rows,
                            [run](const models::OrderTaxBreakdown& row) {
                              return !run->order_stamps.contains(row.order_id) ||
                                     run->held_bills_kept.contains(row.order_id);
                            }));
  add(whole([run](db::Connection& conn) { return rebill_where_tax_rows_disagree(conn, *run); }));
  add(whole([run](db::Connection& conn) { return rebill_orders_a_move_left_apart(conn, *run); }));
  add(rows_of(credit_note_tax, bundle.credit_note_tax_breakdowns, &stats.credit_note_tax_breakdowns));
  add(rows_of(refund_tax, bundle.payment_refund_tax_breakdowns, &stats.payment_refund_tax_breakdowns));
  add(whole([run](db::Connection& conn) {
    return import_z_reports(conn, run->bundle, db::get_terminal_id_or_default(conn), run->stats);
  }));
  add(whole([run](db::Connection& conn) {
    return import_z_report_breakdowns(conn, run->bundle, db::get_terminal_id_or_default(conn), run->stats);
  }));
  // A close this copy brought, of an order a table here still runs (a till
  // of an earlier release merged it away and never told its tables), frees
  // the table, whatever its stamp says.
  add(whole([](db::Connection& conn) -> Status {
    TRY(free_tables_of_closed_orders(conn));
    return {};
  }));
}

}  // namespace tavolyn::sync::full_sync::import_plan

namespace tavolyn::sync::full_sync {

Result<OrderMoves> moves_carried(db::Connection& conn, const FullSyncBundle& bundle) {
  OrderMoves moves;
  for (std::size_t from = 0; from < bundle.order_items.size(); from += import_plan::kMovedRowsAtOnce) {
    auto found = import_plan::moved_rows(conn, "order_items", bundle.order_items, from);
    if (!found) return err("Failed to read the moved order_items: " + found.error().text());
    for (auto& row : *found) {
      const auto [first, last] = moves.equal_range(row.held);
      if (std::none_of(first, last, [&](const auto& m) { return m.second == row.named; })) {
        moves.emplace(std::move(row.held), std::move(row.named));
      }
    }
  }
  return moves;
}

Result<bool> follow_order_to_its_table(db::Connection& conn, const std::string& order) {
  const db::ReceivedWrites received(conn);
  const auto rows = TRY(conn.query_map(
      "SELECT status, updated_at, table_number, 0 AS holds_lines FROM orders WHERE id = ?1 AND status IN "
      "('active', 'held', 'partially_paid') AND table_number IS NOT NULL",
      models::RowReader<import_plan::SeatedOrder>{}, order));
  if (rows.empty()) return false;
  const import_plan::SeatedOrder& o = rows.front();
  bool left = false;
  for (const auto& t : commands::tables_running_order(conn, order)) {
    if (t.number == *o.table_number) continue;
    TRY(commands::table_state::free_order_tables(conn, order, o.updated_at, t.number));
    import_plan::logger()->info("Table {} freed: its order {} moved to table {}", t.number, order, *o.table_number);
    left = true;
  }
  if (!left) return false;
  const auto tables = TRY(conn.query_column<std::string>("SELECT id FROM tables WHERE table_number = ?1", *o.table_number));
  for (const auto& id : tables) {
    int seated = TRY(commands::table_state::attach_arrived_order(conn, id, order));
    if (seated == 0) seated = TRY(commands::table_state::seat_order_a_move_brought(conn, id, order, o.updated_at));
    if (seated > 0) import_plan::logger()->info("Table {} runs order {}, which a move brought", *o.table_number, order);
  }
  return true;
}

Result<std::vector<std::string>> free_tables_of_closed_orders(db::Connection& conn) {
  const db::ReceivedWrites received(conn);
  auto freed = commands::table_state::free_tables_of_closed_orders(
      conn, format_local_rfc3339(std::chrono::system_clock::now()));
  if (!freed) return err("Failed to free the tables of orders no longer open: " + freed.error().text());
  std::vector<std::string> numbers;
  for (auto& t : *freed) {
    import_plan::logger()->info("Table {} freed: the order it ran is no longer open", t.number);
    numbers.push_back(std::move(t.number));
  }
  return numbers;
}

Result<std::vector<std::string>> free_tables_merges_left(db::Connection& conn, std::string_view order) {
  const db::ReceivedWrites received(conn);
  const auto left = TRY(conn.query_map(
      "SELECT t.id AS id, t.table_number AS table_number, MAX(o.updated_at) AS updated_at FROM tables t JOIN orders o "
      "ON o.table_number = t.table_number AND " + orders::merged_away_sql("o") + " AND (COALESCE(?1, '') = '' OR "
      "o.id = ?1) AND (t.updated_at IS NULL OR COALESCE(stamp_instant(t.updated_at) <= stamp_instant(o.updated_at), "
      "t.updated_at <= o.updated_at)) WHERE t.status = 'occupied' AND t.current_order_id IS NULL AND NOT EXISTS "
      "(SELECT 1 FROM orders open WHERE open.table_number = t.table_number AND open.status IN ('active', 'held', "
      "'partially_paid')) GROUP BY t.id ORDER BY t.table_number",
      models::RowReader<import_plan::TableMergeLeft>{}, order));
  std::vector<std::string> freed;
  for (const auto& t : left) {
    TRY(commands::table_state::free_table(conn, t.id, t.updated_at));
    import_plan::logger()->info("Table {} freed: the order it ran, named none for, was merged away", t.table_number);
    freed.push_back(t.table_number);
  }
  return freed;
}

}  // namespace tavolyn::sync::full_sync
