/*
 * Holds the SQL for suppliers, purchase orders, their lines and the order number counter, and
 * turns rows into models. The functions run on the caller's connection and open no transaction, so
 * steps that belong together must be grouped by the caller. The amounts on an order header are
 * stored copies of sums over its lines: add_order_line moves them itself, while after insert_line,
 * delete_line or set_order_discount they are out of date until recalculate_totals runs. No writer
 * here checks an order's present status before changing it. The merge_pulled functions write rows
 * fetched from another terminal into the same tables.
 */
#include "commands/purchasing/purchase_order_store.hpp"

#include <fmt/format.h>

#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::purchasing {

// Pads to six digits and never cuts: 42 gives "PO-000042" and 1234567 gives "PO-1234567".
// raise_po_counter reads the digits back from the fourth character on, so the prefix must stay
// three characters long.
std::string po_number_text(std::int64_t value) { return fmt::format("PO-{:06d}", value); }

// The marker in the notes is what tells an automatic draft from one a person made; a draft whose
// notes lose it is no longer found. Square brackets are plain characters to SQLite's LIKE. With
// several matches the newest wins, and no match is an empty optional, not an error.
db::DbResult<std::optional<std::string>> find_auto_draft(db::Connection& conn, std::string_view supplier_id) {
  return conn.query_optional<std::string>(
      "SELECT id FROM purchase_orders WHERE supplier_id = ?1 AND status = 'draft' AND notes LIKE '%[AUTO-REORDER]%' "
      "ORDER BY created_at DESC LIMIT 1",
      supplier_id);
}

// A read that fails counts as "not on the order", the same answer as a count of 0.
bool order_has_item(db::Connection& conn, std::string_view order_id, std::string_view stock_item_id) {
  return conn
             .query_one<std::int64_t>(
                 "SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ?1 AND stock_item_id = ?2",
                 order_id, stock_item_id)
             .value_or(0) > 0;
}

// Moves the counter to the larger of its next value and one past the highest stored number. With
// the counter at 7 and PO-000012 stored, it becomes MAX(8, 13) = 13; with PO-000005 as the
// highest, it becomes 8. Without any orders the inner MAX is NULL, and COALESCE makes it 0 so that
// the outer MAX does not turn NULL.
Status raise_po_counter(db::Connection& conn) {
  // The floor over the stored numbers keeps a counter that fell behind
  // (a restored backup, an imported order) from drawing a number in use.
  auto moved = conn.execute(
      "UPDATE counters SET current_value = MAX(current_value + 1, 1 + COALESCE((SELECT MAX(CAST(SUBSTR(po_number, 4) "
      "AS INTEGER)) FROM purchase_orders), 0)) WHERE id = 'po_number'");
  if (!moved) return err("Failed to update PO counter: " + moved.error().text());
  return {};
}

// Reads without moving the counter. After raise_po_counter the value is the number just drawn, not
// the next one to draw.
db::DbResult<std::int64_t> po_counter_value(db::Connection& conn) {
  return conn.query_one<std::int64_t>("SELECT current_value FROM counters WHERE id = 'po_number'");
}

// The raise comes before the read: a counter at 41 becomes 42, and 42 is the number handed out.
// Both statements need the same hold of the connection, or two callers could read the same value.
Result<std::int64_t> advance_po_counter(db::Connection& conn) {
  TRY(raise_po_counter(conn));
  return po_counter_value(conn).value_or(1);
}

// The amounts start at 0 because add_order_line adds each line's cost to them. The notes must
// contain the [AUTO-REORDER] marker, or find_auto_draft will not find this order the next time.
db::DbResult<void> insert_auto_draft(db::Connection& conn, const NewAutoDraft& d) {
  TRY(conn.execute(
      "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount, "
      "discount_amount, total, notes, created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', ?4, 0, 0, 0, 0, ?5, ?6, ?6)",
      d.id, d.po_number, d.supplier_id, d.order_date, d.notes, d.created_at));
  return {};
}

// Adds a line without tax and moves the header by the same amount: 12 units at 2.50 store a line
// total of 30, and subtotal and total each grow by 30. Adding to the total, not recomputing it,
// leaves a discount already taken off in place. A line that is already there for the same item is
// not merged, so order_has_item has to be asked first where duplicates matter.
db::DbResult<void> add_order_line(db::Connection& conn, const NewOrderLine& l) {
  double total = l.ordered_quantity * l.unit_cost;
  TRY(conn.execute(
      "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity, "
      "unit_cost, tax_rate, total_cost, created_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, 0, ?6, ?7)",
      new_uuid_v4(), l.order_id, l.stock_item_id, l.ordered_quantity, l.unit_cost, total, l.created_at));
  (void)conn.execute(
      "UPDATE purchase_orders SET subtotal = subtotal + ?1, total = total + ?1, updated_at = ?2 WHERE id = ?3", total,
      l.created_at, l.order_id);
  return {};
}

// A missing order and a failed read both give an empty text, so the result suits messages and not
// a test of existence.
std::string po_number_of(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::string>("SELECT po_number FROM purchase_orders WHERE id = ?1", order_id).value_or("");
}

std::string supplier_name_of(db::Connection& conn, std::string_view supplier_id) {
  return conn.query_one<std::string>("SELECT name FROM suppliers WHERE id = ?1", supplier_id).value_or("");
}

}  // namespace tavolyn::purchasing

namespace tavolyn::purchasing {
namespace {

// The flag is computed as is_active = 1, so a stored value other than 0 or 1 reads as not active.
constexpr const char* kSupplierColumns =
    "SELECT id, name, contact_person, phone, email, address, gst_number, payment_terms, notes, "
    "(is_active = 1) AS active_flag, created_at, updated_at FROM suppliers";

// The one shape of a header read: the row with its supplier's name and the
// sums over its lines.
constexpr const char* kOrderColumns =
    "SELECT po.id, po.po_number, po.supplier_id, (SELECT name FROM suppliers WHERE id = po.supplier_id) AS "
    "supplier_name, po.status, po.order_date, po.expected_date, po.received_date, po.subtotal, po.tax_amount, "
    "po.discount_amount, po.total, po.notes, po.created_by, po.terminal_id, po.created_at, po.updated_at, "
    "COALESCE((SELECT SUM(ordered_quantity) FROM purchase_order_items WHERE purchase_order_id = po.id), 0) AS "
    "total_ordered, COALESCE((SELECT SUM(received_quantity) FROM purchase_order_items WHERE purchase_order_id = "
    "po.id), 0) AS total_received, COALESCE(po.shortage_amount, 0) AS shortage_amount, (SELECT CASE WHEN "
    "COUNT(DISTINCT COALESCE(si.unit, '')) = 1 THEN MAX(si.unit) END FROM purchase_order_items poi LEFT JOIN "
    "stock_items si ON si.id = poi.stock_item_id WHERE poi.purchase_order_id = po.id) AS line_unit, (SELECT "
    "COUNT(*) FROM purchase_order_items WHERE purchase_order_id = po.id) AS line_count, (SELECT COUNT(*) FROM "
    "purchase_order_items WHERE purchase_order_id = po.id AND received_quantity >= ordered_quantity) AS "
    "lines_received FROM purchase_orders po";

}  // namespace

db::DbResult<models::Supplier> load_supplier(db::Connection& conn, std::string_view id) {
  // The column constants end right after the table name, so each clause appended to them must
  // begin with a space.
  return conn.query_row(std::string(kSupplierColumns) + " WHERE id = ?1", models::RowReader<models::Supplier>{}, id);
}

db::DbResult<std::vector<models::Supplier>> list_suppliers(db::Connection& conn, std::optional<bool> active) {
  // Inactive means exactly 0 here and active exactly 1; an absent filter lists both.
  if (active) {
    return conn.query_map(std::string(kSupplierColumns) + " WHERE is_active = ?1 ORDER BY name",
                          models::RowReader<models::Supplier>{}, *active ? 1 : 0);
  }
  return conn.query_map(std::string(kSupplierColumns) + " ORDER BY name", models::RowReader<models::Supplier>{});
}

// A new supplier is active whatever f.is_active says, and a missing name is stored as an empty
// text. Both timestamps take the same now.
db::DbResult<void> insert_supplier(db::Connection& conn, std::string_view id, const SupplierFields& f,
                                   std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO suppliers (id, name, contact_person, phone, email, address, gst_number, payment_terms, notes, "
      "is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, ?10)",
      id, f.name.value_or(""), f.contact_person, f.phone, f.email, f.address, f.gst_number, f.payment_terms, f.notes,
      now));
  return {};
}

// A field left absent is bound as NULL, and COALESCE then keeps the stored value. An empty text is
// not NULL and does overwrite, so it is the way to blank a field; nothing can be set back to NULL
// through this statement.
db::DbResult<int> update_supplier_row(db::Connection& conn, std::string_view id, const SupplierFields& f,
                                      std::string_view now) {
  // Kept optional so that "not given" stays apart from false: absent keeps the stored flag, false
  // writes 0.
  std::optional<std::int64_t> flag;
  if (f.is_active) flag = *f.is_active ? 1 : 0;
  return conn.execute(
      "UPDATE suppliers SET name = COALESCE(?1, name), contact_person = COALESCE(?2, contact_person), phone = "
      "COALESCE(?3, phone), email = COALESCE(?4, email), address = COALESCE(?5, address), gst_number = COALESCE(?6, "
      "gst_number), payment_terms = COALESCE(?7, payment_terms), notes = COALESCE(?8, notes), is_active = "
      "COALESCE(?9, is_active), updated_at = ?10 WHERE id = ?11",
      f.name, f.contact_person, f.phone, f.email, f.address, f.gst_number, f.payment_terms, f.notes, flag, now, id);
}

// The row is kept and only marked inactive, so older orders can still show the supplier's name.
db::DbResult<int> deactivate_supplier(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE suppliers SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id);
}

// Looks for one row instead of counting them all. A failed read gives false, just like a supplier
// without active items.
bool supplier_has_active_items(db::Connection& conn, std::string_view supplier_id) {
  auto row = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM stock_items WHERE supplier_id = ?1 AND is_active = 1 LIMIT 1", supplier_id);
  return row && row->has_value();
}

// The line figures come from subqueries per order, so an order with several lines is still one
// row. line_unit is set only when all lines share a unit: two lines in kg give kg, while kg and
// litre, or kg and an item without a unit, give NULL. lines_received counts lines received in
// full, so 9.5 of 10 does not count.
db::DbResult<models::PurchaseOrder> load_order(db::Connection& conn, std::string_view id) {
  return conn.query_row(std::string(kOrderColumns) + " WHERE po.id = ?1", models::RowReader<models::PurchaseOrder>{},
                        id);
}

// With status "draft" and no supplier, the first condition compares the status and the second is
// true for every row because ?2 IS NULL. An empty text is not absent: it is compared as a value.
db::DbResult<std::vector<models::PurchaseOrder>> list_orders(db::Connection& conn,
                                                             const std::optional<std::string>& status,
                                                             const std::optional<std::string>& supplier_id) {
  // Bound as NULL when absent, so one statement serves every filter.
  return conn.query_map(std::string(kOrderColumns) +
                            " WHERE (?1 IS NULL OR po.status = ?1) AND (?2 IS NULL OR po.supplier_id = ?2) "
                            "ORDER BY po.created_at DESC",
                        models::RowReader<models::PurchaseOrder>{}, status, supplier_id);
}

// The LEFT JOIN keeps a line whose stock item is gone; its name and unit are then NULL. Sorting by
// id makes the order repeatable, but for the random ids of add_order_line it is not the order of
// entry.
db::DbResult<std::vector<models::PurchaseOrderItem>> order_lines(db::Connection& conn, std::string_view order_id) {
  return conn.query_map(
      "SELECT poi.id, poi.purchase_order_id, poi.stock_item_id, s.name AS stock_item_name, s.unit AS "
      "stock_item_unit, poi.ordered_quantity, poi.received_quantity, poi.unit_cost, poi.tax_rate, poi.total_cost, "
      "poi.notes FROM purchase_order_items poi LEFT JOIN stock_items s ON poi.stock_item_id = s.id WHERE "
      "poi.purchase_order_id = ?1 ORDER BY poi.id",
      models::RowReader<models::PurchaseOrderItem>{}, order_id);
}

db::DbResult<std::string> order_status(db::Connection& conn, std::string_view id) {
  return conn.query_one<std::string>("SELECT status FROM purchase_orders WHERE id = ?1", id);
}

// The status is fixed to draft and the amounts to 0; they get their values once lines are added
// and recalculate_totals has run.
db::DbResult<void> insert_order(db::Connection& conn, const NewOrder& o) {
  TRY(conn.execute(
      "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, subtotal, "
      "tax_amount, discount_amount, total, notes, created_by, terminal_id, created_at, updated_at) VALUES (?1, ?2, "
      "?3, 'draft', ?4, ?5, 0, 0, 0, 0, ?6, ?7, ?8, ?9, ?9)",
      o.id, o.po_number, o.supplier_id, o.order_date, o.expected_date, o.notes, o.created_by, o.terminal_id,
      o.created_at));
  return {};
}

// An absent date or note keeps what is stored, so neither can be cleared to NULL here. updated_at
// moves even when both are absent, and the merge on another terminal compares that time.
db::DbResult<void> update_order_header(db::Connection& conn, std::string_view id,
                                       const std::optional<std::string>& expected_date,
                                       const std::optional<std::string>& notes, std::string_view now) {
  TRY(conn.execute(
      "UPDATE purchase_orders SET updated_at = ?1, expected_date = CASE WHEN ?2 IS NULL THEN expected_date ELSE ?2 "
      "END, notes = CASE WHEN ?3 IS NULL THEN notes ELSE ?3 END WHERE id = ?4",
      now, expected_date, notes, id));
  return {};
}

// Stores the discount only. The total still reflects the old one until recalculate_totals is
// called.
db::DbResult<void> set_order_discount(db::Connection& conn, std::string_view id, double discount,
                                      std::string_view now) {
  TRY(conn.execute("UPDATE purchase_orders SET discount_amount = ?1, updated_at = ?2 WHERE id = ?3", discount, now,
                   id));
  return {};
}

// The names must match the aliases in the SELECT of line_sums; an alias renamed there has to be
// renamed here too.
constexpr auto json_record(std::type_identity<LineSums>) {
  return json::record<LineSums>("LineSums", models::column("line_value", &LineSums::value),
                                models::column("line_tax", &LineSums::tax));
}

// Works from the ordered quantities, not the received ones. Ten units at 50 with 18 percent tax
// give a value of 500 and a tax of 90. Dividing by 100.0 keeps the fraction when all factors are
// stored as integers, and COALESCE turns the NULL sum of an order without lines into 0.
LineSums line_sums(db::Connection& conn, std::string_view order_id) {
  return conn
      .query_row(
          "SELECT COALESCE(SUM(ordered_quantity * unit_cost), 0) AS line_value, COALESCE(SUM(ordered_quantity * "
          "unit_cost * tax_rate / 100.0), 0) AS line_tax FROM purchase_order_items WHERE purchase_order_id = ?1",
          models::RowReader<LineSums>{}, order_id)
      .value_or(LineSums{});
}

constexpr auto json_record(std::type_identity<QuantitySums>) {
  return json::record<QuantitySums>("QuantitySums", models::column("ordered_quantity", &QuantitySums::ordered),
                                    models::column("received_quantity", &QuantitySums::received));
}

// Adds up all lines whatever their unit, so the sums serve to compare ordered with received, not
// as a measured amount.
QuantitySums quantity_sums(db::Connection& conn, std::string_view order_id) {
  return conn
      .query_row(
          "SELECT COALESCE(SUM(ordered_quantity), 0) AS ordered_quantity, COALESCE(SUM(received_quantity), 0) AS "
          "received_quantity FROM purchase_order_items WHERE purchase_order_id = ?1",
          models::RowReader<QuantitySums>{}, order_id)
      .value_or(QuantitySums{});
}

// Rebuilds the header from the lines, so running it twice gives the same amounts. With a value of
// 500, a tax of 90 and a discount of 20, the total is 570.
db::DbResult<void> recalculate_totals(db::Connection& conn, std::string_view order_id, std::string_view now) {
  const LineSums sums = line_sums(conn, order_id);
  const double discount =
      conn.query_one<double>("SELECT COALESCE(discount_amount, 0) FROM purchase_orders WHERE id = ?1", order_id)
          .value_or(0);
  const double gross = sums.value + sums.tax - discount;
  // The total stops at 0 when the discount exceeds value plus tax: 590 less 600 is stored as 0,
  // while the subtotal, tax and discount keep their full amounts.
  TRY(conn.execute("UPDATE purchase_orders SET subtotal = ?1, tax_amount = ?2, total = ?3, updated_at = ?4 WHERE id = ?5",
                   sums.value, sums.tax, gross > 0 ? gross : 0.0, now, order_id));
  return {};
}

db::DbResult<void> delete_order(db::Connection& conn, std::string_view id) {
  // Lines go first because they refer to the header; the other way round they would be left
  // without an order, or a foreign key would refuse the delete.
  TRY(conn.execute("DELETE FROM purchase_order_items WHERE purchase_order_id = ?1", id));
  TRY(conn.execute("DELETE FROM purchase_orders WHERE id = ?1", id));
  return {};
}

db::DbResult<void> set_order_status(db::Connection& conn, std::string_view id, std::string_view status,
                                    std::string_view now) {
  TRY(conn.execute("UPDATE purchase_orders SET status = ?1, updated_at = ?2 WHERE id = ?3", status, now, id));
  return {};
}

// Appends to the notes with one space between: "Urgent" and "[X]" become "Urgent [X]". NULL joined
// to a space is NULL in SQL, so COALESCE gives an empty start and the suffix stands alone; without
// it the whole note would become NULL.
db::DbResult<void> cancel_order(db::Connection& conn, std::string_view id, std::string_view suffix,
                                std::string_view now) {
  TRY(conn.execute(
      "UPDATE purchase_orders SET status = 'cancelled', notes = COALESCE(notes || ' ', '') || ?1, updated_at = ?2 "
      "WHERE id = ?3",
      suffix, now, id));
  return {};
}

// An absent received_date keeps an earlier one, so a status change without a date does not erase
// it.
db::DbResult<void> set_receipt_status(db::Connection& conn, std::string_view id, std::string_view status,
                                      const std::optional<std::string>& received_date, std::string_view now) {
  TRY(conn.execute(
      "UPDATE purchase_orders SET status = ?1, received_date = COALESCE(?2, received_date), updated_at = ?3 WHERE "
      "id = ?4",
      status, received_date, now, id));
  return {};
}

// Going back to "submitted" clears the received date, since an order in that state has no receipt
// left; any other status keeps the date.
db::DbResult<void> set_reversal_status(db::Connection& conn, std::string_view id, std::string_view status,
                                       std::string_view now) {
  TRY(conn.execute(
      "UPDATE purchase_orders SET status = ?1, updated_at = ?2, received_date = CASE WHEN ?1 = 'submitted' THEN NULL "
      "ELSE received_date END WHERE id = ?3",
      status, now, id));
  return {};
}

// The order ends as received although goods are missing. shortage_amount records the gap, and the
// line quantities stay as they were, so the lines still show what really came.
db::DbResult<void> close_order_short(db::Connection& conn, std::string_view id, double shortage,
                                     std::string_view note, std::string_view now) {
  TRY(conn.execute(
      "UPDATE purchase_orders SET status = 'received', received_date = ?1, shortage_amount = ?2, notes = "
      "COALESCE(notes || ' ', '') || ?3, updated_at = ?1 WHERE id = ?4",
      now, shortage, note, id));
  return {};
}

// Stores total_cost as the caller worked it out and leaves the header alone, unlike
// add_order_line. recalculate_totals has to follow.
db::DbResult<void> insert_line(db::Connection& conn, const NewLine& l) {
  TRY(conn.execute(
      "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity, "
      "unit_cost, tax_rate, total_cost, notes) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8)",
      l.id, l.order_id, l.stock_item_id, l.ordered_quantity, l.unit_cost, l.tax_rate, l.total_cost, l.notes));
  return {};
}

db::DbResult<void> delete_line(db::Connection& conn, std::string_view line_id) {
  TRY(conn.execute("DELETE FROM purchase_order_items WHERE id = ?1", line_id));
  return {};
}

// The change is relative and may be negative: a line at 4 moved by 3 holds 7, and moved by -3 it
// is back at 4. Neither 0 nor the ordered quantity is enforced as a limit here.
db::DbResult<void> move_line_received(db::Connection& conn, std::string_view line_id, double delta) {
  TRY(conn.execute("UPDATE purchase_order_items SET received_quantity = received_quantity + ?1 WHERE id = ?2", delta,
                   line_id));
  return {};
}

// Inserts an unknown supplier and overwrites a known one only when the pulled row is newer; on
// equal times the local row stays. julianday compares the times as numbers, so a "T" or a space
// between date and time makes no difference. A local time that can't be read counts as -1 and
// loses, while an unreadable pulled time compares as NULL and changes nothing.
db::DbResult<void> merge_pulled_supplier(db::Connection& conn, const models::SyncSupplier& r) {
  TRY(conn.execute(
      "INSERT INTO suppliers (id, name, contact_person, phone, email, address, gst_number, payment_terms, notes, "
      "is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, contact_person = excluded.contact_person, phone = "
      "excluded.phone, email = excluded.email, address = excluded.address, gst_number = excluded.gst_number, "
      "payment_terms = excluded.payment_terms, notes = excluded.notes, is_active = excluded.is_active, updated_at = "
      "excluded.updated_at WHERE julianday(excluded.updated_at, 'utc') > COALESCE(julianday(suppliers.updated_at, 'utc'), -1)",
      r.id, r.name, r.contact_person, r.phone, r.email, r.address, r.gst_number, r.payment_terms, r.notes,
      r.is_active, r.created_at, r.updated_at));
  return {};
}

// Follows the same newer-wins rule as merge_pulled_supplier. An order already known keeps its
// number and supplier, and takes over the status, amounts and notes together, so they all come
// from the same version of the row.
db::DbResult<void> merge_pulled_order(db::Connection& conn, const models::SyncPurchaseOrder& r) {
  TRY(conn.execute(
      "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, received_date, "
      "subtotal, tax_amount, discount_amount, total, shortage_amount, notes, created_by, terminal_id, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status, received_date = excluded.received_date, subtotal = "
      "excluded.subtotal, tax_amount = excluded.tax_amount, discount_amount = excluded.discount_amount, total = "
      "excluded.total, shortage_amount = excluded.shortage_amount, notes = excluded.notes, updated_at = "
      "excluded.updated_at WHERE julianday(excluded.updated_at, 'utc') > COALESCE(julianday(purchase_orders.updated_at, 'utc'), -1)",
      r.id, r.po_number, r.supplier_id, r.status, r.order_date, r.expected_date, r.received_date, r.subtotal,
      r.tax_amount, r.discount_amount, r.total, r.shortage_amount, r.notes, r.created_by, r.terminal_id,
      r.created_at, r.updated_at));
  return {};
}

// There is no time to compare on a line, so the pulled values replace the local ones on every
// pull. The received quantity is the exception and takes the larger side: 4 pulled against 6
// stored stays 6.
db::DbResult<void> merge_pulled_line(db::Connection& conn, const models::SyncPurchaseOrderItem& r) {
  TRY(conn.execute(
      "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity, "
      "unit_cost, tax_rate, total_cost, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT(id) DO UPDATE SET ordered_quantity = excluded.ordered_quantity, unit_cost = excluded.unit_cost, "
      "tax_rate = excluded.tax_rate, total_cost = excluded.total_cost, notes = excluded.notes, received_quantity = "
      "MAX(excluded.received_quantity, purchase_order_items.received_quantity)",
      r.id, r.purchase_order_id, r.stock_item_id, r.ordered_quantity, r.received_quantity, r.unit_cost, r.tax_rate,
      r.total_cost, r.notes, r.created_at));
  return {};
}

}  // namespace tavolyn::purchasing
