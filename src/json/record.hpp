#pragma once
// Records and enumerations declared once; every reader and writer derives
// from the declaration. See json/json.hpp for an example.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace tavolyn::json {

struct NoDefault {};
struct EmptyDefault {};  // the field's type value-initialised (0, "", empty list)

// One field of a record: its JSON key, the member that holds it, the database
// column it mirrors (empty: none), whether an absent value (or an empty list)
// is left out when writing, and its default when a reader finds no value for
// it.
//
// Reading: a std::optional member is optional (missing key or null: absent);
// any other member is required unless it has a default. A default applies to
// a missing key only; null is still refused unless the member is optional.
template <class R, class T, class D = NoDefault>
struct Field {
  using record_type = R;
  using value_type = T;
  static constexpr bool has_default = !std::is_same_v<D, NoDefault>;
  static constexpr bool is_optional = detail::is_optional<T>::value;

  std::string_view key;
  T R::*member;
  std::string_view column_name{};
  bool skip_when_absent = false;
  D default_value{};
  bool skip_when_empty = false;
  // Reads the value's text instead of Codec<T>::read_text; see read_text_by.
  // The flag is what the readers test: under the sanitizers the address of a
  // function defined elsewhere is not a constant known to be non-null.
  bool (*text_reader)(TextReader&, T&) = nullptr;
  bool has_text_reader = false;

  constexpr Field column(std::string_view name) const {
    Field f = *this;
    f.column_name = name;
    return f;
  }
  constexpr Field skip_if_absent() const {
    static_assert(is_optional, "only an optional field can be left out when absent");
    Field f = *this;
    f.skip_when_absent = true;
    return f;
  }
  constexpr Field skip_if_empty() const {
    static_assert(requires(const T& v) { v.empty(); }, "only a list or text can be left out when empty");
    Field f = *this;
    f.skip_when_empty = true;
    return f;
  }
  // The value's text read by `reader`, which must read it as
  // Codec<T>::read_text does, defined in a unit of its own: a record of many
  // large fields (the sync bundle's lists) otherwise makes the readers of
  // every field's records in whichever unit reads the record.
  constexpr Field read_text_by(bool (*reader)(TextReader&, T&)) const {
    Field f = *this;
    f.text_reader = reader;
    f.has_text_reader = true;
    return f;
  }
  template <class V>
  constexpr Field<R, T, V> defaults_to(V v) const {
    return Field<R, T, V>{key, member, column_name, skip_when_absent, v, skip_when_empty, text_reader,
                          has_text_reader};
  }
  constexpr Field<R, T, EmptyDefault> defaults_to_empty() const {
    return Field<R, T, EmptyDefault>{key, member, column_name, skip_when_absent, {}, skip_when_empty,
                                     text_reader, has_text_reader};
  }

  void apply_default(R& obj) const {
    if constexpr (std::is_same_v<D, EmptyDefault>) obj.*member = T{};
    else if constexpr (has_default) obj.*member = T(default_value);
  }
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return Field<R, T>{key, member};
}

// A record's fields, each reached by its position: one flat slot per field
// rather than a std::tuple, whose std::get and tuple_element go down a chain
// of one base class per field. On records of a hundred fields and more (the
// settings, the sync bundle) that chain made a unit take seconds and hundreds
// of megabytes to compile; each slot here is a direct base, named by its
// position, with no chain of classes to make or walk.
namespace detail {
template <std::size_t I, class F>
struct FieldSlot {
  F field;
};

template <std::size_t I, class F>
constexpr const F& slot_field(const FieldSlot<I, F>& slot) {
  return slot.field;
}
template <std::size_t I, class F>
F slot_type(const FieldSlot<I, F>&);  // only named in decltype

template <class Indices, class... Fs>
struct FieldSlots;
template <std::size_t... I, class... Fs>
struct FieldSlots<std::index_sequence<I...>, Fs...> : FieldSlot<I, Fs>... {
  constexpr explicit FieldSlots(Fs... fields) : FieldSlot<I, Fs>{fields}... {}

  template <class Fn>
  constexpr void each(Fn&& fn) const {
    (fn(static_cast<const FieldSlot<I, Fs>&>(*this).field), ...);
  }
};
}  // namespace detail

template <class... Fs>
struct FieldList : detail::FieldSlots<std::index_sequence_for<Fs...>, Fs...> {
  static constexpr std::size_t size = sizeof...(Fs);
  constexpr explicit FieldList(Fs... fields)
      : detail::FieldSlots<std::index_sequence_for<Fs...>, Fs...>(fields...) {}
};

// The field at position I.
template <std::size_t I, class... Fs>
constexpr const auto& field_at(const FieldList<Fs...>& fields) {
  return detail::slot_field<I>(fields);
}

// The type of the field at position I of a FieldList.
template <std::size_t I, class List>
using FieldTypeAt = decltype(detail::slot_type<I>(std::declval<const List&>()));

// Calls fn with each field in position order.
template <class... Fs, class Fn>
constexpr void for_each_field(const FieldList<Fs...>& fields, Fn&& fn) {
  fields.each(fn);
}

template <class R, class... Fs>
struct RecordSpec {
  std::string_view name;
  FieldList<Fs...> fields;
};

namespace detail {
constexpr bool plain_key(std::string_view key) {
  for (char c : key) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}
}  // namespace detail

// A record's declaration: its name (for messages: "struct NAME") and its
// fields in position order. Keys must be distinct and need no escaping;
// breaking either fails at compile time.
template <class R, class... Fs>
constexpr RecordSpec<R, Fs...> record(std::string_view name, Fs... fields) {
  std::array<std::string_view, sizeof...(Fs)> keys{fields.key...};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!detail::plain_key(keys[i])) throw std::logic_error("a record key must need no escaping");
    for (std::size_t j = 0; j < i; ++j) {
      if (keys[i] == keys[j]) throw std::logic_error("a record key is declared twice");
    }
  }
  return RecordSpec<R, Fs...>{name, FieldList<Fs...>(fields...)};
}

// A type is a record when json_record(std::type_identity<T>) is found for it
// (by argument-dependent lookup, so declare it beside the type).
template <class T>
concept Record = requires { json_record(std::type_identity<T>{}); };

template <Record T>
inline constexpr auto record_spec = json_record(std::type_identity<T>{});

// ---- enumerations ----

template <class E>
struct Variant {
  E value;
  std::string_view text;
};

template <class E>
constexpr Variant<E> variant(E value, std::string_view text) {
  return {value, text};
}

template <class E, std::size_t N>
struct EnumSpec {
  std::string_view name;
  std::array<Variant<E>, N> variants;
};

template <class E, class... V>
constexpr EnumSpec<E, sizeof...(V)> enumeration(std::string_view name, V... variants) {
  return EnumSpec<E, sizeof...(V)>{name, {variants...}};
}

template <class T>
concept Enumeration = std::is_enum_v<T> && requires { json_enum(std::type_identity<T>{}); };

template <Enumeration T>
inline constexpr auto enum_spec = json_enum(std::type_identity<T>{});

namespace detail {
// "unknown variant `x`, expected `a` or `b`" and the other enumeration texts.
std::string unknown_variant_message(std::string_view found, const std::string_view* texts, std::size_t count);
std::string record_length_message(std::size_t position, std::string_view name, std::size_t fields);
std::string too_long_message(std::size_t length, std::size_t fields, TreePolicy policy);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
// Reads an enumeration from a tree by the texts; gives the index or -1 with
// the failure recorded.
int read_enum_tree(TreeReader& t, const Value& v, const std::string_view* texts, std::size_t count);
}  // namespace detail

template <Enumeration E>
struct Codec<E> {
  using Spec = std::remove_cvref_t<decltype(enum_spec<E>)>;
  static constexpr const Spec& spec = enum_spec<E>;
  static constexpr std::size_t N = std::tuple_size_v<decltype(Spec::variants)>;
  static constexpr std::array<std::string_view, N> texts = [] {
    std::array<std::string_view, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = spec.variants[i].text;
    return t;
  }();

  static std::string_view text_of(E v) {
    for (const auto& var : spec.variants) {
      if (var.value == v) return var.text;
    }
    return {};
  }
  static std::optional<E> from_text(std::string_view s) {
    for (const auto& var : spec.variants) {
      if (var.text == s) return var.value;
    }
    return std::nullopt;
  }

  static std::string expected() { return "string or map"; }
  static void write(std::string& out, E v) { write_string(out, text_of(v)); }
  static Value to_value(E v) { return Value(text_of(v)); }
  static bool read_tree(TreeReader& t, const Value& v, E& out) {
    int i = detail::read_enum_tree(t, v, texts.data(), N);
    if (i < 0) return false;
    out = spec.variants[static_cast<std::size_t>(i)].value;
    return true;
  }
  static bool read_text(TextReader& r, E& out) {
    Value v;
    if (!r.parse_value(v)) return false;
    TreeReader t(TreePolicy::SyncPayload);
    if (!read_tree(t, v, out)) return r.fail_consumed(ErrorCategory::Data, std::move(t.error()));
    return true;
  }
};

// ---- records ----

template <Record R>
struct Codec<R> {
  using Spec = std::remove_cvref_t<decltype(record_spec<R>)>;
  static constexpr const Spec& spec = record_spec<R>;
  using Fields = decltype(Spec::fields);
  static constexpr std::size_t N = Fields::size;
  using Indices = std::make_index_sequence<N>;

  template <std::size_t I>
  using FieldAt = FieldTypeAt<I, Fields>;
  template <std::size_t I>
  using TypeAt = typename FieldAt<I>::value_type;

  static std::string expected() { return "struct " + std::string(spec.name); }

  // ---- key lookup: the next position first (writers emit keys in order),
  // else a binary search of the sorted keys ----
  struct KeyIndex {
    std::string_view key;
    std::uint32_t index;
  };
  static constexpr std::array<std::string_view, N> keys = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, N>{field_at<I>(spec.fields).key...};
  }(Indices{});
  static constexpr std::array<KeyIndex, N> sorted = [] {
    std::array<KeyIndex, N> s{};
    for (std::size_t i = 0; i < N; ++i) s[i] = KeyIndex{keys[i], static_cast<std::uint32_t>(i)};
    std::sort(s.begin(), s.end(), [](const KeyIndex& a, const KeyIndex& b) { return a.key < b.key; });
    return s;
  }();

  static int find(std::string_view key, std::size_t hint) {
    if (hint < N && keys[hint] == key) return static_cast<int>(hint);
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (sorted[mid].key < key) lo = mid + 1;
      else hi = mid;
    }
    if (lo < N && sorted[lo].key == key) return static_cast<int>(sorted[lo].index);
    return -1;
  }

  // ---- writing ----
  template <std::size_t I>
  static void write_field(std::string& out, const R& obj, bool& first) {
    constexpr auto& f = field_at<I>(spec.fields);
    const auto& v = obj.*(f.member);
    if constexpr (FieldAt<I>::is_optional) {
      if (f.skip_when_absent && !v) return;
    }
    if constexpr (requires { v.empty(); }) {
      if (f.skip_when_empty && v.empty()) return;
    }
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(f.key);
    out.append("\":", 2);
    Codec<TypeAt<I>>::write(out, v);
  }
  static void write(std::string& out, const R& obj) {
    out.push_back('{');
    bool first = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) { (write_field<I>(out, obj, first), ...); }(Indices{});
    out.push_back('}');
  }

  template <std::size_t I>
  static void field_to_value(const R& obj, Object& o) {
    constexpr auto& f = field_at<I>(spec.fields);
    const auto& v = obj.*(f.member);
    if constexpr (FieldAt<I>::is_optional) {
      if (f.skip_when_absent && !v) return;
    }
    if constexpr (requires { v.empty(); }) {
      if (f.skip_when_empty && v.empty()) return;
    }
    o.push_back(Member{std::string(f.key), Codec<TypeAt<I>>::to_value(v)});
  }
  using ToValueFn = void (*)(const R&, Object&);
  static constexpr std::array<ToValueFn, N> to_value_fns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ToValueFn, N>{&field_to_value<I>...};
  }(Indices{});
  static Value to_value(const R& obj) {
    Object o;
    o.reserve(N);
    for (const auto& k : sorted) to_value_fns[k.index](obj, o);
    return Value(std::move(o));
  }

  // ---- reading: shared rules ----
  // The readers loop over tables of small per-field functions rather than
  // unrolling every field into one body, so that records of a hundred fields
  // stay quick to compile.
  // After the members: defaults and absent values for keys not seen, or the
  // first required key missing.
  template <std::size_t I>
  static bool complete_field(const std::array<bool, N>& seen, R& obj, std::string& message) {
    if (seen[I]) return true;
    constexpr auto& f = field_at<I>(spec.fields);
    if constexpr (FieldAt<I>::has_default) {
      f.apply_default(obj);
    } else if constexpr (FieldAt<I>::is_optional) {
      (obj.*(f.member)).reset();
    } else {
      message = detail::missing_field_message(f.key);
      return false;
    }
    return true;
  }
  using CompleteFn = bool (*)(const std::array<bool, N>&, R&, std::string&);
  static constexpr std::array<CompleteFn, N> complete_fns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<CompleteFn, N>{&complete_field<I>...};
  }(Indices{});
  static bool complete(const std::array<bool, N>& seen, R& obj, std::string& message) {
    for (auto fn : complete_fns) {
      if (!fn(seen, obj, message)) return false;
    }
    return true;
  }
  // An array form that ended before position I.
  template <std::size_t I>
  static bool array_ended_at(R& obj, std::string& message) {
    if constexpr (FieldAt<I>::has_default) {
      field_at<I>(spec.fields).apply_default(obj);
      return true;
    } else {
      message = detail::record_length_message(I, spec.name, N);
      return false;
    }
  }
  using EndedFn = bool (*)(R&, std::string&);
  static constexpr std::array<EndedFn, N> ended_fns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<EndedFn, N>{&array_ended_at<I>...};
  }(Indices{});

  // ---- reading JSON text ----
  template <std::size_t I>
  static bool read_field_text(TextReader& r, R& obj) {
    constexpr auto& f = field_at<I>(spec.fields);
    if constexpr (f.has_text_reader) {
      return f.text_reader(r, obj.*(f.member));
    } else {
      return Codec<TypeAt<I>>::read_text(r, obj.*(f.member));
    }
  }
  using TextFn = bool (*)(TextReader&, R&);
  static constexpr std::array<TextFn, N> text_fns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TextFn, N>{&read_field_text<I>...};
  }(Indices{});

  static bool read_object_text(TextReader& r, R& obj) {
    std::array<bool, N> seen{};
    bool first = true;
    std::size_t hint = 0;
    std::string holder;
    for (;;) {
      bool more = false;
      // A failure inside a key or between two members has no key to name:
      // its step of the path is "?".
      if (!r.next_key(first, more)) {
        r.add_key("?");
        return false;
      }
      if (!more) break;
      std::string_view key;
      if (!r.read_key(key, holder)) {
        r.add_key("?");
        return false;
      }
      int i = find(key, hint);
      if (i < 0) {
        if (!r.read_colon() || !r.skip_value()) {
          r.add_key(key);
          return false;
        }
        continue;
      }
      auto idx = static_cast<std::size_t>(i);
      if (seen[idx]) return r.fail_unpositioned(detail::duplicate_field_message(key));
      if (!r.read_colon() || !text_fns[idx](r, obj)) {
        r.add_key(key);
        return false;
      }
      seen[idx] = true;
      hint = idx + 1;
    }
    std::string message;
    if (!complete(seen, obj, message)) return r.fail_unpositioned(std::move(message));
    return true;
  }

  static bool read_array_text(TextReader& r, R& obj) {
    bool first = true;
    bool ended = false;
    for (std::size_t i = 0; i < N; ++i) {
      if (!ended) {
        bool more = false;
        if (!r.next_element(first, more)) return false;
        ended = !more;
      }
      if (ended) {
        std::string message;
        if (!ended_fns[i](obj, message)) return r.fail_unpositioned(std::move(message));
        continue;
      }
      if (!text_fns[i](r, obj)) {
        r.add_index(i);
        return false;
      }
    }
    return true;
  }

  static bool read_text(TextReader& r, R& obj) {
    int c = r.peek_nonws();
    if (c == '{') {
      if (!r.enter_container()) return false;
      if (!read_object_text(r, obj)) {
        r.settle('}');
        return false;
      }
      r.leave_container();
      return r.end_object();
    }
    if (c == '[') {
      if (!r.enter_container()) return false;
      if (!read_array_text(r, obj)) {
        r.settle(']');
        return false;
      }
      r.leave_container();
      return r.end_array();
    }
    return r.fail_invalid_type(expected());
  }

  // ---- reading a tree ----
  template <std::size_t I>
  static bool read_field_tree(TreeReader& t, const Value& v, R& obj) {
    return Codec<TypeAt<I>>::read_tree(t, v, obj.*(field_at<I>(spec.fields).member));
  }
  using TreeFn = bool (*)(TreeReader&, const Value&, R&);
  static constexpr std::array<TreeFn, N> tree_fns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TreeFn, N>{&read_field_tree<I>...};
  }(Indices{});

  static bool read_tree(TreeReader& t, const Value& v, R& obj) {
    if (v.is_object()) {
      std::array<bool, N> seen{};
      std::size_t hint = 0;
      for (const auto& m : v.as_object()) {
        int i = find(m.key, hint);
        if (i < 0) continue;
        auto idx = static_cast<std::size_t>(i);
        if (seen[idx]) return t.fail(detail::duplicate_field_message(m.key));
        if (!tree_fns[idx](t, m.value, obj)) return false;
        seen[idx] = true;
        hint = idx + 1;
      }
      return complete(seen, obj, t.error());
    }
    if (v.is_array()) {
      const auto& a = v.as_array();
      for (std::size_t i = 0; i < N; ++i) {
        bool ok = i < a.size() ? tree_fns[i](t, a[i], obj) : ended_fns[i](obj, t.error());
        if (!ok) return false;
      }
      if (a.size() > N) return t.fail(detail::too_long_message(a.size(), N, t.policy()));
      return true;
    }
    return t.fail_invalid_type(v, expected());
  }
};

}  // namespace tavolyn::json
