#pragma once
// Reads of the KOT tables that the doors other than the till run (the
// handhelds' and kitchen displays' routes) beside the family's operations,
// named for what they read. Kept out of kot_store.hpp so that a new one
// rebuilds only its callers.
//
// Every function runs on the caller's connection (locked, or one of the read
// pool's) and inside the caller's transaction where there is one. Errors are
// the database's own unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/kots/handheld_projections.hpp"
#include "models/kots/kds_projections.hpp"
#include "models/kots/kot.hpp"
#include "models/kots/projections.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::kots {

// "SELECT " + the KOT columns of kot_store.hpp's KOT_COLUMNS and its
// order's type, table, customer, source and platform number, then a blank:
// rows of `kots k` with kKotOrderJoins. Functions, so that another unit's
// statics may be built from them.
const std::string& kot_with_order_columns();
// The order `o` and platform order `ao` of `kots k`, LEFT JOINed, after a blank.
inline constexpr const char* kKotOrderJoins =
    " LEFT JOIN orders o ON k.order_id = o.id LEFT JOIN aggregator_orders ao ON ao.order_id = o.id";
// kot_with_order_columns() over `kots k` with its joins, then a blank; for a
// WHERE and ORDER BY of the family's own.
const std::string& kot_with_order_select();
// A row of kKotWithOrderSelect as a KOT with its order's fields; no lines.
db::DbResult<models::Kot> kot_with_order_from_row(const db::Row& row);

// One KOT with its order's fields and its lines (none when they cannot be
// read); "KOT not found: " + the database's text.
Result<models::Kot> fetch_kot_with_order(db::Connection& conn, std::string_view kot_id);

// The waiter's KOTs (of `status`, when given), newest first, at most
// `limit`, each with its order's fields and its lines; rows read as
// models/row_lists.hpp says.
models::ReadableRows<models::Kot> list_captain_kots(db::Connection& conn, std::string_view captain_id,
                                                    const std::optional<std::string>& status, std::int64_t limit);

// The ids of the order's KOTs that are not cancelled, newest first.
db::DbResult<std::vector<std::string>> standing_kot_ids(db::Connection& conn, std::string_view order_id);
// How many of the order's KOTs are not cancelled.
db::DbResult<std::int64_t> count_standing_kots(db::Connection& conn, std::string_view order_id);

// The KOT's status, station, order, waiter and number; "Query returned no
// rows" for an unknown id.
db::DbResult<models::KotHeader> read_kot_header(db::Connection& conn, std::string_view kot_id);

// The number of a KOT that carries the order line (the first found).
db::DbResult<std::string> kot_number_of_line(db::Connection& conn, std::string_view order_item_id);

// At most kSnapshotKotLimit of the waiter's KOTs of the business day that are
// not cancelled, newest first, with their orders' tables and numbers; a KOT
// of no business day counts on the day it was created. Rows read as
// models/row_lists.hpp says.
inline constexpr int kSnapshotKotLimit = 50;
models::ReadableRows<models::SnapshotKot> list_day_kots_of_captain(db::Connection& conn, std::string_view captain_id,
                                                                   std::string_view business_date);

// ---- the kitchen displays

// The select list of the displays' KOT rows ("SELECT ... " over `kots k`, its
// order `o` and platform order `ao`, ending in a blank), and that list with
// its FROM and joins, without a WHERE or ORDER BY.
const std::string& kds_kot_columns();
const std::string& kds_kot_select();

// The most tickets one answer of a display's list holds; the rest come on
// the pages after it.
inline constexpr std::int64_t kKdsPageTickets = 100;

// A display's list. Without an order or a status it is the kitchen board
// (kots.hpp's BoardPage) of the station, or of all, narrowed to `statuses`
// when given, at most kKdsPageTickets open tickets a page in the kitchen's
// order; with either, every KOT that matches them all, newest first (ties by
// id), kKdsPageTickets a page (`statuses` is the board's alone). `after`
// names the last ticket of the page before (the last open one, on the board).
struct KdsKotFilter {
  std::optional<std::string> order_id;
  std::optional<std::string> station;
  std::optional<std::string> status;
  std::optional<std::string> after;
  std::optional<std::vector<std::string_view>> statuses;
};
struct KdsKotPage {
  std::vector<models::KdsKotRow> kots;
  std::optional<std::string> next_after;  // the `after` of the next page; none on the last
};
// The first row that cannot be read fails the page with the database's text.
db::DbResult<KdsKotPage> list_kds_kots(db::Connection& conn, const KdsKotFilter& filter);
// The pass's queue, a page: the "ready" KOTs of the station (of all, when
// none is named), longest ready first (a ticket with no ready time first,
// ties by id), at most kKdsPageTickets, after the ticket `after` when given
// (none when it is not a ready ticket). Failures as list_kds_kots'.
db::DbResult<KdsKotPage> list_ready_kots(db::Connection& conn, const std::optional<std::string>& station,
                                         const std::optional<std::string>& after);
// One KOT; nothing when it is missing or cannot be read. Its lines are read
// as every door reads them (kot_store.hpp's fetch_kot_items).
std::optional<models::KdsKotRow> find_kds_kot(db::Connection& conn, std::string_view kot_id);

}  // namespace tavolyn::kots
