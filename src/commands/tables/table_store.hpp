#pragma once
// The reads and writes that every table operation shares: one table with its
// running order, a table's number, and the table operations log.
//
// Every function runs on the caller's locked connection (commands/kit/run.hpp)
// and inside or outside the caller's transaction as the caller chooses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/value.hpp"
#include "models/floor/table.hpp"
#include "models/row.hpp"
#include "records/table_state.hpp"

namespace tavolyn::tables {

// The floor statuses, in the order the refusal text lists them.
inline constexpr const char* kTableStatuses[] = {"available", "occupied", "reserved", "blocked"};

// The select of TableStatusView without its WHERE clause; the table is `t`.
extern const std::string kTableViewSelect;

// One table with its running order's number, total and repayment flag.
// Errors: the database's text when the statement cannot be prepared, else
// "Table not found: " + the database's text ("Query returned no rows" for an
// unknown id).
Result<models::TableStatusView> fetch_table(db::Connection& conn, std::string_view table_id);

// The table's number, or nothing when it cannot be read.
std::optional<std::string> lookup_table_number(db::Connection& conn, std::string_view table_id);

// Now, as every table operation stamps its rows: local RFC 3339 with the offset.
std::string table_time(const commands::Services& services);

// Appends one entry to the table operations log. `details` is written as
// compact JSON with its keys in byte order. A failed insert is logged
// ("Failed to write <type> audit log: ...") and never fails the operation.
// `created_at` defaults to the clock read now.
void write_table_operation(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                           std::string_view operation_type, json::Value details,
                           std::optional<std::string> created_at = std::nullopt);

// A table as a move (a transfer, a merge, a split) reads it: its status,
// its number, the order it points at, and the order it holds by the floor's
// own rule (orders::order_at_table): the one it runs, or one opened there
// that no ticket has seated yet (a handheld's order before its first KOT),
// for a free or a taken table; a reserved or blocked one holds none; else,
// for a taken table, the order it points at (settled, or seated elsewhere),
// which a move then refuses by its status. A table that cannot be read
// gives the database's text.
struct Seat {
  std::string status;
  std::string number;
  std::optional<std::string> runs;
  std::optional<std::string> order_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<Seat>) {
  return json::record<Seat>("Seat", models::column("status", &Seat::status),
                            models::column("table_number", &Seat::number),
                            models::column("current_order_id", &Seat::runs));
}
db::DbResult<Seat> read_seat(db::Connection& conn, std::string_view table_id);

// What a move's refusal of an order that is not active says to do, after
// its "only active orders can be ..." text: a held order is recalled to the
// till first (": recall it from Held Orders on the billing screen first");
// nothing for another status.
std::string only_active_advice(std::string_view status);

// A table's status and number.
struct StatusAndNumber {
  std::string status;
  std::string number;
};
template <class = void>
constexpr auto json_record(std::type_identity<StatusAndNumber>) {
  return json::record<StatusAndNumber>("StatusAndNumber", models::column("status", &StatusAndNumber::status),
                                       models::column("table_number", &StatusAndNumber::number));
}
db::DbResult<StatusAndNumber> read_status_and_number(db::Connection& conn, std::string_view id);

// Binds `binds` in order to the statement `sql` and runs it (an UPDATE built
// from the fields a caller gave).
db::DbResult<void> execute_with(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& binds);

// The one row of `sql` (a cached statement whose only parameter is `id`) as
// R. A statement that cannot be prepared gives the database's text; a row
// that is missing or cannot be read, `not_found` + the database's text.
template <class R>
Result<R> read_one(db::Connection& conn, const std::string& sql, std::string_view id, std::string_view not_found) {
  auto stmt = TRY(conn.prepare_cached(sql));
  auto read = [&]() -> db::DbResult<R> {
    TRY(stmt.bind_all(id));
    if (!TRY(stmt.step())) return err(db::DbError::no_rows());
    return models::RowReader<R>{}(stmt.row());
  }();
  if (!read) return err(std::string(not_found) + read.error().text());
  return std::move(read).value();
}

// Runs `sql` with `binds` in order and reads every row as R. A statement that
// cannot be prepared gives the database's text; a row that cannot be read,
// `read_failure` + the database's text.
template <class R>
Result<std::vector<R>> read_all(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& binds,
                                std::string_view read_failure) {
  auto stmt = TRY(conn.prepare_cached(sql));
  auto rows = [&]() -> db::DbResult<std::vector<R>> {
    for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
    std::vector<R> out;
    models::RowReader<R> reader;
    while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
    return out;
  }();
  if (!rows) return err(std::string(read_failure) + rows.error().text());
  return std::move(rows).value();
}

}  // namespace tavolyn::tables
