#pragma once
// Reading the rows of a report query into records of their declaration
// (models::RowReader), the one way the day-end reports read lists. Runs on
// the caller's locked connection.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::day_end {

// What a list does with a row it cannot read (or a step that fails).
enum class UnreadRow {
  skip,  // leaves the row out (a failed step ends the list)
  fail,  // fails the whole list: `failure` + the database's text
  empty,  // leaves the whole list empty, and the report goes on
};

// Every row of `sql` bound to `params`. A statement that cannot be prepared
// or bound fails with the database's text alone.
template <class R, class... A>
Result<std::vector<R>> read_rows(db::Connection& conn, std::string_view sql, UnreadRow unread,
                                 std::string_view failure, const A&... params) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(params...); !bound) return err(bound.error().text());
  std::vector<R> out;
  models::RowReader<R> read;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) {
      if (unread == UnreadRow::fail) return err(std::string(failure) + has_row.error().text());
      if (unread == UnreadRow::empty) return std::vector<R>{};
      break;
    }
    if (!*has_row) break;
    auto row = read(stmt->row());
    if (row) {
      out.push_back(std::move(row).value());
    } else if (unread == UnreadRow::fail) {
      return err(std::string(failure) + row.error().text());
    } else if (unread == UnreadRow::empty) {
      return std::vector<R>{};
    }
  }
  return out;
}

// The one row of a summing query, or nothing when it cannot be run or read:
// the figures of such a query then count as 0.
template <class R, class... A>
R sums_or_zero(db::Connection& conn, std::string_view sql, const A&... params) {
  auto row = conn.query_row(sql, models::RowReader<R>{}, params...);
  return row ? std::move(row).value() : R{};
}

}  // namespace tavolyn::day_end
