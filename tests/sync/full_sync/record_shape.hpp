#pragma once
// A declared record's shape in one line: each key with its kind ("text",
// "int", "real", "bool"; "?" when it may be null or absent; " = V" when an
// absent key reads as V), in declaration order. Comparing it with the line
// that the wire form fixes catches a key renamed, moved, retyped or made
// optional in the declaration.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "json/json.hpp"

namespace tavolyn::sync::testing {

template <class T>
std::string kind_name() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, double>) return "real";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "int";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (json::detail::is_optional<T>::value) return kind_name<typename T::value_type>() + "?";
  else return "<" + json::Codec<T>::expected() + ">";
}

template <json::Record R>
std::string record_shape() {
  using C = json::Codec<R>;
  std::string out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using F = typename C::template FieldAt<I>;
          const auto& f = json::field_at<I>(C::spec.fields);
          if (I > 0) out += ", ";
          out += std::string(f.key) + " " + kind_name<typename F::value_type>();
          if constexpr (F::has_default) {
            R probe{};
            f.apply_default(probe);
            out += " = " + json::to_json(probe.*(f.member));
          }
        }(),
        ...);
  }(typename C::Indices{});
  return out;
}

}  // namespace tavolyn::sync::testing
