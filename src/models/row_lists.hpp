#pragma once
// Lists that forgive a bad row: read_readable_rows steps through the rows of
// one select in its order and leaves out a row that does not read as R (a
// NULL where a value is required, a value of another kind) without a word;
// a failure while stepping ends the list there. Only a statement that cannot
// be prepared, bound or started fails the list, and ListFailure says which.
// The handhelds' lists read this way, so one damaged row never blanks a
// waiter's screen.
//
// Thread safety: that of the connection the caller holds. Statements go
// through the connection's statement cache.

#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// Why a list could not be read: its statement did not prepare, or it did
// not bind or start. `text` is the database's.
struct ListFailure {
  bool prepare = false;
  std::string text;
};
template <class R>
using ReadableRows = Result<std::vector<R>, ListFailure>;

// Binds `binds` in order to the cached statement `sql` and reads every row
// that reads as R.
template <json::Record R>
ReadableRows<R> read_readable_rows(db::Connection& conn, const std::string& sql,
                                   const std::vector<db::Value>& binds = {}) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(ListFailure{true, stmt.error().text()});
  for (std::size_t i = 0; i < binds.size(); ++i) {
    if (auto bound = stmt->bind(static_cast<int>(i + 1), binds[i]); !bound) {
      return err(ListFailure{false, bound.error().text()});
    }
  }
  if (static_cast<std::size_t>(stmt->parameter_count()) != binds.size()) {
    return err(ListFailure{false, "wrong number of parameters to bind"});
  }
  std::vector<R> out;
  RowReader<R> reader;
  bool first = true;
  while (true) {
    auto more = stmt->step();
    if (!more) {
      if (first) return err(ListFailure{false, more.error().text()});
      break;
    }
    first = false;
    if (!*more) break;
    if (auto row = reader(stmt->row())) out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace tavolyn::models
