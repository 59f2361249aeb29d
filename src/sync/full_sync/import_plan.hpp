#pragma once
// The pieces that the full-sync import is planned from, shared by its files
// (import.cpp runs the plan; import_sales.cpp, import_ledgers.cpp and
// import_back_office.cpp each plan their tables' steps, in the import's
// order). Nothing outside the import includes this.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "common/result.hpp"
#include "db/error_kinds.hpp"
#include "db/sqlite.hpp"
#include "models/record_binding.hpp"
#include "sync/full_sync/export_filters.hpp"
#include "sync/full_sync/import.hpp"

namespace tavolyn::sync::full_sync::import_plan {

inline auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

using Columns = std::span<const std::string_view>;

// ---- one record, one statement ----

template <class R>
std::string id_text(const R& record) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.id)>, std::string>) {
    return record.id;
  } else {
    return std::to_string(record.id);
  }
}

inline bool is_foreign_key_error(const db::DbError& e) { return e.extended_code == SQLITE_CONSTRAINT_FOREIGNKEY; }

// What a record that the database refuses does to the import.
enum class Refused {
  EndsImport,  // the first refusal ends and rolls back the import
  Skipped,     // logged at WARN, left out, the import goes on
};

// A table whose rows are copied from one list of the bundle.
struct TableStep {
  std::string_view kind;  // the record's name in messages: "order_item"
  std::string sql;
  Refused refused = Refused::EndsImport;
  std::string rows_sql;  // the same for models::kRowsPerWrite records
};

template <class R>
struct BoundStep {
  TableStep step;
  Result<models::ColumnBinder<R>> binder;
};

template <class R>
BoundStep<R> make_step(std::string_view kind, std::string_view verb, std::string_view table, Columns columns,
                       std::string_view tail, Refused refused = Refused::EndsImport) {
  const std::string rule = tail.empty() ? std::string() : " " + std::string(tail);
  return {TableStep{kind, models::insert_head(verb, table, columns) + rule, refused,
                    models::insert_head(verb, table, columns, models::kRowsPerWrite) + rule},
          models::ColumnBinder<R>::for_columns(columns)};
}

inline std::string failure_text(std::string_view kind, std::string_view id, std::string_view cause) {
  return "Failed to import " + std::string(kind) + " " + std::string(id) + ": " + std::string(cause);
}

// What one record did: the rows it changed, or that it was passed over.
struct Applied {
  std::uint64_t changed = 0;
  bool passed_over = false;
};

// The outcome of one record, or the refusal that ends the import. A
// record of a copy (no change of the log) that another row here holds a
// number of (an order number, a token, a ticket two tills drew alike) is
// left out and named, and the rest is taken: asked for again, the same copy
// would fail on it for ever.
template <class Write>
Result<Applied> apply_record(std::string_view kind, const std::string& id, Refused refused, Write&& write) {
  db::DbResult<int> changed = write();
  if (changed) return Applied{static_cast<std::uint64_t>(*changed), false};
  const std::string message = failure_text(kind, id, changed.error().text());
  if ((is_foreign_key_error(changed.error()) && !owners_required()) || refused == Refused::Skipped) {
    logger()->warn("{}", message);
    return Applied{0, true};
  }
  if (db::is_unique_violation(changed.error()) && !owners_required()) {
    logger()->error("{}: another row here holds its number; it is left out, and the rest taken", message);
    return Applied{0, true};
  }
  return err(message);
}

template <class R>
db::DbResult<int> run_bound(db::Connection& conn, const BoundStep<R>& step, const R& record) {
  return models::write_record(conn, step.step.sql, step.binder, record);
}

// Rows that are only ever added: each is inserted once.
inline constexpr std::string_view kOnce = "ON CONFLICT(id) DO NOTHING";

// ---- a customer's points beside the rows that come with it ----
// A points ledger row moves its customer's `loyalty_points` as the import
// takes it (import_ledgers.cpp). A customer new here comes with a figure
// that counts the rows of its ledger the same bundle carries: it is taken
// with that figure less those rows' points, so that each row then adds its
// own once. A bundle whose ledger rows are dealt out apart from its
// customers (order_groups.cpp) takes their points out of the customers' rows
// with them.

// Each customer's sum of the points of `rows`.
inline std::unordered_map<std::string, std::int64_t> points_of_rows(
    const std::vector<models::SyncLoyaltyTransaction>& rows) {
  std::unordered_map<std::string, std::int64_t> out;
  for (const auto& t : rows) out[t.customer_id] += t.points;
  return out;
}

// `figure` less `rows`, within the column's range.
inline std::int32_t points_beside(std::int32_t figure, std::int64_t rows) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{figure} - rows,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// ---- the import as a list of pieces ----

// One piece of the import: the records of one list, applied one at a time,
// or a step that only runs whole (count 1). A sliced import may commit
// between any two calls, so each call leaves the database as a finished
// import of the records before it would.
struct Piece {
  std::size_t count = 1;
  std::function<Status(db::Connection&, std::size_t)> apply;
};

inline Piece whole(std::function<Status(db::Connection&)> step) {
  return {1, [step = std::move(step)](db::Connection& conn, std::size_t) { return step(conn); }};
}

struct NoOrder {
  template <class R>
  void operator()(const R&) const {}
};

// Each record of `records` through `write`: the rows it changed go to
// `counter`, and a record that changed any is handed to `changed`.
template <class R, class Write, class Changed = NoOrder>
Piece records_of(std::string_view kind, Refused refused, const std::vector<R>& records, std::uint64_t* counter,
                 Write write, Changed changed = {}) {
  return {records.size(), [kind, refused, &records, counter, write, changed](db::Connection& conn,
                                                                              std::size_t i) -> Status {
            const R& record = records[i];
            auto applied = TRY(apply_record(kind, id_text(record), refused, [&] { return write(conn, record); }));
            if (counter != nullptr) *counter += applied.changed;
            if (applied.changed > 0) changed(record);
            return {};
          }};
}

// Whether a step must hand each record that changed a row to its `changed`:
// only when the caller asked which orders changed. A statement of several
// rows tells only how many it changed, not which.
enum class Watched { no, yes };

// The pieces of `one_by_one` (a records_of over `records`) taken
// models::kRowsPerWrite at a time through `write_many`, one statement each,
// which costs a fraction of that many statements; `one_by_one` itself when
// each changed record must be named. A statement that fails has written
// nothing (SQLite backs it out), so its records are written again one at a
// time, each under its own rule: the import's outcome and its texts are
// those of one_by_one. The last records short of a whole statement go one
// at a time too, and so do those of a statement that holds a record that
// `alone` names (one whose write is not the statement's).
struct NeverAlone {
  template <class R>
  bool operator()(const R&) const {
    return false;
  }
};
template <class R, class WriteMany, class Alone = NeverAlone>
Piece in_statements_of_rows(Piece one_by_one, Watched watched, std::string_view kind, const std::vector<R>& records,
                            std::uint64_t* counter, WriteMany write_many, Alone alone = {}) {
  if (watched == Watched::yes) return one_by_one;
  constexpr std::size_t kRows = models::kRowsPerWrite;
  return {(records.size() + kRows - 1) / kRows,
          [one = std::move(one_by_one.apply), kind, &records, counter, write_many, alone](db::Connection& conn,
                                                                                         std::size_t batch) -> Status {
            const std::size_t from = batch * kRows;
            const std::size_t to = std::min(records.size(), from + kRows);
            const bool whole_statement =
                to - from == kRows && std::none_of(records.begin() + static_cast<std::ptrdiff_t>(from),
                                                   records.begin() + static_cast<std::ptrdiff_t>(to), alone);
            if (whole_statement) {
              db::DbResult<int> changed = write_many(conn, std::span<const R, kRows>(records.data() + from, kRows));
              if (changed) {
                if (counter != nullptr) *counter += static_cast<std::uint64_t>(*changed);
                return {};
              }
              // An error that took the transaction with it leaves nothing to write again into.
              if (!conn.in_transaction()) {
                return err(failure_text(kind, id_text(records[from]), changed.error().text()));
              }
            }
            for (std::size_t i = from; i < to; ++i) TRY(one(conn, i));
            return {};
          }};
}

template <class R, class Changed = NoOrder>
Piece rows_of(const BoundStep<R>& step, const std::vector<R>& records, std::uint64_t* counter = nullptr,
              Changed changed = {}, Watched watched = Watched::no) {
  Piece one_by_one = records_of(
      step.step.kind, step.step.refused, records, counter,
      [&step](db::Connection& conn, const R& record) { return run_bound(conn, step, record); }, changed);
  // A step that names no changed order has nothing to name.
  if (std::is_same_v<Changed, NoOrder>) watched = Watched::no;
  return in_statements_of_rows(std::move(one_by_one), watched, step.step.kind, records, counter,
                               [&step](db::Connection& conn, std::span<const R, models::kRowsPerWrite> rows) {
                                 return models::write_records(conn, step.step.rows_sql, step.binder,
                                                              std::span<const R>(rows));
                               });
}

// Rows that exist once per key by nature (one aggregate per day, one offer
// per order): a row of another id for a key already stored is passed over
// with a warning, and the stored row stays.
template <class R>
Piece once_per_key(const BoundStep<R>& step, std::string_view table, std::string_view key_column,
                   const std::vector<R>& records) {
  return {records.size(), [&step, table, key_column, &records](db::Connection& conn, std::size_t i) -> Status {
            const R& record = records[i];
            const std::string id = id_text(record);
            auto applied =
                TRY(apply_record(step.step.kind, id, step.step.refused, [&] { return run_bound(conn, step, record); }));
            if (applied.changed > 0 || applied.passed_over) return {};
            auto has_id = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM " + std::string(table) + " WHERE id = ?1", id);
            if (has_id && *has_id == 0) {
              logger()->warn("{}", failure_text(step.step.kind, id,
                                                std::string(key_column) + " already stored under another id"));
            }
            return {};
          }};
}

// The guard of rows that change: the copy's stamp (`column`) later than the
// stored row's as instants, whatever text forms the terminals wrote them in
// (an offset or none, a fraction or none; one without an offset is the
// program's local time), never the text that sorts after; a stored stamp
// that reads as no time gives way to one that does. Every door bounds a
// received stamp first (received_stamps.hpp), so a copy wins by no stamp
// ahead of this terminal's clock.
inline std::string later_instant(std::string_view table, std::string_view column = "updated_at") {
  const std::string incoming = instant_sql("excluded." + std::string(column), NaiveTimes::local);
  const std::string stored = instant_sql(std::string(table) + "." + std::string(column), NaiveTimes::local);
  return incoming + " > " + stored + " OR (" + stored + " IS NULL AND " + incoming + " IS NOT NULL)";
}

// The copy's stamp and the stored row's name one instant.
inline std::string same_instant(std::string_view table, std::string_view column = "updated_at") {
  return instant_sql("excluded." + std::string(column), NaiveTimes::local) + " = " +
         instant_sql(std::string(table) + "." + std::string(column), NaiveTimes::local);
}

inline std::string update_only(std::span<const std::string_view> columns) {
  std::string out;
  for (std::string_view c : columns) {
    if (!out.empty()) out += ", ";
    out += std::string(c) + " = excluded." + std::string(c);
  }
  return out;
}

// What one import run keeps beside its pieces.
struct ImportState {
  ImportState(const FullSyncBundle& b, ImportStats& s, ChangedOrders* c, Carried k,
              std::vector<std::string> with = {})
      : bundle(b), stats(s), changed(c), carried(k), written_with(std::move(with)) {
    // A tax row is weighed against the copy of its order it came with.
    if (!bundle.order_tax_breakdowns.empty()) {
      for (const auto& order : bundle.orders) order_stamps.emplace(order.id, order.updated_at);
    }
    // Only a caller that asks which orders changed needs a year's lines and
    // tickets mapped to their orders.
    if (changed == nullptr) return;
    for (const auto& line : bundle.order_items) lines_to_orders.emplace(line.id, line.order_id);
    for (const auto& kot : bundle.kots) kots_to_orders.emplace(kot.id, kot.order_id);
  }
  const FullSyncBundle& bundle;
  ImportStats& stats;
  ChangedOrders* changed;
  // A whole copy says by what it lacks that a row is gone; the rows one
  // change wrote say nothing of the rest.
  Carried carried;
  // The orders whose rows the same change wrote beside the bundle's (the
  // orders an entry moved lines out of, applied after it): a line or KOT
  // may move out of one of them, or out of an order the bundle carries.
  std::vector<std::string> written_with;
  std::vector<models::SyncCashDeclaration> declarations;
  std::vector<models::SyncAggregatorEvent> notices;
  std::unordered_map<std::string_view, std::string_view> lines_to_orders;
  std::unordered_map<std::string_view, std::string_view> kots_to_orders;
  // The orders of the bundle whose stored row this import, or an earlier
  // one that ended before their lines, replaced with the bundle's copy: by
  // id, the copy's `updated_at`. Read once the orders are in.
  std::unordered_map<std::string_view, std::string_view> replaced_orders;
  // The `updated_at` of each order the bundle carries, by id, when it
  // carries tax rows.
  std::unordered_map<std::string_view, std::string_view> order_stamps;
  // The orders that lines or KOTs moved into or out of here.
  std::set<std::string> moved_orders;
  // The orders of the bundle that were not held here before it.
  std::set<std::string> fresh_orders;
  // The orders whose held bill keeps its tax rows against the copy's.
  std::set<std::string, std::less<>> held_bills_kept;
  // A push the primary judges: its bills are judged as they came, never
  // made again here, and a copy moves no line into an order whose copy is
  // no newer than the one held (import_sales.cpp).
  bool judged = false;
  // A pull from a primary of an earlier release (SlicedImport): a row this
  // terminal's refused change moved stays (import_sales.cpp rows_moved).
  bool own_refused_moves_stay = false;
  // Of a pull: what was held when it was asked for (SlicedImport).
  const HeldWhenAsked* held_when_asked = nullptr;
  // Of a pull: a held refund's round-off of 0.00 takes the copy's (SlicedImport).
  bool refund_round_offs_from_copy = false;

  std::string_view order_of_line(std::string_view id) const {
    auto it = lines_to_orders.find(id);
    return it == lines_to_orders.end() ? std::string_view() : it->second;
  }
  std::optional<std::string_view> stamp_of_order(std::string_view id) const {
    auto it = order_stamps.find(id);
    if (it == order_stamps.end()) return std::nullopt;
    return it->second;
  }
  std::string_view order_of_kot(std::string_view id) const {
    auto it = kots_to_orders.find(id);
    return it == kots_to_orders.end() ? std::string_view() : it->second;
  }
  // Whether a step must name each order it changed.
  Watched watched() const { return changed != nullptr ? Watched::yes : Watched::no; }
  void touched(std::string_view order_id) {
    if (changed != nullptr && !order_id.empty()) changed->emplace(order_id);
  }
};

// The steps of each part of the import, appended to `pieces` in the
// import's order: owners, sales and the kitchen (import_sales.cpp), then
// the ledgers (import_ledgers.cpp), then the drawer, stock and platforms'
// records (import_back_office.cpp).
void plan_sales(ImportState& state, std::vector<Piece>& pieces);
void plan_ledgers(ImportState& state, std::vector<Piece>& pieces);
void plan_back_office(ImportState& state, std::vector<Piece>& pieces);
// The lines that whole-line cancellations removed (import_sales.cpp).
Status remove_cancelled_lines(db::Connection& conn, ImportState& state);

// ---- a push dealt out by order (order_groups.cpp) ----

// Each order of a bundle with every row that hangs on it (its lines and
// their add-ons, tickets and their lines, changes and cancellations, tax
// rows, payments, refunds and their tax rows, credit notes with their lines
// and tax rows, platform rows, offers and their use, coupons, discounts and
// pours), found by the ids the bundle gives or, for a row that points at a
// stored line, ticket, refund or note, by that row's order here; groups of
// up to `per_group` orders in the order the bundle names them. What hangs
// on no order stays in `rest`, with the bundle's own fields.
struct OrderGroups {
  FullSyncBundle rest;
  std::vector<FullSyncBundle> groups;
  std::vector<std::vector<std::string>> orders;     // each group's
  std::vector<std::vector<std::string>> customers;  // each group's, by their ledger rows that name no order
};
Result<OrderGroups> split_by_order(db::Connection& conn, FullSyncBundle bundle, std::size_t per_group);
// The same for a whole push on the shared `db`: its look-ups in turns, each
// holding the connection briefly, and the rows dealt out with none held.
Result<OrderGroups> split_by_order(db::Database& db, FullSyncBundle bundle, std::size_t per_group);

}  // namespace tavolyn::sync::full_sync::import_plan
