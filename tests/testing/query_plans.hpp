#pragma once
// What SQLite plans for the statements a connection runs: a recorder of the
// statement texts that start running on a connection, and a check of one
// text's plan for reading all of a table that grows with the restaurant's
// sales (orders, their lines, KOTs, payments, the logs ...).
//
// Without statistics a plan does not depend on the rows, so a small test
// database shows the plan that a year of orders gets before the program
// first gathers statistics for it (db/statistics.hpp); a test that loads the
// statistics of a year into such a database shows the plans of a year after.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::testing {

// The tables whose rows grow with every day of service.
const std::vector<std::string_view>& growing_tables();

// Records the text of every statement that starts running on `conn` (from
// any thread), and on every connection to the same file that opens while
// the recorder lives (the read-only ones a database opens for its reads),
// each distinct text once, until it goes away. One recorder at a time.
class StatementRecorder {
 public:
  explicit StatementRecorder(db::Connection& conn);
  ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  // The texts recorded since the last call, in the order they first ran.
  std::vector<std::string> take();

  // The trace callback: records `statement` for the recorder `self`.
  static int record(unsigned type, void* self, void* statement, void* text);

 private:

  db::Connection& conn_;
  std::mutex mutex_;
  std::vector<std::string> texts_;  // guarded by mutex_
};

// The lines of the plan of `sql` that read a growing table whole: a scan of
// the table or of one of its indexes, unless it is the statement's own scan
// that yields rows in the order asked for and so ends at its LIMIT. Empty
// for statements that have no plan (transactions, pragmas). A statement
// that cannot be planned gives one line with the error.
std::vector<std::string> whole_table_reads(db::Connection& conn, const std::string& sql);

// The lines of the plan of `sql` that read `table` other than by a key, one
// row per lookup: a scan, a search of any other index (a partial index
// searched for its own condition reads every row of it, up to the LIMIT,
// however many of them the statement then drops), or a Bloom filter over it. For a list whose rows must
// each come by key from a smaller set. A statement that cannot be planned
// gives one line with the error.
std::vector<std::string> reads_not_by_key(db::Connection& conn, const std::string& sql, std::string_view table);

// The lines of the plan of `sql` that read `table` other than by a key or
// through one of `indexes`: a read the planner may take elsewhere once a
// file's statistics say otherwise, for a read that must stay on the indexes
// made for it. A statement that cannot be planned gives one line with the
// error.
std::vector<std::string> reads_not_through(db::Connection& conn, const std::string& sql, std::string_view table,
                                           const std::vector<std::string>& indexes);

// True when the plan of `sql` sorts its rows for the ORDER BY instead of
// reading them in that order from an index: a sorted list reads every row
// that qualifies before it returns the first.
bool sorts_for_order_by(db::Connection& conn, const std::string& sql);

// `sql` with a long column list cut short, for messages.
std::string short_sql(const std::string& sql);

// The whole plan of `sql`, one line per step, indented by depth: for messages.
std::string plan_text(db::Connection& conn, const std::string& sql);

}  // namespace tavolyn::testing
