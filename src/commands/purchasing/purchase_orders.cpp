/*
 * Carries a purchase order from draft to its end: creating, editing, submitting, cancelling,
 * deleting and closing it with a shortage. The changes to an existing order test the stored status
 * before they write, and a refusal or failure comes back as an error text. Rows are written
 * through the store functions, and steps such as create, submit and cancel add an audit entry next
 * to the change. Delete, submit, cancel and close open a transaction of their own and commit last;
 * the other writers open none, so their several writes stand or fall together only inside the
 * caller's transaction.
 */
#include <cmath>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/purchasing/purchase_order_store.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::purchasing {
namespace {

// The status of an order, "Purchase order not found" when there is none.
Result<std::string> status_of(db::Connection& conn, std::string_view id) {
  auto status = order_status(conn, id);
  // A read that found no row becomes the message for the user; a real database failure keeps its
  // own text, so the two are not confused.
  if (!status) return err(is_no_row(status.error()) ? "Purchase order not found" : status.error().text());
  return std::move(status).value();
}

// Writes one audit entry about the order, with the details stored as JSON text. The error is the
// caller's `failure` prefix joined to the cause, which is why those prefixes end in a colon and a
// space. Callers with a transaction of their own call this before the commit, so a failed entry
// returns with the change uncommitted.
Status audit_order(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
                   std::string_view order_id, json::Object details, const char* failure) {
  auto written = audit::record_audit_entry(
      conn, services,
      {actor.user_id, actor.username, std::move(action), std::string("purchase_order"), std::string(order_id),
       json::to_json(json::Value(std::move(details))), db::get_terminal_id_or_default(conn)});
  if (!written) return err(failure + written.error());
  return {};
}

// Rounds to cents for the audit details only: 10.126 becomes 1012.6, then 1013, then 10.13. The
// amounts in the order's own columns do not pass through it.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The order a line belongs to, and that order's status.
struct LineOrder {
  std::string id;
  std::string status;
};
// Ties the column names to the fields for the row reader. The names must stay equal to the aliases
// `id` and `status` in the query of remove_purchase_order_item.
constexpr auto json_record(std::type_identity<LineOrder>) {
  return json::record<LineOrder>("LineOrder", models::column("id", &LineOrder::id),
                                 models::column("status", &LineOrder::status));
}

}  // namespace

Result<models::PurchaseOrder> fetch_purchase_order(db::Connection& conn, std::string_view id) {
  auto order = load_order(conn, id);
  if (!order) return err(is_no_row(order.error()) ? "Purchase order not found" : order.error().text());
  return std::move(order).value();
}

Result<models::PurchaseOrderDetail> fetch_purchase_order_detail(db::Connection& conn, std::string_view id) {
  models::PurchaseOrderDetail detail;
  // Assigns only the base part of the detail, the order's own columns; the lines follow below.
  // Reading the order first makes an unknown id an error instead of a detail with an empty list.
  static_cast<models::PurchaseOrder&>(detail) = TRY(fetch_purchase_order(conn, id));
  auto lines = order_lines(conn, id);
  if (!lines) return err(lines.error().text());
  detail.items = std::move(lines).value();
  return detail;
}

Result<std::vector<models::PurchaseOrder>> get_purchase_orders(db::Connection& conn, const Services&, const Actor&,
                                                               const std::optional<std::string>& status,
                                                               const std::optional<std::string>& supplier_id) {
  auto rows = list_orders(conn, status, supplier_id);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::PurchaseOrderDetail> get_purchase_order(db::Connection& conn, const Services&, const Actor&,
                                                       std::string_view id) {
  return fetch_purchase_order_detail(conn, id);
}

Result<std::string> next_po_number(db::Connection& conn) {
  // The counter is moved first and read afterwards, so the number lies past every stored one; a
  // counter that lands on 42 gives PO-000042. A failed read is an error here, whereas
  // advance_po_counter would answer 1.
  TRY(raise_po_counter(conn));
  auto value = po_counter_value(conn);
  if (!value) return err("Failed to read PO counter: " + value.error().text());
  return po_number_text(*value);
}

// Takes a number, inserts the order and writes the audit entry as three separate steps, without a
// transaction of its own.
Result<models::PurchaseOrder> create_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor,
                                                    const commands::CreatePurchaseOrderInput& input) {
  NewOrder order;
  order.terminal_id = db::get_terminal_id_or_default(conn);
  order.created_at = services.now_text();
  order.po_number = TRY(next_po_number(conn));
  order.id = new_uuid_v4();
  std::string supplier = supplier_name_of(conn, input.supplier_id);
  // The name goes into the audit entry only; the order itself keeps the supplier id from the
  // input.
  if (supplier.empty()) supplier = "Unknown";
  order.supplier_id = input.supplier_id;
  order.order_date = input.order_date;
  order.expected_date = input.expected_date;
  order.notes = input.notes;
  order.created_by = actor.user_id;
  if (auto stored = insert_order(conn, order); !stored) return err(stored.error().text());
  TRY(audit_order(conn, services, actor, "purchase_order_created", order.id,
                  {{"po_number", json::Value(order.po_number)}, {"supplier_name", json::Value(supplier)}},
                  "Audit log failed for PO creation: "));
  // Read back from the table, so the answer also holds the columns that the insert did not take
  // from the input.
  return fetch_purchase_order(conn, order.id);
}

// Checks the draft status itself, so it can be called without update_purchase_order. A discount of
// 0 is accepted and removes an earlier one.
Status set_purchase_order_discount(db::Connection& conn, std::string_view id, double discount,
                                   std::string_view now) {
  if (discount < 0) return err("Discount cannot be negative");
  if (TRY(status_of(conn, id)) != "draft") return err("Only draft orders can be updated");
  const LineSums sums = line_sums(conn, id);
  // The margin of 0.001 absorbs binary rounding in the sums. With lines worth 100 and tax of 8, a
  // discount of 108 passes and 108.01 is refused. An order without lines sums to 0, so it takes no
  // real discount.
  if (discount > sums.value + sums.tax + 0.001) return err("Discount cannot exceed order value");
  if (auto set = set_order_discount(conn, id, discount, now); !set) return err(set.error().text());
  // Must come after the discount is stored, because the totals are worked out from the stored
  // value: 100 plus 8 tax less a discount of 10 gives 98.
  if (auto totals = recalculate_totals(conn, id, now); !totals) return err(totals.error().text());
  return {};
}

Result<models::PurchaseOrder> update_purchase_order(db::Connection& conn, const Services& services, const Actor&,
                                                    std::string_view id,
                                                    const commands::UpdatePurchaseOrderInput& input) {
  const std::string now = services.now_text();
  if (TRY(status_of(conn, id)) != "draft") return err("Only draft orders can be updated");
  // The discount goes before the header, so a refused discount returns while the expected date and
  // notes are still untouched. Both writes share one `now`.
  if (input.discount_amount) TRY(set_purchase_order_discount(conn, id, *input.discount_amount, now));
  if (auto header = update_order_header(conn, id, input.expected_date, input.notes, now); !header) {
    return err(header.error().text());
  }
  return fetch_purchase_order(conn, id);
}

Status delete_purchase_order(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view id) {
  // Opened before the status is read, so the check and the delete belong to the same transaction.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start delete transaction: " + tx.error().text());
  if (TRY(status_of(conn, id)) != "draft") return err("Only draft orders can be deleted");
  // Read before the delete, since the audit entry needs the number once the row is gone.
  const std::string number = po_number_of(conn, id);
  if (auto gone = delete_order(conn, id); !gone) return err(gone.error().text());
  TRY(audit_order(conn, services, actor, "purchase_order_deleted", id, {{"po_number", json::Value(number)}},
                  "Audit log failed for PO deletion: "));
  if (auto done = tx->commit(); !done) return err("Failed to commit delete: " + done.error().text());
  return {};
}

Result<models::PurchaseOrder> submit_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start submit transaction: " + tx.error().text());
  const std::string now = services.now_text();
  if (TRY(status_of(conn, id)) != "draft") return err("Only draft orders can be submitted");
  const std::string number = po_number_of(conn, id);
  // A failed count reads as 0 and therefore refuses the submission.
  const std::int64_t lines =
      conn.query_one<std::int64_t>("SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ?1", id)
          .value_or(0);
  if (lines == 0) return err("Cannot submit an order with no items");
  // Used for the audit entry only; a NULL or unreadable total is recorded as 0 and does not stop
  // the submission.
  const double total =
      conn.query_one<double>("SELECT COALESCE(total, 0) FROM purchase_orders WHERE id = ?1", id).value_or(0);
  if (auto set = set_order_status(conn, id, "submitted", now); !set) return err(set.error().text());
  TRY(audit_order(conn, services, actor, "purchase_order_submitted", id,
                  {{"item_count", json::Value(lines)},
                   {"po_number", json::Value(number)},
                   {"total", json::Value(round2(total))}},
                  "Audit log failed for PO submission: "));
  if (auto done = tx->commit(); !done) return err("Failed to commit submit: " + done.error().text());
  // Runs after the commit, so an error from this read does not undo the submission.
  return fetch_purchase_order(conn, id);
}

Result<models::PurchaseOrder> cancel_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id,
                                                    const std::optional<std::string>& reason) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start cancel transaction: " + tx.error().text());
  const std::string now = services.now_text();
  const std::string status = TRY(status_of(conn, id));
  // A partial order gets its own message because goods from it are already in stock;
  // close_purchase_order_with_shortage is the way to end it. Draft and submitted orders pass both
  // checks.
  if (status == "partial") return err("Cannot cancel a partially received order. Stock has already been added.");
  if (status == "received" || status == "cancelled") {
    return err("Cannot cancel a received or already cancelled order");
  }
  const std::string number = po_number_of(conn, id);
  const std::string given = reason.value_or("");
  // An empty reason counts as none: "late" gives "[CANCELLED] late", while no reason gives the
  // bare marker without a trailing space.
  const std::string suffix = given.empty() ? "[CANCELLED]" : "[CANCELLED] " + given;
  if (auto set = cancel_order(conn, id, suffix, now); !set) return err(set.error().text());
  TRY(audit_order(conn, services, actor, "purchase_order_cancelled", id,
                  {{"po_number", json::Value(number)}, {"reason", json::Value(given)}},
                  "Audit log failed for PO cancellation: "));
  if (auto done = tx->commit(); !done) return err("Failed to commit cancel: " + done.error().text());
  return fetch_purchase_order(conn, id);
}

// Tests the input before it reads the order, and allows one line per stock item: a second add of
// the same item is refused, not added to the first quantity.
Result<models::PurchaseOrderDetail> add_purchase_order_item(db::Connection& conn, const Services& services,
                                                            const Actor&, std::string_view po_id,
                                                            const commands::AddPOItemInput& input) {
  const double rate = input.tax_rate.value_or(0);
  TRY(commands::check_quantity(input.ordered_quantity, "Ordered quantity"));
  if (!(input.ordered_quantity > 0)) return err("Ordered quantity must be greater than 0");
  TRY(commands::money_input(input.unit_cost, "Unit cost"));
  if (input.unit_cost < 0) return err("Unit cost cannot be negative");
  // The rate is a percentage, so 20 means 20%. Written as a negated range so that a NaN, which
  // fails every comparison, is refused too.
  if (!(rate >= 0 && rate <= 100)) return err("Invalid tax rate \u2014 must be between 0 and 100");
  if (TRY(status_of(conn, po_id)) != "draft") return err("Items can only be added to draft orders");
  if (order_has_item(conn, po_id, input.stock_item_id)) return err("Item already exists in this purchase order");
  // The value before tax. 3 pieces at 2.50 give 7.50, and a rate of 20 adds 1.50, for a line total
  // of 9.00.
  const double value = input.ordered_quantity * input.unit_cost;
  // The line's total is an amount like any other, taxes included.
  TRY(commands::money_input(rate / 100.0 * value + value, "Line total"));
  // The values are matched to the fields of NewLine by position. Four doubles stand side by side,
  // so swapping two of them would still compile.
  NewLine line{new_uuid_v4(), std::string(po_id), input.stock_item_id, input.ordered_quantity, input.unit_cost, rate,
               rate / 100.0 * value + value, input.notes};
  if (auto stored = insert_line(conn, line); !stored) return err(stored.error().text());
  if (auto totals = recalculate_totals(conn, po_id, services.now_text()); !totals) return err(totals.error().text());
  return fetch_purchase_order_detail(conn, po_id);
}

Status remove_purchase_order_item(db::Connection& conn, const Services& services, const Actor&,
                                  std::string_view item_id) {
  // The caller knows only the line, so the join finds its order. This has to happen before the
  // delete, because the order's id is still needed for the totals afterwards.
  auto owner = conn.query_row(
      "SELECT po.id AS id, po.status AS status FROM purchase_orders po JOIN purchase_order_items poi ON "
      "poi.purchase_order_id = po.id WHERE poi.id = ?1",
      models::RowReader<LineOrder>{}, item_id);
  if (!owner) return err(is_no_row(owner.error()) ? "Item not found" : owner.error().text());
  if (owner->status != "draft") return err("Items can only be removed from draft orders");
  if (auto gone = delete_line(conn, item_id); !gone) return err(gone.error().text());
  // Removing the last line brings the sums to 0 while a stored discount remains; the store keeps
  // the total from falling below 0.
  if (auto totals = recalculate_totals(conn, owner->id, services.now_text()); !totals) {
    return err(totals.error().text());
  }
  return {};
}

Result<models::PurchaseOrder> close_purchase_order_with_shortage(db::Connection& conn, const Services& services,
                                                                 const Actor& actor, std::string_view id,
                                                                 std::string_view reason) {
  const std::string terminal = db::get_terminal_id_or_default(conn);
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start close-with-shortage transaction: " + tx.error().text());
  const std::string now = services.now_text();
  if (TRY(status_of(conn, id)) != "partial") return err("Only partially received orders can be closed with shortage");
  const std::string number = po_number_of(conn, id);
  const QuantitySums sums = quantity_sums(conn, id);
  // The cost with tax of what did not arrive: 10 ordered and 6 received at 5.00 with 20% tax give
  // 4 * 5 * 1.2 = 24. Lines received in full or beyond are left out, so a surplus on one line does
  // not lower the shortage of another.
  const double shortage =
      conn.query_one<double>(
              "SELECT COALESCE(SUM((ordered_quantity - received_quantity) * unit_cost * (1 + tax_rate / 100.0)), 0) "
              "FROM purchase_order_items WHERE purchase_order_id = ?1 AND ordered_quantity > received_quantity",
              id)
          .value_or(0);
  const std::string note = fmt::format(
      "[CLOSED WITH SHORTAGE] Ordered: {}, Received: {}, Shortage Qty: {}, Shortage Value: {:.2f}. Reason: {}",
      sums.ordered, sums.received, sums.ordered - sums.received, shortage, reason);
  // The store receives the unrounded shortage; only the note's text and the audit entry show it to
  // two decimals.
  if (auto closed = close_order_short(conn, id, shortage, note, now); !closed) return err(closed.error().text());
  auto written = audit::record_audit_entry(
      conn, services,
      {actor.user_id, actor.username, "purchase_order_closed_shortage", std::string("purchase_order"),
       std::string(id),
       json::to_json(json::Value(json::Object{{"po_number", json::Value(number)},
                                              {"shortage_amount", json::Value(round2(shortage))}})),
       terminal});
  if (!written) return err("Audit log failed for PO close-with-shortage: " + written.error());
  // The last write step: each earlier return leaves the status, the note and the audit entry
  // uncommitted together.
  if (auto done = tx->commit(); !done) return err("Failed to commit close-with-shortage: " + done.error().text());
  return fetch_purchase_order(conn, id);
}

}  // namespace tavolyn::purchasing
