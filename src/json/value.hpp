#pragma once
// The JSON tree. Integers stay integers (signed or unsigned 64-bit), numbers
// with a fraction or an exponent are doubles, and objects are ordered lists of
// members: the tree keeps keys in the order they were given (duplicates
// included) until a caller sorts them with sort_keys() or merge_keys().
//
// Values are plain data: copyable, movable, no sharing. Thread safety is that
// of std::vector.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavolyn::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

  Value();
  Value(std::nullptr_t);                 // NOLINT: implicit by design
  Value(bool b);                         // NOLINT
  Value(int i);                          // NOLINT
  Value(long i);                         // NOLINT
  Value(long long i);                    // NOLINT
  Value(unsigned u);                     // NOLINT
  Value(unsigned long u);                // NOLINT
  Value(unsigned long long u);           // NOLINT
  Value(double d);                       // NOLINT
  Value(std::string s);                  // NOLINT
  Value(std::string_view s);             // NOLINT
  Value(const char* s);                  // NOLINT
  Value(json::Array a);                  // NOLINT
  Value(json::Object o);                 // NOLINT

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_integer() const { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Unchecked access: the caller has looked at kind() first.
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const json::Array& as_array() const { return std::get<json::Array>(v_); }
  json::Array& as_array() { return std::get<json::Array>(v_); }
  const json::Object& as_object() const { return std::get<json::Object>(v_); }
  json::Object& as_object() { return std::get<json::Object>(v_); }

  // Any number as a double (integers converted to the nearest double).
  double to_double() const;

  // The value of the first member named `key`; nullptr when this is not an
  // object or has no such member.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Integers compare by value whatever their signedness; objects compare as
  // ordered member lists.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, json::Array, json::Object> v_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Defined here, where Member is complete (the variant needs it).
inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(int i) : v_(std::int64_t{i}) {}
inline Value::Value(long i) : v_(static_cast<std::int64_t>(i)) {}
inline Value::Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
inline Value::Value(unsigned u) : v_(std::uint64_t{u}) {}
inline Value::Value(unsigned long u) : v_(static_cast<std::uint64_t>(u)) {}
inline Value::Value(unsigned long long u) : v_(static_cast<std::uint64_t>(u)) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(json::Array a) : v_(std::move(a)) {}
inline Value::Value(json::Object o) : v_(std::move(o)) {}

// Sorts every object's members by the bytes of their keys, at every level;
// members with equal keys keep their order.
void sort_keys(Value& v);

// Sorts every object's keys like sort_keys() and keeps only the last of
// members with equal keys: the shape of a command's argument object.
void merge_keys(Value& v);

// The words by which a failure message names a found value: "null",
// "boolean `true`", "integer `5`", "floating point `5.0`", "string \"a\"",
// "sequence", "map".
std::string describe(const Value& v);
std::string describe_string(std::string_view s);
std::string describe_float(double d);

}  // namespace tavolyn::json
