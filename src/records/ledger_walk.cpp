/*
 * Finds how far back a change reaches into a customer's ledger and loads just the rows from there
 * on. The kept total already counts the added rows, so walk_from_change subtracts the loaded ones
 * from it to get the sum ahead, without reading earlier rows. Both ledgers share this path and
 * differ only in the SQL text that statements_of builds.
 */
#include "records/ledger_walk.hpp"

#include <optional>
#include <type_traits>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::ledgers {
namespace {

// `instant` is empty when SQLite's julianday() gives NULL for the row's time; `place` is the
// rowid, which breaks ties.
struct Place {
  std::optional<double> instant;
  std::int64_t place = 0;
};
constexpr auto json_record(std::type_identity<Place>) {
  return json::record<Place>("LedgerPlace", models::column("instant", &Place::instant),
                             models::column("place", &Place::place));
}

struct StoredMovement {
  std::string id;
  std::string type;
  std::int64_t units = 0;
};
constexpr auto json_record(std::type_identity<StoredMovement>) {
  using R = StoredMovement;
  return json::record<R>("LedgerMovement", models::column("id", &R::id), models::column("type", &R::type),
                         models::column("units", &R::units));
}

// The statements of one ledger, made once.
struct Statements {
  std::string first_added;
  std::string from_place;
  std::string whole;
  std::string sum;
};
Statements statements_of(const Ledger& l) {
  const std::string table(l.table);
  const std::string rows = "SELECT id, transaction_type AS type, " + std::string(l.movement) + " AS units FROM " +
                           table + " WHERE customer_id = ?1";
  // All three row statements share this order, so the first added row found is also where the walk
  // starts. SQLite sorts NULL instants first.
  const std::string order = " ORDER BY julianday(created_at), rowid";
  return {
      // By id, not by customer: the customer's index would read every row
      // of the ledger to find the few the change wrote.
      "SELECT julianday(created_at) AS instant, rowid AS place FROM " + table +
          " WHERE id IN (SELECT value FROM json_each(?1)) AND +customer_id = ?2" + order + " LIMIT 1",
      // The range on the instant reads the customer's index from the place on.
      rows + " AND julianday(created_at) >= ?2 AND (julianday(created_at) > ?2 OR rowid >= ?3)" + order,
      rows + order,
      "SELECT COALESCE((SELECT " + std::string(l.sum) + " FROM customer_ledger_sums WHERE customer_id = ?1), 0)",
  };
}
const Statements& statements(const Ledger& l) {
  static const Statements credit = statements_of(kCredit);
  static const Statements points = statements_of(kPoints);
  return l.table == kCredit.table ? credit : points;
}

}  // namespace

// The scalar subquery inside COALESCE yields one row even for an unknown customer, so that case
// reads 0 and is no error.
Result<std::int64_t> ledger_sum(db::Connection& conn, const Ledger& ledger, std::string_view customer_id) {
  auto sum = conn.query_one<std::int64_t>(statements(ledger).sum, customer_id);
  if (!sum) return err(sum.error().text());
  return *sum;
}

Result<Walk> walk_from_change(db::Connection& conn, const Ledger& ledger, std::string_view customer_id,
                              const std::set<std::string>& added) {
  const Statements& sql = statements(ledger);
  Walk walk;
  walk.ahead = TRY(ledger_sum(conn, ledger, customer_id));
  if (added.empty()) return walk;
  auto first = conn.query_map(sql.first_added, models::RowReader<Place>{},
                              json::to_json(std::vector<std::string>(added.begin(), added.end())), customer_id);
  if (!first) return err(first.error().text());
  if (first->empty()) return walk;
  const Place& from = first->front();
  // A comparison with NULL is never true in SQL, so a start without an instant needs the unbounded
  // statement.
  auto rows = from.instant
                  ? conn.query_map(sql.from_place, models::RowReader<StoredMovement>{}, customer_id, *from.instant,
                                   from.place)
                  : conn.query_map(sql.whole, models::RowReader<StoredMovement>{}, customer_id);
  if (!rows) return err(rows.error().text());
  walk.rows.reserve(rows->size());
  for (auto& r : *rows) {
    // With a total of 700 and loaded rows of 500 and -200, `ahead` goes 700, 200, 400.
    walk.ahead -= r.units;
    // Looked up before the id is moved out of `r`.
    const bool is_added = added.contains(r.id);
    walk.rows.push_back({std::move(r.id), std::move(r.type), r.units, is_added});
  }
  return walk;
}

}  // namespace tavolyn::ledgers
