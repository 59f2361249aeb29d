/*
 * Builds the floor's table list in one SQL statement from shared fragments, so status and running
 * order follow the same expressions in the select list and the filter. The filter helper adds its
 * conditions and their values together, and the finished text and binds then go to the row reader.
 * The section summary takes its whole query from elsewhere.
 */
#include "commands/tables/handheld_reads.hpp"

#include "commands/tables/tables.hpp"

namespace tavolyn::tables {

models::ReadableRows<models::TableStatusView> list_tables_with_running_orders(
    db::Connection& conn, const std::optional<std::string>& section, const std::optional<std::string>& status) {
  std::string sql =
      "SELECT t.id AS id, t.table_number AS table_number, t.section AS section, t.capacity AS capacity, " +
      floor_status() + " AS status, COALESCE(t.current_order_id, o.id) AS current_order_id, "
      "t.occupied_at AS occupied_at, t.notes AS notes, "
      "t.covers AS covers, t.created_at AS created_at, t.updated_at AS updated_at, o.order_number AS order_number, "
      "o.grand_total AS order_total, "
      "CASE WHEN o.status = 'partially_paid' OR (o.status = 'active' AND EXISTS("
      "SELECT 1 FROM payments WHERE order_id = o.id AND status = 'cancelled')) THEN 1 ELSE 0 END AS needs_repayment "
      "FROM tables t " + floor_order_join() + "WHERE 1=1";
  // Filled by the next call; the numbers in the SQL text match positions in this vector, so
  // nothing may be inserted ahead of them.
  std::vector<db::Value> binds;
  sql += floor_filter_and_order(section, status, binds);
  return models::read_readable_rows<models::TableStatusView>(conn, sql, binds);
}

// Numbers each placeholder by the size of `binds` after its value is appended: a status given
// alone becomes ?1, and with a section it becomes ?2. Each condition starts with AND, so the
// caller's query must already have a WHERE.
std::string floor_filter_and_order(const std::optional<std::string>& section,
                                   const std::optional<std::string>& status, std::vector<db::Value>& binds) {
  std::string sql;
  if (section) {
    binds.emplace_back(*section);
    sql += " AND t.section = ?" + std::to_string(binds.size());
  }
  if (status) {
    binds.emplace_back(*status);
    // Compares the computed status, the same expression the list selects, so a filtered list
    // agrees with the status it shows.
    sql += " AND " + floor_status() + " = ?" + std::to_string(binds.size());
  }
  return sql + " ORDER BY t.section, t.table_number";
}

models::ReadableRows<SectionSummary> list_section_summaries(db::Connection& conn) {
  return models::read_readable_rows<SectionSummary>(conn, section_summary_select());
}

}  // namespace tavolyn::tables
