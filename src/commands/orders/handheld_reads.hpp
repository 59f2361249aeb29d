#pragma once
// Small reads of the orders tables that the family's operations and the
// doors beside the till (the handhelds' routes) share: one value or one
// short list each, named for what it reads. Kept out of order_store.hpp so
// that a new one rebuilds only its callers.
//
// Every function runs on the caller's connection (locked, or one of the
// read pool's) and inside the caller's transaction where there is one.
// Errors are the database's own unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/orders/handheld_projections.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::orders {

// The order's status; "Query returned no rows" for an unknown id.
db::DbResult<std::string> order_status(db::Connection& conn, std::string_view order_id);
// The order that an idempotency key created; "Query returned no rows" when none.
db::DbResult<std::string> order_id_by_idempotency_key(db::Connection& conn, std::string_view key);
// The line that an idempotency key added, in whatever order; "Query returned
// no rows" when none.
db::DbResult<std::string> line_id_by_idempotency_key(db::Connection& conn, std::string_view key);

// How many of the order's lines wait for the kitchen ("pending"); only those
// among `line_ids` when given.
db::DbResult<std::int64_t> pending_line_count(db::Connection& conn, std::string_view order_id,
                                              const std::optional<std::vector<std::string>>& line_ids);

// The covers noted on the table of that number; nothing when there is no
// such table or the value is no 32-bit integer.
std::optional<std::int32_t> table_covers(db::Connection& conn, std::string_view table_number);

// The newest open shift of anyone, while shifts are on (the setting at
// exactly 1); nothing when they are off or either read fails.
std::optional<std::string> newest_open_shift(db::Connection& conn);

// The business day's "active" and "paid" orders of everyone, newest first;
// an order of no business day counts on the day it was created. Rows read as
// models/row_lists.hpp says.
models::ReadableRows<models::SnapshotOrder> list_day_orders(db::Connection& conn, std::string_view business_date);

}  // namespace tavolyn::orders
