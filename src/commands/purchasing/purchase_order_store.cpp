#include "commands/purchasing/purchase_order_store.hpp"

#include <fmt/format.h>

#include "common/random.hpp"

namespace tavolyn::purchasing {

std::string po_number_text(std::int64_t value) { return fmt::format("PO-{:06d}", value); }

db::DbResult<std::optional<std::string>> find_auto_draft(db::Connection& conn, std::string_view supplier_id) {
  return conn.query_optional<std::string>(
      "SELECT id FROM purchase_orders WHERE supplier_id = ?1 AND status = 'draft' AND notes LIKE '%[AUTO-REORDER]%' "
      "ORDER BY created_at DESC LIMIT 1",
      supplier_id);
}

bool order_has_item(db::Connection& conn, std::string_view order_id, std::string_view stock_item_id) {
  return conn
             .query_one<std::int64_t>(
                 "SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ?1 AND stock_item_id = ?2",
                 order_id, stock_item_id)
             .value_or(0) > 0;
}

Result<std::int64_t> advance_po_counter(db::Connection& conn) {
  // The floor over the stored numbers keeps a counter that fell behind
  // (a restored backup, an imported order) from drawing a number in use.
  auto moved = conn.execute(
      "UPDATE counters SET current_value = MAX(current_value + 1, 1 + COALESCE((SELECT MAX(CAST(SUBSTR(po_number, 4) "
      "AS INTEGER)) FROM purchase_orders), 0)) WHERE id = 'po_number'");
  if (!moved) return err("Failed to update PO counter: " + moved.error().text());
  return conn.query_one<std::int64_t>("SELECT current_value FROM counters WHERE id = 'po_number'").value_or(1);
}

db::DbResult<void> insert_auto_draft(db::Connection& conn, const NewAutoDraft& d) {
  TRY(conn.execute(
      "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount, "
      "discount_amount, total, notes, created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', ?4, 0, 0, 0, 0, ?5, ?6, ?6)",
      d.id, d.po_number, d.supplier_id, d.order_date, d.notes, d.created_at));
  return {};
}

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

std::string po_number_of(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::string>("SELECT po_number FROM purchase_orders WHERE id = ?1", order_id).value_or("");
}

std::string supplier_name_of(db::Connection& conn, std::string_view supplier_id) {
  return conn.query_one<std::string>("SELECT name FROM suppliers WHERE id = ?1", supplier_id).value_or("");
}

}  // namespace tavolyn::purchasing
