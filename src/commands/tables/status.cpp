// A table's status, note and covers, and the read of the operations log.
#include <algorithm>

#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::tables {
namespace {

// Counted in code points, not bytes. The error texts for notes and covers spell their limits out
// as numbers, so a changed constant needs its message changed too.
constexpr std::size_t kMaxNotes = 500;
constexpr std::int32_t kMaxCovers = 50;
// The row limit used when the caller gives none or asks for more.
constexpr std::int64_t kMaxAuditRows = 500;

// Lists the accepted values from kTableStatuses in their own order, quoted and separated by
// commas, so the message follows the list when it changes.
std::string invalid_status_text(std::string_view status) {
  std::string text = "Invalid status: " + std::string(status) + ". Must be one of: [";
  bool first = true;
  for (const char* s : kTableStatuses) {
    if (!first) text += ", ";
    text += "\"" + std::string(s) + "\"";
    first = false;
  }
  return text + "]";
}

// An occupied table as a change of its covers reads it.
struct CoveredSeat {
  std::string status;
  std::int64_t capacity = 0;
  std::string number;
  std::optional<std::string> order_id;
};
// Fields are tied to column names, not to member names: table_number fills `number` and
// current_order_id fills `order_id`. The query in update_covers must select all four.
constexpr auto json_record(std::type_identity<CoveredSeat>) {
  using models::column;
  using R = CoveredSeat;
  return json::record<R>("CoveredSeat", column("status", &R::status), column("capacity", &R::capacity),
                         column("table_number", &R::number), column("current_order_id", &R::order_id));
}

}  // namespace

// Reads the old status before writing, since afterwards it could no longer be compared. Setting
// the status a table already has still performs the write, but logs nothing.
Result<models::TableStatusView> update_table_status(db::Connection& conn, const Services& services, const Actor&,
                                                    std::string_view id,
                                                    const commands::UpdateTableStatusInput& input) {
  std::string now = table_time(services);
  // An exact, case-sensitive match against the list, made before the table is read.
  if (std::none_of(std::begin(kTableStatuses), std::end(kTableStatuses),
                   [&](const char* s) { return input.status == s; })) {
    return err(invalid_status_text(input.status));
  }
  auto old = read_status_and_number(conn, id);
  if (!old) return err("Table not found");
  TRY(commands::table_state::set_status(conn, id, input.status, input.current_order_id, now));
  auto table = TRY(fetch_table(conn, id));
  if (old->status != input.status) {
    log::get("tavolyn_lib::commands::tables")
        ->info("[TABLE] Table {} status change: {} -> {}", old->number, old->status, input.status);
  }
  return table;
}

// No note passes, and so does one of exactly 500 code points; 501 is refused. A note of 500
// three-byte characters passes although it takes 1500 bytes.
Status check_table_notes(const std::optional<std::string>& notes) {
  if (notes && count_code_points(*notes) > kMaxNotes) return err("Notes cannot exceed 500 characters");
  return {};
}

// A missing note is passed on to the store as such and recorded as null in the operation's
// details. The stored note and the logged operation share one timestamp.
Result<models::TableStatusView> update_table_notes(db::Connection& conn, const Services& services,
                                                   const Actor& actor, std::string_view id,
                                                   const std::optional<std::string>& notes) {
  TRY(check_table_notes(notes));
  std::string now = table_time(services);
  auto table = read_status_and_number(conn, id);
  if (!table) return err("Table not found");
  if (table->status != "occupied") return err("Can only update notes for occupied tables");
  TRY(commands::table_state::set_notes(conn, id, notes, now));
  json::Value details = json::Object{{"notes", notes ? json::Value(*notes) : json::Value()},
                                     {"table", json::Value(table->number)}};
  write_table_operation(conn, services, actor, "update_notes", std::move(details), now);
  return fetch_table(conn, id);
}

// The fixed range is checked before the table is read, the capacity after. For a table of 4,
// covers of 5 fail on capacity; for a table of 60, covers of 55 already fail on the limit of 50.
// Missing covers skip these checks and are stored and logged as null.
Result<models::TableStatusView> update_covers(db::Connection& conn, const Services& services, const Actor& actor,
                                              std::string_view id, std::optional<std::int32_t> covers) {
  std::string now = table_time(services);
  if (covers && *covers <= 0) return err("Covers must be at least 1");
  if (covers && *covers > kMaxCovers) return err("Covers cannot exceed 50");
  auto table = conn.query_row("SELECT status, capacity, table_number, current_order_id FROM tables WHERE id = ?1",
                               models::RowReader<CoveredSeat>{}, id);
  if (!table) return err("Table not found");
  if (table->status != "occupied") return err("Can only update covers for occupied tables");
  if (covers && *covers > table->capacity) {
    return err("Covers (" + std::to_string(*covers) + ") cannot exceed table capacity (" +
               std::to_string(table->capacity) + ")");
  }
  TRY(commands::table_state::set_covers(conn, id, covers, now));
  if (table->order_id) {
    // The table's number is what the floor shows; the order's copy follows it best-effort.
    (void)orders::set_covers(conn, *table->order_id, covers, now);
  }
  json::Value details = json::Object{{"covers", covers ? json::Value(std::int64_t{*covers}) : json::Value()},
                                     {"table", json::Value(table->number)}};
  write_table_operation(conn, services, actor, "update_covers", std::move(details), now);
  return fetch_table(conn, id);
}

// Filters are joined by AND and optional; with none given, the newest operations come back up to
// the row limit.
Result<std::vector<models::SyncTableOperationsAudit>> get_table_operations_audit(
    db::Connection& conn, const Services&, const Actor&, const commands::GetTableOperationsAuditArgs& filter) {
  std::string sql =
      "SELECT id, operation_type, details, performed_by, performed_by_name, reason, terminal_id, created_at "
      "FROM table_operations_audit WHERE 1=1";
  std::vector<db::Value> binds;
  // Each clause ends in a bare "?" that gets the number of the value just pushed. With only
  // date_to and operation_type given they become ?1 and ?2, and the limit ?3.
  auto add = [&](const char* clause, db::Value value) {
    binds.push_back(std::move(value));
    sql += clause + std::to_string(binds.size());
  };
  // Only the first ten characters of the time are compared, so both bounds include their whole
  // day: an entry made late on 2024-03-05 is kept by a date_to of 2024-03-05. The bounds are
  // compared as text and need that same year-month-day form.
  if (filter.date_from) add(" AND date(substr(created_at, 1, 10)) >= ?", *filter.date_from);
  if (filter.date_to) add(" AND date(substr(created_at, 1, 10)) <= ?", *filter.date_to);
  if (filter.operation_type) add(" AND operation_type = ?", *filter.operation_type);
  // A limit of 20 stays 20, while 900 or none gives 500.
  std::int64_t limit = filter.limit && *filter.limit < kMaxAuditRows ? *filter.limit : kMaxAuditRows;
  // Must be added last, because ORDER BY and LIMIT end the statement and no further AND could
  // follow them.
  add(" ORDER BY created_at DESC LIMIT ?", limit);
  return read_all<models::SyncTableOperationsAudit>(conn, sql, binds, "Failed to parse table operations audit: ");
}

}  // namespace tavolyn::tables
