#pragma once
// The query planner's statistics of pos.db (sqlite_stat1), gathered by the
// program itself.
//
// Without statistics SQLite guesses every table's size and every index's
// selectivity alike, and on a year of orders some guesses are ruinous: the
// sales report's payments per method walked every completed payment once
// per day of the range (27 s on a year) instead of each day's orders and
// their payments (0.13 s). SQLite 3.40's `PRAGMA optimize` looks only at the
// tables the same connection's queries already used, so on a connection
// that has just opened it does nothing; the tables are therefore named and
// analysed here, each under `PRAGMA analysis_limit`, which bounds what
// ANALYZE reads per index whatever the table's size (about 3 ms for the
// orders of a year and their 21 indexes, 50 ms for every table of the file).
//
// A table gets statistics once it holds kStatisticsFromRows rows, and again
// when it has grown kStatisticsDrift times past what they say. A table
// smaller than that keeps SQLite's guesses: its plans cost little either way,
// and a figure taken from a handful of rows would mislead the planner once
// the table grows. ANALYZE bumps the schema's version, so every connection
// (the read pool's too) plans with the new figures from its next statement.
//
// Who gathers: the opening of an existing file (after the migrations, which
// may have rebuilt tables and with them dropped their figures), the end of a
// fresh terminal's full-sync import, and the host, from time to time, in
// writes of one table each.
//
// Thread safety: the functions take the caller's connection or database.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// Rows of each index that ANALYZE reads at most.
inline constexpr int kAnalysisLimit = 1000;
inline constexpr std::int64_t kStatisticsFromRows = 1000;
inline constexpr std::int64_t kStatisticsDrift = 2;

// The tables of the main schema that need statistics by the rule above,
// in the schema's order. Cheap: one index seek per table, and a count only
// of a table whose largest rowid says it may have grown. Errors: the
// database's text.
DbResult<std::vector<std::string>> tables_needing_statistics(Connection& conn);

// Analyses `tables` under kAnalysisLimit, in one savepoint of the caller's
// connection (inside its transaction, or as one of its own); the
// connection's own analysis_limit is put back.
DbResult<void> gather_statistics(Connection& conn, const std::vector<std::string>& tables);

// Both of the above: every table that needs statistics gets them. Returns
// how many did.
DbResult<std::size_t> gather_needed_statistics(Connection& conn);

// For a host that runs for days: the tables that need statistics found on
// the read pool, then each analysed in a write of its own, so that a till's
// write waits for one table at most. `longest_write` is the longest any
// write held the connection.
struct StatisticsGathered {
  std::vector<std::string> tables;
  std::chrono::microseconds longest_write{0};
};
Result<StatisticsGathered> gather_needed_statistics_in_steps(Database& db);

}  // namespace tavolyn::db
