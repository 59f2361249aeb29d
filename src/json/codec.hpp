#pragma once
// How each kind of value is written and read. Codec<T> is specialised for the
// value kinds of records (texts, integers of each width, doubles, booleans,
// optional values, lists, maps keyed by text, trees, declared records and enumerations); a type
// with an odd JSON form gets its own specialisation in namespace
// tavolyn::json with the same five members:
//
//   static std::string expected();                          // "a string", "i32", "struct Order"
//   static void write(std::string& out, const T& v);        // compact text
//   static Value to_value(const T& v);                      // tree, keys sorted
//   static bool read_text(TextReader& r, T& out);           // one pass over text
//   static bool read_tree(TreeReader& t, const Value& v, T& out);

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace tavolyn::json {

// Which rules apply when a record is read from a tree.
enum class TreePolicy : std::uint8_t {
  // The payload of a sync message: keys in text order, a repeated key is
  // refused, an array form one element too long gives
  // "invalid length N, expected M elements in sequence".
  SyncPayload,
  // A command's argument object (sorted and merged by merge_keys()): an array
  // form too long gives "invalid length N, expected fewer elements in array".
  CommandArguments,
};

// Reading from a tree: the policy and the one failure (a reason text without
// position or location).
class TreeReader {
 public:
  explicit TreeReader(TreePolicy policy) : policy_(policy) {}
  TreePolicy policy() const { return policy_; }
  const std::string& error() const { return error_; }
  std::string& error() { return error_; }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool fail_invalid_type(const Value& found, std::string_view expected) {
    return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
  }

 private:
  TreePolicy policy_;
  std::string error_;
};

template <class T>
struct Codec;

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

enum class IntegerFit : std::uint8_t { Fits, WrongKind, OutOfRange };

template <class T>
IntegerFit number_to_integer(const Number& n, T& out) {
  if (n.kind == Number::Kind::Float) return IntegerFit::WrongKind;
  if (n.kind == Number::Kind::UInt || n.i >= 0) {
    std::uint64_t u = n.kind == Number::Kind::UInt ? n.u : static_cast<std::uint64_t>(n.i);
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return IntegerFit::OutOfRange;
    out = static_cast<T>(u);
    return IntegerFit::Fits;
  }
  if constexpr (std::is_unsigned_v<T>) {
    return IntegerFit::OutOfRange;
  } else {
    if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return IntegerFit::OutOfRange;
    out = static_cast<T>(n.i);
    return IntegerFit::Fits;
  }
}

// The number held by a tree value; false when it is not a number.
bool tree_number(const Value& v, Number& out);
std::string invalid_value_message(const std::string& what, std::string_view expected);
std::string invalid_type_message(const std::string& what, std::string_view expected);
}  // namespace detail

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static void write(std::string& out, const std::string& v) { write_string(out, v); }
  static Value to_value(const std::string& v) { return Value(v); }
  static bool read_text(TextReader& r, std::string& out) { return r.read_string(out); }
  static bool read_tree(TreeReader& t, const Value& v, std::string& out) {
    if (!v.is_string()) return t.fail_invalid_type(v, "a string");
    out = v.as_string();
    return true;
  }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static void write(std::string& out, bool v) { write_bool(out, v); }
  static Value to_value(bool v) { return Value(v); }
  static bool read_text(TextReader& r, bool& out) { return r.read_bool(out); }
  static bool read_tree(TreeReader& t, const Value& v, bool& out) {
    if (!v.is_bool()) return t.fail_invalid_type(v, "a boolean");
    out = v.as_bool();
    return true;
  }
};

template <>
struct Codec<double> {
  static std::string expected() { return "f64"; }
  static void write(std::string& out, double v) { write_double(out, v); }
  static Value to_value(double v) { return std::isfinite(v) ? Value(v) : Value(); }
  static bool read_text(TextReader& r, double& out) { return r.read_double(out); }
  static bool read_tree(TreeReader& t, const Value& v, double& out) {
    if (!v.is_number()) return t.fail_invalid_type(v, "f64");
    out = v.to_double();
    return true;
  }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Codec<T> {
  static std::string expected() { return std::string(detail::integer_name<T>()); }
  static void write(std::string& out, T v) {
    if constexpr (std::is_signed_v<T>) write_int(out, v);
    else write_uint(out, v);
  }
  static Value to_value(T v) {
    if constexpr (std::is_signed_v<T>) return Value(static_cast<std::int64_t>(v));
    else return Value(static_cast<std::uint64_t>(v));
  }
  static bool read_text(TextReader& r, T& out) {
    Number n;
    if (!r.read_number(n, detail::integer_name<T>())) return false;
    switch (detail::number_to_integer(n, out)) {
      case detail::IntegerFit::Fits: return true;
      case detail::IntegerFit::WrongKind:
        return r.fail_consumed(ErrorCategory::Data,
                               detail::invalid_type_message(n.describe(), detail::integer_name<T>()));
      case detail::IntegerFit::OutOfRange:
        return r.fail_consumed(ErrorCategory::Data,
                               detail::invalid_value_message(n.describe(), detail::integer_name<T>()));
    }
    return false;
  }
  static bool read_tree(TreeReader& t, const Value& v, T& out) {
    Number n;
    if (!detail::tree_number(v, n)) return t.fail_invalid_type(v, detail::integer_name<T>());
    switch (detail::number_to_integer(n, out)) {
      case detail::IntegerFit::Fits: return true;
      case detail::IntegerFit::WrongKind: return t.fail_invalid_type(v, detail::integer_name<T>());
      case detail::IntegerFit::OutOfRange:
        return t.fail(detail::invalid_value_message(describe(v), detail::integer_name<T>()));
    }
    return false;
  }
};

// "or null": null (or, in records, a missing key) is absent.
template <class T>
struct Codec<std::optional<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) Codec<T>::write(out, *v);
    else write_null(out);
  }
  static Value to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Value(); }
  static bool read_text(TextReader& r, std::optional<T>& out) {
    bool was_null = false;
    if (!r.read_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    return Codec<T>::read_text(r, out.emplace());
  }
  static bool read_tree(TreeReader& t, const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return Codec<T>::read_tree(t, v, out.emplace());
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static void write(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      Codec<T>::write(out, e);
    }
    out.push_back(']');
  }
  static Value to_value(const std::vector<T>& v) {
    Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(Codec<T>::to_value(e));
    return Value(std::move(a));
  }
  static bool read_text(TextReader& r, std::vector<T>& out) {
    if (r.peek_nonws() != '[') return r.fail_invalid_type("a sequence");
    if (!r.enter_container()) return false;
    out.clear();
    bool first = true;
    for (;;) {
      bool more = false;
      if (!r.next_element(first, more)) return false;
      if (!more) break;
      if (!Codec<T>::read_text(r, out.emplace_back())) {
        r.add_index(out.size() - 1);
        r.settle(']');
        return false;
      }
    }
    r.leave_container();
    r.advance();
    return true;
  }
  static bool read_tree(TreeReader& t, const Value& v, std::vector<T>& out) {
    if (!v.is_array()) return t.fail_invalid_type(v, "a sequence");
    out.clear();
    out.reserve(v.as_array().size());
    for (const auto& e : v.as_array()) {
      if (!Codec<T>::read_tree(t, e, out.emplace_back())) return false;
    }
    return true;
  }
};

// A JSON object of values of one kind, keyed by text; read in any key order,
// a repeated key keeping its last value; written in ascending key order.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expected() { return "a map"; }
  static void write(std::string& out, const std::map<std::string, T>& m) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) out.push_back(',');
      first = false;
      write_string(out, k);
      out.push_back(':');
      Codec<T>::write(out, v);
    }
    out.push_back('}');
  }
  static Value to_value(const std::map<std::string, T>& m) {
    Object o;
    o.reserve(m.size());
    for (const auto& [k, v] : m) o.push_back(Member{k, Codec<T>::to_value(v)});
    return Value(std::move(o));
  }
  static bool read_text(TextReader& r, std::map<std::string, T>& out) {
    if (r.peek_nonws() != '{') return r.fail_invalid_type("a map");
    if (!r.enter_container()) return false;
    out.clear();
    bool first = true;
    std::string holder;
    for (;;) {
      bool more = false;
      if (!r.next_key(first, more)) return false;
      if (!more) break;
      std::string_view key;
      if (!r.read_key(key, holder)) return false;
      std::string k(key);
      if (!r.read_colon()) return false;
      T value{};
      if (!Codec<T>::read_text(r, value)) {
        r.add_key(k);
        r.settle('}');
        return false;
      }
      out.insert_or_assign(std::move(k), std::move(value));
    }
    r.leave_container();
    r.advance();
    return true;
  }
  static bool read_tree(TreeReader& t, const Value& v, std::map<std::string, T>& out) {
    if (!v.is_object()) return t.fail_invalid_type(v, "a map");
    out.clear();
    for (const auto& m : v.as_object()) {
      T value{};
      if (!Codec<T>::read_tree(t, m.value, value)) return false;
      out.insert_or_assign(m.key, std::move(value));
    }
    return true;
  }
};

// Any JSON value, kept as a tree. Converted to a tree, its objects are sorted
// like every other tree.
template <>
struct Codec<Value> {
  static std::string expected() { return "any valid JSON value"; }
  static void write(std::string& out, const Value& v) { write_value(out, v); }
  static Value to_value(const Value& v) {
    Value copy = v;
    sort_keys(copy);
    return copy;
  }
  static bool read_text(TextReader& r, Value& out) { return r.parse_value(out); }
  static bool read_tree(TreeReader&, const Value& v, Value& out) {
    out = v;
    return true;
  }
};

// For a value that is read whole into a tree before its own reader looks at
// it (the payload of a sync message): syntax and depth count as in the text,
// and a failure of the tree reading is handed back without a position, to be
// placed by the enclosing record.
template <class T>
bool read_buffered_text(TextReader& r, T& out) {
  Value tree;
  if (!r.parse_value(tree)) return false;
  TreeReader t(TreePolicy::SyncPayload);
  if (!Codec<T>::read_tree(t, tree, out)) return r.fail_unpositioned(std::move(t.error()));
  return true;
}

// A member whose value is read whole into a tree first and then by the
// buffered-payload rules (see read_buffered_text); written like T.
template <class T>
struct Buffered {
  T value{};
};

template <class T>
struct Codec<Buffered<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static void write(std::string& out, const Buffered<T>& v) { Codec<T>::write(out, v.value); }
  static Value to_value(const Buffered<T>& v) { return Codec<T>::to_value(v.value); }
  static bool read_text(TextReader& r, Buffered<T>& out) { return read_buffered_text(r, out.value); }
  static bool read_tree(TreeReader& t, const Value& v, Buffered<T>& out) { return Codec<T>::read_tree(t, v, out.value); }
};

// A value of T already written as its compact JSON text, shared (an answer
// kept until the data it shows changes): written as that very text, typed
// like T for the front end's generated types. Reading one reads a T and
// writes it.
template <class T>
struct Written {
  std::shared_ptr<const std::string> text;

  static Written of(const T& value) {
    auto out = std::make_shared<std::string>();
    Codec<T>::write(*out, value);
    return Written{std::move(out)};
  }
};

template <class T>
struct Codec<Written<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static void write(std::string& out, const Written<T>& v) { out += *v.text; }
  static Value to_value(const Written<T>& v) {
    auto tree = parse(*v.text);
    if (!tree) return Value();
    sort_keys(*tree);
    return std::move(*tree);
  }
  static bool read_text(TextReader& r, Written<T>& out) {
    T value{};
    if (!Codec<T>::read_text(r, value)) return false;
    out = Written<T>::of(value);
    return true;
  }
  static bool read_tree(TreeReader& t, const Value& v, Written<T>& out) {
    T value{};
    if (!Codec<T>::read_tree(t, v, value)) return false;
    out = Written<T>::of(value);
    return true;
  }
};

}  // namespace tavolyn::json
