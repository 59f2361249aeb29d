#pragma once
// What a declared type looks like as JSON, derived from the same declarations
// that drive the readers and writers: enough for another language to type the
// values (the front end's TypeScript types are generated from it).
//
//   const json::TypeInfo* t = json::type_info<models::User>();
//   t->kind == TypeInfo::Kind::Record, t->name == "User", t->fields[4].key == "email"
//
// Each description is built once, on first use, and lives for the program.
// Thread safe (function-local statics). A type with a Codec of its own (one
// that is not a record, an enumeration or a standard container) describes
// itself with a Describe<T> specialisation beside its Codec.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace tavolyn::json {

struct TypeInfo;
using TypeInfoFn = const TypeInfo* (*)();

struct FieldInfo {
  std::string_view key;
  TypeInfoFn type;
  bool optional;          // std::optional: absent or null
  bool has_default;       // a reader fills it in when the key is missing
  bool skip_when_absent;  // writers leave the key out instead of writing null
};

struct TypeInfo {
  enum class Kind { Null, Never, String, Number, Boolean, Any, Array, Map, Optional, Record, Enum };
  Kind kind = Kind::Any;
  std::string_view name{};           // records and enumerations
  TypeInfoFn element = nullptr;      // Array, Map (the values), Optional
  std::span<const FieldInfo> fields{};  // Record, in key order
  std::span<const std::string_view> variants{};  // Enum, its texts
};

template <class T>
struct Describe;

template <class T>
const TypeInfo* type_info() {
  static const TypeInfo info = Describe<T>::make();
  return &info;
}

// The result of a command that answers null.
template <>
struct Describe<void> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Null}; }
};
template <>
struct Describe<std::string> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::String}; }
};
template <>
struct Describe<bool> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Boolean}; }
};
template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Describe<T> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Number}; }
};
template <>
struct Describe<Value> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Any}; }
};
template <class T>
struct Describe<std::optional<T>> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Optional, .element = &type_info<T>}; }
};
template <class T>
struct Describe<std::vector<T>> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Array, .element = &type_info<T>}; }
};
template <class T>
struct Describe<std::map<std::string, T>> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Map, .element = &type_info<T>}; }
};
template <class T>
struct Describe<Buffered<T>> {
  static TypeInfo make() { return Describe<T>::make(); }
};
template <class T>
struct Describe<Written<T>> {
  static TypeInfo make() { return Describe<T>::make(); }
};

template <Enumeration E>
struct Describe<E> {
  static TypeInfo make() {
    return {.kind = TypeInfo::Kind::Enum, .name = enum_spec<E>.name, .variants = Codec<E>::texts};
  }
};

template <Record R>
struct Describe<R> {
  using C = Codec<R>;

  template <std::size_t I>
  static constexpr FieldInfo field() {
    constexpr auto& f = field_at<I>(C::spec.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    return FieldInfo{f.key, &type_info<typename F::value_type>, F::is_optional, F::has_default, f.skip_when_absent};
  }

  static TypeInfo make() {
    static constexpr auto fields = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<FieldInfo, C::N>{field<I>()...};
    }(typename C::Indices{});
    return {.kind = TypeInfo::Kind::Record, .name = C::spec.name, .fields = fields};
  }
};

}  // namespace tavolyn::json
