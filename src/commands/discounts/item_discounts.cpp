/*
 * Applies and removes discounts and comps on one order line. Each change reads the line's
 * undiscounted subtotal, passes the order guards, opens a transaction, writes the line and ends in
 * `settle`, which commits; the line is then read back for the caller. Applying a discount and
 * comping also write a log row, and comping and uncomping an audit entry, all before that commit.
 * These two are split into plan, verify and finish, and a `PendingItemChange` carries the line id
 * and the PIN check between the steps. Nothing else survives from plan to finish, which works the
 * amounts out again.
 */
#include "commands/discounts/item_discounts.hpp"

#include <tuple>

#include "commands/audit/audit_chain.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "db/terminal.hpp"
#include "json/write.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::discounts {
namespace {

// The subtotal is price times quantity before any discount. New amounts are worked out from it and
// not from the stored total, so a second discount replaces the first instead of stacking on it.
struct Line {
  std::string order_id;
  double subtotal = 0;
};

// The line as stored: its order, price and quantity.
struct StoredLine {
  std::string order_id;
  double unit_price = 0;
  std::int32_t quantity = 0;
};
// The `type_identity` argument carries no data: it selects the overload and lets
// argument-dependent lookup find it next to `StoredLine`. The column names are those selected in
// `read_line`, so change both together.
constexpr auto json_record(std::type_identity<StoredLine>) {
  using models::column;
  return json::record<StoredLine>("StoredLine", column("order_id", &StoredLine::order_id),
                                  column("unit_price", &StoredLine::unit_price),
                                  column("quantity", &StoredLine::quantity));
}

// A price of 120 and a quantity of 3 give 360, unrounded. Any query failure gets the same prefix,
// not only an unknown id, so the database's text after it tells the cases apart.
Result<Line> read_line(db::Connection& conn, std::string_view order_item_id) {
  auto row = conn.query_row("SELECT order_id, unit_price, quantity FROM order_items WHERE id = ?1",
                            models::RowReader<StoredLine>{}, order_item_id);
  if (!row) return err("Order item not found: " + row.error().text());
  auto& [order_id, unit_price, quantity] = *row;
  return Line{order_id, unit_price * static_cast<double>(quantity)};
}

// The line's order must not be paid or being paid, nor carry an offer (when
// `offer_refusal` is given).
Status check_order(db::Connection& conn, const Line& line, const char* offer_refusal) {
  // Both payment guards come before the offer test, so an order that is being paid reports that
  // first.
  TRY(offers::ensure_no_completed_payments(conn, line.order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, line.order_id));
  // The removing commands pass null: a discount or comp can be taken off while the order carries
  // an offer.
  if (!offer_refusal) return {};
  // Two kinds of absence meet here: a missing order row is an error of the query, while a NULL
  // `offer_id` is an empty optional and means that no offer is applied.
  auto offer = conn.query_one<std::optional<std::string>>("SELECT offer_id FROM orders WHERE id = ?1", line.order_id);
  if (!offer) return err("Order not found: " + offer.error().text());
  if (*offer) return err(offer_refusal);
  return {};
}

// The offer re-check, the recalculation and the commit that end every change.
Status settle(db::Connection& conn, const Services& services, db::Transaction& tx, const Line& line) {
  // Expects the line already written in the open transaction `tx`. The offer is re-checked first
  // because the new line amounts may affect it, and the totals are computed after that so that
  // they reflect its result. An error in either step returns before the commit.
  TRY(offers::revalidate_order_offer(conn, line.order_id));
  TRY(orders::recalculate_order_totals_in_tx(conn, line.order_id, services.now()));
  if (auto done = tx.commit(); !done) return err(done.error().text());
  return {};
}

constexpr const char* kItemOfferRefusal =
    "Order has a promotional offer applied. Remove the offer before applying item discounts.";
constexpr const char* kCompOfferRefusal =
    "Order has a promotional offer applied. Remove the offer before comping items.";
constexpr const char* kCompApprovalRequired =
    "Complimentary items require manager approval. Please enter manager PIN.";

// Too large a value is not refused here but capped later by `item_discount_amounts`. Zero is
// accepted.
Status check_discount_input(const commands::ApplyItemDiscountInput& input) {
  if (input.discount_type != "percentage" && input.discount_type != "fixed") return err(kInvalidType);
  if (input.discount_value < 0) return err(kNegativeValue);
  return {};
}

}  // namespace

// COALESCE reads NULL discount, comp, liquor and refund columns as 0, and the aliases give those
// expressions their plain column names again. The other columns come through as stored, NULL
// included.
Result<OrderItem> load_order_item(db::Connection& conn, std::string_view order_item_id) {
  auto item = conn.query_row(
      "SELECT id, order_id, item_id, item_name, variant_id, variant_name, quantity, unit_price, tax_rate, "
      "COALESCE(discount_percent, 0) AS discount_percent, COALESCE(discount_amount, 0) AS discount_amount, "
      "COALESCE(is_comp, 0) AS is_comp, comp_reason, total_price, COALESCE(is_liquor, 0) AS is_liquor, notes, "
      "hsn_code, COALESCE(refunded_qty, 0) AS refunded_qty, status, created_at, food_cost "
      "FROM order_items WHERE id = ?1",
      models::RowReader<OrderItem>{}, order_item_id);
  if (!item) return err("Order item not found: " + item.error().text());
  return std::move(item).value();
}

// Any type other than "percentage" counts as fixed, so the type must have passed
// `check_discount_input` before.
ItemAmounts item_discount_amounts(std::string_view type, double value, double subtotal) {
  ItemAmounts a;
  if (type == "percentage") {
    // The percentage is rounded before it is applied: 33.333 becomes 33.33, which takes 99.99 off
    // a subtotal of 300 and leaves 200.01.
    a.percent = round2(std::min(value, 100.0));
    a.amount = round2(a.percent / 100.0 * subtotal);
  } else {
    // On a subtotal of 360, a fixed 45 gives 12.5 percent and a total of 315; a fixed 500 is
    // capped to 360, giving 100 percent and a total of 0.
    a.amount = round2(std::min(value, subtotal));
    // 0 ÷ 0 on a free line: stored as no value, read back as 0.
    a.percent = round2(a.amount / subtotal * 100.0);
  }
  a.total = round2(subtotal - a.amount);
  return a;
}

// Takes no connection, which is what lets it run unlocked. It returns nothing: a wrong PIN shows
// up only when the finish step asks for `outcome()`. Without a PIN check there is nothing to do.
void verify_pending_pin(PendingItemChange& change) {
  if (change.pin) change.pin->verify();
}

Result<PendingItemChange> plan_item_discount(db::Connection& conn, const Services& services,
                                             std::string_view order_item_id,
                                             const commands::ApplyItemDiscountInput& input) {
  TRY(check_discount_input(input));
  auto line = TRY(read_line(conn, order_item_id));
  TRY(check_order(conn, line, kItemOfferRefusal));
  auto amounts = item_discount_amounts(input.discount_type, input.discount_value, line.subtotal);
  // Approval is judged on the capped amount, not on the value typed: a fixed 5000 on a line of 360
  // counts as 360, below a threshold of 500.
  PendingItemChange change{std::string(order_item_id), discount_requires_approval(conn, amounts.amount, input.reason_id),
                           std::nullopt};
  // A PIN sent when no approval is needed is ignored, and `pin` stays empty.
  if (change.approval) {
    if (!input.manager_pin) return err(kApprovalRequired);
    change.pin = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, auth::kManagerPinNotConfigured));
  }
  return change;
}

Result<OrderItem> finish_item_discount(db::Connection& conn, const Services& services, PendingItemChange&& change,
                                       const commands::ApplyItemDiscountInput& input) {
  // Comes first, so a failed PIN is reported before the line is looked at again.
  if (change.pin) TRY(change.pin->outcome());
  // The line may have changed while the PIN was checked: read it again.
  auto line = TRY(read_line(conn, change.order_item_id));
  // The guards run again because a payment may have started, or an offer been applied, while the
  // lock was released.
  TRY(check_order(conn, line, kItemOfferRefusal));
  auto amounts = item_discount_amounts(input.discount_type, input.discount_value, line.subtotal);
  bool approval = discount_requires_approval(conn, amounts.amount, input.reason_id);
  // Catches a line that grew in between. With a threshold of 500, 10 percent of 4800 is 480 and
  // needs no PIN, but if the line is now 5200 the discount is 520 and the call is refused. The
  // fresh result decides here, not `change.approval`.
  if (approval && !change.pin) return err(kApprovalRequired);

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto updated =
      orders::set_line_discount(conn, change.order_item_id, amounts.percent, amounts.amount, amounts.total);
  if (!updated) return err(updated.error().text());
  // Keeps the value as typed beside the capped amount, so a fixed 500 on a line of 360 is logged
  // as 500 and 360.
  DiscountLog log{line.order_id,
                  change.order_item_id,
                  "item_" + input.discount_type,
                  input.discount_value,
                  amounts.amount,
                  input.reason_id,
                  resolve_reason_text(conn, input.reason_id, input.reason_text),
                  std::nullopt,
                  approval};
  // Returning here skips the commit in `settle`, so a discount does not go through without its log
  // row.
  if (auto logged = write_discount_log(conn, log); !logged) return err("Failed to log discount: " + logged.error());
  TRY(settle(conn, services, *tx, line));
  return load_order_item(conn, change.order_item_id);
}

Result<OrderItem> remove_item_discount(db::Connection& conn, const Services& services, const Actor&,
                                       std::string_view order_item_id) {
  auto line = TRY(read_line(conn, order_item_id));
  TRY(check_order(conn, line, nullptr));
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto updated = orders::clear_line_discount(conn, order_item_id, line.subtotal);
  if (!updated) return err(updated.error().text());
  TRY(settle(conn, services, *tx, line));
  return load_order_item(conn, order_item_id);
}

Result<PendingItemChange> plan_comp_item(db::Connection& conn, const Services& services,
                                         std::string_view order_item_id, const commands::CompItemInput& input) {
  auto discounts = models::read_settings<models::DiscountSettings>(conn);
  // Required when the settings cannot be read, when the column is NULL or when it is 1; another
  // stored value, such as 0, waives the PIN. The line is not looked at yet, so an unknown id is
  // reported only by `finish_comp_item`.
  PendingItemChange change{std::string(order_item_id), !discounts || discounts->require_pin_for_comp.value_or(1) == 1,
                           std::nullopt};
  if (change.approval) {
    if (!input.manager_pin) return err(kCompApprovalRequired);
    change.pin = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, auth::kManagerPinNotConfigured));
  }
  return change;
}

Result<OrderItem> finish_comp_item(db::Connection& conn, const Services& services, const Actor& actor,
                                   PendingItemChange&& change, const commands::CompItemInput& input) {
  if (change.pin) TRY(change.pin->outcome());
  auto line = TRY(read_line(conn, change.order_item_id));
  TRY(check_order(conn, line, kCompOfferRefusal));
  auto terminal = db::read_terminal_id(conn);

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto updated = orders::comp_line(conn, change.order_item_id, line.subtotal, input.reason);
  if (!updated) return err(updated.error().text());
  // A comp is logged as 100 percent with the whole subtotal as its amount. Its reason is free
  // text, so there is no reason id, and the last field records whether a PIN was checked.
  DiscountLog log{line.order_id, change.order_item_id, "comp", 100, line.subtotal, std::nullopt, input.reason,
                  std::nullopt, change.pin.has_value()};
  if (auto logged = write_discount_log(conn, log); !logged) return err("Failed to log comp: " + logged.error());
  // The JSON is put together by hand, so texts go through `write_string` for quoting and escaping.
  // `plain_number` writes no exponent, so 12.5 appears as it is.
  std::string details = "{\"order_id\":";
  json::write_string(details, line.order_id);
  details += ",\"amount\":" + plain_number(line.subtotal) + ",\"reason\":";
  json::write_string(details, input.reason);
  details += "}";
  audit::AuditEntry entry{actor.user_id, actor.username, "comp_item", "order_item", change.order_item_id, details,
                          terminal};
  // Recorded before `settle` commits, so a failed audit entry stops the comp as well.
  if (auto audited = audit::record_audit_entry(conn, services, entry); !audited) {
    return err("Audit log failed for comp item: " + audited.error());
  }
  TRY(settle(conn, services, *tx, line));
  return load_order_item(conn, change.order_item_id);
}

Result<OrderItem> uncomp_item(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view order_item_id) {
  auto line = TRY(read_line(conn, order_item_id));
  TRY(check_order(conn, line, nullptr));
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto updated = orders::uncomp_line(conn, order_item_id, line.subtotal);
  if (!updated) return err(updated.error().text());
  std::string details = "{\"order_id\":";
  json::write_string(details, line.order_id);
  details += "}";
  // The empty last field is the terminal, which `finish_comp_item` does fill in.
  audit::AuditEntry entry{actor.user_id, actor.username, "uncomp_item", "order_item", std::string(order_item_id),
                          details, std::nullopt};
  if (auto audited = audit::record_audit_entry(conn, services, entry); !audited) {
    return err("Audit log failed for uncomp item: " + audited.error());
  }
  TRY(settle(conn, services, *tx, line));
  return load_order_item(conn, order_item_id);
}

}  // namespace tavolyn::discounts
