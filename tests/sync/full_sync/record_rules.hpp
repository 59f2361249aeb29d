#pragma once
// Reading rules of a declared record, checked from its declaration alone: for
// every key, what leaving it out, giving it twice, giving it as null and
// giving it a value of another kind does, and what every length of the array
// form does. The cases are derived from the field list, so a record added to
// the bundle is covered by naming it once.
//
// Only records whose fields are texts, numbers, flags and counters (and those
// as optional values) can be derived; the others have tests of their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::sync::testing {

// The failure text without the " at line L column C" that the text reader adds.
inline std::string reason(std::string message) {
  auto at = message.rfind(" at line ");
  if (at != std::string::npos) message.erase(at);
  return message;
}

template <class R>
std::string read_reason(std::string_view text) {
  auto r = json::from_json<R>(text);
  return r.ok() ? "(read)" : reason(r.error());
}

enum class Kind { Text, Real, Int, Bool, Counter };

template <class T>
struct KindOf;
template <>
struct KindOf<std::string> : std::integral_constant<Kind, Kind::Text> {};
template <>
struct KindOf<double> : std::integral_constant<Kind, Kind::Real> {};
template <>
struct KindOf<std::int32_t> : std::integral_constant<Kind, Kind::Int> {};
template <>
struct KindOf<bool> : std::integral_constant<Kind, Kind::Bool> {};
template <>
struct KindOf<std::uint64_t> : std::integral_constant<Kind, Kind::Counter> {};
template <class T>
struct KindOf<std::optional<T>> : KindOf<T> {};

struct FieldRule {
  std::string key;
  Kind kind;
  bool optional;     // null and a missing key read as absent
  bool has_default;  // a missing key (or the array's end) reads as the default
  std::string sample;  // a JSON value of the field's kind, distinct per field
};

template <json::Record R>
std::vector<FieldRule> field_rules() {
  using C = json::Codec<R>;
  std::vector<FieldRule> out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using F = typename C::template FieldAt<I>;
          using T = typename F::value_type;
          constexpr Kind kind = KindOf<T>::value;
          std::string sample;
          switch (kind) {
            case Kind::Text: sample = "\"t" + std::to_string(I) + "\""; break;
            case Kind::Real: sample = std::to_string(I) + ".5"; break;
            case Kind::Int: sample = std::to_string(-static_cast<int>(I) - 1); break;
            case Kind::Bool: sample = I % 2 ? "false" : "true"; break;
            case Kind::Counter: sample = std::to_string(I + 1); break;
          }
          out.push_back(FieldRule{std::string(json::field_at<I>(C::spec.fields).key), kind, F::is_optional,
                                  F::has_default, sample});
        }(),
        ...);
  }(typename C::Indices{});
  return out;
}

// The object with every key in declaration order, `skip` left out, `replace`
// given `value`.
inline std::string object_text(const std::vector<FieldRule>& fields, std::string_view skip = {},
                               std::string_view replace = {}, std::string_view value = {}) {
  std::string out = "{";
  for (const auto& f : fields) {
    if (f.key == skip) continue;
    if (out.size() > 1) out += ',';
    out += "\"" + f.key + "\":" + (f.key == replace ? std::string(value) : f.sample);
  }
  return out + "}";
}

inline std::string array_text(const std::vector<FieldRule>& fields, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += i < fields.size() ? fields[i].sample : "null";
  }
  return out + "]";
}

inline const char* expected_word(Kind k) {
  switch (k) {
    case Kind::Text: return "a string";
    case Kind::Real: return "f64";
    case Kind::Int: return "i32";
    case Kind::Bool: return "a boolean";
    case Kind::Counter: return "u64";
  }
  return "";
}

struct WrongValue {
  const char* value;
  const char* found;  // how the refusal names it
};

// Values that each kind refuses, with what the refusal names.
inline std::vector<WrongValue> wrong_values(Kind k) {
  switch (k) {
    case Kind::Text: return {{"5", "integer `5`"}, {"true", "boolean `true`"}, {"[]", "sequence"}, {"{}", "map"}};
    case Kind::Real: return {{"\"5\"", "string \"5\""}, {"false", "boolean `false`"}, {"[1]", "sequence"}};
    case Kind::Int: return {{"1.0", "floating point `1.0`"}, {"1e3", "floating point `1000.0`"},
                            {"-0", "floating point `-0.0`"}, {"\"1\"", "string \"1\""}, {"true", "boolean `true`"}};
    case Kind::Bool: return {{"1", "integer `1`"}, {"\"true\"", "string \"true\""}};
    case Kind::Counter: return {{"2.5", "floating point `2.5`"}, {"\"1\"", "string \"1\""}};
  }
  return {};
}

// Every reading rule of R, in both forms.
template <json::Record R>
void expect_generated_rules() {
  using C = json::Codec<R>;
  const std::vector<FieldRule> fields = field_rules<R>();
  const std::string name(C::spec.name);
  const std::string full = object_text(fields);
  SCOPED_TRACE(name);

  // Every key given: it reads, and writes back the very same text.
  auto read = json::from_json<R>(full);
  ASSERT_TRUE(read.ok()) << full << ": " << read.error();
  EXPECT_EQ(json::to_json(*read), full);

  // Keys in reverse order, and unknown keys (also repeated, also nested, also
  // a declared key in other letter case) around them, give the same record.
  std::string reversed = R"({"zz":{"a":[1,{"b":null}]},"zz":2)";
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    std::string upper = it->key;
    upper[0] = static_cast<char>(upper[0] >= 'a' && upper[0] <= 'z' ? upper[0] - 32 : upper[0]);
    reversed += ",\"" + upper + "\":\"x\",\"" + it->key + "\":" + it->sample;
  }
  reversed += "}";
  auto rev = json::from_json<R>(reversed);
  ASSERT_TRUE(rev.ok()) << reversed << ": " << rev.error();
  EXPECT_EQ(json::to_json(*rev), full);

  std::string all_required_missing = "{}";
  std::string first_required;
  for (const auto& f : fields) {
    SCOPED_TRACE(f.key);
    const bool required = !f.optional && !f.has_default;
    if (required && first_required.empty()) first_required = f.key;

    // Missing.
    EXPECT_EQ(read_reason<R>(object_text(fields, f.key)), required ? "missing field `" + f.key + "`" : "(read)");
    // Twice, refused before the second value is read (a first null counts).
    std::string twice = full;
    twice.insert(twice.size() - 1, ",\"" + f.key + "\":");
    EXPECT_EQ(read_reason<R>(twice + "}"), "duplicate field `" + f.key + "`");
    if (f.optional) {
      EXPECT_EQ(read_reason<R>(R"({")" + f.key + R"(":null,")" + f.key + R"(":)" + f.sample + "}"),
                "duplicate field `" + f.key + "`");
    }
    // Null.
    EXPECT_EQ(read_reason<R>(object_text(fields, {}, f.key, "null")),
              f.optional ? "(read)" : std::string("invalid type: null, expected ") + expected_word(f.kind));
    // Other kinds.
    for (const auto& w : wrong_values(f.kind)) {
      EXPECT_EQ(read_reason<R>(object_text(fields, {}, f.key, w.value)),
                std::string("invalid type: ") + w.found + ", expected " + expected_word(f.kind))
          << w.value;
    }
    // Range: a 32-bit integer holds exactly its range, a counter no sign, a
    // real any integer but nothing beyond the range of a double.
    std::vector<std::pair<std::string, std::string>> range;
    if (f.kind == Kind::Int) {
      range = {{"2147483647", "(read)"}, {"-2147483648", "(read)"},
               {"2147483648", "invalid value: integer `2147483648`, expected i32"},
               {"-2147483649", "invalid value: integer `-2147483649`, expected i32"}};
    } else if (f.kind == Kind::Counter) {
      range = {{"18446744073709551615", "(read)"}, {"-1", "invalid value: integer `-1`, expected u64"}};
    } else if (f.kind == Kind::Real) {
      range = {{"-250", "(read)"}, {"123456789012345678901234567890", "(read)"}, {"1e400", "number out of range"}};
    }
    for (const auto& [value, result] : range) {
      EXPECT_EQ(read_reason<R>(object_text(fields, {}, f.key, value)), result) << value;
    }
  }
  // A record with every required key missing names the first of them.
  EXPECT_EQ(read_reason<R>(all_required_missing),
            first_required.empty() ? "(read)" : "missing field `" + first_required + "`");

  // Neither object nor array.
  for (const auto& [value, found] : std::vector<std::pair<std::string, std::string>>{
           {"null", "null"}, {"\"x\"", "string \"x\""}, {"7", "integer `7`"}, {"false", "boolean `false`"}}) {
    EXPECT_EQ(read_reason<R>(value), "invalid type: " + found + ", expected struct " + name);
  }

  // Array form: the values in declaration order; only a run of defaults at
  // the end may be left out, and the length message names the first value
  // that is needed and missing.
  const std::size_t n = fields.size();
  for (std::size_t count = 0; count < n; ++count) {
    std::size_t needed = count;
    while (needed < n && fields[needed].has_default) ++needed;
    std::string expected = needed == n ? "(read)"
                                       : "invalid length " + std::to_string(needed) + ", expected struct " + name +
                                             " with " + std::to_string(n) + " elements";
    EXPECT_EQ(read_reason<R>(array_text(fields, count)), expected) << count << " values";
  }
  auto whole = json::from_json<R>(array_text(fields, n));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(json::to_json(*whole), full);
  EXPECT_EQ(read_reason<R>(array_text(fields, n + 1)), "trailing characters");
  std::string comma = array_text(fields, n);
  comma.insert(comma.size() - 1, ",");
  EXPECT_EQ(read_reason<R>(comma), "trailing comma");
  for (std::size_t i = 0; i < n; ++i) {
    const auto& f = fields[i];
    std::string arr = "[";
    for (std::size_t j = 0; j < n; ++j) arr += (j ? "," : "") + (j == i ? std::string("null") : fields[j].sample);
    arr += "]";
    EXPECT_EQ(read_reason<R>(arr),
              f.optional ? "(read)" : std::string("invalid type: null, expected ") + expected_word(f.kind))
        << "null at " << i;
  }
}

}  // namespace tavolyn::sync::testing
