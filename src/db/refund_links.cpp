/*
 * Pairs partial refund rows with credit notes in a single SQL statement, so an error leaves no
 * link half written. Refund rows and note parts are numbered separately within the same order,
 * part and quantity, and equal numbers are joined. A line is recognised by its order item id, a
 * charge by the literal text 'Service Charge' or 'Packaging Charge' with quantity 1.
 */
#include "db/refund_links.hpp"

namespace tavolyn::db {

// Take an order with two refund rows for one item, both of quantity 1, and notes A and B in that
// order. If the first row already names A, the second still ranks 2 and gets B; ranked alone it
// would be 1 and take A. The rowid settles equal times. The EXISTS repeats the join so that a row
// without a partner is neither updated nor counted.
DbResult<int> link_refund_rows_to_notes(Connection& conn) {
  // The rows are ranked over all of an order's refund rows, linked or not,
  // and the notes over all its notes, so that a row linked already keeps
  // the rest in step.
  return conn.execute(
      "WITH unlinked AS MATERIALIZED (SELECT DISTINCT order_id FROM order_cancellations "
      "WHERE cancel_type = 'partial_refund' AND credit_note_id IS NULL), "
      "refund_rows AS MATERIALIZED (SELECT c.id, c.order_id, COALESCE(c.order_item_id, c.item_name) AS part, "
      "c.cancelled_qty AS qty, ROW_NUMBER() OVER (PARTITION BY c.order_id, COALESCE(c.order_item_id, c.item_name), "
      "c.cancelled_qty ORDER BY c.created_at, c.rowid) AS k FROM order_cancellations c "
      "WHERE c.cancel_type = 'partial_refund' AND c.order_id IN (SELECT order_id FROM unlinked)), "
      "note_parts AS MATERIALIZED (SELECT note, order_id, part, qty, ROW_NUMBER() OVER (PARTITION BY order_id, part, "
      "qty ORDER BY created_at, seq) AS k FROM ("
      "SELECT n.id AS note, n.original_order_id AS order_id, ci.order_item_id AS part, ci.quantity AS qty, "
      "n.created_at AS created_at, n.rowid AS seq FROM credit_notes n JOIN credit_note_items ci "
      "ON ci.credit_note_id = n.id JOIN orders o ON o.id = n.original_order_id "
      "WHERE n.original_order_id IN (SELECT order_id FROM unlinked) AND NOT (o.status = 'cancelled' AND "
      "n.created_at >= (SELECT MAX(w.created_at) FROM credit_notes w WHERE w.original_order_id = n.original_order_id)) "
      "UNION ALL SELECT n.id, n.original_order_id, 'Service Charge', 1, n.created_at, n.rowid FROM credit_notes n "
      "WHERE n.original_order_id IN (SELECT order_id FROM unlinked) AND COALESCE(n.service_charge_refund, 0) > 0 "
      "UNION ALL SELECT n.id, n.original_order_id, 'Packaging Charge', 1, n.created_at, n.rowid FROM credit_notes n "
      "WHERE n.original_order_id IN (SELECT order_id FROM unlinked) AND COALESCE(n.packaging_charge_refund, 0) > 0)) "
      "UPDATE order_cancellations SET credit_note_id = (SELECT p.note FROM refund_rows r JOIN note_parts p "
      "ON p.order_id = r.order_id AND p.part = r.part AND p.qty = r.qty AND p.k = r.k WHERE r.id = order_cancellations.id) "
      "WHERE cancel_type = 'partial_refund' AND credit_note_id IS NULL "
      "AND order_id IN (SELECT order_id FROM unlinked) AND EXISTS (SELECT 1 FROM refund_rows r JOIN note_parts p "
      "ON p.order_id = r.order_id AND p.part = r.part AND p.qty = r.qty AND p.k = r.k WHERE r.id = order_cancellations.id)");
}

}  // namespace tavolyn::db
