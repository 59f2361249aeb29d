#pragma once
// A list of records written without the fields that hold no value. A reader
// of a record takes a missing optional field as absent, as it takes null, so
// the list reads back the same through the record's own readers; only the
// bytes differ (a change log entry's rows: thousands a day, kept a week, and
// sent to every terminal). An optional field whose default is some value
// other than absent is still written, null when absent. Reading, the tree
// form and every use as a list are std::vector's.

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/record.hpp"

namespace tavolyn::json {

template <Record R>
struct CompactRows : std::vector<R> {
  using std::vector<R>::vector;
  CompactRows() = default;
  CompactRows(std::vector<R> rows) : std::vector<R>(std::move(rows)) {}  // NOLINT: implicit by design
};

template <Record R>
struct Codec<CompactRows<R>> {
  using List = std::vector<R>;

  static std::string expected() { return Codec<List>::expected(); }

  // Whether `f` may be left out when it holds nothing: read back, it is
  // absent again.
  template <class F>
  static constexpr bool leaves_out_absent() {
    using D = decltype(F::default_value);
    return F::is_optional && (!F::has_default || std::is_same_v<D, EmptyDefault>);
  }

  static void write_row(std::string& out, const R& row) {
    out.push_back('{');
    bool first = true;
    for_each_field(Codec<R>::spec.fields, [&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      const auto& v = row.*(f.member);
      if constexpr (leaves_out_absent<F>()) {
        if (!v) return;
      }
      if constexpr (requires { v.empty(); }) {
        if (f.skip_when_empty && v.empty()) return;
      }
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out.append(f.key);
      out.append("\":", 2);
      Codec<typename F::value_type>::write(out, v);
    });
    out.push_back('}');
  }
  static void write(std::string& out, const CompactRows<R>& rows) {
    out.push_back('[');
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_row(out, rows[i]);
    }
    out.push_back(']');
  }
  static Value to_value(const CompactRows<R>& rows) { return Codec<List>::to_value(rows); }
  static bool read_text(TextReader& r, CompactRows<R>& out) { return Codec<List>::read_text(r, out); }
  static bool read_tree(TreeReader& t, const Value& v, CompactRows<R>& out) { return Codec<List>::read_tree(t, v, out); }
};

}  // namespace tavolyn::json
