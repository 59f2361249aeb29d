/*
 * Reads and writes the stored rows of an order: the order itself, its lines, their add-ons and its
 * tax breakdown. Most local writes are one statement that returns how many rows changed, so 0
 * tells a caller that no row met the condition. Copies from other terminals go through upserts
 * whose SQL weighs stamps, statuses and merges against the row held, so the order of arrival
 * matters less. Writes to lines and discounts leave the order's totals alone until store_totals is
 * called. No function here begins a transaction, so a command made of several calls has to hold
 * its own.
 */
#include "records/orders/order_store.hpp"

#include <algorithm>
#include <unordered_map>

#include "db/business_date.hpp"
#include "db/local_time.hpp"

#include "common/random.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/orders/projections.hpp"
#include "models/record_binding.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/money.hpp"

namespace tavolyn::orders {

namespace {

// Every money column of an order and its lines is written in whole paise.
double money(double amount) { return commands::whole_paise(amount); }

// A column whose reading falls back to a constant whenever it does not hold
// an integer that fits 32 bits.
#define INT_OR(column, fallback)                                                                      \
  "CASE WHEN typeof(" column ") = 'integer' AND " column " BETWEEN -2147483648 AND 2147483647 THEN " column \
  " ELSE " fallback " END AS " column
// A flag that is true for any integer but 0 and false whenever it cannot be read.
#define FLAG_NONZERO(column) "CASE WHEN typeof(" column ") = 'integer' THEN " column " != 0 ELSE 0 END AS " column
// An amount no command writes (infinite, or NULL where a NaN was bound) reads
// as 0, so that one such row never stops a list or an order's read.
#define AMOUNT(column) "CASE WHEN abs(" column ") <= 1e300 THEN " column " ELSE 0 END AS " column

// These writes are not handed the command's clock. They still stamp the order as
// every other write does (local RFC 3339 with its fraction and offset), so that a
// change never reads as older than the one before it when terminals compare copies.
std::string stamp_now() { return format_local_rfc3339(std::chrono::system_clock::now()); }

}  // namespace

// The select list an Order is read through. Guarded columns keep their own names by alias, so the
// reader sees the usual columns: an infinite grand_total comes out as 0, and a version of
// 3000000000, too large for 32 bits, as 1. A source that is not text reads as 'pos'. `covers` is
// selected as NULL whatever the row holds, so an Order read this way does not carry the stored
// count.
const std::string kOrderColumns =
    "id, order_number, order_type, status, payment_mode, table_number, customer_id, customer_name, "
    "customer_phone, customer_gstin, " AMOUNT("subtotal") ", " AMOUNT("tax_amount") ", " AMOUNT("cgst_amount") ", "
    AMOUNT("sgst_amount") ", "
    "COALESCE(discount_amount, 0) AS discount_amount, discount_type, discount_reason, coupon_id, coupon_code, "
    "COALESCE(offer_discount_amount, 0) AS offer_discount_amount, offer_id, "
    "COALESCE(loyalty_points_redeemed, 0) AS loyalty_points_redeemed, "
    "COALESCE(loyalty_redemption_amount, 0) AS loyalty_redemption_amount, "
    "COALESCE(loyalty_points_earned, 0) AS loyalty_points_earned, "
    "COALESCE(loyalty_points_reversed, 0) AS loyalty_points_reversed, "
    "COALESCE(loyalty_amount_restored, 0) AS loyalty_amount_restored, " AMOUNT("service_charge") ", "
    AMOUNT("packaging_charge") ", " AMOUNT("round_off") ", " AMOUNT("grand_total") ", notes, cancel_reason, created_by, terminal_id, " INT_OR("version", "1") ", "
    "(synced = 1) AS synced, synced_at, picked_up_at, created_at, updated_at, "
    "CASE WHEN typeof(source) = 'text' THEN source ELSE 'pos' END AS source, token_number, reservation_id, "
    "COALESCE(vat_amount, 0) AS vat_amount, COALESCE(food_subtotal, 0) AS food_subtotal, "
    "COALESCE(liquor_subtotal, 0) AS liquor_subtotal, " FLAG_NONZERO("sc_refunded") ", " FLAG_NONZERO("pkg_refunded") ", "
    "billing_tax_inclusive, billing_liquor_vat_rate, billing_service_charge_type, billing_service_charge_percent, "
    "billing_service_charge_amount, billing_apply_sc_dine_in, billing_apply_sc_takeaway, billing_apply_sc_delivery, "
    "billing_packaging_charge, billing_apply_pkg_dine_in, billing_apply_pkg_takeaway, billing_apply_pkg_delivery, "
    "billing_skip_tax_for_aggregators, billing_default_gst_rate, billing_tax_regime, billing_vat_rate, "
    "billing_vat_reduced_rate, billing_state_tax_rate, billing_city_tax_rate, billing_county_tax_rate, "
    "billing_alcohol_additional_tax_rate, service_charge_override, service_charge_override_reason, "
    "packaging_charge_override, packaging_charge_override_reason, shift_id, business_date, "
    FLAG_NONZERO("payment_locked") ", NULL AS covers, " TAVOLYN_INVOICE_SERIAL("") " AS invoice_serial, "
    TAVOLYN_INVOICE_DATE("") " AS invoice_date";

// A line as the views read it. is_comp comes out as 0 or 1, and is 1 only for a stored 1; a
// refunded_qty of NULL reads as 0, so what is left of a line can be reckoned without a NULL case.
const std::string kOrderItemViewColumns =
    "id, order_id, item_id, item_name, variant_id, variant_name, quantity, unit_price, tax_rate, discount_percent, "
    "discount_amount, (COALESCE(is_comp, 0) = 1) AS is_comp, comp_reason, total_price, notes, "
    "COALESCE(refunded_qty, 0) AS refunded_qty, status, created_at";

#undef INT_OR
#undef FLAG_NONZERO
#undef AMOUNT

Result<Order> fetch_order(db::Connection& conn, std::string_view order_id) {
  static const std::string sql = "SELECT " + kOrderColumns + " FROM orders WHERE id = ?1";
  auto stmt = TRY(conn.prepare_cached(sql));
  // The lambda gives the inner TRYs a result of their own to return into, so that a failed bind,
  // an absent row and a row that cannot be read all gather in `read` and get the same prefix. A
  // failure to prepare leaves through the TRY above without it.
  auto read = [&]() -> db::DbResult<Order> {
    TRY(stmt.bind_all(order_id));
    // A step without a row is not an error to SQLite, so it is turned into one here; otherwise the
    // reader would be handed a row that does not exist.
    if (!TRY(stmt.step())) return err(db::DbError::no_rows());
    return models::RowReader<Order>{}(stmt.row());
  }();
  if (!read) return err("Order not found: " + read.error().text());
  return std::move(read).value();
}

Result<OrderItem> fetch_order_item(db::Connection& conn, std::string_view order_item_id) {
  static const std::string sql =
      "SELECT " + std::string(models::ORDER_ITEM_COLUMNS) + " FROM order_items WHERE id = ?1";
  // As in fetch_order, the prefix stands before whatever text the query failed with, so the text
  // after it tells an absent line from a database error.
  auto item = conn.query_row(sql, models::RowReader<OrderItem>{}, order_item_id);
  if (!item) return err("Order item not found: " + item.error().text());
  return std::move(item).value();
}

std::optional<PlatformLink> platform_link(db::Connection& conn, std::string_view order_id) {
  auto link = conn.query_row(
      "SELECT platform, platform_order_number FROM aggregator_orders WHERE order_id = ?1 LIMIT 1",
      models::RowReader<PlatformLink>{}, order_id);
  // An order without a platform row and a failed query both come back as nothing. The result is
  // fit for showing where an order came from, not for proving that it came from no platform.
  if (!link) return std::nullopt;
  return std::move(link).value();
}

void attach_platform_links(db::Connection& conn, std::vector<Order>& orders) {
  for (auto& order : orders) {
    // Orders of the default source are passed over without a query, so a list made mostly of them
    // costs few lookups. An order of another source whose link is not found keeps the two platform
    // fields it came with.
    if (order.source == models::kDefaultOrderSource) continue;
    if (auto link = platform_link(conn, order.id)) {
      order.aggregator_platform = std::move(link->platform);
      order.aggregator_order_number = std::move(link->platform_order_number);
    }
  }
}

// Groups the add-ons under their line's id. A line without add-ons gets no entry, so a caller must
// look ids up rather than expect each one to be present. With no ids at all the empty map is
// returned before the database is touched.
db::DbResult<models::AddonsByLine> query_line_addons(db::Connection& conn,
                                                     const std::vector<std::string>& order_item_ids) {
  models::AddonsByLine out;
  if (order_item_ids.empty()) return out;
  // The ids travel as one JSON array, so that every list shares one prepared
  // statement; each line's add-ons come in the order chosen along the lines'
  // index, with nothing to sort however many lines are asked for.
  static constexpr std::string_view sql =
      "SELECT order_item_id, addon_id, addon_name, price FROM order_item_addons "
      "WHERE order_item_id IN (SELECT value FROM json_each(?1)) ORDER BY order_item_id, rowid";
  auto rows = TRY(conn.query_map(sql, models::RowReader<models::OrderItemAddon>{}, json::to_json(order_item_ids)));
  for (auto& row : rows) {
    // The id is copied out first: the next statement moves the row, and the map needs a key that
    // does not depend on the string being moved.
    std::string line = row.order_item_id;
    out[line].push_back(std::move(row));
  }
  return out;
}

// Replaces the names on the lines it is given. A line without add-ons ends with no list rather
// than an empty one, and a second call does not double the names. If a step fails midway, earlier
// lines already hold their names and later ones have been reset, so the lines should not be used
// after an error.
db::DbResult<void> attach_addon_names(db::Connection& conn, const std::vector<models::KotItem*>& lines) {
  if (lines.empty()) return {};
  // Each add-on is handed to its lines as it is read: a board's thousands of
  // lines cost one statement and no search through the add-ons per line.
  std::unordered_multimap<std::string_view, models::KotItem*> by_line;
  by_line.reserve(lines.size());
  std::string ids = "[";
  for (auto* line : lines) {
    // The index doubles as the first-item test: it is still empty when the first id is written,
    // since the entry is added after it. Ids a and b give ["a","b"], and write_string takes care
    // of the quoting.
    if (!by_line.empty()) ids += ',';
    json::write_string(ids, line->order_item_id);
    by_line.emplace(line->order_item_id, line);
    // Clearing here, before the query, is what leaves a line with no add-ons without a list; the
    // loop below visits only lines that have some.
    line->addon_names.reset();
  }
  ids += ']';
  static constexpr std::string_view sql =
      "SELECT order_item_id, addon_name FROM order_item_addons "
      "WHERE order_item_id IN (SELECT value FROM json_each(?1)) ORDER BY order_item_id, rowid";
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(ids));
  models::RowReader<models::LineAddonName> read;
  while (TRY(stmt.step())) {
    const models::LineAddonName addon = TRY(read(stmt.row()));
    // The add-on is copied into each ticket line that shows this order line, which is why the name
    // is not moved out of the row.
    auto [first, last] = by_line.equal_range(addon.order_item_id);
    for (auto it = first; it != last; ++it) {
      auto& names = it->second->addon_names;
      if (!names) names.emplace();
      names->push_back(addon.addon_name);
    }
  }
  return {};
}

// A ticket row that cannot be read is left out, and a step that fails ends the list just as the
// last row does. Only a failure to prepare or to bind is returned as an error, so the list holds
// what could be read. No order is asked of the database, so callers must not rely on one.
Result<std::vector<models::KotHeadline>> ready_kots_of_order(db::Connection& conn, std::string_view order_id) {
  auto stmt = TRY(conn.prepare_cached("SELECT id, station, kot_number FROM kots WHERE order_id = ?1 AND status = 'ready'"));
  TRY(stmt.bind_all(order_id));
  std::vector<models::KotHeadline> out;
  models::RowReader<models::KotHeadline> read;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row || !*has_row) break;
    if (auto kot = read(stmt.row())) out.push_back(std::move(kot).value());
  }
  return out;
}

// ---- Writes ----

db::DbResult<int> cancel_order(db::Connection& conn, std::string_view order_id, std::string_view reason,
                               std::string_view at, PaymentLock lock) {
  // The order is cancelled from whatever status it has; any test of the status is the caller's.
  // PaymentLock::Release clears the lock in the same statement, while the other choice leaves it
  // exactly as it was.
  return conn.execute(lock == PaymentLock::Release
                          ? "UPDATE orders SET status = 'cancelled', cancel_reason = ?2, payment_locked = 0, "
                            "updated_at = ?3 WHERE id = ?1"
                          : "UPDATE orders SET status = 'cancelled', cancel_reason = ?2, updated_at = ?3 WHERE id = ?1",
                      order_id, reason, at);
}

// The status test sits in the UPDATE itself, so an order that was paid or part-paid after the
// caller chose it is left alone and 0 comes back.
db::DbResult<int> cancel_stale_order(db::Connection& conn, std::string_view order_id, std::string_view reason,
                                     std::string_view at) {
  return conn.execute(
      "UPDATE orders SET status = 'cancelled', cancel_reason = ?2, updated_at = ?3 WHERE id = ?1 AND status IN "
      "('active', 'held')",
      order_id, reason, at);
}

// Completes a paid order once nothing of it is open: no ticket other than completed or cancelled
// ones, and no pending line. A ticket that is 'ready' still holds the order back, while an order
// with no tickets and no pending line completes at once. It can be called after each step that
// might have been the last, since it changes nothing until the conditions hold.
db::DbResult<int> complete_paid_order_if_done(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute(
      "UPDATE orders SET status = 'completed', updated_at = ?2 WHERE id = ?1 AND status = 'paid' "
      "AND NOT EXISTS (SELECT 1 FROM kots WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled')) "
      "AND NOT EXISTS (SELECT 1 FROM order_items WHERE order_id = ?1 AND status = 'pending')",
      order_id, at);
}

// Both outcomes release payment_locked together with the status, so a settled order does not stay
// locked. The order's current status is not tested here.
db::DbResult<int> mark_paid(db::Connection& conn, std::string_view order_id, Settled settled, std::string_view at) {
  return conn.execute("UPDATE orders SET status = ?1, payment_locked = 0, updated_at = ?2 WHERE id = ?3",
                      settled == Settled::Paid ? "paid" : "completed", at, order_id);
}

// Sets the lock that mark_paid, reopen_order and a releasing cancel_order clear again. A new way
// out of 'partially_paid' has to clear it as well, or the order stays locked.
db::DbResult<int> mark_partially_paid(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute("UPDATE orders SET status = 'partially_paid', payment_locked = 1, updated_at = ?1 WHERE id = ?2",
                      at, order_id);
}

db::DbResult<int> reopen_order(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute("UPDATE orders SET status = 'active', payment_locked = 0, updated_at = ?1 WHERE id = ?2", at,
                      order_id);
}

// Moves an order only when its own terminal has a closed report for the order's business date;
// another terminal's closed day does not count. An order on an open day keeps its date and gives
// 0. updated_at is left alone, so the move by itself does not make this copy look newer to other
// terminals.
db::DbResult<int> move_off_closed_day(db::Connection& conn, std::string_view order_id, std::string_view open_date) {
  return conn.execute(
      "UPDATE orders SET business_date = ?2 WHERE id = ?1 AND EXISTS (SELECT 1 FROM z_reports z "
      "WHERE z.report_date = orders.business_date AND z.terminal_id = orders.terminal_id AND z.status = 'closed')",
      order_id, open_date);
}

// No amount stores NULL, while an amount of 0 is stored as 0, so "no override" and "no charge"
// stay two different things. The reason is written each time too, which means that passing none
// wipes an earlier one. The charge on the bill itself is not changed here.
db::DbResult<int> set_charge_override(db::Connection& conn, std::string_view order_id, Charge charge,
                                      std::optional<double> amount, const std::optional<std::string>& reason) {
  return conn.execute(charge == Charge::Service
                          ? "UPDATE orders SET service_charge_override = ?2, service_charge_override_reason = ?3, "
                            "updated_at = ?4 WHERE id = ?1"
                          : "UPDATE orders SET packaging_charge_override = ?2, packaging_charge_override_reason = ?3, "
                            "updated_at = ?4 WHERE id = ?1",
                      order_id, amount ? std::optional<double>(money(*amount)) : std::nullopt, reason, stamp_now());
}

// Sets a flag, not an amount, so calling it again is harmless to the figures. updated_at stays as
// it was: a caller that needs other terminals to see the change has to stamp the order itself.
db::DbResult<int> mark_charge_refunded(db::Connection& conn, std::string_view order_id, Charge charge) {
  return conn.execute(charge == Charge::Service ? "UPDATE orders SET sc_refunded = 1 WHERE id = ?1"
                                                : "UPDATE orders SET pkg_refunded = 1 WHERE id = ?1",
                      order_id);
}

// Lowers both flags together; a caller that means to take back one charge's refund alone cannot
// use this. Like mark_charge_refunded it does not stamp the order.
db::DbResult<int> clear_charge_refunds(db::Connection& conn, std::string_view order_id) {
  return conn.execute("UPDATE orders SET sc_refunded = 0, pkg_refunded = 0 WHERE id = ?1", order_id);
}

// Recounts what is refunded on an order from the credit notes that still stand, after one was
// voided. Each count is summed afresh instead of being reduced by the voided note, so a second run
// gives the same figures. The return value adds the lines and the order row written.
db::DbResult<int> restore_voided_refunds(db::Connection& conn, std::string_view order_id) {
  // Both statements are limited to a paid or completed order, so an order cancelled or opened
  // again keeps its counts and flags. ?1 is the order id in each of them, which lets the same text
  // be joined into both.
  constexpr const char* kStandingSale =
      "EXISTS (SELECT 1 FROM orders so WHERE so.id = ?1 AND so.status IN ('paid', 'completed'))";
  // Only lines named on a voided note are recounted. With 1 unit on a voided note and 2 on a
  // standing one, refunded_qty becomes 2; when no standing note names the line, the empty sum
  // makes it 0. A line refunded by some other way than a note is therefore not reset by this.
  int changed = TRY(conn.execute(
      std::string("UPDATE order_items SET refunded_qty = (SELECT COALESCE(SUM(ci.quantity), 0) FROM "
                  "credit_note_items ci JOIN credit_notes n ON n.id = ci.credit_note_id WHERE ci.order_item_id = "
                  "order_items.id AND n.status <> 'voided') WHERE order_id = ?1 AND ") +
          kStandingSale +
          " AND EXISTS (SELECT 1 FROM credit_note_items vi JOIN credit_notes vn ON vn.id = vi.credit_note_id "
          "WHERE vi.order_item_id = order_items.id AND vn.status = 'voided')",
      order_id));
  // The flags follow the same rule: each is on only if a standing note refunds more than 0 of that
  // charge. The last condition keeps the statement off orders whose voided notes refunded neither
  // charge.
  changed += TRY(conn.execute(
      std::string("UPDATE orders SET sc_refunded = EXISTS (SELECT 1 FROM credit_notes n WHERE "
                  "n.original_order_id = ?1 AND n.status <> 'voided' AND COALESCE(n.service_charge_refund, 0) > 0), "
                  "pkg_refunded = EXISTS (SELECT 1 FROM credit_notes n WHERE n.original_order_id = ?1 AND "
                  "n.status <> 'voided' AND COALESCE(n.packaging_charge_refund, 0) > 0) WHERE id = ?1 AND ") +
          kStandingSale +
          " AND EXISTS (SELECT 1 FROM credit_notes vn WHERE vn.original_order_id = ?1 AND vn.status = 'voided' AND "
          "(COALESCE(vn.service_charge_refund, 0) > 0 OR COALESCE(vn.packaging_charge_refund, 0) > 0))",
      order_id));
  return changed;
}

// Writes the discount and its wording but neither the coupon columns nor the bill's total. The
// amount is rounded to whole paise on the way in, so the sum the caller worked with may differ
// from the stored one by a fraction of a paisa.
db::DbResult<int> set_bill_discount(db::Connection& conn, std::string_view order_id, double amount,
                                    std::string_view type, std::string_view reason) {
  return conn.execute(
      "UPDATE orders SET discount_amount = ?2, discount_type = ?3, discount_reason = ?4, "
      "updated_at = ?5 WHERE id = ?1",
      order_id, money(amount), type, reason, stamp_now());
}

// A coupon uses the same three discount columns as set_bill_discount, so it takes the place of a
// manual discount instead of adding to it. An offer has columns of its own and can stand beside
// either.
db::DbResult<int> apply_coupon(db::Connection& conn, std::string_view order_id, double amount, std::string_view reason,
                               std::string_view coupon_id, std::string_view coupon_code) {
  return conn.execute(
      "UPDATE orders SET discount_amount = ?2, discount_type = 'coupon', discount_reason = ?3, coupon_id = ?4, "
      "coupon_code = ?5, updated_at = ?6 WHERE id = ?1",
      order_id, money(amount), reason, coupon_id, coupon_code, stamp_now());
}

// Clears the coupon along with the discount because both share one amount; leaving the id behind
// would tie a coupon to a discount of 0. The offer's discount is untouched.
db::DbResult<int> clear_bill_discount(db::Connection& conn, std::string_view order_id) {
  return conn.execute(
      "UPDATE orders SET discount_amount = 0, discount_type = NULL, discount_reason = NULL, coupon_id = NULL, "
      "coupon_code = NULL, updated_at = ?2 WHERE id = ?1",
      order_id, stamp_now());
}

// Amount and offer id are written together so that a stored discount can be traced to its offer;
// clear_offer takes both away again in the same manner.
db::DbResult<int> set_offer(db::Connection& conn, std::string_view order_id, double discount,
                            std::string_view offer_id) {
  return conn.execute(
      "UPDATE orders SET offer_discount_amount = ?2, offer_id = ?3, updated_at = ?4 WHERE id = ?1",
      order_id, money(discount), offer_id, stamp_now());
}

db::DbResult<int> clear_offer(db::Connection& conn, std::string_view order_id) {
  return conn.execute(
      "UPDATE orders SET offer_discount_amount = 0, offer_id = NULL, updated_at = ?2 WHERE id = ?1",
      order_id, stamp_now());
}

// Overwrites the figure, unlike the two functions below, which add to theirs. Calling it twice
// with 40 leaves 40 points earned.
db::DbResult<int> set_loyalty_points_earned(db::Connection& conn, std::string_view order_id, std::int32_t points) {
  return conn.execute("UPDATE orders SET loyalty_points_earned = ?1, updated_at = ?3 WHERE id = ?2",
                      points, order_id, stamp_now());
}

// The sum is made in SQL from the stored value, so several reversals add up without a read
// beforehand: 30 and then 20 leave 50. A NULL counts as 0. It must run once per reversal, since a
// repeat would be added again.
db::DbResult<int> add_loyalty_points_reversed(db::Connection& conn, std::string_view order_id, std::int64_t points) {
  return conn.execute(
      "UPDATE orders SET loyalty_points_reversed = COALESCE(loyalty_points_reversed, 0) + ?2, "
      "updated_at = ?3 WHERE id = ?1",
      order_id, points, stamp_now());
}

// Accumulates like add_loyalty_points_reversed. Only the part being added is rounded to whole
// paise, not the sum.
db::DbResult<int> add_loyalty_amount_restored(db::Connection& conn, std::string_view order_id, double amount) {
  return conn.execute(
      "UPDATE orders SET loyalty_amount_restored = COALESCE(loyalty_amount_restored, 0) + ?2, "
      "updated_at = ?3 WHERE id = ?1",
      order_id, money(amount), stamp_now());
}

// Does not stamp the order, so giving it a token does not make this copy newer than another
// terminal's.
db::DbResult<int> set_token_number(db::Connection& conn, std::string_view order_id, std::int32_t number) {
  return conn.execute("UPDATE orders SET token_number = ?1 WHERE id = ?2", number, order_id);
}

// No count stores NULL. The value stays on this terminal: kOrderColumns does not read it, and the
// received column list does not carry it.
db::DbResult<int> set_covers(db::Connection& conn, std::string_view order_id, std::optional<std::int32_t> covers,
                             std::string_view at) {
  return conn.execute("UPDATE orders SET covers = ?1, updated_at = ?2 WHERE id = ?3", covers, at, order_id);
}

db::DbResult<int> set_table_number(db::Connection& conn, std::string_view order_id, std::string_view table_number,
                                   std::string_view at) {
  return conn.execute("UPDATE orders SET table_number = ?1, updated_at = ?2 WHERE id = ?3", table_number, at,
                      order_id);
}

// Links a customer to the orders already taken under the same phone number, so more than one row
// may change. Orders that have a customer keep theirs, and cancelled orders are left out. The
// phone has to match the stored text exactly.
db::DbResult<int> attach_customer_by_phone(db::Connection& conn, std::string_view customer_id, std::string_view phone,
                                           std::string_view at) {
  return conn.execute(
      "UPDATE orders SET customer_id = ?1, updated_at = ?3 "
      "WHERE customer_phone = ?2 AND customer_id IS NULL AND status != 'cancelled'",
      customer_id, phone, at);
}

// Orders for which local_stamp_instant gives NULL come last, and the id breaks a tie, so the same
// rows always yield the same first order. The alias is written into the SQL as it stands and must
// be the one the query uses.
std::string seated_first_order_by(std::string_view alias) {
  const std::string a(alias);
  return "local_stamp_instant(" + a + ".created_at) NULLS LAST, " + a + ".id";
}

// A paid order still counts as being at the table, since only completed and cancelled ones are
// left out. Nothing found is a success holding nothing, which a caller can tell from a database
// error.
db::DbResult<std::optional<TableOrder>> order_at_table(db::Connection& conn, std::string_view table_number) {
  // The running order first: after a split its table also names the new bill.
  static const std::string sql =
      "SELECT o.id, o.status FROM orders o WHERE o.status NOT IN ('completed', 'cancelled') AND ("
      "(o.id = (SELECT current_order_id FROM tables WHERE table_number = ?1) AND o.table_number = ?1) OR "
      "(o.table_number = ?1 AND " + std::string(kOpenedAtTableCondition) + ")) "
      "ORDER BY o.id IS (SELECT current_order_id FROM tables WHERE table_number = ?1) DESC, " +
      seated_first_order_by("o") + " LIMIT 1";
  // If a table points at order A while an older order B was also opened there, A comes first: IS
  // gives 1 for A and 0 for B, and age only decides among rows of equal rank. IS also copes with a
  // table that points at no order, where = would give NULL.
  auto found = TRY(conn.query_map(sql, models::RowReader<TableOrder>{}, table_number));
  if (found.empty()) return std::optional<TableOrder>{};
  return std::optional<TableOrder>(std::move(found.front()));
}

// Finds the order that keeps a table taken, with what a refusal needs to say about it. `except`
// lets an order pass over itself, for instance while it is being moved. The conditions and the
// order must be changed together with those of order_at_table, or the refusal would name another
// order than the one the table shows.
db::DbResult<std::optional<StandingOrder>> order_standing_at(db::Connection& conn, std::string_view table_number,
                                                             std::string_view except) {
  // The orders seated at the table, the one it runs first, as order_at_table
  // reads it: a pointer alone, at an order seated elsewhere, holds no table.
  static const std::string sql =
      "SELECT o.id, o.order_number, o.status, COALESCE(o.terminal_id, '') AS terminal_id, "
      "(SELECT COALESCE(NULLIF(u.display_name, ''), u.username) FROM users u WHERE u.id = o.created_by) "
      "AS opened_by, "
      "CASE WHEN o.terminal_id = (SELECT terminal_id FROM terminal_config WHERE id = 1) "
      "THEN (SELECT NULLIF(terminal_name, '') FROM terminal_config WHERE id = 1) "
      "ELSE (SELECT NULLIF(h.terminal_name, '') FROM terminal_heartbeats h WHERE h.terminal_id = o.terminal_id) "
      "END AS terminal_name, "
      "(EXISTS (SELECT 1 FROM users u WHERE u.id = o.created_by AND u.role IN ('waiter', 'captain')) OR "
      "EXISTS (SELECT 1 FROM kots k WHERE k.order_id = o.id AND k.captain_id IS NOT NULL)) AS on_handheld "
      "FROM orders o WHERE o.id IS NOT ?2 AND o.status NOT IN ('completed', 'cancelled') AND ("
      "(o.id = (SELECT current_order_id FROM tables WHERE table_number = ?1) AND o.table_number = ?1) OR "
      "(o.table_number = ?1 AND " + std::string(kOpenedAtTableCondition) + ")) "
      "ORDER BY o.id IS (SELECT current_order_id FROM tables WHERE table_number = ?1) DESC, " +
      seated_first_order_by("o") + " LIMIT 1";
  // The opener's display name gives way to the username when it is empty. The terminal's name
  // comes from this terminal's own configuration for its own orders and from the heartbeats for
  // the others. An order counts as a handheld's when a waiter or captain created it, or when one
  // of its tickets names a captain.
  auto found = TRY(conn.query_map(sql, models::RowReader<StandingOrder>{}, table_number, except));
  if (found.empty()) return std::optional<StandingOrder>{};
  return std::optional<StandingOrder>(std::move(found.front()));
}

std::string standing_order_text(std::string_view table_number, const StandingOrder& standing, Seating seating) {
  const std::string table(table_number);
  // A paid order is answered before the seating is looked at, because it needs only to be served:
  // moving, merging or settling it is no advice to give.
  if (standing.status == "paid") {
    return "Table " + table + " still has a paid order in the kitchen, " + standing.order_number +
           ": a new order opens there once it is served";
  }
  // A status other than the two named here is worded as an open order, 'active' among them.
  const char* kind = standing.status == "held"             ? "a held order"
                     : standing.status == "partially_paid" ? "a part-paid order"
                                                           : "an open order";
  std::string on;
  // The handheld wins over the terminal, so a terminal's name is not mentioned for such an order.
  // Without a known opener the text falls back to "a waiter's handheld".
  if (standing.on_handheld != 0) {
    on = standing.opened_by ? *standing.opened_by + "'s handheld" : std::string("a waiter's handheld");
  } else {
    // Falls back in steps: the terminal's name, then "terminal " with its id, then "another
    // terminal" when even the id is empty. The opener is added whenever known.
    on = standing.terminal_name.value_or(standing.terminal_id.empty() ? std::string("another terminal")
                                                                      : "terminal " + standing.terminal_id);
    if (standing.opened_by) on += " by " + *standing.opened_by;
  }
  std::string todo;
  switch (seating) {
    case Seating::new_order: todo = "open that order from the floor to go on with it"; break;
    // A merge goes only onto an active order: a held or part-paid one is no target.
    case Seating::transfer:
      todo = standing.status == "active" ? "move to a free table, or merge the two tables instead"
                                         : "move to a free table";
      break;
    case Seating::split: todo = "split onto a free table, or onto no table"; break;
    case Seating::merge: todo = "settle or move that order first"; break;
  }
  // For an active order A-12 opened on Counter and a transfer, the text reads: Table 5 already has
  // an open order, A-12, opened on Counter: move to a free table, or merge the two tables instead.
  return "Table " + table + " already has " + kind + ", " + standing.order_number + ", opened on " + on + ": " + todo;
}

// Refuses when the table could not be read as well as when it is taken, so a database error is not
// mistaken for a free table. The outer result holds the error and the inner optional the order,
// hence the two dereferences.
Status refuse_order_standing_at(db::Connection& conn, std::string_view table_number, Seating seating,
                                std::string_view except) {
  auto standing = order_standing_at(conn, table_number, except);
  if (!standing) return err(standing.error().text());
  if (*standing) return err(standing_order_text(table_number, **standing, seating));
  return {};
}

Status refuse_second_order_at(db::Connection& conn, std::string_view table_number) {
  return refuse_order_standing_at(conn, table_number, Seating::new_order);
}

// The caller's table number must match a row of `tables` exactly. A failed read is returned as the
// database's text, not as a table missing from the floor.
Status refuse_table_off_floor(db::Connection& conn, std::string_view table_number) {
  auto on_floor = conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM tables WHERE table_number = ?1)", table_number);
  if (!on_floor) return err(on_floor.error().text());
  if (*on_floor) return {};
  return err("Table " + std::string(table_number) + " is not on the floor: choose one of the floor's tables");
}

namespace {

// The next serial of an invoice whose serials start with the text bound at
// ?P (models::invoice_serial_prefix), its range's end bound at ?P+1: one
// count more than the highest stored; none where the date had no serial form.
std::string next_invoice_serial_sql(int prefix) {
  // The two marks are given by number so that the same expression fits into statements with
  // different parameter counts; the caller binds the prefix and the range's end at them.
  const std::string p = "?" + std::to_string(prefix), end = "?" + std::to_string(prefix + 1);
  // With "A-007" as the highest stored under the prefix "A-", the next is "A-008", and with none
  // stored it is "A-001". The digits are compared as numbers, so 1000 follows 999, which as text
  // would sort before it. Three digits are a minimum width, not a limit. Since the expression is
  // part of the INSERT, reading the highest serial and storing the next happen in one statement.
  return "CASE WHEN " + p + " = '' THEN NULL ELSE " + p + " || printf('%03d', 1 + COALESCE((SELECT "
         "MAX(CAST(substr(s.invoice_serial, length(" + p + ") + 1) AS INTEGER)) FROM orders s WHERE "
         "s.invoice_serial >= " + p + " AND s.invoice_serial < " + end + "), 0)) END";
}

// The serials' prefix of an order number's series at an invoice date, and
// the end of its range (the prefix's last "-" made the next character).
std::pair<std::string, std::string> serial_range(std::string_view order_number, std::string_view invoice_date) {
  // For a prefix "A-" the end is "A.", as "." follows "-" in ASCII, and the half-open range
  // between them holds exactly the texts that begin with "A-". A plain range can be searched along
  // an index, where a test on substr could not.
  std::string prefix = models::invoice_serial_prefix(models::invoice_series(order_number), invoice_date);
  std::string end = prefix;
  // An empty prefix has no last character to raise; it stays empty and makes the serial NULL in
  // SQL.
  if (!end.empty()) end.back() = static_cast<char>(end.back() + 1);
  return {std::move(prefix), std::move(end)};
}

}  // namespace

// Stores a new active order together with a snapshot of the billing settings and its invoice
// number. One stamp fills both created_at and updated_at. Because the settings are copied into the
// row, changing them later does not change how this order is billed.
db::DbResult<int> insert_order(db::Connection& conn, const NewOrder& o) {
  // The marks run in the order of the arguments passed below, with 'active' written in place and
  // ?18 used twice. ?41 is the invoice date, and ?42 and ?43 are the serial's prefix and range
  // end. Adding a column in the middle moves the later marks, including the 42 handed to
  // next_invoice_serial_sql.
  static const std::string sql =
      "INSERT INTO orders (id, order_number, order_type, status, payment_mode, table_number, customer_id, "
      "customer_name, customer_phone, customer_gstin, reservation_id, loyalty_points_redeemed, covers, source, "
      "shift_id, service_charge_override, packaging_charge_override, business_date, created_at, updated_at, "
      "terminal_id, billing_tax_inclusive, billing_liquor_vat_rate, billing_service_charge_type, "
      "billing_service_charge_percent, billing_service_charge_amount, billing_apply_sc_dine_in, "
      "billing_apply_sc_takeaway, billing_apply_sc_delivery, billing_packaging_charge, billing_apply_pkg_dine_in, "
      "billing_apply_pkg_takeaway, billing_apply_pkg_delivery, billing_skip_tax_for_aggregators, "
      "billing_default_gst_rate, billing_tax_regime, billing_vat_rate, billing_vat_reduced_rate, "
      "billing_state_tax_rate, billing_city_tax_rate, billing_county_tax_rate, billing_alcohol_additional_tax_rate, "
      "invoice_date, invoice_serial) "
      "VALUES (?1, ?2, ?3, 'active', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?18, ?19, "
      "?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, ?40, "
      "NULLIF(?41, ''), " + next_invoice_serial_sql(42) + ")";
  // The bill's settings as they stand now stay with the order; with no
  // settings row each is NULL.
  using S = models::OrderBillingSettings;
  const std::optional<S> s = TRY(models::find_settings<S>(conn));
  // Two ways to copy a setting: `kept` puts the fallback in place of a NULL column, so the
  // snapshot says outright which rule applied, while `as_stored` below leaves the NULL in the
  // order. A settings row without a default_gst_rate thus gives an order with 5.
  auto kept = [&]<class T>(std::optional<T> S::*column, T fallback) -> std::optional<T> {
    if (!s) return std::nullopt;
    return ((*s).*column).value_or(std::move(fallback));
  };
  // Used for the service charge percentage and the packaging charge, where an unset column stays
  // distinguishable from one set to 0.
  auto as_stored = [&]<class T>(std::optional<T> S::*column) -> std::optional<T> {
    return s ? (*s).*column : std::nullopt;
  };
  // Must outlive the execute below, which binds both of its texts.
  const auto serial = serial_range(o.order_number, o.invoice_date);
  return conn.execute(sql, o.id, o.order_number, o.order_type, o.payment_mode, o.table_number, o.customer_id,
                      o.customer_name, o.customer_phone, o.customer_gstin, o.reservation_id, o.loyalty_points_redeemed,
                      o.covers, o.source, o.shift_id, o.service_charge_override, o.packaging_charge_override,
                      o.business_date, o.at, db::get_terminal_id_or_default(conn),
                      kept(&S::tax_inclusive, std::int64_t{0}), kept(&S::liquor_vat_rate, 0.0),
                      kept(&S::service_charge_type, std::string("percent")), as_stored(&S::service_charge_percent),
                      kept(&S::service_charge_amount, 0.0), kept(&S::apply_service_charge_dine_in, std::int64_t{1}),
                      kept(&S::apply_service_charge_takeaway, std::int64_t{0}),
                      kept(&S::apply_service_charge_delivery, std::int64_t{0}), as_stored(&S::packaging_charge),
                      kept(&S::apply_packaging_charge_dine_in, std::int64_t{0}),
                      kept(&S::apply_packaging_charge_takeaway, std::int64_t{1}),
                      kept(&S::apply_packaging_charge_delivery, std::int64_t{1}),
                      kept(&S::skip_tax_for_aggregators, std::int64_t{1}), kept(&S::default_gst_rate, 5.0),
                      kept(&S::tax_regime, std::string("india_gst")), kept(&S::vat_rate, 0.0),
                      kept(&S::vat_reduced_rate, 0.0), kept(&S::state_tax_rate, 0.0), kept(&S::city_tax_rate, 0.0),
                      kept(&S::county_tax_rate, 0.0), kept(&S::alcohol_additional_tax_rate, 0.0), o.invoice_date,
                      serial.first, serial.second);
}

// Updates a set of columns chosen at run time. The column names become part of the statement while
// the values are bound, so the names must be columns of `orders` fixed by the calling code. The
// list must not be empty, as SET needs at least one assignment. updated_at changes only if the
// caller lists it.
db::DbResult<int> set_order_fields(db::Connection& conn, std::string_view order_id,
                                   const std::vector<OrderField>& fields) {
  std::string sql = "UPDATE orders SET ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) sql += ", ";
    // Two fields give "SET a = ?1, b = ?2 WHERE id = ?3"; the binding below counts in the same
    // order, which puts the id last.
    sql += std::string(fields[i].column) + " = ?" + std::to_string(i + 1);
  }
  sql += " WHERE id = ?" + std::to_string(fields.size() + 1);
  // Prepared without the cache, since the text differs with each set of columns.
  auto stmt = TRY(conn.prepare(sql));
  int index = 0;
  for (const auto& f : fields) TRY(stmt.bind(++index, f.value));
  TRY(stmt.bind(++index, order_id));
  TRY(stmt.step());
  return conn.changes();
}

// One fixed statement for each detail, so no column name is put together at run time. No value
// stores NULL, which clears the detail. Changing the id does not change the name or phone, so a
// caller replacing a customer sets each of them.
db::DbResult<int> set_customer_detail(db::Connection& conn, std::string_view order_id, CustomerDetail detail,
                                      const std::optional<std::string>& value, std::string_view at) {
  const char* sql = nullptr;
  switch (detail) {
    case CustomerDetail::Id: sql = "UPDATE orders SET customer_id = ?2, updated_at = ?3 WHERE id = ?1"; break;
    case CustomerDetail::Name: sql = "UPDATE orders SET customer_name = ?2, updated_at = ?3 WHERE id = ?1"; break;
    case CustomerDetail::Phone: sql = "UPDATE orders SET customer_phone = ?2, updated_at = ?3 WHERE id = ?1"; break;
    case CustomerDetail::Gstin: sql = "UPDATE orders SET customer_gstin = ?2, updated_at = ?3 WHERE id = ?1"; break;
  }
  return conn.execute(sql, order_id, value, at);
}

// The first pick-up time stands: a second call finds the column filled, changes nothing and
// returns 0. The order's stamp is not moved.
db::DbResult<int> mark_picked_up(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute("UPDATE orders SET picked_up_at = ?2 WHERE id = ?1 AND picked_up_at IS NULL", order_id, at);
}

// Lowers an amount without touching what explains it: the type, reason, coupon or offer id stay as
// they are. It does not stamp the order either.
db::DbResult<int> store_capped_discount(db::Connection& conn, std::string_view order_id, Discount discount,
                                        double amount) {
  return conn.execute(discount == Discount::Manual ? "UPDATE orders SET discount_amount = ?2 WHERE id = ?1"
                                                   : "UPDATE orders SET offer_discount_amount = ?2 WHERE id = ?1",
                      order_id, money(amount));
}

// Writes the figures of a computed bill in one statement, so that no reader sees a new total
// beside old taxes. Each figure is rounded to whole paise by itself. When discounts are given they
// are written along with the rest.
db::DbResult<int> store_totals(db::Connection& conn, std::string_view order_id, const OrderFigures& f,
                               std::optional<StoredDiscounts> discounts) {
  // Without discounts the two discount columns are not mentioned at all, so the stored ones
  // survive. The statements share the marks ?1 to ?14, and a figure added to one has to be added
  // to the other.
  if (!discounts) {
    return conn.execute(
        "UPDATE orders SET subtotal = ?2, tax_amount = ?3, cgst_amount = ?4, sgst_amount = ?5, service_charge = ?6, "
        "packaging_charge = ?7, loyalty_redemption_amount = ?8, round_off = ?9, grand_total = ?10, vat_amount = ?11, "
        "food_subtotal = ?12, liquor_subtotal = ?13, updated_at = ?14 WHERE id = ?1",
        order_id, money(f.subtotal), money(f.tax_amount), money(f.cgst_amount), money(f.sgst_amount),
        money(f.service_charge), money(f.packaging_charge), money(f.loyalty_redemption_amount), money(f.round_off),
        money(f.grand_total), money(f.vat_amount), money(f.food_subtotal), money(f.liquor_subtotal), f.updated_at);
  }
  return conn.execute(
      "UPDATE orders SET subtotal = ?2, tax_amount = ?3, cgst_amount = ?4, sgst_amount = ?5, service_charge = ?6, "
      "packaging_charge = ?7, loyalty_redemption_amount = ?8, round_off = ?9, grand_total = ?10, vat_amount = ?11, "
      "food_subtotal = ?12, liquor_subtotal = ?13, updated_at = ?14, discount_amount = ?15, "
      "offer_discount_amount = ?16 WHERE id = ?1",
      order_id, money(f.subtotal), money(f.tax_amount), money(f.cgst_amount), money(f.sgst_amount),
      money(f.service_charge), money(f.packaging_charge), money(f.loyalty_redemption_amount), money(f.round_off),
      money(f.grand_total), money(f.vat_amount), money(f.food_subtotal), money(f.liquor_subtotal), f.updated_at,
      money(discounts->manual), money(discounts->offer));
}

namespace {

// An order's stored tax row as replace_tax_breakdown finds it; `taken` once a
// component of the new breakdown has been written over it.
struct StoredTaxRow {
  std::string id;
  std::string component_code;
  bool taken = false;
};
constexpr auto json_record(std::type_identity<StoredTaxRow>) {
  using R = StoredTaxRow;
  return json::record<R>("StoredTaxRow", models::column("id", &R::id),
                         models::column("component_code", &R::component_code));
}

}  // namespace

// Makes the stored tax rows equal to the new components in three moves: update a row of the same
// code, insert where there is none, delete what is left. With CGST and SGST stored and only CGST
// in the new bill, the CGST row is updated and the SGST row deleted. An error midway leaves a
// mixture, so the caller needs a transaction around it.
db::DbResult<void> replace_tax_breakdown(db::Connection& conn, std::string_view order_id,
                                         const std::vector<tax::TaxComponent>& components) {
  // A line changes the amounts of the same components, so the order's rows
  // are rewritten where they stand: a fresh row would move the id index and
  // the order's index on every line, a third of what a line writes.
  std::vector<StoredTaxRow> stored;
  {
    // Ordering by rowid pairs repeated codes with the same rows each time. The block ends the
    // statement's scope before the first write to the table it reads.
    auto stmt = TRY(conn.prepare_cached(
        "SELECT id, component_code FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY rowid"));
    TRY(stmt.bind_all(order_id));
    while (TRY(stmt.step())) stored.push_back(TRY(models::from_row<StoredTaxRow>(stmt.row())));
  }
  for (const auto& c : components) {
    // A component with no tax gets no row. Since it does not claim a stored one either, a row left
    // from when it did carry tax is deleted at the end.
    if (c.tax_amount == 0) continue;
    // Looks only at rows not yet claimed, so two components of the same code, say at two rates,
    // end in two rows instead of the second overwriting the first.
    auto same = std::find_if(stored.begin(), stored.end(),
                             [&](const StoredTaxRow& s) { return !s.taken && s.component_code == c.component_code; });
    if (same == stored.end()) {
      TRY(conn.execute(
          "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
          "tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          new_uuid_v4(), order_id, c.component_code, c.component_name, c.rate, c.taxable_amount, c.tax_amount,
          c.display_order));
      continue;
    }
    same->taken = true;
    TRY(conn.execute(
        "UPDATE order_tax_breakdown SET component_name = ?2, rate = ?3, taxable_amount = ?4, tax_amount = ?5, "
        "display_order = ?6 WHERE id = ?1",
        same->id, c.component_name, c.rate, c.taxable_amount, c.tax_amount, c.display_order));
  }
  // Runs last, because only after the components have been gone through is it known which rows
  // none of them claimed.
  for (const auto& s : stored) {
    if (!s.taken) TRY(conn.execute("DELETE FROM order_tax_breakdown WHERE id = ?1", s.id));
  }
  return {};
}

namespace {

// The new order takes the source's guest, customer, overrides, business day
// and whole billing snapshot, so that its bill is computed under the same
// rules and booked on the same day as the bill it came from.
const std::string kSplitCopiedColumns =
    "source, customer_id, customer_name, customer_phone, customer_gstin, covers, service_charge_override, "
    "packaging_charge_override, billing_tax_inclusive, billing_liquor_vat_rate, billing_service_charge_type, "
    "billing_service_charge_percent, billing_service_charge_amount, billing_apply_sc_dine_in, "
    "billing_apply_sc_takeaway, billing_apply_sc_delivery, billing_packaging_charge, billing_apply_pkg_dine_in, "
    "billing_apply_pkg_takeaway, billing_apply_pkg_delivery, billing_skip_tax_for_aggregators, "
    "billing_default_gst_rate, billing_tax_regime, billing_vat_rate, billing_vat_reduced_rate, "
    "billing_state_tax_rate, billing_city_tax_rate, billing_county_tax_rate, billing_alcohol_additional_tax_rate, "
    "business_date";

}  // namespace

// Creates an empty bill from an existing order. The row is selected from the source, so if that
// order does not exist nothing is inserted and 0 comes back. The amounts start at 0 and need
// computing once lines have been moved over. Discounts, coupon, offer and loyalty columns are not
// copied and so stay with the source alone.
db::DbResult<int> insert_split_order(db::Connection& conn, const SplitOrder& o, std::string_view source_order_id) {
  // The same column list stands in the INSERT and in the SELECT, which keeps the two sides aligned
  // when a column is added to it. The new bill gets an invoice serial of its own, from its own
  // order number.
  static const std::string sql =
      "INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, tax_amount, cgst_amount, "
      "sgst_amount, grand_total, created_by, terminal_id, shift_id, " + kSplitCopiedColumns +
      ", created_at, updated_at, invoice_date, invoice_serial) "
      "SELECT ?1, ?2, ?3, 'active', ?4, 0, 0, 0, 0, 0, ?5, ?6, ?7, " + kSplitCopiedColumns +
      ", ?8, ?8, NULLIF(?10, ''), " + next_invoice_serial_sql(11) + " FROM orders WHERE id = ?9";
  const auto serial = serial_range(o.order_number, o.invoice_date);
  return conn.execute(sql, o.id, o.order_number, o.order_type, o.table_number, o.created_by, o.terminal_id, o.shift_id,
                      o.at, source_order_id, o.invoice_date, serial.first, serial.second);
}

// The price and the total are rounded to whole paise; the food cost is stored as given, since a
// cost may carry fractions of a paisa. The total comes from the caller and is not derived from
// price and quantity here.
db::DbResult<int> insert_line(db::Connection& conn, const NewLine& l) {
  return conn.execute(
      "INSERT INTO order_items (id, order_id, item_id, item_name, variant_id, variant_name, quantity, unit_price, "
      "tax_rate, total_price, is_liquor, notes, hsn_code, idempotency_key, created_at, food_cost) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
      l.id, l.order_id, l.item_id, l.item_name, l.variant_id, l.variant_name, l.quantity, money(l.unit_price),
      l.tax_rate, money(l.total_price), l.is_liquor ? 1 : 0, l.notes, l.hsn_code, l.idempotency_key, l.created_at,
      l.food_cost);
}

// Each call makes a new id, so a repeated call adds a second row instead of replacing the first.
db::DbResult<int> insert_line_addon(db::Connection& conn, std::string_view order_item_id, std::string_view addon_id,
                                    std::string_view addon_name, double price, std::string_view at) {
  return conn.execute(
      "INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      new_uuid_v4(), order_item_id, addon_id, addon_name, money(price), at);
}

// Price and total are written together, as a line whose total does not follow from its price would
// put the order's sum wrong. The caller computes both.
db::DbResult<int> reprice_line(db::Connection& conn, std::string_view order_item_id, double unit_price,
                               double total_price) {
  return conn.execute("UPDATE order_items SET unit_price = ?2, total_price = ?3 WHERE id = ?1", order_item_id,
                      money(unit_price), money(total_price));
}

db::DbResult<int> delete_line(db::Connection& conn, std::string_view order_item_id) {
  return conn.execute("DELETE FROM order_items WHERE id = ?1", order_item_id);
}

db::DbResult<int> delete_line_addons(db::Connection& conn, std::string_view order_item_id) {
  return conn.execute("DELETE FROM order_item_addons WHERE order_item_id = ?1", order_item_id);
}

// The caller passes the total that belongs to the new quantity, with any discount already taken
// off; the discount columns are not adjusted here.
db::DbResult<int> set_line_quantity(db::Connection& conn, std::string_view order_item_id, std::int32_t quantity,
                                    double total_price) {
  return conn.execute("UPDATE order_items SET quantity = ?2, total_price = ?3 WHERE id = ?1", order_item_id, quantity,
                      money(total_price));
}

// Keeps the percentage and the amount it came to, rounded, next to the reduced total. Both stay on
// the line, so the discount can be shown without being reckoned again.
db::DbResult<int> set_line_discount(db::Connection& conn, std::string_view order_item_id, double percent,
                                    double amount, double total_price) {
  return conn.execute(
      "UPDATE order_items SET discount_percent = ?2, discount_amount = ?3, total_price = ?4 WHERE id = ?1",
      order_item_id, percent, money(amount), money(total_price));
}

db::DbResult<int> clear_line_discount(db::Connection& conn, std::string_view order_item_id, double total_price) {
  return conn.execute(
      "UPDATE order_items SET discount_percent = 0, discount_amount = 0, total_price = ?2 WHERE id = ?1",
      order_item_id, money(total_price));
}

// The value given away is kept as the discount while the total goes to 0. The line thus costs the
// guest nothing, yet what it was worth can still be read.
db::DbResult<int> comp_line(db::Connection& conn, std::string_view order_item_id, double amount,
                            std::string_view reason) {
  return conn.execute(
      "UPDATE order_items SET discount_percent = 100, discount_amount = ?2, is_comp = 1, comp_reason = ?3, "
      "total_price = 0 WHERE id = ?1",
      order_item_id, money(amount), reason);
}

// Takes the discount away with the comp, so a discount the line had before it was made free does
// not come back by itself. The caller supplies the total to charge.
db::DbResult<int> uncomp_line(db::Connection& conn, std::string_view order_item_id, double total_price) {
  return conn.execute(
      "UPDATE order_items SET discount_percent = 0, discount_amount = 0, is_comp = 0, comp_reason = NULL, "
      "total_price = ?2 WHERE id = ?1",
      order_item_id, money(total_price));
}

// Sets the count to the whole quantity, whatever was refunded before, so it can follow partial
// refunds without counting them twice.
db::DbResult<int> mark_lines_refunded(db::Connection& conn, std::string_view order_id) {
  return conn.execute("UPDATE order_items SET refunded_qty = quantity WHERE order_id = ?1", order_id);
}

// The limit is part of the UPDATE. On a line of 3 with 2 refunded, adding 1 succeeds, while adding
// 2 would make 4 and changes no row. A caller has to look at the count, since passing the limit
// gives 0 and no error.
db::DbResult<int> add_refunded_quantity(db::Connection& conn, std::string_view order_item_id, std::int32_t quantity) {
  return conn.execute(
      "UPDATE order_items SET refunded_qty = COALESCE(refunded_qty, 0) + ?2 WHERE id = ?1 "
      "AND COALESCE(refunded_qty, 0) + ?2 <= quantity",
      order_item_id, quantity);
}

// Lines with nothing refunded are left out, so the returned count is the number of lines that
// really had a refund.
db::DbResult<int> clear_refunded_quantities(db::Connection& conn, std::string_view order_id) {
  return conn.execute("UPDATE order_items SET refunded_qty = 0 WHERE order_id = ?1 AND COALESCE(refunded_qty, 0) > 0",
                      order_id);
}

db::DbResult<int> mark_line_sent_to_kitchen(db::Connection& conn, std::string_view order_item_id) {
  return conn.execute("UPDATE order_items SET status = 'sent_to_kitchen' WHERE id = ?1", order_item_id);
}

db::DbResult<int> mark_kot_lines_ready(db::Connection& conn, std::string_view kot_id) {
  return conn.execute(
      "UPDATE order_items SET status = 'ready' WHERE id IN (SELECT order_item_id FROM kot_items WHERE kot_id = ?1)",
      kot_id);
}

// Only the lines' order id changes. Neither order's totals nor its stamp follows, so both bills
// need computing again afterwards; move_line behaves the same for a single line.
db::DbResult<int> move_lines(db::Connection& conn, std::string_view from_order_id, std::string_view to_order_id) {
  return conn.execute("UPDATE order_items SET order_id = ?1 WHERE order_id = ?2", to_order_id, from_order_id);
}

db::DbResult<int> move_line(db::Connection& conn, std::string_view order_item_id, std::string_view to_order_id) {
  return conn.execute("UPDATE order_items SET order_id = ?1 WHERE id = ?2", to_order_id, order_item_id);
}

// ---- Copies received from another terminal ----

namespace {

// In statement order; `covers` and `payment_locked` stay this terminal's.
constexpr std::string_view kReceivedOrderColumns[] = {
    "id", "order_number", "order_type", "status", "payment_mode", "table_number", "customer_id", "customer_name",
    "customer_phone", "customer_gstin", "subtotal", "tax_amount", "cgst_amount", "sgst_amount", "discount_amount",
    "discount_type", "discount_reason", "coupon_id", "coupon_code", "offer_discount_amount", "offer_id",
    "loyalty_points_redeemed", "loyalty_redemption_amount", "loyalty_points_earned", "loyalty_points_reversed",
    "loyalty_amount_restored", "service_charge", "packaging_charge", "round_off", "grand_total", "notes",
    "cancel_reason", "created_by", "terminal_id", "version", "synced", "synced_at", "picked_up_at", "created_at",
    "updated_at", "source", "token_number", "reservation_id", "vat_amount", "food_subtotal", "liquor_subtotal",
    "sc_refunded", "pkg_refunded", "billing_tax_inclusive", "billing_liquor_vat_rate",
    "billing_service_charge_type", "billing_service_charge_percent", "billing_service_charge_amount",
    "billing_apply_sc_dine_in", "billing_apply_sc_takeaway", "billing_apply_sc_delivery",
    "billing_packaging_charge", "billing_apply_pkg_dine_in", "billing_apply_pkg_takeaway",
    "billing_apply_pkg_delivery", "billing_skip_tax_for_aggregators", "billing_default_gst_rate",
    "billing_tax_regime", "billing_vat_rate", "billing_vat_reduced_rate", "billing_state_tax_rate",
    "billing_city_tax_rate", "billing_county_tax_rate", "billing_alcohol_additional_tax_rate",
    "service_charge_override", "service_charge_override_reason", "packaging_charge_override",
    "packaging_charge_override_reason", "shift_id", "business_date", "invoice_serial", "invoice_date"};
// Where and by whom the order was opened, and its invoice's number and date
// (models/orders/invoice_serial.hpp): never taken from a copy over what is
// held, only where nothing is (invoice_once).
constexpr std::string_view kOrderOrigin[] = {"id",         "order_number", "order_type",     "created_by",
                                             "terminal_id", "created_at",  "invoice_serial", "invoice_date"};
// The origin columns and the status. merge_relayed_order leaves these out of the plain assignments
// because it decides the status by a rule of its own, and leaves them out of its comparison as
// well.
constexpr std::string_view kOrderOriginAndStatus[] = {"id",          "order_number", "order_type",
                                                      "created_by",  "terminal_id",  "created_at",
                                                      "status",      "invoice_serial", "invoice_date"};
// A held order without an invoice number (one of an older release's
// terminal) takes the copy's, once its terminal numbers it.
constexpr std::string_view kInvoiceOnce =
    ", invoice_serial = COALESCE(orders.invoice_serial, excluded.invoice_serial), "
    "invoice_date = COALESCE(orders.invoice_date, excluded.invoice_date)";

// The columns of a line's copy, in the order they are bound. With 21 of them, a value bound after
// the line takes ?22. The idempotency key is not among them, so it is not taken from a copy.
constexpr std::string_view kReceivedLineColumns[] = {
    "id",       "order_id",   "item_id",   "item_name",        "variant_id",      "variant_name", "quantity",
    "unit_price", "tax_rate", "discount_percent", "discount_amount", "is_comp", "comp_reason", "total_price",
    "is_liquor", "notes",     "hsn_code",  "refunded_qty",     "status",          "created_at",   "food_cost"};

}  // namespace

namespace {

// A merge stands whatever the stamps of the copies that meet it: an order
// merged away here takes no copy of itself (one read before the merge, on
// a till that had not heard of it, would open it again, and no command
// changes it after), and the merge's copy closes an order held open here,
// unpaid, that such a till changed apart, since what it added follows the
// merge (import_sales.cpp). The SQL by which a stored order (`orders`)
// takes its copy (`excluded`), given the rule of their stamps.
std::string merge_stands_sql(const std::string& newer) {
  // `newer` is put in parentheses because it may hold an OR, which would otherwise escape the test
  // beside it. The second half ignores stamps: an active order held here with a later stamp than
  // the merge's copy is still closed by it. Where a completed payment exists, that half does not
  // apply and the stamps decide.
  return "((" + newer + ") AND NOT " + merged_away_sql("orders") + ") OR (" + merged_away_sql("excluded") +
         " AND orders.status IN ('active', 'held') AND NOT EXISTS (SELECT 1 FROM payments p WHERE p.order_id = "
         "orders.id AND p.status = 'completed'))";
}

// What a received copy may change of a stored order, after the VALUES.
const std::string& received_order_rule() {
  // The copy must be strictly newer here, so one with the same stamp changes nothing.
  // merge_relayed_order accepts equal stamps and settles the status between them.
  static const std::string rule = " ON CONFLICT(id) DO UPDATE SET " +
                                  models::excluded_assignments(kReceivedOrderColumns, kOrderOrigin) +
                                  std::string(kInvoiceOnce) + " WHERE " +
                                  merge_stands_sql(db::weigh_stamps("excluded.updated_at", ">", "orders.updated_at"));
  return rule;
}

// An order's status as order_status_rank counts it; an unknown one is no step.
std::string order_status_rank_sql(std::string_view operand) {
  // The numbers must stay those of order_status_rank, which ranks the same statuses outside SQL.
  // An unknown status gets -1 and so ranks below each known one.
  const std::string o(operand);
  return "CASE " + o +
         " WHEN 'active' THEN 0 WHEN 'held' THEN 0 WHEN 'partially_paid' THEN 1 WHEN 'paid' THEN 2 "
         "WHEN 'completed' THEN 3 WHEN 'cancelled' THEN 4 ELSE -1 END";
}

// A line's status as a step of its way; an unknown one is no step at all.
std::string line_status_rank_sql(std::string_view operand) {
  // 'cancelled' stands far above the other steps, so a copy can cancel a line at any stage, and no
  // later copy brings a cancelled line back.
  const std::string o(operand);
  return "CASE " + o +
         " WHEN 'pending' THEN 0 WHEN 'sent_to_kitchen' THEN 1 WHEN 'preparing' THEN 2 WHEN 'ready' THEN 3 "
         "WHEN 'served' THEN 4 WHEN 'cancelled' THEN 99 ELSE -1 END";
}

// What a stored line gains from a received copy, and when it gains any.
struct LineGains {
  std::string set;
  std::string when;
};
const LineGains& line_gains() {
  // The two texts belong together: `set` says what a line becomes and `when` keeps a copy that
  // adds nothing from rewriting the row. With 1 refunded and 'sent_to_kitchen' held, a copy with 0
  // refunded and 'ready' leaves 1 refunded and 'ready'. A gain added to one text needs its
  // condition in the other.
  static const LineGains gains = [] {
    const std::string further =
        line_status_rank_sql("excluded.status") + " > " + line_status_rank_sql("order_items.status");
    // Counts and flags take the larger value, so the result does not depend on which copy arrives
    // first. A differing food cost does not cause a write by itself; only one that fills an empty
    // column does.
    return LineGains{
        "refunded_qty = MAX(order_items.refunded_qty, excluded.refunded_qty), "
        "status = CASE WHEN " + further + " THEN excluded.status ELSE order_items.status END, "
        "is_comp = MAX(order_items.is_comp, excluded.is_comp), "
        "comp_reason = CASE WHEN excluded.is_comp > order_items.is_comp THEN excluded.comp_reason "
        "ELSE order_items.comp_reason END, "
        "food_cost = COALESCE(excluded.food_cost, order_items.food_cost)",
        "excluded.refunded_qty > order_items.refunded_qty "
        "OR " + further + " "
        "OR excluded.is_comp > order_items.is_comp "
        "OR (excluded.food_cost IS NOT NULL AND order_items.food_cost IS NULL)"};
  }();
  return gains;
}

// What a received copy may change of a stored line, after the VALUES.
const std::string& received_line_rule() {
  static const std::string rule = " ON CONFLICT(id) DO UPDATE SET " + line_gains().set + " WHERE " + line_gains().when;
  return rule;
}

}  // namespace

// Takes a table name or alias without the dot, whereas TAVOLYN_MERGED_AWAY takes its alias with
// one. COALESCE matters for an order cancelled without a reason, where the comparison would be
// NULL and NOT of it NULL too.
std::string merged_away_sql(std::string_view order) {
  const std::string o(order);
  // Never NULL: the rules it stands in read NOT of it.
  return "COALESCE(" + o + ".status = 'cancelled' AND substr(" + o + ".cancel_reason, 1, " +
         std::to_string(kMergedIntoPrefix.size()) + ") = '" + std::string(kMergedIntoPrefix) + "', 0)";
}

// Follows an order to the one that holds its lines now. If A was merged into B and B into C,
// asking for A gives C. Nothing comes back for an order that was not merged away, and also when
// the trail breaks because the order named is not stored here.
db::DbResult<std::optional<std::string>> merged_into(db::Connection& conn, std::string_view order_id) {
  std::string at(order_id);
  // Remembers the orders visited, the starting one included, both to tell whether a merge was
  // followed and to stop a trail that leads back to itself.
  std::vector<std::string> passed{at};
  // As far as the merges go, an order merged into another that was merged away in turn.
  while (true) {
    auto reason = TRY(conn.query_optional<std::string>(
        "SELECT cancel_reason FROM orders o WHERE o.id = ?1 AND " + merged_away_sql("o"), at));
    // The current order was not merged away, so the trail ends here. With only the starting order
    // passed there was no merge to follow.
    if (!reason) return passed.size() > 1 ? std::optional<std::string>(at) : std::nullopt;
    // "Merged into order #<number> (Table <table>)", the id in place of a
    // number that could not be read.
    std::string named = reason->substr(kMergedIntoPrefix.size());
    // From "Merged into order #A-12 (Table 5)" the prefix has been cut off already, and cutting at
    // " (Table " leaves "A-12".
    if (const auto table = named.find(" (Table "); table != std::string::npos) named.resize(table);
    // An order number may occur more than once, so the candidates are ranked: one whose id
    // matches, then one on the same business day as the order being followed, then the latest
    // created.
    auto into = TRY(conn.query_optional<std::string>(
        "SELECT id FROM orders t WHERE t.id = ?1 OR t.order_number = ?1 ORDER BY t.id = ?1 DESC, "
        "t.business_date IS (SELECT business_date FROM orders WHERE id = ?2) DESC, t.created_at DESC LIMIT 1",
        named, at));
    // An order already passed means the reasons form a ring, which would otherwise keep this loop
    // running for good.
    if (!into || std::find(passed.begin(), passed.end(), *into) != passed.end()) return std::optional<std::string>{};
    at = *into;
    passed.push_back(at);
  }
}

// Inserts an order not held here and otherwise applies received_order_rule. 0 means the held row
// stood. The binder and the statement are built from the same column list, which is what ties each
// value to its mark; both are made once and reused.
db::DbResult<int> merge_received_order(db::Connection& conn, const Order& order) {
  static const auto binder = models::ColumnBinder<Order>::for_columns(kReceivedOrderColumns);
  static const std::string sql = models::insert_head("INSERT", "orders", kReceivedOrderColumns) + received_order_rule();
  return models::write_record(conn, sql, binder, order);
}

// Writes exactly kRowsPerWrite orders with one statement, so its text stays the same and can be
// prepared once. The span's fixed length holds callers to that; a remainder goes through
// merge_received_order one at a time. The conflict rule is the same for each row.
db::DbResult<int> merge_received_orders(db::Connection& conn, std::span<const Order, models::kRowsPerWrite> orders) {
  static const auto binder = models::ColumnBinder<Order>::for_columns(kReceivedOrderColumns);
  static const std::string sql =
      models::insert_head("INSERT", "orders", kReceivedOrderColumns, models::kRowsPerWrite) + received_order_rule();
  return models::write_records(conn, sql, binder, std::span<const Order>(orders));
}

namespace {
// As models::write_record, with `after` bound next to the record's columns.
template <class R, class After>
db::DbResult<int> write_record_then(db::Connection& conn, const std::string& sql,
                                    const Result<models::ColumnBinder<R>>& binder, const R& record,
                                    const After& after) {
  // The binder is built once and kept as a result, so a column list that does not fit the record
  // is reported on each call instead of stopping the program at start.
  if (!binder) return err(db::DbError::other(binder.error()));
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(binder->bind_borrowing(stmt, record));
  // The extra value takes the mark right after the record's columns, and the statement must have
  // been written to expect it there.
  TRY(stmt.bind(static_cast<int>(binder->size()) + 1, after));
  TRY(stmt.step());
  return conn.changes();
}
}  // namespace

// What a line's copy brings of its content where it is taken whole: a
// relayed line, and the line of a bill a pull took.
constexpr std::string_view kLineContent[] = {"quantity",        "unit_price",      "tax_rate",
                                             "discount_percent", "discount_amount", "total_price",
                                             "variant_id",      "variant_name",    "notes"};

// Besides the gains merge_received_line allows, this takes a line's content when the line belongs
// to the bill that is now stored. The order's row therefore has to be written before its lines:
// until it carries `stamp`, the content is refused and only gains pass.
db::DbResult<int> merge_received_line_of_replaced_order(db::Connection& conn, const OrderItem& line,
                                                        std::string_view stamp) {
  static const auto binder = models::ColumnBinder<OrderItem>::for_columns(kReceivedLineColumns);
  static const std::string sql = [] {
    // The stamp follows the line's own columns.
    const std::string stamp_mark = "?" + std::to_string(std::size(kReceivedLineColumns) + 1);
    // Every expression reads the stored line as it was before this write.
    const std::string takes =
        "(COALESCE(order_items.status, '') <> 'cancelled' AND order_items.order_id = excluded.order_id "
        "AND excluded.quantity >= MAX(COALESCE(order_items.refunded_qty, 0), COALESCE(excluded.refunded_qty, 0)) "
        "AND EXISTS (SELECT 1 FROM orders o WHERE o.id = excluded.order_id AND o.updated_at = " + stamp_mark + "))";
    std::string set, differs;
    // Gains and content share one UPDATE, so each content column carries its own CASE: a row
    // written for a gain alone keeps its content. `differs` uses IS NOT, which also sees a change
    // from or to NULL.
    for (std::string_view c : kLineContent) {
      const std::string name(c);
      set += ", " + name + " = CASE WHEN " + takes + " THEN excluded." + name + " ELSE order_items." + name + " END";
      differs += (differs.empty() ? "" : " OR ") + std::string("order_items.") + name + " IS NOT excluded." + name;
    }
    // Writes when there is something to gain, or when the content may be taken and really differs.
    // A line that comes again unchanged is thus not rewritten.
    return models::insert_head("INSERT", "order_items", kReceivedLineColumns) + " ON CONFLICT(id) DO UPDATE SET " +
           line_gains().set + set + " WHERE " + line_gains().when + " OR (" + takes + " AND (" + differs + "))";
  }();
  return write_record_then(conn, sql, binder, line, stamp);
}

// A line not held here is inserted whole. For one that is, only the steps forward of line_gains
// are taken; its quantity, price and notes are left as they are.
db::DbResult<int> merge_received_line(db::Connection& conn, const OrderItem& line) {
  static const auto binder = models::ColumnBinder<OrderItem>::for_columns(kReceivedLineColumns);
  static const std::string sql =
      models::insert_head("INSERT", "order_items", kReceivedLineColumns) + received_line_rule();
  return models::write_record(conn, sql, binder, line);
}

// The batch form of merge_received_line, for exactly kRowsPerWrite lines; each row meets the
// conflict rule by itself.
db::DbResult<int> merge_received_lines(db::Connection& conn,
                                       std::span<const OrderItem, models::kRowsPerWrite> lines) {
  static const auto binder = models::ColumnBinder<OrderItem>::for_columns(kReceivedLineColumns);
  static const std::string sql =
      models::insert_head("INSERT", "order_items", kReceivedLineColumns, models::kRowsPerWrite) +
      received_line_rule();
  return models::write_records(conn, sql, binder, std::span<const OrderItem>(lines));
}

namespace {
constexpr std::string_view kReceivedAddonColumns[] = {"id",         "order_item_id", "addon_id",
                                                      "addon_name", "price",         "created_at"};
// received_tax_rows_sql addresses the first three columns by position, as id, order and component
// code, so they must stay first and in this order.
constexpr std::string_view kReceivedTaxColumns[] = {"id",   "order_id",       "component_code", "component_name",
                                                    "rate", "taxable_amount", "tax_amount",     "display_order"};
}  // namespace

// An add-on already held under the same id stands as it is, whatever the copy says. The conflict
// clause names the id alone, so breaking another constraint still comes back as an error.
db::DbResult<int> merge_received_addon(db::Connection& conn, const models::SyncOrderItemAddon& addon) {
  static const auto binder = models::ColumnBinder<models::SyncOrderItemAddon>::for_columns(kReceivedAddonColumns);
  static const std::string sql =
      models::insert_head("INSERT", "order_item_addons", kReceivedAddonColumns) + " ON CONFLICT(id) DO NOTHING";
  return models::write_record(conn, sql, binder, addon);
}

db::DbResult<int> merge_received_addons(db::Connection& conn,
                                        std::span<const models::SyncOrderItemAddon, models::kRowsPerWrite> addons) {
  static const auto binder = models::ColumnBinder<models::SyncOrderItemAddon>::for_columns(kReceivedAddonColumns);
  static const std::string sql =
      models::insert_head("INSERT", "order_item_addons", kReceivedAddonColumns, models::kRowsPerWrite) +
      " ON CONFLICT(id) DO NOTHING";
  return models::write_records(conn, sql, binder, std::span<const models::SyncOrderItemAddon>(addons));
}

namespace {
// The head of a statement that stores `rows` received tax rows, each bound
// as its columns and then the stamp of the copy of its order it came with.
// A row is taken where that copy is not older than the order held here (a
// newer copy has replaced the held row by now, so its stamp is the held
// one); where the copy carried no order row its age is unknown, and a held
// row of the same id or component stands.
std::string received_tax_rows_sql(std::size_t rows) {
  // Eight columns and the stamp make nine marks for a row, so the first row uses ?1 to ?9 and the
  // second ?10 to ?18. The binding loop of store_received_tax_rows has to count the same way.
  const std::size_t width = std::size(kReceivedTaxColumns) + 1;
  std::string names, picked, values;
  for (std::size_t i = 0; i < std::size(kReceivedTaxColumns); ++i) {
    names += (i > 0 ? ", " : "") + std::string(kReceivedTaxColumns[i]);
    // SQLite names the columns of a bare VALUES list column1, column2 and so on, which is how the
    // conditions reach the values.
    picked += (i > 0 ? ", v.column" : "v.column") + std::to_string(i + 1);
  }
  for (std::size_t row = 0; row < rows; ++row) {
    values += row > 0 ? ", (" : "(";
    for (std::size_t i = 0; i < width; ++i) values += (i > 0 ? ", ?" : "?") + std::to_string(row * width + i + 1);
    values += ")";
  }
  const std::string id = "v.column1", order = "v.column2", code = "v.column3";
  const std::string stamp = "v.column" + std::to_string(width);
  // A row held as it comes (the same change come again) is not replaced.
  std::string held_as_is = "t.id = v.column1";
  // Starts at 1 because the id has been compared already. IS treats two NULLs as equal, so a row
  // with an empty column is still recognised as unchanged.
  for (std::size_t i = 1; i < std::size(kReceivedTaxColumns); ++i) {
    held_as_is += " AND t." + std::string(kReceivedTaxColumns[i]) + " IS v.column" + std::to_string(i + 1);
  }
  // A row with a stamp passes unless the order held here is newer than it; if the order is not
  // held, nothing speaks against the row. A row without a stamp passes only where neither its id
  // nor its component is held for the order. Rows that are already held as they come are left out,
  // so REPLACE does not delete and insert them again.
  return "INSERT OR REPLACE INTO order_tax_breakdown (" + names + ") SELECT " + picked + " FROM (VALUES " + values +
         ") v WHERE CASE WHEN " + stamp + " IS NULL THEN NOT EXISTS (SELECT 1 FROM order_tax_breakdown t WHERE t.id = " +
         id + " OR (t.order_id = " + order + " AND t.component_code = " + code + ")) ELSE NOT EXISTS (SELECT 1 FROM "
         "orders o WHERE o.id = " + order + " AND " + db::weigh_stamps(stamp, "<", "o.updated_at") + ") END AND NOT "
         "EXISTS (SELECT 1 FROM order_tax_breakdown t WHERE " + held_as_is + ")";
}
}  // namespace

// The stamp is that of the order copy the row arrived with, and nothing when no order row came
// along. 0 means the held rows stood or already matched.
db::DbResult<int> store_received_tax_row(db::Connection& conn, const models::OrderTaxBreakdown& row,
                                         std::optional<std::string_view> order_stamp) {
  static const auto binder = models::ColumnBinder<models::OrderTaxBreakdown>::for_columns(kReceivedTaxColumns);
  static const std::string sql = received_tax_rows_sql(1);
  return write_record_then(conn, sql, binder, row, order_stamp);
}

// order_stamps[i] belongs to rows[i]; the rows of one batch may come from different orders, each
// weighed against its own order's stamp.
db::DbResult<int> store_received_tax_rows(
    db::Connection& conn, std::span<const models::OrderTaxBreakdown, models::kRowsPerWrite> rows,
    std::span<const std::optional<std::string_view>, models::kRowsPerWrite> order_stamps) {
  static const auto binder = models::ColumnBinder<models::OrderTaxBreakdown>::for_columns(kReceivedTaxColumns);
  static const std::string sql = received_tax_rows_sql(models::kRowsPerWrite);
  if (!binder) return err(db::DbError::other(binder.error()));
  auto stmt = TRY(conn.prepare_cached(sql));
  // Marks count from 1. A row takes eight for its columns and one for its stamp, so the second row
  // begins at 10.
  int first = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TRY(binder->bind_borrowing(stmt, rows[i], first));
    first += static_cast<int>(binder->size());
    TRY(stmt.bind(first++, order_stamps[i]));
  }
  TRY(stmt.step());
  return conn.changes();
}

// Takes a copy that another terminal passes on. The result answers whether the copy stands here:
// above 0 when it was written or when the row held already matches it, 0 when it was refused. A
// caller can thus go on with the order's lines and tax rows after a repeated delivery too.
db::DbResult<int> merge_relayed_order(db::Connection& conn, const Order& order) {
  static const auto binder = models::ColumnBinder<Order>::for_columns(kReceivedOrderColumns);
  // Two terminals that changed the order within one tick each take the
  // other's copy: the status further along stands on both, or one would
  // hold the order paid and the other open for good.
  static const std::string tied = db::weigh_stamps("excluded.updated_at", "=", "orders.updated_at");
  // Applies only to equal stamps. If this terminal holds the order as paid and a copy of the same
  // stamp says active, paid ranks 2 against 0 and stays, while the other columns still come from
  // the copy. With different stamps the copy's status is taken as it is.
  static const std::string status = "CASE WHEN " + tied + " AND " + order_status_rank_sql("orders.status") + " > " +
                                    order_status_rank_sql("excluded.status") +
                                    " THEN orders.status ELSE excluded.status END";
  // Equal stamps are let through, unlike in received_order_rule. A row held without a business
  // date or a stamp takes a copy whatever its age, but an order merged away here still refuses it.
  static const std::string stands =
      merge_stands_sql("orders.business_date IS NULL OR orders.updated_at IS NULL OR " +
                       db::weigh_stamps("excluded.updated_at", ">=", "orders.updated_at"));
  // A copy the row held already is (the same change come again, after a
  // catch-up's pull brought its rows) is not written again: each rewrite
  // of an order moves every index of the orders and runs their triggers.
  static const std::string differs = [] {
    std::string out;
    for (std::string_view c : kReceivedOrderColumns) {
      // Origin columns are not overwritten, so a difference in one of them would remain after the
      // write and cause another on each delivery. The status is compared further down, against the
      // value the rule would give it.
      if (std::find(std::begin(kOrderOriginAndStatus), std::end(kOrderOriginAndStatus), c) !=
          std::end(kOrderOriginAndStatus)) {
        continue;
      }
      out += "orders." + std::string(c) + " IS NOT excluded." + std::string(c) + " OR ";
    }
    // These two conditions mirror kInvoiceOnce: an invoice number or date counts as a difference
    // only where it would fill an empty column.
    return out + "(orders.invoice_serial IS NULL AND excluded.invoice_serial IS NOT NULL) OR "
                 "(orders.invoice_date IS NULL AND excluded.invoice_date IS NOT NULL) OR orders.status IS NOT " +
           status;
  }();
  // A copy must be allowed to stand and also bring a change. Either test failing gives 0 rows, and
  // the query further down tells the two cases apart.
  static const std::string sql =
      models::insert_head("INSERT", "orders", kReceivedOrderColumns) + " ON CONFLICT(id) DO UPDATE SET " +
      models::excluded_assignments(kReceivedOrderColumns, kOrderOriginAndStatus) + std::string(kInvoiceOnce) +
      ", status = " + status + " WHERE (" + stands + ") AND (" + differs + ")";
  const int written = TRY(models::write_record(conn, sql, binder, order));
  if (written > 0) return written;
  // Nothing written: the copy is older than the row held, or the row held
  // is the copy already, which stands as taken.
  static const std::string held_as_copy = [] {
    std::string names, values;
    for (std::size_t i = 0; i < std::size(kReceivedOrderColumns); ++i) {
      names += (i > 0 ? ", " : "") + std::string(kReceivedOrderColumns[i]);
      values += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    }
    // The copy is bound as a one-row table named `excluded`, so the very condition the upsert used
    // can be asked again outside it. That keeps the two answers from drifting apart when the rule
    // is changed.
    return "WITH excluded (" + names + ") AS (VALUES (" + values + ")) SELECT EXISTS (SELECT 1 FROM orders, "
           "excluded WHERE orders.id = excluded.id AND (" + stands + "))";
  }();
  if (!binder) return err(db::DbError::other(binder.error()));
  auto stmt = TRY(conn.prepare_cached(held_as_copy));
  // The marks follow the same column list as the insert, so the same binder serves both
  // statements.
  TRY(binder->bind_borrowing(stmt, order));
  if (!TRY(stmt.step())) return 0;
  return TRY(db::first_column<bool>(stmt.row())) ? 1 : 0;
}

// Brings a line already held to the state of a relayed copy. It does not insert: 0 comes back for
// a line that is not stored, for one cancelled here, and for one that matches the copy already.
db::DbResult<int> update_relayed_line(db::Connection& conn, const OrderItem& line) {
  // A line's status only moves on: a copy of the same tick read before its
  // ticket went to the kitchen (a KOT leaves the order's stamp as it was)
  // must not send the line back to "pending". Whether it is free comes
  // with the bill it was billed in, as a discount does: a line charged
  // again after it was made free is charged everywhere.
  static const std::string sql = [] {
    // ?1 the line's id, then its content in kLineContent's order, then its
    // free flag and reason, then its status.
    std::string set, differs;
    // The nine content columns take ?2 to ?10, the free flag ?11, its reason ?12 and the status
    // ?13. The arguments passed at the end must keep this order, so a column added to kLineContent
    // needs its value added there in the same place.
    int n = 2;
    for (std::string_view c : kLineContent) {
      const std::string name(c), mark = "?" + std::to_string(n++);
      set += name + " = " + mark + ", ";
      differs += name + " IS NOT " + mark + " OR ";
    }
    const std::string comp = "?" + std::to_string(n++), reason = "?" + std::to_string(n++);
    set += "is_comp = " + comp + ", comp_reason = " + reason + ", ";
    differs += "COALESCE(is_comp, 0) IS NOT " + comp + " OR comp_reason IS NOT " + reason + " OR ";
    const std::string status = "?" + std::to_string(n);
    // A copy saying 'pending' for a line held as 'sent_to_kitchen' ranks 0 against 1, so the held
    // status stays while the content is still taken. Statuses of equal rank take the copy's.
    return "UPDATE order_items SET " + set + "status = CASE WHEN " + line_status_rank_sql(status) +
           " >= " + line_status_rank_sql("order_items.status") + " THEN " + status +
           " ELSE order_items.status END WHERE id = ?1 AND COALESCE(status, '') != 'cancelled' AND (" + differs +
           "status IS NOT " + status + ")";
  }();
  return conn.execute(sql, line.id, line.quantity, line.unit_price, line.tax_rate, line.discount_percent,
                      line.discount_amount, line.total_price, line.variant_id, line.variant_name, line.notes,
                      line.is_comp ? 1 : 0, line.comp_reason, line.status);
}

// Deletes the order's tax rows whose ids are not in `kept`; an empty list therefore deletes all of
// them. The ids are read before the first delete, so the table is not changed while it is being
// read.
db::DbResult<int> keep_only_tax_rows(db::Connection& conn, std::string_view order_id,
                                     std::span<const std::string> kept) {
  const auto stored =
      TRY(conn.query_column<std::string>("SELECT id FROM order_tax_breakdown WHERE order_id = ?1", order_id));
  int deleted = 0;
  for (const auto& id : stored) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    deleted += TRY(conn.execute("DELETE FROM order_tax_breakdown WHERE id = ?1", id));
  }
  return deleted;
}

db::DbResult<int> delete_tax_rows(db::Connection& conn, std::string_view order_id,
                                  std::span<const std::string> ids) {
  int deleted = 0;
  for (const auto& id : ids) {
    // The order id is tested as well, so an id that belongs to another order's row deletes
    // nothing.
    deleted += TRY(conn.execute("DELETE FROM order_tax_breakdown WHERE id = ?1 AND order_id = ?2", id, order_id));
  }
  return deleted;
}

// Sets the stamp alone, to a value the caller gives. Since stamps decide which copy of an order
// wins, an older one makes this row give way to copies it would have refused.
db::DbResult<int> restamp(db::Connection& conn, std::string_view order_id, std::string_view stamp) {
  return conn.execute("UPDATE orders SET updated_at = ?2 WHERE id = ?1", order_id, stamp);
}

// Takes an optional, unlike restamp, so an order that had no stamp can be put back to having none
// after writes that stamped it.
db::DbResult<int> restore_stamp(db::Connection& conn, std::string_view order_id,
                                const std::optional<std::string>& stamp) {
  return conn.execute("UPDATE orders SET updated_at = ?2 WHERE id = ?1", order_id, stamp);
}

// Stores a first sketch of an order that another terminal announced. An order already held is
// ignored, and 0 is returned. created_at also fills updated_at, so a full copy stamped later
// replaces the sketch. The business day is this terminal's current one, as the announcement
// carries none, and the billing columns are not filled.
db::DbResult<int> insert_announced_order(db::Connection& conn, const AnnouncedOrder& order) {
  return conn.execute(
      "INSERT OR IGNORE INTO orders (id, order_number, order_type, status, table_number, customer_name, "
      "grand_total, created_at, updated_at, terminal_id, business_date) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10)",
      order.id, order.order_number, order.order_type, order.status, order.table_number, order.customer_name,
      order.grand_total, order.created_at, order.terminal_id, db::current_business_date(conn));
}

// 'active' and 'held' share a rank, so an order may go either way between them. The ranks must
// match those of order_status_rank_sql, or the stamped copies and the bare status messages would
// settle the same conflict differently.
std::optional<int> order_status_rank(std::string_view status) {
  if (status == "active" || status == "held") return 0;
  if (status == "partially_paid") return 1;
  if (status == "paid") return 2;
  if (status == "completed") return 3;
  if (status == "cancelled") return 4;
  return std::nullopt;
}

// Applies a status sent without the rest of the order, so there is no stamp to weigh and the rank
// decides instead. A step from partially_paid to completed is applied, one from paid to active is
// MovesBack, and as cancelled ranks highest no other status undoes it. The unknown status is
// turned away before the order is looked up.
db::DbResult<PeerStatus> set_status_from_peer(db::Connection& conn, std::string_view order_id,
                                              std::string_view status) {
  const auto next = order_status_rank(status);
  if (!next) return PeerStatus::NotAnOrderStatus;
  auto stored = TRY(conn.query_optional<std::string>("SELECT status FROM orders WHERE id = ?1", order_id));
  if (!stored) return PeerStatus::NoSuchOrder;
  // A stored text that is no status is replaced by any that is.
  if (auto now = order_status_rank(*stored); now && *next < *now) return PeerStatus::MovesBack;
  // An equal rank comes this far too, so the same status sent again is applied and stamps the
  // order afresh.
  TRY(conn.execute("UPDATE orders SET status = ?1, updated_at = ?3 WHERE id = ?2", status, order_id, stamp_now()));
  return PeerStatus::Applied;
}

}  // namespace tavolyn::orders
