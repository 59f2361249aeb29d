#pragma once
// A list of records written without the fields that hold no value. A reader
// of a record takes a missing optional field as absent, as it takes null, so
// the list reads back the same through the record's own readers; only the
// bytes differ (a change log entry's rows: thousands a day, kept a week, and
// sent to every terminal). An optional field whose default is some value
// other than absent is still written, null when absent. Reading, the tree
// form and every use as a list are std::vector's.
//
// The rows of a list that belongs to one record (an order's lines, each
// naming its order) may also leave out the field that names it, where it
// names that very record (OwnerField): the owner's reader puts it back
// (put_back_owner) before the rows are read, so a row reads whole again.
// Only a required text field is left out this way: an optional one left out
// would read back as absent, not as the owner.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace tavolyn::json {

// A field of each row that names the record its list belongs to (its key),
// and that record's own value of it.
struct OwnerField {
  std::string_view key;
  std::string_view value;
};

// Each row object of `rows` (a tree) that lacks `owner`'s key gets it back,
// with the owner's value. Rows in the array form, and anything but a list,
// are left as they are.
inline void put_back_owner(Value& rows, OwnerField owner) {
  if (!rows.is_array()) return;
  for (Value& row : rows.as_array()) {
    if (row.is_object() && row.find(owner.key) == nullptr) {
      row.as_object().push_back(Member{std::string(owner.key), Value(owner.value)});
    }
  }
}

// Whether some row object of `rows` (a tree) lacks `key`.
inline bool lacks_owner(const Value& rows, std::string_view key) {
  if (!rows.is_array()) return false;
  for (const Value& row : rows.as_array()) {
    if (row.is_object() && row.find(key) == nullptr) return true;
  }
  return false;
}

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

  // Whether a row holds a required text field keyed `key`, which may be
  // left out as its owner's (OwnerField).
  static constexpr bool names_owner(std::string_view key) {
    bool found = false;
    for_each_field(Codec<R>::spec.fields, [&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if constexpr (std::is_same_v<typename F::value_type, std::string> && !F::has_default) {
        if (f.key == key) found = true;
      }
    });
    return found;
  }

  static void write_row(std::string& out, const R& row, const OwnerField* owner = nullptr) {
    out.push_back('{');
    bool first = true;
    for_each_field(Codec<R>::spec.fields, [&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      const auto& v = row.*(f.member);
      if constexpr (std::is_same_v<typename F::value_type, std::string> && !F::has_default) {
        if (owner != nullptr && f.key == owner->key && v == owner->value) return;
      }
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
  static void write(std::string& out, const CompactRows<R>& rows, const OwnerField* owner = nullptr) {
    out.push_back('[');
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_row(out, rows[i], owner);
    }
    out.push_back(']');
  }
  static Value to_value(const CompactRows<R>& rows) { return Codec<List>::to_value(rows); }
  static bool read_text(TextReader& r, CompactRows<R>& out) { return Codec<List>::read_text(r, out); }
  static bool read_tree(TreeReader& t, const Value& v, CompactRows<R>& out) { return Codec<List>::read_tree(t, v, out); }
};

}  // namespace tavolyn::json
