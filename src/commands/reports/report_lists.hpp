#pragma once
// A breakdown list whose rows, should any of them fail to read, leave the
// whole list empty while the report goes on; only a statement that cannot be
// prepared or bound fails the report. Runs on the caller's locked connection.

#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::reports {

template <class R, class... A>
Result<std::vector<R>> list_or_empty(db::Connection& conn, std::string_view sql, const A&... params) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(params...); !bound) return err(bound.error().text());
  std::vector<R> out;
  models::RowReader<R> read;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) return std::vector<R>{};
    if (!*has_row) return out;
    auto row = read(stmt->row());
    if (!row) return std::vector<R>{};
    out.push_back(std::move(row).value());
  }
}

}  // namespace tavolyn::reports
