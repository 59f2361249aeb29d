#pragma once
// The bar's lists are one select with filters added as numbered
// placeholders: this runs such a statement with its values in order and
// reads every row as R, all or nothing. Errors are the database's text.

#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::bar {

template <class R>
Result<std::vector<R>> read_rows(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& values) {
  auto rows = [&]() -> db::DbResult<std::vector<R>> {
    auto stmt = TRY(conn.prepare_cached(sql));
    for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
    std::vector<R> out;
    models::RowReader<R> reader;
    while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
    return out;
  }();
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

}  // namespace tavolyn::bar
