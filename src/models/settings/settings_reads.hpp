#pragma once
// Row 1 of `settings` read through a projection: a record whose fields each
// name one column of the row (declared with column()), kept beside the other
// settings projections in models/settings/projections.hpp. An operation reads
// the one projection it needs once and hands the values to its steps.
//
// The select list is the projection's columns in declaration order, built
// once per projection; nothing is put in place of NULL. Fields are optional
// where the column may hold NULL, and each caller keeps its own fallback
// (`s->kds_warning_threshold.value_or(10)`), the value its reads always used.
//
// read_settings: the projection, or "Query returned no rows" when there is no
// row 1. find_settings: none when there is no row 1. Either gives the
// database's error for a column that is missing or holds another storage
// class. Thread safety: that of the connection the caller holds.

#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// "SELECT <P's columns> FROM settings WHERE id = 1".
template <json::Record P>
const std::string& settings_select() {
  static const std::string sql = [] {
    using C = json::Codec<P>;
    std::string text = "SELECT ";
    bool first = true;
    auto add = [&](std::string_view column) {
      if (column.empty()) return;
      if (!first) text += ", ";
      text += column;
      first = false;
    };
    json::for_each_field(C::spec.fields, [&](const auto& f) { add(f.column_name); });
    return text + " FROM settings WHERE id = 1";
  }();
  return sql;
}

template <json::Record P>
db::DbResult<P> read_settings(db::Connection& conn) {
  return conn.query_row(settings_select<P>(), RowReader<P>{});
}

template <json::Record P>
db::DbResult<std::optional<P>> find_settings(db::Connection& conn) {
  auto stmt = TRY(conn.prepare_cached(settings_select<P>()));
  if (!TRY(stmt.step())) return std::optional<P>{};
  return std::optional<P>(TRY(RowReader<P>{}(stmt.row())));
}

}  // namespace tavolyn::models
