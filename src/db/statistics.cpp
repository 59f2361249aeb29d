#include "db/statistics.hpp"

#include <algorithm>
#include <optional>

#include "db/identifier.hpp"

namespace tavolyn::db {
namespace {

DbResult<bool> has_stat_table(Connection& conn) {
  return conn.query_one<bool>("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'");
}

}  // namespace

DbResult<std::vector<std::string>> tables_needing_statistics(Connection& conn) {
  struct Table {
    std::string name;
    bool has_rowid = true;
  };
  const auto table_of = [](const Row& row) -> DbResult<Table> {
    auto name = TRY(row.get<std::string>(0));
    return Table{std::move(name), TRY(row.get<std::int64_t>(1)) == 0};
  };
  const auto tables = TRY(conn.query_map(
      "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY name",
      table_of));
  const bool stats_kept = TRY(has_stat_table(conn));
  std::vector<std::string> out;
  for (const auto& table : tables) {
    std::optional<std::int64_t> known;
    if (stats_kept) {
      // Each row's figures begin with the table's row count.
      known = TRY(conn.query_one<std::optional<std::int64_t>>(
          "SELECT MAX(CAST(stat AS INTEGER)) FROM sqlite_stat1 WHERE tbl = ?1", table.name));
    }
    const std::int64_t enough = std::max(kStatisticsFromRows, known ? *known * kStatisticsDrift : 0);
    // The largest rowid is an index seek and never below the row count;
    // after deletions it is above it, so a table that seems to have grown
    // is counted before it is analysed again.
    if (table.has_rowid) {
      const std::string top_sql = "SELECT MAX(rowid) FROM " + quote_identifier(table.name);
      const auto top = TRY(conn.query_one<std::optional<std::int64_t>>(top_sql));
      if (!top || *top < enough) continue;
    }
    const std::string count_sql = "SELECT COUNT(*) FROM " + quote_identifier(table.name);
    if (TRY(conn.query_one<std::int64_t>(count_sql)) < enough) continue;
    out.push_back(table.name);
  }
  return out;
}

DbResult<void> gather_statistics(Connection& conn, const std::vector<std::string>& tables) {
  if (tables.empty()) return {};
  const auto limit = TRY(conn.query_one<std::int64_t>("PRAGMA analysis_limit"));
  TRY(conn.execute_batch("PRAGMA analysis_limit = " + std::to_string(kAnalysisLimit)));
  auto analysed = [&]() -> DbResult<void> {
    auto savepoint = TRY(conn.savepoint("planner_statistics"));
    for (const auto& table : tables) TRY(conn.execute_batch("ANALYZE " + quote_identifier(table)));
    return savepoint.commit();
  }();
  auto restored = conn.execute_batch("PRAGMA analysis_limit = " + std::to_string(limit));
  if (!analysed) return analysed;
  return restored;
}

DbResult<std::size_t> gather_needed_statistics(Connection& conn) {
  const auto tables = TRY(tables_needing_statistics(conn));
  TRY(gather_statistics(conn, tables));
  return tables.size();
}

Result<StatisticsGathered> gather_needed_statistics_in_steps(Database& db) {
  StatisticsGathered out;
  auto tables = db.read([](Connection& conn) -> Result<std::vector<std::string>> {
    auto found = tables_needing_statistics(conn);
    if (!found) return err(found.error().text());
    return std::move(*found);
  });
  if (!tables) return err(tables.error());
  for (const auto& table : *tables) {
    auto step = db.run([&](LockedConnection& locked) -> Status {
      const auto taken = std::chrono::steady_clock::now();
      auto tx = locked->immediate_transaction();
      if (!tx) return err(tx.error().text());
      if (auto done = gather_statistics(*locked, {table}); !done) return err(done.error().text());
      if (auto committed = tx->commit(); !committed) return err(committed.error().text());
      out.longest_write = std::max(out.longest_write, std::chrono::duration_cast<std::chrono::microseconds>(
                                                          std::chrono::steady_clock::now() - taken));
      return {};
    });
    if (!step) return err(step.error());
    out.tables.push_back(table);
  }
  return out;
}

}  // namespace tavolyn::db
