/*
 * Books goods received against a purchase order and takes such receipts back. Both operations
 * change the order lines, the stock movements, the item and location stock and the order's status
 * in one transaction, so a return before the commit keeps none of it. Repeats are recognised by
 * movement keys built from the caller's key and the line id, and the lookups depend on that exact
 * format. A receipt moves an order to "partial" or "received"; a reversal moves it back to
 * "partial" or "submitted", from where it can be received again.
 */
#include <cmath>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/purchasing/purchase_order_store.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::purchasing {
namespace {

// A quantity in a message: the fewest digits that read back as the number.
std::string plain(double v) { return fmt::format("{}", v); }

// Whether a receipt under this key already booked a line of the order. Each
// line's movement carries key + "_" + line id, so the repeat is found by the
// exact keys of the order's lines, through the keys' unique index.
bool receipt_already_booked(db::Connection& conn, std::string_view order_id, std::string_view key) {
  // For key "k1" and lines "7" and "8" this looks for "k1_7" and "k1_8". The reference conditions
  // leave out movements that belong to another order or were not booked as receipts.
  auto found = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM purchase_order_items poi JOIN stock_movements sm ON sm.idempotency_key = ?2 || '_' || poi.id "
      "WHERE poi.purchase_order_id = ?1 AND sm.reference_type = 'purchase_order' AND sm.reference_id = ?1 LIMIT 1",
      order_id, key);
  return found && found->has_value();
}

// Whether a reversal under this key was booked: a stored key that begins
// with key + "_rev_", byte for byte. The range on the unique index is that
// prefix exactly: "_" (0x5F) is followed by "`" (0x60), and no pattern
// characters of the caller's key are interpreted.
bool reversal_already_booked(db::Connection& conn, std::string_view key) {
  const std::string low = std::string(key) + "_rev_";
  const std::string high = std::string(key) + "_rev`";
  // For key "k1" the range holds "k1_rev_7" but neither "k12_rev_7", which sorts below it, nor
  // "k1_review", which sorts above it.
  auto found = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM stock_movements WHERE idempotency_key >= ?1 AND idempotency_key < ?2 AND reference_type = "
      "'po_receipt_reversal' LIMIT 1",
      low, high);
  return found && found->has_value();
}

using models::column;

// A line of the order as a receipt books it.
struct ReceiptLine {
  std::string stock_item_id;
  // The ceiling for the line: what was received before plus this receipt may not pass it.
  double ordered = 0;
  double received = 0;
  double unit_cost = 0;
};
// Fields are matched to the result by column name, so a query read into this record must select
// these four columns.
constexpr auto json_record(std::type_identity<ReceiptLine>) {
  using R = ReceiptLine;
  return json::record<R>("ReceiptLine", column("stock_item_id", &R::stock_item_id),
                         column("ordered_quantity", &R::ordered), column("received_quantity", &R::received),
                         column("unit_cost", &R::unit_cost));
}

// A line of the order as a reversal takes it back.
struct ReceivedLine {
  // The ordered quantity is left out because a reversal is measured only against what was
  // received.
  std::string stock_item_id;
  double received = 0;
  double unit_cost = 0;
};
constexpr auto json_record(std::type_identity<ReceivedLine>) {
  using R = ReceivedLine;
  return json::record<R>("ReceivedLine", column("stock_item_id", &R::stock_item_id),
                         column("received_quantity", &R::received), column("unit_cost", &R::unit_cost));
}

}  // namespace

// Works in two passes: quantities are checked for all entries first, then the lines are booked one
// by one, and the order's status is worked out from the sums afterwards. A repeated key skips both
// passes and answers the stored order.
Result<models::PurchaseOrderDetail> receive_purchase_order(db::Connection& conn, const Services& services,
                                                           const Actor& actor,
                                                           const commands::ReceivePurchaseOrderArgs& args) {
  const std::string terminal = db::get_terminal_id_or_default(conn);
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start receive transaction: " + tx.error().text());
  // One time for the whole receipt, so its movements, stock changes and status carry the same
  // stamp.
  const std::string now = services.now_text();
  const std::string& order_id = args.id;

  auto location = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM storage_locations WHERE id = ?1 AND is_active = 1", args.location_id);
  // A location that is missing, one that is inactive and a failed query get the same answer.
  if (!location || !location->has_value()) return err("Invalid or inactive storage location");

  auto status = order_status(conn, order_id);
  // A missing order gets its own text; another database failure is shown in the database's words.
  if (!status) return err(is_no_row(status.error()) ? "Purchase order not found" : status.error().text());
  if (*status != "submitted" && *status != "partial") return err("Only submitted or partial orders can receive items");

  const bool repeated = receipt_already_booked(conn, order_id, args.idempotency_key);
  if (!repeated) {
    int receiving = 0;
    for (const auto& entry : args.items) {
      // This pass writes nothing, so a bad quantity in the last entry is found before the first
      // line is touched.
      TRY(commands::check_quantity(entry.received_quantity, "Received quantity"));
      if (entry.received_quantity < 0) {
        return err("Negative received quantity (" + plain(entry.received_quantity) + ") for item " + entry.item_id);
      }
    }
    for (const auto& entry : args.items) {
      if (entry.received_quantity > 0) ++receiving;
    }
    // Without this a call made up of zeros would go on to rewrite the status and leave an audit
    // entry for no goods.
    if (receiving == 0) return err("At least one item must have a received quantity > 0");

    // The period is checked for the same business date that the movements carry below.
    const std::string business_date = db::current_business_date(conn, services.now());
    TRY(recipes::ensure_period_open(conn, business_date));

    for (const auto& entry : args.items) {
      // Negative amounts were refused above, so this passes over lines that did not arrive this
      // time.
      if (entry.received_quantity == 0) continue;
      // Asking for the order id as well keeps a line of another order from being booked through
      // this one.
      auto line = conn.query_row(
          "SELECT stock_item_id, ordered_quantity, received_quantity, unit_cost FROM purchase_order_items WHERE id = "
          "?1 AND purchase_order_id = ?2",
          models::RowReader<ReceiptLine>{}, entry.item_id, order_id);
      if (!line) {
        if (is_no_row(line.error())) return err("Item " + entry.item_id + " not found in purchase order " + order_id);
        return err(line.error().text());
      }
      // With 10 ordered and 4 received, an entry of 6 gives 10 and passes, while 7 gives 11 and is
      // refused. No tolerance applies here.
      const double now_received = line->received + entry.received_quantity;
      if (now_received > line->ordered) {
        return err("Received quantity (" + plain(now_received) + ") exceeds ordered quantity (" +
                   plain(line->ordered) + ")");
      }
      // The stock is read anew for each entry, so a second line of the same item is measured
      // against the stock the first one left.
      TRY(commands::check_stock_reach(stock::current_stock_or_zero(conn, line->stock_item_id),
                                      entry.received_quantity));
      // Takes the change, not the new total; the reversal uses the same function with a negative
      // amount.
      if (auto moved = move_line_received(conn, entry.item_id, entry.received_quantity); !moved) {
        return err(moved.error().text());
      }
      stock::NewMovement m;
      m.id = new_uuid_v4();
      m.stock_item_id = line->stock_item_id;
      m.movement_type = "stock_in";
      m.quantity = entry.received_quantity;
      m.unit_cost = line->unit_cost;
      // This type and order id are what the repeat check and the reversal's location lookup search
      // for, so the three places must agree.
      m.reference_type = "purchase_order";
      m.reference_id = order_id;
      m.location_id = args.location_id;
      m.reason = "purchase_order";
      m.created_by = actor.user_id;
      m.business_date = business_date;
      // receipt_already_booked rebuilds this key from the line ids; a change of format here must
      // be made there too.
      m.idempotency_key = args.idempotency_key + "_" + entry.item_id;
      m.created_at = now;
      m.batch_number = entry.batch_number;
      m.batch_expiry_date = entry.batch_expiry_date;
      if (auto stored = stock::insert_movement(conn, m); !stored) return err(stored.error().text());
      // An empty text means no date. The outcome is dropped on purpose: an expiry date that could
      // not be kept does not undo the receipt.
      if (entry.batch_expiry_date && !entry.batch_expiry_date->empty()) {
        (void)stock::keep_earliest_expiry(conn, line->stock_item_id, *entry.batch_expiry_date, now);
      }
      // A liquor item's receipt is sealed bottles: they count in its stock
      // and in its sealed-bottle counter alike.
      if (auto placed = stock::move_stock(conn, line->stock_item_id, args.location_id, entry.received_quantity, now);
          !placed) {
        return err(placed.error().text());
      }
      // The item takes this line's unit cost as it stands, not an average with the older stock; if
      // two lines name the same item, the later entry decides.
      if (auto cost = stock::set_item_cost(conn, line->stock_item_id, line->unit_cost, now); !cost) {
        return err(cost.error().text());
      }
    }

    // Read after the loop, so the sums include what was just booked.
    const QuantitySums sums = quantity_sums(conn, order_id);
    // The tolerance absorbs rounding in added fractions: 10 ordered and 9.9995 received is
    // complete, 9.5 is partial.
    const bool complete = std::fabs(sums.ordered - sums.received) < 0.001 || sums.received >= sums.ordered;
    const std::string new_status = complete ? "received" : "partial";
    // The received date is passed only when the order is complete; a partial receipt passes none.
    if (auto set = set_receipt_status(conn, order_id, new_status,
                                      complete ? std::optional<std::string>(now) : std::nullopt, now);
        !set) {
      return err(set.error().text());
    }
    std::string number = po_number_of(conn, order_id);
    if (number.empty()) number = "Unknown";
    auto written = audit::record_audit_entry(
        conn, services,
        {actor.user_id, actor.username, "purchase_order_received", std::string("purchase_order"), order_id,
         json::to_json(json::Value(json::Object{{"items_received", json::Value(std::int64_t{receiving})},
                                                {"po_number", json::Value(number)},
                                                {"status", json::Value(new_status)}})),
         terminal});
    // Comes before the commit, so a receipt that cannot be audited is not kept.
    if (!written) return err("Audit log failed for PO receive: " + written.error());
  }
  // A repeated key also passes here, with nothing booked in the transaction.
  if (auto done = tx->commit(); !done) return err("Failed to commit receive transaction: " + done.error().text());

  // Stock that just arrived may already be close to its date; a failed
  // scan never fails the receipt.
  (void)stock::check_expiry_alerts_for_items(conn, stock::expiry_alert_days(conn), now);
  // Read after the commit, so the answer shows the new quantities and status.
  return fetch_purchase_order_detail(conn, order_id);
}

// Mirrors the receipt with negative amounts: it writes a movement for the line, lowers the line's
// received quantity and lowers the stock, then derives the status from what is left.
Result<models::ReversePOReceiptResult> reverse_po_receipt(db::Connection& conn, const Services& services,
                                                          const Actor& actor,
                                                          const commands::ReversePOReceiptInput& input) {
  // Must come before the status check: a full reversal leaves the order "submitted", which would
  // be refused below, yet a retry has to be answered with zeros.
  if (reversal_already_booked(conn, input.idempotency_key)) return models::ReversePOReceiptResult{};
  const std::string& order_id = input.purchase_order_id;
  auto status = order_status(conn, order_id);
  if (!status) return err("Purchase order not found");
  if (*status != "partial" && *status != "received") {
    return err("Cannot reverse receipt on a " + *status +
               " purchase order. Only partial or received POs can be reversed.");
  }
  const std::string business_date = db::current_business_date(conn, services.now());
  // The period checked is that of the reversal's own business date, not that of the original
  // receipt.
  TRY(recipes::ensure_period_open(conn, business_date));

  // Nothing to take back changes nothing: the order keeps its status (a
  // "received" order is not reopened as "partial") and no audit entry is made.
  bool any = false;
  for (const auto& entry : input.items) any = any || entry.quantity > 0;
  if (!any) return models::ReversePOReceiptResult{};

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  const std::string now = services.now_text();
  models::ReversePOReceiptResult result;
  for (const auto& entry : input.items) {
    // Written as a negation so that a NaN, for which every comparison is false, is skipped as
    // well.
    if (!(entry.quantity > 0)) continue;
    auto line = conn.query_row(
        "SELECT stock_item_id, received_quantity, unit_cost FROM purchase_order_items WHERE id = ?1 AND "
        "purchase_order_id = ?2",
        models::RowReader<ReceivedLine>{}, entry.po_item_id, order_id);
    if (!line) return err("PO item " + entry.po_item_id + " not found");
    // With 4 received, 4 may be taken back and 5 may not. The line is read anew for each entry, so
    // earlier entries of this call are counted.
    if (line->received < entry.quantity) {
      return err(fmt::format("Cannot reverse {:.2f} \u2014 only {:.2f} received", entry.quantity, line->received));
    }
    // The search goes by stock item, since a receipt's movement names the order and not the line.
    // The newest receipt decides, and the entry's whole quantity is taken off that one location.
    auto location = conn.query_optional<std::optional<std::string>>(
        "SELECT location_id FROM stock_movements WHERE reference_type = 'purchase_order' AND reference_id = ?1 AND "
        "stock_item_id = ?2 ORDER BY created_at DESC LIMIT 1",
        order_id, line->stock_item_id);
    if (!location) return err(location.error().text());
    std::optional<std::string> location_id;
    // There are two layers: the outer one is empty when no movement was found, the inner one when
    // the movement has no location. Both leave location_id unset.
    if (location->has_value()) location_id = **location;
    // A receipt booked without a location is taken back from where the item is held.
    if (!location_id) {
      auto home = stock::home_location(conn, line->stock_item_id);
      if (!home) return err(home.error().text());
      location_id = *home;
    }

    stock::NewMovement m;
    m.id = new_uuid_v4();
    m.stock_item_id = line->stock_item_id;
    m.movement_type = "stock_out";
    // The sign is turned here, so adding up an item's movements gives its net change.
    m.quantity = -entry.quantity;
    m.unit_cost = line->unit_cost;
    m.reference_type = "po_receipt_reversal";
    // Here the reference is the order line, while a receipt refers to the order; together with the
    // type this keeps reversals out of the receipt lookups.
    m.reference_id = entry.po_item_id;
    m.location_id = location_id;
    m.reason = entry.reason;
    m.created_by = actor.username;
    m.business_date = business_date;
    // The "_rev_" part is what reversal_already_booked searches for, and it keeps this key apart
    // from the receipt key of the same line.
    m.idempotency_key = input.idempotency_key + "_rev_" + entry.po_item_id;
    m.created_at = now;
    if (auto stored = stock::insert_movement(conn, m); !stored) return err(stored.error().text());
    if (auto moved = move_line_received(conn, entry.po_item_id, -entry.quantity); !moved) {
      return err(moved.error().text());
    }
    if (location_id) {
      if (auto lowered = stock::move_stock(conn, line->stock_item_id, *location_id, -entry.quantity, now); !lowered) {
        return err(lowered.error().text());
      }
    }
    // Counts entries taken back, not units: entries of 4 and 2 give 2 items and a quantity of 6.
    ++result.items_reversed;
    result.total_quantity_reversed += entry.quantity;
  }

  // Asked after the loop. With lines at 4 and 2, taking back the 4 leaves the order "partial", and
  // taking back both makes it "submitted". A failed query counts as goods left and gives
  // "partial".
  const bool none_left =
      conn.query_one<std::int64_t>(
              "SELECT COUNT(*) = 0 FROM purchase_order_items WHERE purchase_order_id = ?1 AND received_quantity > 0",
              order_id)
          .value_or(0) != 0;
  if (auto set = set_reversal_status(conn, order_id, none_left ? "submitted" : "partial", now); !set) {
    return err(set.error().text());
  }
  (void)audit::record_audit_entry(
      conn, services,
      {actor.user_id, actor.username, "purchase_order_receipt_reversed", std::string("purchase_order"), order_id,
       fmt::format("{} items reversed, total qty {:.2f}", result.items_reversed, result.total_quantity_reversed)});
  // The outcome of the audit entry above is dropped, so unlike a receipt, a reversal is still
  // committed when its audit entry fails.
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return result;
}

}  // namespace tavolyn::purchasing
