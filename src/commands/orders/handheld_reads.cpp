/*
 * Answers small questions about orders, order lines, tables and shifts, writing nothing and
 * keeping no state of its own. Functions returning DbResult hand a failed query to the caller,
 * while table_covers and newest_open_shift turn it into "nothing". update_order and add_line rely
 * on order_status to decide what an order may still take.
 */
#include "commands/orders/handheld_reads.hpp"

#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::orders {

db::DbResult<std::string> order_status(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
}

db::DbResult<std::string> order_id_by_idempotency_key(db::Connection& conn, std::string_view key) {
  return conn.query_one<std::string>("SELECT id FROM orders WHERE idempotency_key = ?1", key);
}

db::DbResult<std::string> line_id_by_idempotency_key(db::Connection& conn, std::string_view key) {
  return conn.query_one<std::string>("SELECT id FROM order_items WHERE idempotency_key = ?1", key);
}

db::DbResult<std::int64_t> pending_line_count(db::Connection& conn, std::string_view order_id,
                                              const std::optional<std::vector<std::string>>& line_ids) {
  std::string sql = "SELECT COUNT(*) FROM order_items oi WHERE oi.order_id = ?1 AND oi.status = 'pending'";
  if (line_ids) {
    sql += " AND oi.id IN (";
    // Numbering starts at 2 because ?1 is the order: three ids give "?2,?3,?4", bound in the same
    // sequence below. An empty list gives "IN ()", which SQLite accepts and which matches no line,
    // so the count is 0; an id listed twice counts once.
    for (std::size_t i = 0; i < line_ids->size(); ++i) sql += (i > 0 ? ",?" : "?") + std::to_string(i + 2);
    sql += ")";
  }
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind(1, order_id));
  if (line_ids) {
    int at = 2;
    for (const auto& id : *line_ids) TRY(stmt.bind(at++, id));
  }
  if (!TRY(stmt.step())) return std::int64_t{0};
  return db::first_column<std::int64_t>(stmt.row());
}

// The inner optional takes a NULL in covers, value_or a failed query; callers cannot tell the two
// apart.
std::optional<std::int32_t> table_covers(db::Connection& conn, std::string_view table_number) {
  return conn.query_one<std::optional<std::int32_t>>("SELECT covers FROM tables WHERE table_number = ?1", table_number)
      .value_or(std::nullopt);
}

std::optional<std::string> newest_open_shift(db::Connection& conn) {
  auto shifts = models::read_settings<models::ShiftSettings>(conn);
  // An unset switch counts as 0, hence off.
  if (!shifts || shifts->shifts_enabled.value_or(0) != 1) return std::nullopt;
  auto shift = conn.query_one<std::string>("SELECT id FROM shifts WHERE status = 'open' ORDER BY created_at DESC LIMIT 1");
  if (!shift) return std::nullopt;
  return std::move(shift).value();
}

// The date must be written as YYYY-MM-DD, since the fallback compares it with the first ten
// characters of created_at.
models::ReadableRows<models::SnapshotOrder> list_day_orders(db::Connection& conn, std::string_view business_date) {
  return models::read_readable_rows<models::SnapshotOrder>(
      conn,
      "SELECT id, order_number, order_type, status, table_number, customer_name, grand_total, created_at "
      // The day's own orders by the business-date index ("+" keeps the
      // planner off the status index, which holds every paid order of the year).
      "FROM orders WHERE +status IN ('active', 'paid') "
      "AND (business_date = ?1 OR (business_date IS NULL AND SUBSTR(created_at, 1, 10) = ?1)) "
      "ORDER BY created_at DESC",
      {std::string(business_date)});
}

}  // namespace tavolyn::orders
