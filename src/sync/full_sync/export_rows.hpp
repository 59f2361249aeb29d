#pragma once

// The readers every list of the full-sync export shares: the select list of a
// record's declaration, the exporter shape (prepare, bind, read every row or
// name the failure) and the filters of dated tables. Kept apart from
// export.hpp so that the lists, each a heavy set of record readers, compile in
// units of their own instead of one that takes minutes.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/business_date.hpp"
#include "models/row.hpp"
#include "sync/full_sync/bundle_stream.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/export_writers.hpp"

namespace tavolyn::sync::full_sync::export_rows {

// A column whose value the reader takes in place of the stored one.
struct Expr {
  std::string_view column;
  std::string expression;
};

// Readers that never fail on their column: the value when it reads as a
// signed 32-bit integer (or text), the default otherwise.
inline std::string int_or(std::string_view c, std::string_view fallback) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 THEN " + col +
         " ELSE " + std::string(fallback) + " END";
}
inline std::string text_or(std::string_view c, std::string_view fallback) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'text' THEN " + col + " ELSE '" + std::string(fallback) + "' END";
}
// True only for a readable non-zero integer; never fails.
inline std::string non_zero(std::string_view c) {
  const std::string col(c);
  return "(typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 AND " + col + " <> 0)";
}
// True only for 1; a column that is no 32-bit integer (NULL included) gives
// NULL, which the boolean reader refuses.
inline std::string equal_to_one(std::string_view c) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 THEN " + col +
         " = 1 END";
}
// As equal_to_one, with a default for NULL.
inline std::string equal_to_one_or(std::string_view c, std::string_view when_null) {
  return equal_to_one("COALESCE(" + std::string(c) + ", " + std::string(when_null) + ")");
}
inline std::string zero_if_null(std::string_view c) { return "COALESCE(" + std::string(c) + ", 0)"; }
// An amount no command writes (infinite, or NULL where a NaN was bound) as
// 0: JSON carries no infinity, and one such row would stop every pull.
inline std::string finite_or_zero(std::string_view c) {
  const std::string col(c);
  return "CASE WHEN abs(" + col + ") <= 1e300 THEN " + col + " ELSE 0 END";
}

// The select list of R: each column of its declaration in field order,
// from `alias` (with a trailing "."), or the given expression instead, each
// named as its column so that the record's reader finds it.
template <json::Record R>
std::string select_list(std::string_view alias, const std::vector<Expr>& exprs = {}) {
  using C = json::Codec<R>;
  std::string out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          std::string_view column = json::field_at<I>(C::spec.fields).column_name;
          if (column.empty() || column == models::kSameRow) return;
          if (!out.empty()) out += ", ";
          auto e = std::find_if(exprs.begin(), exprs.end(), [&](const Expr& x) { return x.column == column; });
          if (e != exprs.end()) {
            out += e->expression;
          } else {
            out += alias;
            out += column;
          }
          out += " AS ";
          out += column;
        }(),
        ...);
  }(typename C::Indices{});
  return out;
}

// Binds the filter's values; a count that does not fit is the query error.
inline db::DbResult<void> bind_values(db::Statement& stmt, const std::vector<std::string>& values) {
  if (stmt.parameter_count() != static_cast<int>(values.size())) {
    return err(db::DbError::other("Wrong number of parameters passed to query. Got " + std::to_string(values.size()) +
                                  ", needed " + std::to_string(stmt.parameter_count())));
  }
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i) + 1, values[i]));
  return {};
}

// The three failure texts of one list.
struct Texts {
  std::string prepare, query, collect;
};

inline Texts texts_for(std::string_view word, ExportMode::Wording wording) {
  std::string name(word);
  if (wording == ExportMode::Wording::full) {
    return {"Failed to prepare " + name + " export: ", "Failed to query " + name + ": ",
            "Failed to collect " + name + ": "};
  }
  name += " range";
  return {"Failed to prepare " + name + (wording == ExportMode::Wording::range_head ? " export: " : ": "),
          "Failed to query " + name + ": ", "Failed to collect " + name + ": "};
}

// Where each record of a list goes: into the list, or straight into the
// bundle's stream when the export writes one.
template <class R>
struct RecordsOut {
  BundleStream* stream = nullptr;
  std::vector<R> list;

  Status add(R&& record) {
    if (stream == nullptr) {
      list.push_back(std::move(record));
      return {};
    }
    return stream->element([&](std::string& out) { json::write_json(out, record); });
  }
};

// The exporter shape: prepare, bind, read every row, or one of the three
// texts. Each row read as Row goes out as `to_record` makes it (the row
// itself unless a list reads more than its record holds).
template <json::Record R, json::Record Row = R, class ToRecord = std::identity>
Result<std::vector<R>> collect(db::Connection& conn, const Texts& texts, const std::string& sql,
                               const std::vector<std::string>& values, BundleStream* stream = nullptr,
                               ToRecord to_record = {}) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(texts.prepare + stmt.error().text());
  if (auto bound = bind_values(*stmt, values); !bound) return err(texts.query + bound.error().text());
  RecordsOut<R> out{stream, {}};
  models::RowReader<Row> reader;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err(texts.collect + has_row.error().text());
    if (!*has_row) break;
    auto record = reader(stmt->row());
    if (!record) return err(texts.collect + record.error().text());
    TRY(out.add(R(to_record(std::move(record).value()))));
  }
  return std::move(out.list);
}

// Rows that do not read are passed over; a failed step ends the list.
template <json::Record R>
Result<std::vector<R>> collect_readable(db::Connection& conn, const ExportMode& mode, std::string_view word,
                                        const std::string& sql, const std::vector<std::string>& values,
                                        db::DbResult<R> (*map)(const db::Row&)) {
  const Texts texts = texts_for(word, mode.wording);
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(texts.prepare + stmt.error().text());
  if (auto bound = bind_values(*stmt, values); !bound) return err(texts.query + bound.error().text());
  RecordsOut<R> out{mode.stream, {}};
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    if (auto record = map(stmt->row())) TRY(out.add(std::move(record).value()));
  }
  return std::move(out.list);
}

template <json::Record R>
Result<std::vector<R>> whole_table(db::Connection& conn, std::string_view word, const std::string& sql) {
  return collect<R>(conn, texts_for(word, ExportMode::Wording::full), sql, {});
}

template <json::Record R, json::Record Row = R, class ToRecord = std::identity>
Result<std::vector<R>> filtered(db::Connection& conn, const ExportMode& mode, std::string_view word,
                                const std::string& select, const ExportFilter& filter, ToRecord to_record = {}) {
  return collect<R, Row>(conn, texts_for(word, mode.wording), select + " WHERE " + filter.fragment, filter.values,
                         mode.stream, std::move(to_record));
}

// Selects R's columns of one table (no alias) filtered by calendar day.
template <json::Record R>
Result<std::vector<R>> by_calendar_day(db::Connection& conn, const ExportMode& mode, std::string_view table,
                                       NaiveTimes naive, const std::vector<Expr>& exprs = {}) {
  return filtered<R>(conn, mode, table, "SELECT " + select_list<R>("", exprs) + " FROM " + std::string(table),
                     today_or_since_filter(mode, "created_at", naive));
}

// A row that lives on (a shift, a settlement) belongs to each range in which
// it was created or last changed: one opened before a range and closed in it
// is part of that range's history.
inline ExportFilter opened_or_changed_in_range(const DateRange& range, std::string_view changed_column = "updated_at") {
  ExportFilter opened = date_range_filter("DATE(created_at)", range.from, range.to);
  ExportFilter changed = date_range_filter("DATE(" + std::string(changed_column) + ")", range.from, range.to);
  opened.fragment = "(" + opened.fragment + ") OR (" + changed.fragment + ")";
  opened.values.insert(opened.values.end(), changed.values.begin(), changed.values.end());
  return opened;
}

// The calendar date: the business date of a day that starts at midnight.
inline std::string local_date(SystemTime now) { return db::business_date_at(now, 0); }

template <json::Record R>
std::string breakdown_select(std::string_view from, const std::vector<Expr>& exprs = {}) {
  return "SELECT " + select_list<R>("tb.", exprs) + " FROM " + std::string(from);
}

// The kitchen's select lists (export_kitchen.cpp), which the one-order export
// reads with its own filter.
const std::string& kots_select();
const std::string& kot_items_select();
// The money's (export_money.cpp), for the same export.
const std::string& payments_select();
const std::string& payment_refunds_select();
const std::string& order_tax_select();
const std::string& refund_tax_select();      // "tb." joined with "pr." (payment_refunds)
const std::string& credit_notes_select();    // no alias
const std::string& credit_note_items_select();  // "ci." joined with "cn." (credit_notes)
const std::string& cn_tax_select();          // "tb." joined with "cn."

}  // namespace tavolyn::sync::full_sync::export_rows
