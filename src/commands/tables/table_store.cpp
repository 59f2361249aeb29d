/*
 * Holds the SQL and the small reads and writes that the table operations share. The view select
 * shows a table as the floor does, with its running order joined in, while read_seat works from
 * the stored row and then looks up the order held there. Reads hand database errors back to the
 * caller; the log write reports its own failure and returns nothing.
 */
#include "commands/tables/table_store.hpp"

#include "commands/tables/tables.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::tables {

// Built during static initialization, so no other file's static initializer may read it. The text
// ends in a space so that a WHERE clause can be appended directly. DISTINCT keeps the last join to
// one row per order: an order with two cancelled payments still gives its table one row.
const std::string kTableViewSelect =
    "SELECT t.id AS id, t.table_number AS table_number, t.section AS section, t.capacity AS capacity, " +
    floor_status() + " AS status, COALESCE(t.current_order_id, o.id) AS current_order_id, "
    "t.occupied_at AS occupied_at, t.notes AS notes, "
    "t.covers AS covers, t.created_at AS created_at, t.updated_at AS updated_at, o.order_number AS order_number, "
    "o.grand_total AS order_total, "
    "CASE WHEN o.status = 'active' AND taken_back.order_id IS NOT NULL THEN 1 ELSE 0 END AS needs_repayment "
    "FROM tables t " + floor_order_join() +
    // payments has no index on order_id: one pass over the taken-back payments
    // serves every table of the floor, instead of one pass per table.
    "LEFT JOIN (SELECT DISTINCT order_id FROM payments WHERE status = 'cancelled') taken_back "
    "ON taken_back.order_id = o.id ";

Result<models::TableStatusView> fetch_table(db::Connection& conn, std::string_view table_id) {
  return read_one<models::TableStatusView>(conn, kTableViewSelect + "WHERE t.id = ?1", table_id, "Table not found: ");
}

db::DbResult<Seat> read_seat(db::Connection& conn, std::string_view table_id) {
  Seat seat = TRY(conn.query_row("SELECT status, table_number, current_order_id FROM tables WHERE id = ?1",
                                 models::RowReader<Seat>{}, table_id));
  // Tests the stored status, so a free table is looked up too: "available" with an order opened
  // there yields order_id set while runs may be empty.
  if (seat.status == "available" || seat.status == "occupied") {
    if (auto held = TRY(orders::order_at_table(conn, seat.number))) seat.order_id = std::move(held->id);
  }
  // A taken table pointing at an order the floor does not seat there (one
  // settled, or seated elsewhere) still names it, for the move to refuse.
  if (!seat.order_id && seat.status == "occupied") seat.order_id = seat.runs;
  return seat;
}

// Gives the stored status, not the floor's: a free table whose order no ticket has seated yet
// still reads "available" here.
db::DbResult<StatusAndNumber> read_status_and_number(db::Connection& conn, std::string_view id) {
  return conn.query_row("SELECT status, table_number FROM tables WHERE id = ?1", models::RowReader<StatusAndNumber>{},
                        id);
}

db::DbResult<void> execute_with(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& binds) {
  auto stmt = TRY(conn.prepare(sql));
  // SQLite numbers parameters from 1, so binds[0] fills ?1.
  for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
  // One step runs an UPDATE to its end; matching no row is still success.
  TRY(stmt.step());
  return {};
}

// The caller appends this straight after its sentence, so the text brings its own colon.
std::string only_active_advice(std::string_view status) {
  return status == "held" ? ": recall it from Held Orders on the billing screen first" : "";
}

// An unknown id and a failed read both come back as nothing.
std::optional<std::string> lookup_table_number(db::Connection& conn, std::string_view table_id) {
  auto number = conn.query_one<std::string>("SELECT table_number FROM tables WHERE id = ?1", table_id);
  if (!number) return std::nullopt;
  return std::move(number).value();
}

std::string table_time(const commands::Services& services) { return format_local_rfc3339(services.now()); }

// Called inside a transaction, as transfer_table does, the entry is committed or rolled back with
// the move.
void write_table_operation(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                           std::string_view operation_type, json::Value details,
                           std::optional<std::string> created_at) {
  json::sort_keys(details);
  std::optional<std::string> terminal = db::read_terminal_id(conn);
  std::string at = created_at ? *created_at : table_time(services);
  auto written = conn.execute(
      "INSERT INTO table_operations_audit (id, operation_type, details, performed_by, performed_by_name, "
      "terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      new_uuid_v4(), operation_type, json::to_json(details), actor.user_id, actor.username, terminal, at);
  if (!written) {
    log::get("tavolyn_lib::commands::tables")
        ->error("Failed to write {} audit log: {}", operation_type, written.error().text());
  }
}

}  // namespace tavolyn::tables
